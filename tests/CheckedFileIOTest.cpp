// Replacing a file so that a failed write never costs the old contents, and reading a file
// without blocking on a pipe or reading a huge one whole.
#include <gtest/gtest.h>

#include "app/CheckedFileIO.h"
#include "tests/FileSizeLimit.h"
#include "tests/PackTestSupport.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test gets its own unique temporary folder, made when the fixture is built and deleted with
// everything in it afterwards. folder and file are default member initialisers, so both are set
// before the constructor body creates the folder. file does not exist until a test writes it.
class CheckedFileIOTest : public ::testing::Test
{
protected:
    CheckedFileIOTest() { folder.createDirectory(); }
    ~CheckedFileIOTest() override { folder.deleteRecursively(); }

    // Lists the folder's direct entries, files and folders alike, sorted case-sensitively, so a
    // test can check that a replacement left no temporary sibling beside the file.
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    static juce::MemoryBlock bytes (std::size_t size, char fill)
    {
        juce::MemoryBlock block (size);
        block.fillWith ((juce::uint8) fill);
        return block;
    }

    static juce::MemoryBlock contentsOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    juce::File folder = packtest::uniqueTempFolder ("sonvira-checked-io");
    juce::File file = folder.getChildFile ("Sonvira.settings");
};

TEST_F (CheckedFileIOTest, ReplacesContentsAndKeepsThePermissionBits)
{
    ASSERT_TRUE (file.replaceWithText ("old"));
    // A mode other than the usual default, so the later stat shows whether the replacement carried
    // the old permission bits over.
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0640), 0);

    const auto data = bytes (10000, 'n');
    ASSERT_TRUE (replaceFileContents (file, data.getData(), data.getSize()).wasOk());
    EXPECT_EQ (contentsOf (file), data);

    struct stat info {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, set-id and sticky
    // bits, so 0640 must match exactly.
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Sonvira.settings" }) << "nothing left beside it";

    // A new file is made too, and an empty one is written as empty rather than removed.
    const auto fresh = folder.getChildFile ("fresh");
    // Zero bytes, with an empty string as the source.
    ASSERT_TRUE (replaceFileContents (fresh, "", 0).wasOk());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_EQ (fresh.getSize(), 0);
}

// A nearly full disk cuts the write short somewhere, or refuses the first byte: the old file
// must stay as it was whatever the point.
TEST_F (CheckedFileIOTest, AWriteCutShortLeavesTheOldFileAsItWas)
{
    const auto old = bytes (3666, 'o');
    ASSERT_TRUE (file.replaceWithData (old.getData(), old.getSize()));
    const auto data = bytes (8000, 'n');

    // Every limit is below the 8000 new bytes: 0 refuses the first byte, 1024 and 4096 stop at a
    // block edge, and 7999 stops one byte before the end. 0, 1 and 1024 are even below the 3666
    // old bytes, which must still survive.
    for (const rlim_t limit : { rlim_t (0), rlim_t (1), rlim_t (1024), rlim_t (4096), rlim_t (7999) })
    {
        SCOPED_TRACE ("file size limit " + std::to_string (limit));
        // Declared outside the inner block so the result outlives the limit.
        juce::Result result = juce::Result::ok();
        {
            // The limit is scoped to this block, so the checks below and the next case run without
            // it.
            ScopedFileSizeLimit fullDisk (limit);
            // Stops the case if the limit could not be put in place, instead of reporting a failed
            // write for the wrong reason.
            ASSERT_TRUE (fullDisk.isActive());
            result = replaceFileContents (file, data.getData(), data.getSize());
        }
        ASSERT_TRUE (result.failed());
        // The system's own text for an over-size write must reach the caller.
        EXPECT_TRUE (result.getErrorMessage().contains ("File too large")) << result.getErrorMessage();
        EXPECT_EQ (contentsOf (file), old);
        EXPECT_EQ (namesInFolder(), juce::StringArray { "Sonvira.settings" }) << "the cut-short copy is removed";
    }

    // A limit of exactly 8000, the size of the new data, is enough: the replacement needs no file
    // larger than the data it writes.
    ScopedFileSizeLimit roomEnough (8000);
    EXPECT_TRUE (replaceFileContents (file, data.getData(), data.getSize()).wasOk());
    EXPECT_EQ (contentsOf (file), data);
}

// A settings file kept in a dotfiles folder: the file the link points to is replaced, and the
// link stays a link (also when it points at a file that does not exist yet).
TEST_F (CheckedFileIOTest, ALinkStaysALinkAndItsTargetIsReplaced)
{
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("sonvira.settings");
    ASSERT_TRUE (target.replaceWithText ("old"));
    // A relative target, resolved from the link's own folder, so the link points into dotfiles.
    ASSERT_EQ (symlink ("dotfiles/sonvira.settings", file.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (replaceFileContents (file, "new", 3).wasOk());
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (target.loadFileAsString(), "new");

    const auto chained = folder.getChildFile ("chained");
    const auto notYet = dotfiles.getChildFile ("not-yet");
    // chained points at file, which points at the target, so the write must follow both hops.
    ASSERT_EQ (symlink (file.getFullPathName().toRawUTF8(), chained.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (replaceFileContents (chained, "via two links", 13).wasOk());
    EXPECT_EQ (target.loadFileAsString(), "via two links");

    const auto dangling = folder.getChildFile ("dangling");
    // The link's target does not exist yet; the replacement must create it there and keep the link
    // as it is.
    ASSERT_EQ (symlink (notYet.getFullPathName().toRawUTF8(), dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (replaceFileContents (dangling, "first", 5).wasOk());
    EXPECT_TRUE (dangling.isSymbolicLink());
    EXPECT_EQ (notYet.loadFileAsString(), "first");
}

TEST_F (CheckedFileIOTest, WhatIsNotARegularFileIsNeitherOpenedNorReplaced)
{
    // A named pipe: opening it for reading would wait for a writer, so the timed read below also
    // shows that it is never opened.
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    const auto write = replaceFileContents (file, "x", 1);
    EXPECT_TRUE (write.failed());
    EXPECT_TRUE (write.getErrorMessage().contains ("not a regular file")) << write.getErrorMessage();

    const auto started = std::chrono::steady_clock::now();
    const auto read = readRegularFile (file, 1000);
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1)) << "a pipe must not be waited on";
    EXPECT_EQ (read.outcome, RegularFileRead::Outcome::notRegular);
    EXPECT_TRUE (read.problem.contains (file.getFullPathName()));

    struct stat info {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The pipe is still a pipe: the failed write put no regular file in its place.
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    EXPECT_EQ (namesInFolder(), juce::StringArray { "Sonvira.settings" });

    // A folder is refused the same way as the pipe.
    EXPECT_EQ (readRegularFile (folder, 1000).outcome, RegularFileRead::Outcome::notRegular);
}

TEST_F (CheckedFileIOTest, AFolderThatCannotTakeTheFileIsAFailureWithItsReason)
{
    // The parent folder does not exist, so the file cannot be made there, and the message carries
    // the system's reason.
    const auto result = replaceFileContents (folder.getChildFile ("missing/file"), "x", 1);
    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("No such file or directory")) << result.getErrorMessage();
}

TEST_F (CheckedFileIOTest, ReadsUpToTheLimitAndRefusesALargerFileUnread)
{
    // Before anything is written the file is absent, which is an outcome of its own rather than an
    // error.
    EXPECT_EQ (readRegularFile (file, 100).outcome, RegularFileRead::Outcome::missing);

    const auto data = bytes (100, 'd');
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
    // The limit is inclusive: 100 bytes are read under a limit of 100, while a limit of 99 refuses
    // them and returns no contents.
    const auto atLimit = readRegularFile (file, 100);
    ASSERT_EQ (atLimit.outcome, RegularFileRead::Outcome::read);
    EXPECT_EQ (atLimit.contents, data);

    const auto overLimit = readRegularFile (file, 99);
    EXPECT_EQ (overLimit.outcome, RegularFileRead::Outcome::tooLarge);
    EXPECT_EQ (overLimit.contents.getSize(), 0u);

    // 3 GiB picked by mistake: refused by its size, without a byte read (sparse, so it costs no
    // disk space).
    const auto recording = folder.getChildFile ("take.wav");
    ASSERT_TRUE (recording.create().wasOk());
    // 3LL << 30 is 3221225472 bytes; extending the file with truncate leaves it sparse.
    ASSERT_EQ (truncate (recording.getFullPathName().toRawUTF8(), 3LL << 30), 0);
    const auto started = std::chrono::steady_clock::now();
    // The limit 1 << 20, that is 1048576 bytes, is what the message below reports as 1 MB.
    const auto huge = readRegularFile (recording, 1 << 20);
    // 100 ms is far less than reading 3 GiB would take, so the size is judged before any reading.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (100));
    EXPECT_EQ (huge.outcome, RegularFileRead::Outcome::tooLarge);
    EXPECT_EQ (huge.problem, "The file is larger than 1 MB.");

    ASSERT_TRUE (file.replaceWithText (""));
    // An empty file counts as read, with zero bytes, and is not reported as missing.
    const auto empty = readRegularFile (file, 100);
    EXPECT_EQ (empty.outcome, RegularFileRead::Outcome::read);
    EXPECT_EQ (empty.contents.getSize(), 0u);
}
} // namespace
