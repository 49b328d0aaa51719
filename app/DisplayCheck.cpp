#include "app/DisplayCheck.h"

#include <dlfcn.h>

namespace
{
// Xlib is loaded at run time, as the framework loads it, so the application has no link
// dependency on it; its display type stays opaque here.
struct XlibDisplay;
using OpenDisplay = XlibDisplay* (*) (const char*);
using CloseDisplay = int (*) (XlibDisplay*);
using InitThreads = int (*)();

constexpr const char* xlibName = "libX11.so.6";

/** `text` with control characters replaced, so the message stays on one line whatever DISPLAY
    holds. */
std::string printable (const char* text)
{
    std::string out (text != nullptr ? text : "");
    for (auto& c : out)
        if (static_cast<unsigned char> (c) < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

template <typename Function>
Function symbol (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
} // namespace

std::string xDisplayProblem (const char* displayVariable)
{
    const std::string preamble = "Sonvira needs an X display and could not ";

    // Left loaded: the framework loads the same library a moment later.
    void* xlib = dlopen (xlibName, RTLD_LAZY | RTLD_LOCAL);
    if (xlib == nullptr)
        return preamble + "load " + xlibName + " (" + printable (dlerror()) + ").";

    const auto openDisplay = symbol<OpenDisplay> (xlib, "XOpenDisplay");
    const auto closeDisplay = symbol<CloseDisplay> (xlib, "XCloseDisplay");
    if (openDisplay == nullptr || closeDisplay == nullptr)
        return preamble + "use " + xlibName + " (it lacks XOpenDisplay or XCloseDisplay).";

    // The framework's threads use Xlib, which then wants XInitThreads before any other call;
    // the framework makes that call only later, when this one has already been made.
    if (const auto initThreads = symbol<InitThreads> (xlib, "XInitThreads"))
        initThreads();

    const bool unset = displayVariable == nullptr;
    const bool empty = ! unset && *displayVariable == '\0';
    const std::string name = unset || empty ? ":0.0" : displayVariable;

    // Two attempts, as the framework makes: some systems fail the first one.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (auto* display = openDisplay (name.c_str()))
        {
            closeDisplay (display);
            return {};
        }
    }

    const char* why = unset ? " (DISPLAY is not set)" : empty ? " (DISPLAY is empty)" : "";
    return preamble + "open \"" + printable (name.c_str()) + "\"" + why + ".";
}
