// The settings file in the places real machines put it: one that cannot be written (the
// application says so once at start-up, naming the file and the reason, keeps running, and on
// quitting says on standard error that saving failed and exits with status 1), a nearly full
// disk (the good file stays as it was), a link into a dotfiles folder (it stays a link), and a
// damaged file (the application uses what it could read, keeps the file as it was beside it,
// and says so).
#include "tests/EndToEndHarness.h"
#include "tests/EndToEndSounds.h"
#include "tests/FileSizeLimit.h"

#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace
{
const juce::String messageTitle { "Settings will not be saved" };
const juce::String readMessageTitle { "Settings could not be read in full" };

/** The files and folders under `folder`, sorted, separated by ", ". */
std::string everythingUnder (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths.joinIntoString (", ").toStdString();
}

/** Starts the application in `home` (as `launch` says), expects the start-up message and a
    running main window, quits it and expects the complaint on standard error, naming
    `settingsFile` (by default the one in `home`) and giving `reason`, and the exit status 1. */
void checkUnwritableSettings (const SandboxHome& home, const juce::String& screenshotName,
                              const juce::String& reason = {}, const AppLaunch& launch = {},
                              juce::File settingsFile = {})
{
    if (settingsFile == juce::File())
        settingsFile = home.settingsFile();

    AppProcess app (home, launch);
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
    EXPECT_EQ (app.exitCode(), 1) << "a session that could not be saved is a failure";
    const auto output = app.output();
    EXPECT_TRUE (output.contains ("Sonvira: the settings could not be saved to " + settingsFile.getFullPathName() + ": "))
        << output;
    EXPECT_TRUE (output.contains (reason)) << output;
}

/** How the application is started so that the modes of files and folders bind it even when
    the tests run as root, who may otherwise read and write whatever they say: without the two
    capabilities that override them. */
AppLaunch boundByFileModes()
{
    AppLaunch launch;
    if (geteuid() == 0)
        launch.launcher = { "setpriv", "--bounding-set=-dac_override,-dac_read_search" };
    return launch;
}

/** Makes folders in `base`, one inside the other, until the innermost one's path is `length`
    characters long, and returns that path. Each is made from the one before it: a path beyond
    PATH_MAX cannot be handed to the system whole. */
juce::String makeFolderWithPathLength (const juce::File& base, int length)
{
    base.createDirectory();
    auto path = base.getFullPathName().toStdString();
    int folder = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (folder >= 0 && (int) path.size() < length)
    {
        // Each step takes a slash and a name; never leave a single character for the last one.
        const auto left = (std::size_t) length - path.size() - 1;
        auto nameLength = std::min<std::size_t> (left, 200);
        if (left - nameLength == 1)
            --nameLength;
        const std::string name (nameLength, 'h');
        ::mkdirat (folder, name.c_str(), 0755);
        const int inner = ::openat (folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close (folder);
        folder = inner;
        path += "/" + name;
    }
    if (folder < 0)
        return {};
    ::close (folder);
    return juce::String (path);
}

/** The inode of the file at `file`'s path, links followed; 0 when there is none. */
ino_t inodeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_ino : 0;
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A picture's file name for one case of a table. */
juce::String screenshotName (const juce::String& test, const char* what)
{
    return test + "-" + juce::String (what).replaceCharacter (' ', '-') + ".png";
}

/** The number of times `text` holds `part`. */
int countOf (const juce::String& text, const juce::String& part)
{
    int count = 0;
    for (int at = text.indexOf (part); at >= 0; at = text.indexOf (at + 1, part))
        ++count;
    return count;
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
    EXPECT_EQ (everythingUnder (home.settingsFile().getParentDirectory()), "Sonvira.settings")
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
    EXPECT_EQ (app->exitCode(), 1);

    juce::MemoryBlock now;
    ASSERT_TRUE (home.settingsFile().loadFileAsData (now));
    EXPECT_EQ (now.getSize(), good.getSize());
    EXPECT_TRUE (now == good) << "the settings file changed";
    const auto output = app->output();
    EXPECT_TRUE (output.contains ("could not be saved to " + home.settingsFile().getFullPathName())) << output;
    EXPECT_TRUE (output.contains ("File too large")) << output;
    EXPECT_EQ (everythingUnder (home.settingsFile().getParentDirectory()), "Sonvira.settings")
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
// points to, and the link stays. A link made before the dotfiles were checked out points into a
// folder that is not there yet: the save makes it, as it makes the settings folder, so the
// start has nothing to warn about.
TEST (EndToEndSettingsFile, ALinkedSettingsFileStaysALink)
{
    SONVIRA_REQUIRE_E2E();
    const struct
    {
        const char* what;
        bool dotfilesThere;
    } cases[] = {
        { "a link to a file in a dotfiles folder", true },
        { "a link into a dotfiles folder not made yet", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&c]
        {
            SandboxHome home;
            const auto kept = home.path().getChildFile ("dotfiles/sonvira.settings");
            if (c.dotfilesThere)
            {
                writeGoodSettings (home);
                ASSERT_TRUE (kept.getParentDirectory().createDirectory());
                ASSERT_TRUE (home.settingsFile().moveFileTo (kept));
            }
            ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
            ASSERT_EQ (symlink ("../dotfiles/sonvira.settings", home.settingsFile().getFullPathName().toRawUTF8()), 0);

            AppProcess app (home);
            const auto window = waitForReadyMainWindow();
            ASSERT_TRUE (window.has_value());
            EXPECT_TRUE (findWindows (messageTitle).empty()) << "a warning about a save that works";
            applyNextPreset (*window);
            ASSERT_TRUE (app.quit());
            EXPECT_EQ (app.exitCode(), 0) << app.output();
            EXPECT_FALSE (app.output().contains ("could not be saved")) << app.output();

            EXPECT_TRUE (home.settingsFile().isSymbolicLink()) << "the link was replaced by a file";
            EXPECT_TRUE (kept.existsAsFile());
            expectNextPresetStored (home, "through the link");
        }();
    }
}

// Each of these settings files once stopped every start (an abort on a blind allocation, a
// crash after reading /dev/zero, a stack overflow, a null pointer written as text) or every
// quit (the same null pointer, written at the save). The application must start with the
// defaults for what it could not read, say so, quit cleanly and leave a settings file it can
// read.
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
        // The same as text, as a user's file had it: the device manager, handed the setup,
        // wrote it back with the framework's writer when the session was saved at quit.
        { "an element after text in a value's text",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP "
          "deviceType=&quot;JACK&quot; audioOutputDeviceName=&quot;no such device&quot;&gt;x&lt;A&gt;&lt;B/&gt;"
          "&lt;/A&gt;&lt;/DEVICESETUP&gt;\"/>\n</PROPERTIES>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&c]
        {
            SandboxHome home;
            ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (home.settingsFile().replaceWithText (c.text));

            AppProcess app (home);
            const auto window = waitForReadyMainWindow();
            ASSERT_TRUE (window.has_value()) << "no main window: " << app.output();
            expectMessageBox (readMessageTitle, screenshotName ("damaged-settings-start", c.what));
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

// Settings the application may not touch: a file it may not read, a link into a folder it may
// not write, a home whose path is longer than the system takes, whole or with the name of the
// new file written beside the settings file. The start-up check takes the steps of the save, so
// it warns exactly when the save at quit fails; and nothing is replaced.
TEST (EndToEndSettingsFile, SettingsItMayNotTouchAreReportedAtStartAndLeftAsTheyWere)
{
    SONVIRA_REQUIRE_E2E();
    const juce::String text { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"windowX\" val=\"40\"/>\n  <VALUE name=\"windowY\" val=\"30\"/>\n"
                              "</PROPERTIES>\n" };
    const juce::String settingsPath { "/.Sonvira/Sonvira.settings" };

    struct Place
    {
        AppLaunch launch;
        juce::File settingsFile; // as the application names it; the sandbox's when none
        juce::File untouched;    // a file that must stay as it was, mode and bytes; none when none
    };

    const struct
    {
        const char* what;
        const char* reason;
        std::function<Place (const SandboxHome&)> make;
    } cases[] = {
        { "a settings file nobody may read", "could not be read (Permission denied), so it is not replaced",
          [&] (const SandboxHome& home)
          {
              home.settingsFile().getParentDirectory().createDirectory();
              home.settingsFile().replaceWithText (text);
              ::chmod (home.settingsFile().getFullPathName().toRawUTF8(), 0);
              return Place { boundByFileModes(), {}, home.settingsFile() };
          } },
        { "a link into a read-only dotfiles folder", "cannot be written to: Permission denied",
          [&] (const SandboxHome& home)
          {
              const auto target = home.path().getChildFile ("dotfiles/sonvira.settings");
              target.getParentDirectory().createDirectory();
              target.replaceWithText (text);
              ::chmod (target.getParentDirectory().getFullPathName().toRawUTF8(), 0555);
              home.settingsFile().getParentDirectory().createDirectory();
              ::symlink ("../dotfiles/sonvira.settings", home.settingsFile().getFullPathName().toRawUTF8());
              return Place { boundByFileModes(), {}, target };
          } },
        { "a home whose settings path is longer than PATH_MAX", "File name too long",
          [&] (const SandboxHome& home)
          {
              const auto longHome = makeFolderWithPathLength (home.path().getChildFile ("deep"), PATH_MAX + 10);
              AppLaunch launch;
              launch.launcher = { "env", "HOME=" + longHome };
              return Place { launch, juce::File (longHome + settingsPath), {} };
          } },
        // The settings path fits; the new file written beside it, a longer name, does not.
        { "a home whose settings path only just fits in PATH_MAX", "File name too long",
          [&] (const SandboxHome& home)
          {
              const auto longHome = makeFolderWithPathLength (home.path().getChildFile ("deep"),
                                                              PATH_MAX - 6 - settingsPath.length());
              AppLaunch launch;
              launch.launcher = { "env", "HOME=" + longHome };
              return Place { launch, juce::File (longHome + settingsPath), {} };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SandboxHome home;
        [&]
        {
            const auto place = c.make (home);
            ASSERT_TRUE (place.settingsFile == juce::File() || place.settingsFile.isAChildOf (home.path()))
                << "a settings file outside the sandbox: " << place.settingsFile.getFullPathName();
            struct stat before {};
            if (place.untouched != juce::File())
            {
                ASSERT_EQ (::stat (place.untouched.getFullPathName().toRawUTF8(), &before), 0);
            }
            const auto bytes = contentsOf (place.untouched);

            checkUnwritableSettings (home, screenshotName ("settings-untouchable", c.what), c.reason,
                                     place.launch, place.settingsFile);

            if (place.untouched != juce::File())
            {
                struct stat after {};
                ASSERT_EQ (::stat (place.untouched.getFullPathName().toRawUTF8(), &after), 0);
                EXPECT_EQ (after.st_ino, before.st_ino) << "replaced";
                EXPECT_EQ (after.st_mode, before.st_mode);
                EXPECT_TRUE (contentsOf (place.untouched) == bytes) << "its contents changed";
                EXPECT_EQ (everythingUnder (place.untouched.getParentDirectory()), place.untouched.getFileName().toStdString())
                    << "nothing kept or left beside it";
            }
        }();
        // Folders deeper than PATH_MAX, which juce::File cannot remove, and modes that would stop
        // anyone but root.
        run ({ "rm", "-rf", home.path().getFullPathName() });
    }
}

namespace
{
const juce::Point<int> rememberedPosition { 40, 30 };
const juce::String audioSetup { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceInChans=\"1\"/>" };

/** A settings file as the application writes it, with a remembered window position, an audio
    setup, the last state file's path and `sound`. */
std::string settingsWith (const juce::MemoryBlock& sound)
{
    juce::XmlElement root ("PROPERTIES");
    auto value = [&root] (const char* name)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        return element;
    };
    value ("audioSetup")->addChildElement (juce::parseXML (audioSetup).release());
    value ("windowX")->setAttribute ("val", rememberedPosition.x);
    value ("windowY")->setAttribute ("val", rememberedPosition.y);
    value ("shouldMuteInput")->setAttribute ("val", 1);
    value ("lastStateFile")->setAttribute ("val", "/home/singer/takes/chorus.state");
    value ("filterState")->setAttribute ("val", sound.toBase64Encoding());
    return root.toString().toStdString();
}

std::string replaced (std::string text, const std::string& part, const std::string& replacement)
{
    const auto at = text.find (part);
    EXPECT_NE (at, std::string::npos) << part;
    return at == std::string::npos ? text : text.replace (at, part.size(), replacement);
}

bool storedAudioSetupIs (const SandboxHome& home, const juce::String& expected)
{
    const auto stored = juce::parseXML (home.openSettings()->getValue ("audioSetup"));
    return stored != nullptr && stored->isEquivalentTo (juce::parseXML (expected).get(), false);
}
} // namespace

// A settings file not read in full is kept beside itself, byte for byte, before the quit
// replaces it, and the start says so on standard error and in a message; what could be read is
// used. The file the quit writes, whether the session changed anything or not, reads in full at
// the next start. An empty file is a first start.
TEST (EndToEndSettingsFile, DamagedSettingsFilesAreKeptAndWhatCouldBeReadIsUsed)
{
    SONVIRA_REQUIRE_E2E();
    const auto sound = stateOf (1);
    const auto good = settingsWith (sound);
    const auto soundText = sound.toBase64Encoding().toStdString();

    const struct
    {
        const char* what;
        std::string bytes;
        off_t sparseSize;  // the file goes on with a hole to this size; 0: it does not
        bool readInFull;
        bool placesRead;   // the window position and the audio setup
        bool soundRead;
        bool soundChanged; // in the session; without a change the quit still writes what was read
    } cases[] = {
        { "a Latin-1 letter in a path", replaced (good, "chorus", "ch\xfcrus"), 0, false, true, true, false },
        { "a NUL in a value", replaced (good, "chorus", std::string ("ch\0rus", 6)), 0, false, true, true, true },
        // Restored, it would be saved at quit larger than the largest state read: the next
        // start would lose that session's sound.
        { "a stored sound that saved again would be larger than 1 MB",
          replaced (good, soundText, withRawTabs (sound).toBase64Encoding().toStdString()), 0, false, true, false, true },
        { "a file over 16 MiB", good, (off_t) 17 << 20, false, false, false, true },
        { "an empty file", "", 0, true, false, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&c]
        {
            SandboxHome home;
            const auto file = home.settingsFile();
            const auto path = file.getFullPathName();
            const auto kept = file.getSiblingFile ("Sonvira.settings.damaged");
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            // replaceWithData removes the file when given no bytes; create() then makes it empty.
            ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()) || c.bytes.empty());
            ASSERT_TRUE (file.create().wasOk());
            if (c.sparseSize > 0)
            {
                ASSERT_EQ (::truncate (path.toRawUTF8(), c.sparseSize), 0);
            }
            const auto original = contentsOf (file);
            const auto originalInode = inodeOf (file);

            {
                AppProcess app (home);
                const auto window = waitForReadyMainWindow();
                ASSERT_TRUE (window.has_value()) << app.output();
                EXPECT_EQ (window->bounds.getPosition() == rememberedPosition, c.placesRead) << window->bounds.toString();

                if (c.readInFull)
                {
                    EXPECT_TRUE (findWindows (readMessageTitle).empty());
                    EXPECT_FALSE (app.output().contains ("could not be read")) << app.output();
                }
                else
                {
                    expectMessageBox (readMessageTitle, screenshotName ("damaged-settings-kept", c.what));
                    const auto output = app.output();
                    EXPECT_EQ (countOf (output, "Sonvira: the settings file " + path + " could not be read in full; not read: "), 1)
                        << output;
                    EXPECT_TRUE (output.contains (", and the file as it was is kept as " + kept.getFullPathName() + ".")) << output;
                    EXPECT_EQ (inodeOf (kept), originalInode) << "kept under a second name";
                    EXPECT_TRUE (contentsOf (kept) == original) << "the kept file differs from the original";
                }

                // The next factory preset after the sound the session started with.
                if (c.soundChanged)
                    applyNextPreset (*window);
                ASSERT_TRUE (app.quit());
                EXPECT_EQ (app.exitCode(), 0) << app.output();
                EXPECT_FALSE (app.output().contains ("could not be saved")) << app.output();
            }

            EXPECT_NE (inodeOf (file), originalInode) << "the quit did not replace the file";
            const auto expectedSound = soundOf (stateOf ((c.soundRead ? 1 : 0) + (c.soundChanged ? 1 : 0)));
            EXPECT_EQ (differences (withoutInputSource (storedSound (home)), withoutInputSource (expectedSound)), "");
            EXPECT_EQ (storedAudioSetupIs (home, audioSetup), c.placesRead);

            AppProcess next (home);
            ASSERT_TRUE (waitForReadyMainWindow().has_value());
            EXPECT_FALSE (next.output().contains ("could not be read")) << "the file the quit wrote: " << next.output();
            EXPECT_TRUE (findWindows (readMessageTitle).empty());
            ASSERT_TRUE (next.quit());
            EXPECT_EQ (next.exitCode(), 0);
            EXPECT_EQ (everythingUnder (file.getParentDirectory()),
                       c.readInFull ? "Sonvira.settings" : "Sonvira.settings, Sonvira.settings.damaged");
        }();
    }
}

// Settings files that read in full, written by hand or by other programs: values holding XML as
// text, and a key that differs from the sound's only in letter case. The sound comes back at
// the first start, and at the next one from the file the first one wrote.
TEST (EndToEndSettingsFile, SettingsReadInFullKeepTheSoundFromSessionToSession)
{
    SONVIRA_REQUIRE_E2E();
    const auto sound = stateOf (1);
    const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" };
    const juce::String soundValue { "  <VALUE name=\"filterState\" val=\"" + sound.toBase64Encoding() + "\"/>\n" };
    juce::String xmlValues;
    for (int i = 0; i < 70; ++i)
        xmlValues << "  <VALUE name=\"markup" << i << "\" val=\"&lt;a&gt;&lt;b/&gt;&lt;/a&gt;\"/>\n";

    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "70 values holding XML as text", header + xmlValues + soundValue + "</PROPERTIES>\n" },
        { "a key differing from the sound's only in letter case",
          header + "  <VALUE name=\"FilterState\" val=\"not a sound\"/>\n" + soundValue + "</PROPERTIES>\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&c]
        {
            SandboxHome home;
            ASSERT_TRUE (home.settingsFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (home.settingsFile().replaceWithText (c.text));

            // Each session moves on to the next factory preset: the one saved tells which sound
            // the session started with, and the next session starts from the file it wrote.
            for (const int program : { 1, 2 })
            {
                SCOPED_TRACE ("the session starting with factory preset " + std::to_string (program));
                AppProcess app (home);
                const auto window = waitForReadyMainWindow();
                ASSERT_TRUE (window.has_value());
                EXPECT_TRUE (findWindows (readMessageTitle).empty());
                applyNextPreset (*window);
                ASSERT_TRUE (app.quit());
                EXPECT_EQ (app.exitCode(), 0);
                EXPECT_FALSE (app.output().contains ("could not be read")) << app.output();
                EXPECT_EQ (differences (storedSound (home), soundOf (stateOf (program + 1))), "");
            }
            EXPECT_FALSE (home.settingsFile().getSiblingFile ("Sonvira.settings.damaged").exists());
        }();
    }
}
