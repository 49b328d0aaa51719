// The settings file in the places real machines put it: one that cannot be written (the
// application says so once at start-up, naming the file and the reason, keeps running, and on
// quitting says on standard error that saving failed), a nearly full disk (the good file stays
// as it was), a link into a dotfiles folder (it stays a link), and a damaged file (the
// application starts with the defaults for what it could not read).
#include "tests/EndToEndHarness.h"
#include "tests/FileSizeLimit.h"

#include <sys/stat.h>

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
    if (! waitForMainWindow().has_value())
    {
        // What was on screen, and where the process waits, tell a slow start from a stuck one.
        screenshot (screenshotName.replace (".png", "-no-main-window.png"));
        const auto proc = juce::File ("/proc/" + juce::String (app.processId()));
        FAIL() << "the application must keep running; it waits in "
               << proc.getChildFile ("wchan").loadFileAsString() << ", state "
               << proc.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
    }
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

namespace
{
/** Starts and quits the application once, so that `home` holds a complete settings file. */
juce::MemoryBlock writeGoodSettings (const SandboxHome& home)
{
    AppProcess app (home);
    EXPECT_TRUE (waitForReadyMainWindow().has_value());
    EXPECT_TRUE (app.quit());
    juce::MemoryBlock bytes;
    home.settingsFile().loadFileAsData (bytes);
    return bytes;
}
} // namespace

// A nearly full disk at quit: the write of the new settings is cut short. The good file must
// stay byte for byte, and standard error must say what happened.
TEST (EndToEndSettingsFile, FullDiskAtQuitLeavesTheGoodFileAsItWas)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    const auto good = writeGoodSettings (home);
    ASSERT_GT (good.getSize(), 2048u) << "the file must be larger than the room left on the disk";

    std::unique_ptr<AppProcess> app;
    {
        // The application inherits the limit (and SIGXFSZ ignored): its writes stop at 1 KiB
        // the way a nearly full disk stops them.
        ScopedFileSizeLimit nearlyFullDisk (1024);
        ASSERT_TRUE (nearlyFullDisk.isActive());
        app = std::make_unique<AppProcess> (home);
    }
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());
    applyNextPreset (*window);
    ASSERT_TRUE (app->quit());
    EXPECT_EQ (app->exitCode(), 0);

    juce::MemoryBlock now;
    ASSERT_TRUE (home.settingsFile().loadFileAsData (now));
    EXPECT_EQ (now.getSize(), good.getSize());
    EXPECT_TRUE (now == good) << "the settings file changed";
    const auto output = app->output();
    EXPECT_TRUE (output.contains ("could not be saved to " + home.settingsFile().getFullPathName())) << output;
    EXPECT_TRUE (output.contains ("File too large")) << output;
    EXPECT_EQ (everythingUnder (home.settingsFile().getParentDirectory()), juce::StringArray { "Sonvira.settings" })
        << "the cut-short copy is removed";

    // With room on the disk again, the next session saves as usual.
    AppProcess next (home);
    const auto nextWindow = waitForReadyMainWindow();
    ASSERT_TRUE (nextWindow.has_value());
    applyNextPreset (*nextWindow);
    ASSERT_TRUE (next.quit());
    expectNextPresetStored (home, "after a session with room on the disk");
}

// Settings kept in a dotfiles folder and linked into place: the save replaces the file the link
// points to, and the link stays.
TEST (EndToEndSettingsFile, ALinkedSettingsFileStaysALink)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    writeGoodSettings (home);
    const auto kept = home.path().getChildFile ("dotfiles/sonvira.settings");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory());
    ASSERT_TRUE (home.settingsFile().moveFileTo (kept));
    ASSERT_EQ (symlink ("../dotfiles/sonvira.settings", home.settingsFile().getFullPathName().toRawUTF8()), 0);

    AppProcess app (home);
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());
    applyNextPreset (*window);
    ASSERT_TRUE (app.quit());
    EXPECT_EQ (app.exitCode(), 0);

    EXPECT_TRUE (home.settingsFile().isSymbolicLink()) << "the link was replaced by a file";
    EXPECT_TRUE (kept.existsAsFile());
    expectNextPresetStored (home, "through the link");
}

// Each of these settings files once stopped every start (an abort on a blind allocation, a
// crash after reading /dev/zero, a stack overflow, a null pointer written as text). The application must start with the
// defaults for what it could not read, quit cleanly and leave a settings file it can read.
TEST (EndToEndSettingsFile, DamagedSettingsFilesDoNotStopTheStart)
{
    SONVIRA_REQUIRE_E2E();
    juce::String nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        nested << "<a>";

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "a negative state size", "<PROPERTIES><VALUE name=\"filterState\" val=\"-1.AAAA\"/></PROPERTIES>" },
        { "a state size beyond memory", "<PROPERTIES><VALUE name=\"filterState\" val=\"4294967295.A\"/></PROPERTIES>" },
        // The reader opens the DTD to look up an entity it does not know.
        { "an external DTD", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">\n"
                             "<PROPERTIES><VALUE name=\"lastStateFile\" val=\"&take;\"/></PROPERTIES>" },
        { "100,000 nested elements", nested },
        // The framework's one-line writer, which turns a value's element into text, writes a
        // null line ending after text followed by an element.
        { "an element after text in a value", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP>text<MIDIINPUT>"
                                               "<X/></MIDIINPUT></DEVICESETUP></VALUE></PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&text = c.text]
        {
            SandboxHome home;
            ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (home.settingsFile().replaceWithText (text));

            AppProcess app (home);
            const auto window = waitForReadyMainWindow();
            ASSERT_TRUE (window.has_value()) << "no main window: " << app.output();
            applyNextPreset (*window);
            ASSERT_TRUE (app.quit());
            EXPECT_EQ (app.exitCode(), 0) << app.output();
            expectNextPresetStored (home, "after a start from a damaged file");
        }();
    }
}

// A named pipe in the settings file's place blocked the start for ever (opening it waits for a
// writer), and the quit signals with it. It is reported like a file that cannot be written,
// and never opened or replaced.
TEST (EndToEndSettingsFile, APipeInTheSettingsFilesPlaceIsReportedAndNeverOpened)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
    ASSERT_EQ (mkfifo (home.settingsFile().getFullPathName().toRawUTF8(), 0644), 0);

    checkUnwritableSettings (home, "settings-file-is-a-pipe.png");
    struct stat info {};
    ASSERT_EQ (stat (home.settingsFile().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe was replaced";
}
