#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Turns SIGINT (Ctrl-C in the terminal), SIGTERM (`kill`, a desktop session logging out) and
    SIGHUP (the terminal the program was started from closing) into a quit request on the
    message thread, so that they save the session the way the window's close button does
    instead of ending the process where it stands. A process that was started with SIGHUP
    ignored (`nohup`) keeps ignoring it.

    The signal handler does nothing but write one byte into a pipe that the framework's Linux
    event loop watches; the request itself runs on the message thread. A signal that arrives
    while the application is already quitting, even after the message loop has stopped, is
    absorbed instead of killing the process before the settings file is written. That holds
    after this object is gone too: the destructor stops the requests but leaves the handler in
    place until the process ends, since a late signal would only turn a clean quit into an
    error status.

    One instance at a time; off Linux it does nothing. */
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onQuitRequest);
    ~QuitSignals();

    /** True when the handlers are installed and the event loop watches the pipe. */
    bool isListening() const noexcept { return listening; }

private:
    void takeRequests();

    std::function<void()> onQuitRequest;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
