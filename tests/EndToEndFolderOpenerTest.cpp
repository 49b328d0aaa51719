// "Open Packs Folder" in the running application: with no opener installed, or an opener that
// fails, the user is told; an opener that finishes leaves no defunct process behind.
#include "tests/EndToEndHarness.h"
#include "tests/ZombieChildren.h"

using namespace e2e;

namespace
{
/** A folder that is the application's whole PATH, holding a fake xdg-open or nothing at all. */
class OpenerFolder
{
public:
    OpenerFolder() { dir.createDirectory(); }
    ~OpenerFolder() { dir.deleteRecursively(); }

    /** An xdg-open that notes the folder it was given and exits with `exitStatus`. */
    void installOpener (int exitStatus) const
    {
        const auto opener = dir.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + log.getFullPathName() + ".tmp\"\n"
                                "/bin/mv \"" + log.getFullPathName() + ".tmp\" \"" + log.getFullPathName() + "\"\n"
                                "exit " + juce::String (exitStatus) + "\n", false, false, "\n");
        opener.setExecutePermission (true);
    }

    juce::StringPairArray asPath() const
    {
        juce::StringPairArray variables;
        variables.set ("PATH", dir.getFullPathName());
        return variables;
    }

    /** The folder the fake opener was given, once it has run. */
    juce::String openedFolder() const
    {
        // The shell creates the file before it writes the line: wait for the whole line.
        waitFor ([this] { return log.loadFileAsString().endsWithChar ('\n'); }, 5000);
        return log.loadFileAsString().trimEnd();
    }

    const juce::File dir { juce::File::createTempFile ("sonvira-opener-bin") };
    const juce::File log { dir.getChildFile ("opened.txt") };
};

const juce::String messageTitle { "Could not open folder" };

/** PACKS, then the packs menu's first enabled item, "Open Packs Folder". */
void chooseOpenPacksFolder (const WindowInfo& window)
{
    constexpr int editorWidth = 1080, editorHeight = 760;
    const auto& b = window.bounds;
    const auto border = (b.getWidth() - editorWidth) / 2;
    const juce::Point<int> packsButton { b.getX() + border + 20 + 29, b.getBottom() - border - editorHeight + 64 + 9 };
    run ({ "xdotool", "mousemove", "--sync", juce::String (packsButton.x), juce::String (packsButton.y), "click", "1" });
    juce::Thread::sleep (700);
    for (const char* key : { "Down", "Return" })
    {
        run ({ "xdotool", "key", key });
        juce::Thread::sleep (250);
    }
}

void checkUserIsTold (const OpenerFolder& path, const juce::String& screenshotName)
{
    SandboxHome home;
    AppProcess app (home, path.asPath());
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());

    chooseOpenPacksFolder (*window);
    EXPECT_TRUE (waitFor ([] { return findWindows (messageTitle).size() == 1; }, 5000))
        << "no message that the folder could not be opened";
    screenshot (screenshotName);

    EXPECT_TRUE (home.path().getChildFile ("Library/Application Support/Sonvira/Packs").isDirectory());
    juce::Thread::sleep (500);
    EXPECT_TRUE (waitFor ([&] { return zombieChildrenOf (app.processId()).empty(); }, 3000));

    // The message is modal and blocks the close button; a quit request closes it first.
    EXPECT_TRUE (app.terminate());
    EXPECT_EQ (app.exitCode(), 0);
}
} // namespace

TEST (EndToEndFolderOpener, WithNoOpenerInstalledTheUserIsTold)
{
    SONVIRA_REQUIRE_E2E();
    OpenerFolder emptyPath;
    checkUserIsTold (emptyPath, "open-folder-no-opener.png");
}

// xdg-open exits with 3 when it finds no program for folders: nothing opened.
TEST (EndToEndFolderOpener, WhenTheOpenerFailsTheUserIsTold)
{
    SONVIRA_REQUIRE_E2E();
    OpenerFolder path;
    path.installOpener (3);
    checkUserIsTold (path, "open-folder-opener-failed.png");
    EXPECT_TRUE (path.openedFolder().endsWith ("/Library/Application Support/Sonvira/Packs"));
}

TEST (EndToEndFolderOpener, AnOpenerThatSucceedsIsReapedAndNothingIsShown)
{
    SONVIRA_REQUIRE_E2E();
    OpenerFolder path;
    path.installOpener (0);
    SandboxHome home;
    AppProcess app (home, path.asPath());
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());

    chooseOpenPacksFolder (*window);
    EXPECT_EQ (path.openedFolder(), home.path().getChildFile ("Library/Application Support/Sonvira/Packs").getFullPathName());
    juce::Thread::sleep (1000); // the opener has long exited
    EXPECT_TRUE (waitFor ([&] { return zombieChildrenOf (app.processId()).empty(); }, 3000))
        << "the finished opener is left defunct";
    juce::Thread::sleep (500);
    EXPECT_TRUE (findWindows (messageTitle).empty());

    EXPECT_TRUE (app.quit());
    EXPECT_EQ (app.exitCode(), 0);
}
