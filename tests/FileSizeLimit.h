#pragma once

#include <csignal>
#include <sys/resource.h>

/** While alive, this test process cannot make a file larger than `bytes`: a write that reaches
    the limit is cut short and the next one fails with EFBIG, just as a nearly full disk cuts a
    write short and then fails with ENOSPC. SIGXFSZ is ignored meanwhile (it would end the
    process). Each test runs in a process of its own, so nothing else is affected. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    /** False when the limit could not be set (a test then proves nothing). */
    bool isActive() const { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previous {};
    void (*previousHandler) (int) = SIG_DFL;
    bool active = false;
};
