// The state-file items of the main window's Options menu, driven through the framework's own
// file chooser: a save that runs out of space keeps the old file and says so; a file too large
// to be a state, a file that is not one and a state that would be saved larger than the largest
// state read are refused with a message and the sound stays; and a saved state loads back after
// a reset. The other items still do what they did.
#include "tests/EndToEndHarness.h"
#include "tests/EndToEndSounds.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace e2e;

namespace
{
// Offsets of the items in the Options menu from its top-left corner (the menu opens where the
// Options button was clicked).
constexpr int menuItemX = 60;
constexpr int audioSettingsItemY = 13, saveItemY = 45, loadItemY = 67, resetItemY = 99;

// The filename box of the framework's 600 × 500 chooser dialog, from its top-left corner.
constexpr int fileNameBoxX = 310, fileNameBoxY = 437;

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** A home whose settings hold the sound of `state`. */
void storeSound (const SandboxHome& home, const juce::MemoryBlock& state)
{
    auto settings = home.openSettings();
    storeState (*settings, *xmlOf (state));
}

bool waitForWindowToClose (const juce::String& name, int timeoutMs = 5000)
{
    return waitFor ([&] { return findWindows (name).empty(); }, timeoutMs, 100);
}

void clickAt (juce::Point<int> p)
{
    run ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
}

void key (const juce::String& name)
{
    run ({ "xdotool", "key", name });
    juce::Thread::sleep (400);
}

/** Clicks the Options button and then the item at `itemY` in the menu; false when no menu
    opened or it did not take the click. A busy application can show the menu before it takes
    clicks, so the click is repeated while the menu stays open. */
bool chooseOptionsItem (int itemY)
{
    clickInMainWindow (38, 14);
    const auto menu = waitForWindow ("menu", 10000);
    if (! menu.has_value())
    {
        screenshot ("no-options-menu.png");
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        juce::Thread::sleep (300);
        clickAt (menu->bounds.getPosition() + juce::Point<int> (menuItemX, itemY));
        if (waitForWindowToClose ("menu", 2000))
            return true;
    }
    screenshot ("options-menu-stays-open.png");
    return false;
}

/** Types a full path into the open chooser dialog called `title` and accepts it: the first
    Return goes to the file's folder and selects it, the second chooses it. */
bool chooseFile (const juce::String& title, const juce::File& file)
{
    const auto dialog = waitForWindow (title, 10000);
    if (! dialog.has_value())
    {
        screenshot ("no-chooser-" + title.toLowerCase().replaceCharacter (' ', '-') + ".png");
        return false;
    }
    juce::Thread::sleep (500);
    clickAt (dialog->bounds.getPosition() + juce::Point<int> (fileNameBoxX, fileNameBoxY));
    key ("ctrl+a");
    run ({ "xdotool", "type", "--delay", "20", file.getFullPathName() });
    juce::Thread::sleep (300);
    key ("Return");
    key ("Return");
    return true;
}

bool saveStateTo (const juce::File& file)
{
    return chooseOptionsItem (saveItemY) && chooseFile ("Save current state", file);
}

bool loadStateFrom (const juce::File& file)
{
    return chooseOptionsItem (loadItemY) && chooseFile ("Load a saved state", file);
}

/** SIGXFSZ ignored in this process while the application is started, so that the application
    inherits it: past a file size limit its writes then fail as on a full disk instead of
    ending it. */
class IgnoredFileSizeSignal
{
public:
    IgnoredFileSizeSignal()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction (SIGXFSZ, &ignore, &previous);
    }
    ~IgnoredFileSizeSignal() { ::sigaction (SIGXFSZ, &previous, nullptr); }

private:
    struct sigaction previous {};
};

bool limitFileSize (pid_t pid, rlim_t bytes)
{
    rlimit limit {};
    if (::prlimit (pid, RLIMIT_FSIZE, nullptr, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::prlimit (pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

class EndToEndStateFile : public ::testing::Test
{
protected:
    SandboxHome home;
    const juce::MemoryBlock currentSound = stateOf (2, 3.0f);
    const juce::MemoryBlock otherSound = stateOf (5, 7.0f);
};
} // namespace

TEST_F (EndToEndStateFile, SaveThatRunsOutOfSpaceKeepsTheOldFileAndSaysSo)
{
    SONVIRA_REQUIRE_E2E();
    const auto file = home.path().getChildFile ("lead vocal.state");
    ASSERT_TRUE (file.replaceWithData (otherSound.getData(), otherSound.getSize()));
    ASSERT_GT (otherSound.getSize(), 2048u);
    storeSound (home, currentSound);

    std::unique_ptr<AppProcess> app;
    {
        IgnoredFileSizeSignal ignored;
        app = std::make_unique<AppProcess> (home);
    }
    ASSERT_TRUE (waitForReadyMainWindow().has_value());
    // Like a disk with 1 KB left, from now on.
    ASSERT_TRUE (limitFileSize (app->processId(), 1024));

    ASSERT_TRUE (saveStateTo (file));
    ASSERT_TRUE (waitForWindow ("File already exists").has_value()) << "the chooser asks before overwriting";
    key ("Return");

    expectMessageBox ("Error whilst saving", "state-save-out-of-space.png");
    EXPECT_EQ (contentsOf (file), otherSound) << "the old state file must be left as it was";
    EXPECT_EQ (home.path().findChildFiles (juce::File::findFiles, false, "*state*").size(), 1)
        << "no partly written copy left beside it";
    EXPECT_TRUE (app->quit());
}

// Files "Load a saved state..." must refuse, with the framework's message (naming the file and
// the reason), leaving the sound as it was.
TEST_F (EndToEndStateFile, FilesThatAreNoStateItCanTakeAreRefusedAndTheSoundStays)
{
    SONVIRA_REQUIRE_E2E();
    const auto grown = withRawTabs (otherSound);
    ASSERT_LT (grown.getSize(), 1024u * 1024u) << "a state the application reads";

    const struct
    {
        const char* what;
        const char* fileName;
        std::function<bool (const juce::File&)> make;
    } cases[] = {
        // A 3 GiB recording picked by mistake; sparse, so it takes no disk.
        { "a file far larger than any state", "take 3.wav", [] (const juce::File& file)
          { return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), (off_t) 3 << 30) == 0; } },
        { "a file that is not a state", "lyrics.txt", [] (const juce::File& file)
          { return file.replaceWithText ("First verse, slowly.\n"); } },
        // Taken, it would be saved with the next session at more than the application reads:
        // that session's sound would be lost at the following start.
        { "a state that saved again would be larger than 1 MB", "grown.state", [&] (const juce::File& file)
          { return file.replaceWithData (grown.getData(), grown.getSize()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        [&]
        {
            const auto file = home.path().getChildFile (c.fileName);
            ASSERT_TRUE (c.make (file));
            storeSound (home, currentSound);

            AppProcess app (home);
            ASSERT_TRUE (waitForReadyMainWindow().has_value());
            ASSERT_TRUE (loadStateFrom (file));
            expectMessageBox ("Error whilst loading", "state-load-refused-" + juce::File::createLegalFileName (c.fileName) + ".png");
            EXPECT_EQ (findWindows ("Sonvira").size(), 1u) << "the main window is still there";

            ASSERT_TRUE (app.quit());
            EXPECT_EQ (app.exitCode(), 0);
            EXPECT_EQ (differences (storedSound (home), soundOf (currentSound)), "");
        }();
    }
}

TEST_F (EndToEndStateFile, SavedStateLoadsBackAfterAReset)
{
    SONVIRA_REQUIRE_E2E();
    const auto file = home.path().getChildFile ("keeper.state");
    storeSound (home, otherSound);

    AppProcess app (home);
    ASSERT_TRUE (waitForReadyMainWindow().has_value());
    ASSERT_TRUE (saveStateTo (file));
    ASSERT_TRUE (waitFor ([&] { return file.existsAsFile(); }, 5000));
    const auto saved = xmlOf (contentsOf (file));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (differences (soundOf (*saved), soundOf (otherSound)), "");

    // "Reset to default state" is still the framework's: it makes a new processor.
    ASSERT_TRUE (chooseOptionsItem (resetItemY));
    juce::Thread::sleep (1000);
    ASSERT_TRUE (waitForReadyMainWindow().has_value());

    ASSERT_TRUE (loadStateFrom (file));
    juce::Thread::sleep (1000);
    EXPECT_TRUE (findWindows ("Error whilst loading").empty());

    ASSERT_TRUE (app.quit());
    EXPECT_EQ (differences (storedSound (home), soundOf (otherSound)), "");
}

TEST_F (EndToEndStateFile, AudioSettingsItemStillOpensTheFrameworksDialog)
{
    SONVIRA_REQUIRE_E2E();
    AppProcess app (home);
    ASSERT_TRUE (waitForReadyMainWindow().has_value());
    ASSERT_TRUE (chooseOptionsItem (audioSettingsItemY));
    EXPECT_TRUE (waitForWindow ("Audio/MIDI Settings").has_value());
    key ("Escape");
    EXPECT_TRUE (app.quit());
}
