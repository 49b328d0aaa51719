#include "app/DisplayCheck.h"
#include "app/StandaloneApp.h"

#include <cstdio>
#include <cstdlib>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new SonviraStandaloneApp(); }

// The entry point is ours rather than the framework's so that a missing X display is reported
// in one line before the framework starts: it opens the display before the application object
// exists and, without one, fails with assertions and a crash.
int main (int argc, char* argv[])
{
    if (const auto problem = xDisplayProblem (std::getenv ("DISPLAY")); ! problem.empty())
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
