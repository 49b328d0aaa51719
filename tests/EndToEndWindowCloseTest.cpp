// Closing the main window from the desktop (a taskbar's "Close", `wmctrl -c`: the window
// manager's WM_DELETE_WINDOW) quits the way a quit signal does, whatever is open: menus,
// dialogs and file choosers close first, then the session is saved, and nothing the quit frees
// is touched afterwards. These run the AddressSanitizer build of the application, which ends
// with a report on any use of freed memory; a normal build can get through such a use unseen.
#include "tests/EndToEndHarness.h"
#include "tests/EndToEndWindowManager.h"

using namespace e2e;

namespace
{
// Offsets of items in the Options menu from its top-left corner.
constexpr int menuItemX = 60;
constexpr int audioSettingsItemY = 13, saveItemY = 45;

/** Clicks the Options button; false when no menu opened. */
bool openOptionsMenu()
{
    clickInMainWindow (38, 14);
    if (waitForWindow ("menu", 15000).has_value())
        return true;
    screenshot ("window-close-no-options-menu.png");
    return false;
}

/** Opens the Options menu and picks the item at `itemY`, which opens the window `title`; false
    when it did not open. A busy application can show the menu before it takes clicks, so the
    click is repeated while the menu stays open. */
bool openFromOptionsMenu (int itemY, const juce::String& title)
{
    if (! openOptionsMenu())
        return false;
    const auto menu = waitForWindow ("menu", 1000);
    for (int attempt = 0; menu.has_value() && attempt < 3; ++attempt)
    {
        juce::Thread::sleep (400);
        run ({ "xdotool", "mousemove", "--sync", juce::String (menu->bounds.getX() + menuItemX),
               juce::String (menu->bounds.getY() + itemY), "click", "1" });
        if (waitForWindow (title, 5000).has_value())
            return true;
    }
    screenshot ("window-close-no-" + title.toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz") + ".png");
    return false;
}

enum class OpenWhenClosed
{
    nothing,
    optionsMenu,
    audioSettings,
    saveStateChooser
};

/** Starts the sanitized application, changes the preset, opens `open`, and closes the main
    window as a window manager does; the application must quit cleanly with the change saved. */
void checkWindowManagerClose (OpenWhenClosed open)
{
    WindowManager windowManager; // before the application starts: it creates the atoms
    ASSERT_TRUE (windowManager.connected()) << windowManager.problem();

    SandboxHome home;
    AppLaunch launch;
    launch.sanitized = true;
    AppProcess app (home, launch);
    ASSERT_TRUE (app.started());

    // The instrumented build starts and paints more slowly.
    const auto window = waitForMainWindow (60000);
    ASSERT_TRUE (window.has_value()) << app.output();
    juce::Thread::sleep (2000);
    applyNextPreset (*window);

    switch (open)
    {
        case OpenWhenClosed::nothing: break;
        case OpenWhenClosed::optionsMenu: ASSERT_TRUE (openOptionsMenu()); break;
        case OpenWhenClosed::audioSettings: ASSERT_TRUE (openFromOptionsMenu (audioSettingsItemY, "Audio/MIDI Settings")); break;
        case OpenWhenClosed::saveStateChooser: ASSERT_TRUE (openFromOptionsMenu (saveItemY, "Save current state")); break;
    }
    juce::Thread::sleep (500);

    ASSERT_TRUE (windowManager.close (window->id.toStdString())) << "the X server refused the message";
    ASSERT_TRUE (app.waitForExit (30000)) << "the application did not quit\n" << app.output();

    const auto output = app.output();
    EXPECT_FALSE (output.contains ("ERROR: AddressSanitizer")) << output;
    EXPECT_FALSE (output.contains ("runtime error:")) << output; // UndefinedBehaviorSanitizer
    EXPECT_FALSE (output.contains ("JUCE Assertion")) << output;
    EXPECT_EQ (app.exitCode(), 0) << output;
    expectNextPresetStored (home, "after the window manager closed the main window");
}
} // namespace

TEST (EndToEndWindowClose, WindowManagerCloseWithNothingOpenSavesAndQuits)
{
    SONVIRA_REQUIRE_SANITIZED_APP();
    checkWindowManagerClose (OpenWhenClosed::nothing);
}

TEST (EndToEndWindowClose, WindowManagerCloseWithTheOptionsMenuOpenSavesAndQuits)
{
    SONVIRA_REQUIRE_SANITIZED_APP();
    checkWindowManagerClose (OpenWhenClosed::optionsMenu);
}

TEST (EndToEndWindowClose, WindowManagerCloseWithAudioSettingsOpenSavesAndQuits)
{
    SONVIRA_REQUIRE_SANITIZED_APP();
    checkWindowManagerClose (OpenWhenClosed::audioSettings);
}

TEST (EndToEndWindowClose, WindowManagerCloseWithTheSaveStateChooserOpenSavesAndQuits)
{
    SONVIRA_REQUIRE_SANITIZED_APP();
    checkWindowManagerClose (OpenWhenClosed::saveStateChooser);
}
