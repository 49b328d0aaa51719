// Telling, before the framework starts, whether the X display the application would run on
// can be opened, and saying which one could not in one line.
#include <gtest/gtest.h>

#include "app/DisplayCheck.h"
#include "tests/XDisplays.h"

#include <cstdlib>

namespace
{
// A server on display :0 would let the unset and empty cases below open it, so those two tests
// skip rather than fail when :0 is served.
#define SKIP_WHEN_DISPLAY_ZERO_IS_SERVED()                                                       \
    if (xdisplays::served (0))                                                                    \
        GTEST_SKIP() << "a server runs on display :0, which an unset DISPLAY means";

TEST (DisplayCheck, ADisplayWithNoServerIsNamed)
{
    const auto name = xdisplays::unserved();
    // The name is quoted exactly as passed, between double quotes, and the sentence ends with a
    // period.
    EXPECT_EQ (xDisplayProblem (name.c_str()), "Sonvira needs an X display and could not open \"" + name + "\".");
}

TEST (DisplayCheck, AnUnsetDisplayMeansDisplayZeroAndSaysSo)
{
    SKIP_WHEN_DISPLAY_ZERO_IS_SERVED();
    EXPECT_EQ (xDisplayProblem (nullptr), "Sonvira needs an X display and could not open \":0.0\" (DISPLAY is not set).");
}

TEST (DisplayCheck, AnEmptyDisplayMeansDisplayZeroAndSaysSo)
{
    SKIP_WHEN_DISPLAY_ZERO_IS_SERVED();
    EXPECT_EQ (xDisplayProblem (""), "Sonvira needs an X display and could not open \":0.0\" (DISPLAY is empty).");
}

TEST (DisplayCheck, TheMessageStaysOnOneLine)
{
    // A newline and an escape sequence are appended to a display with no server, so the open fails
    // and the raw name reaches the message.
    const auto name = xdisplays::unserved() + "\n\x1b[2J";
    const auto problem = xDisplayProblem (name.c_str());
    EXPECT_NE (problem.find ("needs an X display"), std::string::npos) << problem;
    EXPECT_EQ (problem.find_first_of ("\n\r\x1b"), std::string::npos) << problem;
}

TEST (DisplayCheck, ARunningDisplayPasses)
{
    const char* display = std::getenv ("DISPLAY");
    // Runs only when SONVIRA_E2E and DISPLAY are both set. An empty result means the display
    // opened.
    if (std::getenv ("SONVIRA_E2E") == nullptr || display == nullptr)
        GTEST_SKIP() << "needs the X server that scripts/run-tests.sh starts";
    EXPECT_EQ (xDisplayProblem (display), "");
}
} // namespace
