#pragma once

// What the end-to-end tests need of a window manager, which the test X server does not run.
#include <string>

namespace e2e
{
/** A connection of the test's own to the X display in DISPLAY that asks windows to close the
    way a window manager does (its close button, a taskbar's "Close", `wmctrl -c`): a
    WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.

    A bare X server has neither atom until a client creates it, and drops both when its last
    client leaves; the framework looks them up once, when the application starts, and only if
    they exist. This connection creates them, so it must be open before the application starts
    and stay open until the window has closed. Xlib is loaded at run time, as the application
    loads it. */
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** True when the display is open and both atoms exist. */
    bool connected() const noexcept { return display != nullptr; }

    /** Sends WM_DELETE_WINDOW to the window with this id (decimal, as xdotool prints it); true
        when the server took the message. */
    bool close (const std::string& windowId);

    /** Why the connection could not be made; empty when it was. */
    const std::string& problem() const noexcept { return why; }

private:
    void* xlib = nullptr;
    void* display = nullptr;
    unsigned long protocols = 0, deleteWindow = 0;
    std::string why;

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;
};
} // namespace e2e
