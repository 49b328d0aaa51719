#pragma once

#include <string>

/** Why the application cannot open the X display it would run on, as one line for standard
    error, or an empty string when it can. `displayVariable` is the value of DISPLAY, null when
    it is not set; like the framework, an unset or empty DISPLAY means ":0.0". Opens the display
    and closes it again.

    The framework opens the display before the application object exists and, when it cannot,
    carries on into assertions and a crash; this lets the entry point say what is missing first. */
std::string xDisplayProblem (const char* displayVariable);
