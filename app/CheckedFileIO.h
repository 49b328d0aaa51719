#pragma once

#include <juce_core/juce_core.h>

/** Replaces the contents of `file` with `size` bytes so that a failure never costs the old
    contents: the bytes go to a new file beside the one they replace (every byte written, short
    writes and interruptions taken care of, every error seen), reach the disk (fsync), and only
    then is the new file renamed over the old one. The framework's own file writing counts a
    write cut short by a full disk as a success and renames the truncated copy over the good
    file.

    When `file` is a symbolic link, the file it finally points to is replaced and the link stays
    a link. An existing file keeps its permission bits. A path that exists but is not a regular
    file (a folder, a named pipe, a device) is refused without being opened.

    On failure the old file is as it was, the new one is removed, and the result's message says
    what went wrong in words for the user, for example "No space left on device". */
juce::Result replaceFileContents (const juce::File& file, const void* data, std::size_t size);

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
