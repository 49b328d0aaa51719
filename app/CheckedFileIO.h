#pragma once

#include <juce_core/juce_core.h>

/** Whether replacing a file may first make the folders it goes in. */
enum class MissingFolders
{
    fail,  // a missing folder is a failure (a file the user picked: its folder was there)
    create // made on the way (the settings folder, on the first save)
};

/** Replaces the contents of `file` with `size` bytes so that a failure never costs the old
    contents: the bytes go to a new file beside the one they replace (every byte written, short
    writes and interruptions taken care of, every error seen), reach the disk (fsync), and only
    then is the new file renamed over the old one. The framework's own file writing counts a
    write cut short by a full disk as a success and renames the truncated copy over the good
    file.

    When `file` is a symbolic link, the file it finally points to is replaced (in that file's
    folder) and the link stays a link. An existing file keeps its permission bits. A path that
    exists but is not a regular file (a folder, a named pipe, a device) is refused without being
    opened.

    On failure the old file is as it was, the new one is removed, and the result's message says
    what went wrong in words for the user, for example "No space left on device". */
struct ReplacementFailure;
juce::Result replaceFileContents (const juce::File& file, const void* data, std::size_t size,
                                  MissingFolders missingFolders = MissingFolders::fail,
                                  ReplacementFailure* failure = nullptr);

/** Takes the steps of replaceFileContents that can fail before anything is written (following
    the links, making missing folders, creating the new file beside the target) and undoes them
    again, so that whether a later replacement can work is told by the very code that does it.
    Leaves nothing behind. */
juce::Result tryReplacingFile (const juce::File& file, MissingFolders missingFolders,
                               ReplacementFailure* failure = nullptr);

/** Where a replacement stopped, for callers that tell their users in words of their own. */
struct ReplacementFailure
{
    enum class Step
    {
        none,
        targetIsFolder,       // `path` is a folder
        targetNotRegular,     // `path` is a named pipe, a device or a socket
        lookingAtTarget,      // `path` could not be looked at (`error`)
        folderOnTheWayIsFile, // `path`, where a folder should be, is a file
        makingFolder,         // the folder `path` could not be made (`error`)
        creatingNewFile,      // no new file could be created in the folder `path` (`error`)
        writing,              // `error` while writing the new file
        replacing             // `error` while renaming it over the old one
    };

    Step step = Step::none;
    juce::String path;
    int error = 0;
};

/** The path that replaceFileContents writes for `file`: the end of its chain of symbolic links,
    which need not exist yet. */
juce::File finalLinkTarget (const juce::File& file);

/** Keeps the current contents of `original` (a regular file) under the name `copy` in the same
    folder, which must not exist yet: as a second name for the same file when the file system
    allows it, which takes no room and no time whatever the size, else as a checked copy of
    `contents` when they are given. */
juce::Result keepFileAs (const juce::File& original, const juce::File& copy, const juce::MemoryBlock* contents);

/** Whether `a` and `b` are one file under two names. */
bool areSameFile (const juce::File& a, const juce::File& b);

/** Reads a whole regular file of at most `maxBytes` bytes. The path is looked at before it is
    opened, so a named pipe or a device in its place is never opened (opening a pipe to read
    waits for a writer, for ever), and its size is checked before anything is read. */
struct RegularFileRead
{
    enum class Outcome
    {
        read,        // `contents` holds the file
        missing,     // nothing at that path
        notRegular,  // a folder, a named pipe, a device or a socket is there
        tooLarge,    // larger than the limit: not read
        failed       // it could not be opened or read
    };

    Outcome outcome = Outcome::failed;
    juce::MemoryBlock contents;
    juce::String problem; // why, in words for the user, unless `read` or `missing`
};

RegularFileRead readRegularFile (const juce::File& file, std::size_t maxBytes);
