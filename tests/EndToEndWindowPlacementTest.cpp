// Where the main window opens: on a laptop screen shorter than the window (1366 × 768, an X
// server of the test's own) its title bar with the Options and close buttons must be on the
// screen, also after a restart and from a remembered position off screen; on the usual larger
// screen it opens centred as before.
#include "tests/EndToEndHarness.h"
#include "tests/RectanglePrinting.h"

using namespace e2e;

namespace
{
constexpr int windowWidth = 1082, windowHeightMuted = 818, titleBarHeight = 26;

/** An Xvfb of the given screen size, started for one test and stopped when the test ends.
    While it lives, DISPLAY points at it, so xdotool and screenshots see its screen. */
class ScopedSmallScreen
{
public:
    explicit ScopedSmallScreen (const char* screen)
    {
        if (const char* previous = std::getenv ("DISPLAY"))
            previousDisplay = previous;

        // Xvfb picks a free display and writes its number to descriptor 3.
        const std::string path = displayFile.getFullPathName().toStdString();
        const char* argv[] = { "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 3, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        if (pid > 0 && waitFor ([this] { return displayFile.loadFileAsString().trim().isNotEmpty(); }, 10000))
        {
            display = ":" + displayFile.loadFileAsString().trim();
            setenv ("DISPLAY", display.toRawUTF8(), 1);
        }
    }

    ~ScopedSmallScreen()
    {
        if (previousDisplay.has_value())
            setenv ("DISPLAY", previousDisplay->c_str(), 1);
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
        displayFile.deleteFile();
    }

    /** ":N", or empty when the server did not start. */
    juce::String display;

private:
    juce::File displayFile { juce::File::createTempFile ("xvfb-display") };
    std::optional<std::string> previousDisplay;
    pid_t pid = -1;
};

/** The app on `display` (the test's own small screen). */
juce::StringPairArray onDisplay (const juce::String& display)
{
    juce::StringPairArray variables;
    variables.set ("DISPLAY", display);
    return variables;
}

void expectTitleBarOnScreen (const WindowInfo& window, juce::Rectangle<int> screen, const char* when)
{
    EXPECT_GE (window.bounds.getY(), screen.getY()) << when << ": the title bar is above the screen";
    EXPECT_LE (window.bounds.getY() + titleBarHeight, screen.getBottom()) << when;
    EXPECT_GE (window.bounds.getX(), screen.getX()) << when;
    EXPECT_LE (window.bounds.getRight(), screen.getRight()) << when;
}

const juce::Rectangle<int> laptopScreen { 0, 0, 1366, 768 };
} // namespace

TEST (EndToEndWindowPlacement, OnALaptopScreenTheTitleBarIsOnScreenAndTheBottomRunsOff)
{
    SONVIRA_REQUIRE_E2E();
    ScopedSmallScreen screen ("1366x768x24");
    ASSERT_TRUE (screen.display.isNotEmpty()) << "Xvfb did not start";
    SandboxHome home;
    {
        AppProcess app (home, onDisplay (screen.display));
        const auto window = waitForMainWindow();
        ASSERT_TRUE (window.has_value());
        screenshot ("small-screen-start.png");

        EXPECT_EQ (window->bounds, juce::Rectangle<int> ((1366 - windowWidth) / 2, 0, windowWidth, windowHeightMuted))
            << "centred horizontally, title bar at the top, the bottom below the screen";
        expectTitleBarOnScreen (*window, laptopScreen, "first start");

        // The close button in the title bar can be reached: it quits the application.
        const auto& b = window->bounds;
        run ({ "xdotool", "mousemove", "--sync", juce::String (b.getRight() - 20), juce::String (b.getY() + 14), "click", "1" });
        ASSERT_TRUE (app.waitForExit (15000)) << "the close button did not quit";
        EXPECT_EQ (app.exitCode(), 0);
    }

    // Unmuted, the window is 30 pixels shorter; it opens where it was, title bar on screen.
    auto settings = home.openSettings();
    EXPECT_EQ (settings->getIntValue ("windowY", -1), 0) << "the remembered position is on screen";
    settings->setValue ("shouldMuteInput", false);
    settings->saveIfNeeded();

    AppProcess app (home, onDisplay (screen.display));
    const auto window = waitForMainWindow();
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->bounds, juce::Rectangle<int> ((1366 - windowWidth) / 2, 0, windowWidth, windowHeightMuted - 30));
    expectTitleBarOnScreen (*window, laptopScreen, "restart unmuted");
    EXPECT_TRUE (app.quit());
}

// A position remembered from another monitor arrangement: above the screen, or on a monitor
// to the right that is no longer there.
TEST (EndToEndWindowPlacement, RememberedPositionOffTheScreenComesBack)
{
    SONVIRA_REQUIRE_E2E();
    ScopedSmallScreen screen ("1366x768x24");
    ASSERT_TRUE (screen.display.isNotEmpty()) << "Xvfb did not start";

    for (const auto& remembered : { juce::Point<int> (142, -400), juce::Point<int> (3000, 300), juce::Point<int> (-2000, 2000) })
    {
        SandboxHome home;
        {
            auto settings = home.openSettings();
            settings->setValue ("windowX", remembered.x);
            settings->setValue ("windowY", remembered.y);
            settings->saveIfNeeded();
        }

        AppProcess app (home, onDisplay (screen.display));
        const auto window = waitForMainWindow();
        ASSERT_TRUE (window.has_value());
        expectTitleBarOnScreen (*window, laptopScreen, remembered.toString().toRawUTF8());
        EXPECT_TRUE (app.quit());
    }
}

// On the usual screen (the one the test command starts, taller than the window) nothing
// changes: the window opens centred on it.
TEST (EndToEndWindowPlacement, OnALargerScreenTheWindowOpensCentred)
{
    SONVIRA_REQUIRE_E2E();
    const auto screenSize = run ({ "xdotool", "getdisplaygeometry" }).trim();
    const auto width = screenSize.upToFirstOccurrenceOf (" ", false, false).getIntValue();
    const auto height = screenSize.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    ASSERT_GT (height, windowHeightMuted) << "needs a screen taller than the window, not " << screenSize;

    SandboxHome home;
    AppProcess app (home);
    const auto window = waitForMainWindow();
    ASSERT_TRUE (window.has_value());
    EXPECT_EQ (window->bounds, juce::Rectangle<int> ((width - windowWidth) / 2, (height - windowHeightMuted) / 2,
                                                     windowWidth, windowHeightMuted));
    EXPECT_TRUE (app.quit());
}
