// Opening a packs folder: every opener process is reaped, also when the editor that started it
// is gone, and a folder that cannot be opened is reported with its full path.
#include "editor/FolderOpener.h"
#include "tests/EditorTestSupport.h"
#include "tests/PackTestSupport.h"
#include "tests/ZombieChildren.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
/** Children of this process that have exited and nobody has waited for. */
std::vector<int> zombieChildren() { return zombieChildrenOf (getpid()); }

/** Delivers messages and timer callbacks until `done` holds or `timeoutMs` ran out. */
template <typename Predicate>
bool pumpUntil (Predicate&& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        dispatchPendingMessages();
        juce::Thread::sleep (10);
    }
    return true;
}

/** HOME in a fresh folder and PATH with a folder of fake openers first; both put back after. */
class FolderOpenerTest : public ::testing::Test
{
protected:
    FolderOpenerTest()
    {
        for (const char* name : { "HOME", "PATH" })
            if (const char* value = std::getenv (name))
                saved.emplace_back (name, value);
        home.createDirectory();
        bin.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        usePath (bin.getFullPathName() + ":/usr/bin:/bin");
    }

    ~FolderOpenerTest() override
    {
        for (const auto& variable : saved)
            setenv (variable.first.c_str(), variable.second.c_str(), 1);
        folder.deleteRecursively();
    }

    static void usePath (const juce::String& path) { setenv ("PATH", path.toRawUTF8(), 1); }

    /** An xdg-open that notes the folder it was given, then exits with `exitStatus`. */
    void installOpener (int exitStatus, const juce::String& before = {})
    {
        const auto opener = bin.getChildFile ("xdg-open");
        opener.replaceWithText ("#!/bin/sh\n" + before + "printf '%s\\n' \"$1\" >> \"" + log.getFullPathName() + "\"\n"
                                "exit " + juce::String (exitStatus) + "\n", false, false, "\n");
        opener.setExecutePermission (true);
    }

    juce::StringArray opened() const { return juce::StringArray::fromLines (log.loadFileAsString().trimEnd()); }

    std::vector<std::pair<std::string, std::string>> saved;
    juce::File folder = packtest::uniqueTempFolder ("sonvira-opener-test");
    juce::File home = folder.getChildFile ("home"), bin = folder.getChildFile ("bin");
    juce::File log = folder.getChildFile ("opened.txt");
};

// The editor may close (or be rebuilt by "Reset to default state") while xdg-open runs; the
// opener must be reaped all the same, not stay a zombie until the application ends.
TEST_F (FolderOpenerTest, EditorsOpenerIsReapedAfterTheEditorIsGone)
{
    installOpener (0);
    {
        SonviraZivarAtylesProcessor processor;
        auto editor = makeEditor (processor);
        editor->handleMenuResult (SonviraZivarAtylesEditor::openPacksFolderId, {});
        // The shell creates the log before it writes the line: wait for the whole line.
        ASSERT_TRUE (pumpUntil ([this] { return log.loadFileAsString().endsWithChar ('\n'); })) << "xdg-open never ran";
        EXPECT_EQ (opened()[0], snv::PackManager::getUserPacksFolder().getFullPathName());
        juce::Thread::sleep (100); // the opener has exited by now
    }

    EXPECT_TRUE (pumpUntil ([] { return zombieChildren().empty(); }))
        << zombieChildren().size() << " opener(s) left unreaped";
}
/** A FolderOpener whose failures are recorded instead of shown. */
struct RecordingOpener
{
    std::vector<std::pair<juce::File, juce::String>> failures;
    snvui::FolderOpener opener { [this] (const juce::File& f, const juce::String& reason) { failures.emplace_back (f, reason); } };
};

TEST_F (FolderOpenerTest, OpenerThatSucceedsIsReapedAndNothingIsReported)
{
    installOpener (0);
    RecordingOpener recorder;
    const auto target = home.getChildFile ("it's $(touch pwned) folder");
    recorder.opener.open (target);
    EXPECT_EQ (recorder.opener.runningOpeners(), 1u);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.opener.runningOpeners() == 0; }));
    EXPECT_EQ (opened(), juce::StringArray { target.getFullPathName() });
    EXPECT_TRUE (recorder.failures.empty());
    EXPECT_TRUE (zombieChildren().empty());
}

TEST_F (FolderOpenerTest, MissingOpenerIsReportedAtOnceWithTheFolder)
{
    usePath (bin.getFullPathName()); // no xdg-open anywhere on it
    RecordingOpener recorder;
    const auto target = home.getChildFile ("Library/Application Support/Sonvira/Packs");
    recorder.opener.open (target);

    ASSERT_EQ (recorder.failures.size(), 1u);
    EXPECT_EQ (recorder.failures[0].first, target);
    EXPECT_TRUE (recorder.failures[0].second.contains ("xdg-open")) << recorder.failures[0].second;
    EXPECT_TRUE (recorder.failures[0].second.contains ("xdg-utils")) << recorder.failures[0].second;
    EXPECT_EQ (recorder.opener.runningOpeners(), 0u);
    EXPECT_TRUE (zombieChildren().empty());
}

// xdg-open exits with 3 when it finds no program for folders (a desktop with no file
// manager); nothing opened, so the user is told.
TEST_F (FolderOpenerTest, OpenerThatFailsIsReportedWithItsExitStatusOnceItEnds)
{
    installOpener (3);
    RecordingOpener recorder;
    const auto target = home.getChildFile ("Packs");
    recorder.opener.open (target);
    EXPECT_TRUE (recorder.failures.empty()) << "not known before the opener has finished";

    ASSERT_TRUE (pumpUntil ([&] { return ! recorder.failures.empty(); }));
    EXPECT_EQ (recorder.failures[0].first, target);
    EXPECT_TRUE (recorder.failures[0].second.contains ("exit status 3")) << recorder.failures[0].second;
    EXPECT_EQ (recorder.opener.runningOpeners(), 0u);
    EXPECT_TRUE (zombieChildren().empty());
}

TEST_F (FolderOpenerTest, SlowOpenersAreAllReapedWhenTheyEnd)
{
    installOpener (0, "sleep 0.4\n");
    RecordingOpener recorder;
    for (int i = 0; i < 5; ++i)
        recorder.opener.open (home.getChildFile ("folder " + juce::String (i)));
    EXPECT_EQ (recorder.opener.runningOpeners(), 5u);

    pumpUntil ([] { return false; }, 100);
    EXPECT_EQ (recorder.opener.runningOpeners(), 5u) << "they are still running";

    ASSERT_TRUE (pumpUntil ([&] { return recorder.opener.runningOpeners() == 0; }));
    EXPECT_EQ (opened().size(), 5);
    EXPECT_TRUE (recorder.failures.empty());
    EXPECT_TRUE (zombieChildren().empty());
}

TEST_F (FolderOpenerTest, MessageNamesTheFolderByItsFullPathAndSaysWhy)
{
    const auto target = home.getChildFile ("Library/Application Support/Sonvira/Packs");
    const auto message = snvui::FolderOpener::failureMessage (target, "xdg-open could not open it (exit status 3).");
    EXPECT_TRUE (message.contains ("\n" + target.getFullPathName() + "\n")) << message;
    EXPECT_TRUE (target.getFullPathName().startsWith ("/"));
    EXPECT_TRUE (message.contains ("exit status 3")) << message;
}
} // namespace
