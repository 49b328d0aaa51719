#include "app/XConnectionLoss.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
// Xlib is loaded at run time, as the framework loads it; its display type stays opaque here.
struct XlibDisplay;
using IOErrorHandler = int (*) (XlibDisplay*);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

SetIOErrorHandler setIOErrorHandler = nullptr;
IOErrorHandler replacedHandler = nullptr;
std::function<void()> saveSession; // empty when no instance is installed
std::atomic<bool> connectionLost { false };

bool onMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}

int handleConnectionLoss (XlibDisplay*)
{
    // Returning would let Xlib call exit (1) itself; a second thread waits here for the first
    // to end the process.
    if (connectionLost.exchange (true))
        for (;;)
            ::pause();

    // Saved before anything is written: standard error may be a pipe that nobody reads any more,
    // and writing into one must not end the process by SIGPIPE instead of with status 1.
    ::signal (SIGPIPE, SIG_IGN);
    if (saveSession && onMessageThread())
        saveSession();

    std::fputs ("Sonvira lost its connection to the X display and quits.\n", stderr);
    std::fflush (nullptr);
    ::_exit (1);
}
} // namespace

XConnectionLoss::XConnectionLoss (std::function<void()> onLoss)
{
    jassert (! saveSession); // the handler is process-wide

    // The library the framework loaded (the same name); left open, as the framework keeps it.
    if (setIOErrorHandler == nullptr)
        if (void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL))
            setIOErrorHandler = reinterpret_cast<SetIOErrorHandler> (dlsym (xlib, "XSetIOErrorHandler"));

    if (setIOErrorHandler == nullptr || saveSession)
        return;

    saveSession = std::move (onLoss);
    replacedHandler = setIOErrorHandler (handleConnectionLoss);
    installed = true;
}

XConnectionLoss::~XConnectionLoss()
{
    if (! installed)
        return;

    // Only our own handler is taken out: one installed over it since stays.
    const auto current = setIOErrorHandler (replacedHandler);
    if (current != handleConnectionLoss)
        setIOErrorHandler (current);

    replacedHandler = nullptr;
    saveSession = nullptr;
}

#else

XConnectionLoss::XConnectionLoss (std::function<void()>) {}
XConnectionLoss::~XConnectionLoss() = default;

#endif
