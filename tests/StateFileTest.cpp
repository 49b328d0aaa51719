// Saving and loading state files, the step after the user picked a file in the window's
// Options menu: a failed save keeps the old file, a file too large to be a state is never
// read, and a file that is not a state is reported; the current sound stays in every case.
#include <gtest/gtest.h>

#include "app/StateFile.h"
#include "engine/PluginProcessor.h"
#include "engine/StateText.h"
#include "tests/FileSizeLimit.h"
#include "tests/ProcessorTestUtils.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Processor = SonviraZivarAtylesProcessor;

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

class StateFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("sonvira-state-files");
        ASSERT_TRUE (folder.createDirectory());
        processor.applyPreset (2);
        testutil::setParam (processor, "cmp_ratio", 3.0f);
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A state of another sound, as a file saved earlier would hold it. */
    static juce::MemoryBlock otherSound()
    {
        Processor other;
        other.applyPreset (5);
        testutil::setParam (other, "cmp_ratio", 7.0f);
        return testutil::savedState (other);
    }

    void expectSoundUnchanged (const juce::MemoryBlock& saved, const std::map<juce::String, float>& values)
    {
        EXPECT_EQ (testutil::allRealValues (processor), values);
        EXPECT_EQ (processor.getCurrentProgram(), 2);
        EXPECT_EQ (testutil::savedState (processor), saved);
    }

    static void expectLoadWarning (const StateFileResult& result, const juce::File& file, const juce::String& reason)
    {
        EXPECT_FALSE (result.succeeded);
        EXPECT_EQ (result.title, "Error whilst loading");
        EXPECT_TRUE (result.message.startsWith ("Couldn't read from the specified file!")) << result.message;
        EXPECT_TRUE (result.message.contains (file.getFullPathName())) << result.message;
        EXPECT_TRUE (result.message.contains (reason)) << result.message;
    }

    juce::File folder;
    Processor processor;
};
} // namespace

TEST_F (StateFileTest, SavedFileLoadsBackTheSameSound)
{
    const auto file = folder.getChildFile ("take one.state");
    Processor other;
    other.applyPreset (5);
    testutil::setParam (other, "cmp_ratio", 7.0f);

    const auto saved = saveStateFile (other, file);
    EXPECT_TRUE (saved.succeeded) << saved.message;
    EXPECT_EQ (contentsOf (file), testutil::savedState (other));

    const auto loaded = loadStateFile (processor, file);
    EXPECT_TRUE (loaded.succeeded) << loaded.message;
    EXPECT_EQ (testutil::allRealValues (processor), testutil::allRealValues (other));
    EXPECT_EQ (testutil::savedState (processor), testutil::savedState (other));
}

TEST_F (StateFileTest, SaveThatRunsOutOfSpaceKeepsTheOldFileAndSaysWhy)
{
    const auto file = folder.getChildFile ("vocal.state");
    const auto old = otherSound();
    ASSERT_GT (old.getSize(), 2048u);
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    ASSERT_NE (testutil::savedState (processor), old);

    StateFileResult result;
    {
        // Like a disk with 1 KB left: the state written over the file does not fit.
        ScopedFileSizeLimit nearlyFull (1024);
        ASSERT_TRUE (nearlyFull.isActive());
        result = saveStateFile (processor, file);
    }

    EXPECT_EQ (contentsOf (file), old);
    EXPECT_FALSE (result.succeeded);
    EXPECT_EQ (result.title, "Error whilst saving");
    EXPECT_TRUE (result.message.startsWith ("Couldn't write to the specified file!")) << result.message;
    EXPECT_TRUE (result.message.contains (file.getFullPathName())) << result.message;
    EXPECT_TRUE (result.message.contains (juce::String (std::strerror (EFBIG)))) << result.message;

    // No partly written copy is left beside it, hidden or not.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST_F (StateFileTest, SaveIntoAFolderThatIsNotThereSaysWhy)
{
    const auto file = folder.getChildFile ("gone/vocal.state");
    const auto result = saveStateFile (processor, file);
    EXPECT_FALSE (result.succeeded);
    EXPECT_TRUE (result.message.contains (file.getFullPathName())) << result.message;
    EXPECT_TRUE (result.message.contains (juce::String (std::strerror (ENOENT)))) << result.message;
}

TEST_F (StateFileTest, FileFarLargerThanAnyStateIsRefusedUnread)
{
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);

    // A 3 GiB recording picked by mistake; sparse, so it takes no disk.
    const auto file = folder.getChildFile ("recording.wav");
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 3 << 30), 0);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = loadStateFile (processor, file);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);

    expectLoadWarning (result, file, "The file is larger than 1 MB, the largest state Sonvira reads.");
    expectSoundUnchanged (saved, values);
}

TEST_F (StateFileTest, StatePaddedPastTheLimitIsRefusedAndUpToItTaken)
{
    // The framing says how long the state is, so padding after it would not stop the
    // processor: only the limit refuses the larger file.
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);
    auto padded = otherSound();
    padded.setSize (snv::maxSavedStateBytes + 1, true);

    const auto over = folder.getChildFile ("over.state");
    ASSERT_TRUE (over.replaceWithData (padded.getData(), padded.getSize()));
    expectLoadWarning (loadStateFile (processor, over), over, "larger than 1 MB");
    expectSoundUnchanged (saved, values);

    padded.setSize (snv::maxSavedStateBytes);
    const auto atLimit = folder.getChildFile ("at limit.state");
    ASSERT_TRUE (atLimit.replaceWithData (padded.getData(), padded.getSize()));
    const auto result = loadStateFile (processor, atLimit);
    EXPECT_TRUE (result.succeeded) << result.message;
    EXPECT_EQ (testutil::savedState (processor), otherSound());
}

TEST_F (StateFileTest, FileThatIsNotAStateIsReportedAndChangesNothing)
{
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);

    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("Lyrics, second verse.\n"));
    expectLoadWarning (loadStateFile (processor, text), text, "It is not a Sonvira state.");
    expectSoundUnchanged (saved, values);

    const auto empty = folder.getChildFile ("empty.state");
    ASSERT_TRUE (empty.create().wasOk());
    expectLoadWarning (loadStateFile (processor, empty), empty, "It is not a Sonvira state.");
    expectSoundUnchanged (saved, values);

    // Another plug-in's state: framed like ours, with another root.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherPlugin"), foreign);
    const auto other = folder.getChildFile ("other.state");
    ASSERT_TRUE (other.replaceWithData (foreign.getData(), foreign.getSize()));
    expectLoadWarning (loadStateFile (processor, other), other, "It is not a Sonvira state.");
    expectSoundUnchanged (saved, values);
}

TEST_F (StateFileTest, PathsThatHoldNoReadableFileAreReported)
{
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);

    const auto missing = folder.getChildFile ("missing.state");
    expectLoadWarning (loadStateFile (processor, missing), missing, "There is no such file.");

    // Opening a named pipe to read would wait for a writer for ever.
    const auto pipe = folder.getChildFile ("pipe.state");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    expectLoadWarning (loadStateFile (processor, pipe), pipe, "is not a regular file.");

    expectLoadWarning (loadStateFile (processor, folder), folder, "is not a regular file.");
    expectSoundUnchanged (saved, values);
}
