#pragma once

#include <functional>

/** Saves the session when the connection to the X server breaks (the server crashed or was
    stopped with the desktop session), then ends the process with status 1.

    The framework's handler for a broken connection only stops the message loop, and Xlib ends
    the process with exit (1) as soon as that handler returns: the quit request and the
    application's shutdown never run, so the session was lost, and exit's static destructors met
    a framework that was never shut down (a string of assertion lines). This handler takes the
    framework's place. On the message thread it runs `saveSession`, which must neither touch X
    nor destroy anything; then it says on standard error that the display is gone and ends the
    process with _exit (1), so that no destructor and no exit handler runs against the dead
    connection. It runs once, whichever thread meets the broken connection first; on a thread
    other than the message thread (where the application's objects may be half way through
    anything) it saves nothing.

    Install it once the framework has opened the display: the framework installs its own
    handler then, over any earlier one. One instance at a time; the destructor puts back the
    handler it replaced. Off Linux it does nothing. */
class XConnectionLoss
{
public:
    explicit XConnectionLoss (std::function<void()> saveSession);
    ~XConnectionLoss();

    /** True when the handler is in place. */
    bool isInstalled() const noexcept { return installed; }

private:
    bool installed = false;

    XConnectionLoss (const XConnectionLoss&) = delete;
    XConnectionLoss& operator= (const XConnectionLoss&) = delete;
};
