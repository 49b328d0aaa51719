#include "app/QuitSignals.h"

#if JUCE_LINUX || JUCE_BSD

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler reads the pipe's descriptor");

// The pipe and the handler live as long as the process, so the handler, which may run on any
// thread at any time, never writes into a descriptor that was closed and reused.
std::atomic<int> wakeWriteEnd { -1 };
int wakeReadEnd = -1;

bool openWakePipe()
{
    static const bool opened = []
    {
        int ends[2] = { -1, -1 };
        if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return false;
        wakeReadEnd = ends[0];
        wakeWriteEnd = ends[1];
        return true;
    }();
    return opened;
}

extern "C" void wakeMessageThread (int)
{
    // Async-signal-safe: one write() that never blocks (a full pipe already holds a request),
    // and the interrupted code's errno left as it was.
    const int savedErrno = errno;
    const char request = 1;
    [[maybe_unused]] const auto written = ::write (wakeWriteEnd.load (std::memory_order_relaxed), &request, 1);
    errno = savedErrno;
}

/** Empties the pipe; true when it held at least one request. */
bool drainWakePipe()
{
    bool any = false;
    char buffer[64];
    for (;;)
    {
        const auto n = ::read (wakeReadEnd, buffer, sizeof (buffer));
        if (n > 0)
            any = true;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return any;
    }
}

/** Whether SIGHUP quits too. A program started with SIGHUP ignored (`nohup`) was asked to
    outlive its terminal, so it keeps ignoring it. Read once per process: after the first
    listener our own handler is in place and would hide the inherited choice. */
bool takesHangup()
{
    static const bool takes = []
    {
        struct sigaction inherited {};
        return sigaction (SIGHUP, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN;
    }();
    return takes;
}

bool listenerExists = false;
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback))
{
    jassert (! listenerExists); // the handlers are process-wide
    if (listenerExists || ! openWakePipe())
        return;

    drainWakePipe(); // requests left over from an earlier listener are not this one's
    juce::LinuxEventLoop::registerFdCallback (wakeReadEnd, [this] (int) { takeRequests(); });

    struct sigaction action {};
    action.sa_handler = wakeMessageThread;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr); // replaces the framework's own SIGINT handler
    sigaction (SIGTERM, &action, nullptr);
    if (takesHangup())
        sigaction (SIGHUP, &action, nullptr);

    listening = listenerExists = true;
}

QuitSignals::~QuitSignals()
{
    if (! listening)
        return;

    // The handler stays: from here to the end of the process a signal is absorbed.
    juce::LinuxEventLoop::unregisterFdCallback (wakeReadEnd);
    listenerExists = false;
}

void QuitSignals::takeRequests()
{
    // Signals that arrived before the message thread got here make one request together.
    if (drainWakePipe() && onQuitRequest != nullptr)
        onQuitRequest();
}

#else

QuitSignals::QuitSignals (std::function<void()> callback) : onQuitRequest (std::move (callback)) {}
QuitSignals::~QuitSignals() = default;
void QuitSignals::takeRequests() {}

#endif
