// A settings file that cannot be written: the application says so once at start-up (naming the
// file and the reason), keeps running, and on quitting says on standard error that saving
// failed; it leaves nothing behind that saving would not have made.
#include "tests/EndToEndHarness.h"

using namespace e2e;

namespace
{
const juce::String messageTitle { "Settings will not be saved" };

juce::StringArray everythingUnder (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

/** Starts the application in `home`, expects the start-up message and a running main window,
    quits it and expects the complaint on standard error. */
void checkUnwritableSettings (const SandboxHome& home, const juce::String& screenshotName)
{
    AppProcess app (home);
    ASSERT_TRUE (waitForMainWindow().has_value()) << "the application must keep running";
    EXPECT_TRUE (waitFor ([] { return findWindows (messageTitle).size() == 1; }, 5000))
        << "no message about the settings file";
    screenshot (screenshotName);
    juce::Thread::sleep (500);
    EXPECT_EQ (findWindows (messageTitle).size(), 1u) << "one message, once";
    EXPECT_EQ (findWindows ("Sonvira").size(), 1u) << "the main window is still there";

    ASSERT_TRUE (app.terminate());
    EXPECT_EQ (app.exitCode(), 0);
    const auto output = app.output();
    EXPECT_TRUE (output.contains ("could not be saved")) << output;
    EXPECT_TRUE (output.contains (home.settingsFile().getFullPathName())) << output;
}
} // namespace

TEST (EndToEndSettingsFile, SettingsFolderIsAPlainFile)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    const auto folder = home.settingsFile().getParentDirectory();
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));

    checkUnwritableSettings (home, "settings-folder-is-a-file.png");
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
}

TEST (EndToEndSettingsFile, SettingsFileIsAFolder)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    ASSERT_TRUE (home.settingsFile().createDirectory());

    checkUnwritableSettings (home, "settings-file-is-a-folder.png");
    EXPECT_EQ (everythingUnder (home.settingsFile().getParentDirectory()), juce::StringArray { "Sonvira.settings" })
        << "no temporary files left beside it";
}

TEST (EndToEndSettingsFile, WritableSettingsShowNoMessage)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    AppProcess app (home);
    ASSERT_TRUE (waitForMainWindow().has_value());
    juce::Thread::sleep (1000);
    EXPECT_TRUE (findWindows (messageTitle).empty());
    ASSERT_TRUE (app.quit());
    EXPECT_EQ (app.exitCode(), 0);
    EXPECT_FALSE (app.output().contains ("could not be saved"));
    EXPECT_TRUE (home.settingsFile().existsAsFile());
}
