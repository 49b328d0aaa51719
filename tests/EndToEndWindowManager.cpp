// Kept apart from the tests: Xlib's header defines names (None, Status, Bool) that clash with
// the framework's.
#include "tests/EndToEndWindowManager.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace e2e
{
namespace
{
using OpenDisplay = Display* (*) (const char*);
using CloseDisplay = int (*) (Display*);
using InternAtom = Atom (*) (Display*, const char*, Bool);
using SendEvent = Status (*) (Display*, Window, Bool, long, XEvent*);
using Sync = int (*) (Display*, Bool);
using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

bool requestFailed = false;

// Xlib's default handler ends the process on any error, a window that has gone among them.
int noteError (Display*, XErrorEvent*)
{
    requestFailed = true;
    return 0;
}

template <typename Function>
Function symbol (void* library, const char* name)
{
    return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
}
} // namespace

WindowManager::WindowManager()
{
    xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    const auto openDisplay = symbol<OpenDisplay> (xlib, "XOpenDisplay");
    const auto internAtom = symbol<InternAtom> (xlib, "XInternAtom");
    if (openDisplay == nullptr || internAtom == nullptr)
    {
        why = "libX11.so.6 could not be loaded";
        return;
    }

    // An X server resets when its last client leaves and refuses connections meanwhile: right
    // after another test's application has quit, the first attempts can fail.
    Display* d = nullptr;
    for (int attempt = 0; attempt < 40 && d == nullptr; ++attempt)
        if ((d = openDisplay (nullptr)) == nullptr)
            usleep (50 * 1000);
    if (d == nullptr)
    {
        const char* name = std::getenv ("DISPLAY");
        why = std::string ("cannot open the X display ") + (name != nullptr ? name : "(DISPLAY not set)");
        return;
    }

    // Created, not only looked up (only_if_exists = False): this is what makes them exist.
    protocols = internAtom (d, "WM_PROTOCOLS", False);
    deleteWindow = internAtom (d, "WM_DELETE_WINDOW", False);
    if (const auto sync = symbol<Sync> (xlib, "XSync"))
        sync (d, False);
    display = d;
}

WindowManager::~WindowManager()
{
    // The library stays loaded: Xlib is not made to be unloaded and loaded again.
    if (display != nullptr)
        if (const auto closeDisplay = symbol<CloseDisplay> (xlib, "XCloseDisplay"))
            closeDisplay (static_cast<Display*> (display));
}

bool WindowManager::close (const std::string& windowId)
{
    const auto sendEvent = symbol<SendEvent> (xlib, "XSendEvent");
    const auto sync = symbol<Sync> (xlib, "XSync");
    const auto setErrorHandler = symbol<SetErrorHandler> (xlib, "XSetErrorHandler");
    if (display == nullptr || sendEvent == nullptr || sync == nullptr || setErrorHandler == nullptr)
        return false;

    char* end = nullptr;
    const auto window = static_cast<Window> (std::strtoul (windowId.c_str(), &end, 10));
    if (windowId.empty() || *end != '\0' || window == 0)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (deleteWindow);
    event.xclient.data.l[1] = CurrentTime;

    // No event mask: the message goes to the client that made the window.
    auto* d = static_cast<Display*> (display);
    requestFailed = false;
    const auto previousHandler = setErrorHandler (noteError);
    const auto sent = sendEvent (d, window, False, NoEventMask, &event);
    sync (d, False);
    setErrorHandler (previousHandler);
    return sent != 0 && ! requestFailed;
}
} // namespace e2e
