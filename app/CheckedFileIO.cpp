#include "app/CheckedFileIO.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError (int error) { return juce::String (std::strerror (error)); }

juce::String tooLargeProblem (std::size_t maxBytes)
{
    constexpr std::size_t megabyte = 1024 * 1024;
    const auto size = maxBytes % megabyte == 0 ? juce::String (maxBytes / megabyte) + " MB"
                                               : juce::File::descriptionOfSizeInBytes ((juce::int64) maxBytes);
    return "The file is larger than " + size + ".";
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** The path a chain of symbolic links starting at `path` ends at (which need not exist yet:
    a link into a dotfiles folder may point at a file that was never written). Gives up on a
    loop after as many links as the system itself follows. */
std::string finalLinkTargetPath (std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string target (PATH_MAX, '\0');
        const auto length = ::readlink (path.c_str(), target.data(), target.size());
        if (length <= 0 || (std::size_t) length >= target.size())
            return path;
        target.resize ((std::size_t) length);

        path = target.front() == '/' ? target : folderOf (path) + "/" + target;
    }
    return path;
}

juce::String fromPath (const std::string& path) { return juce::String::fromUTF8 (path.c_str()); }

/** Makes the folders missing on the way to `folder`, outermost first, and notes each one made;
    false, with `failure` filled in, when one cannot be. */
bool makeMissingFolders (const std::string& folder, std::vector<std::string>& made, ReplacementFailure& failure)
{
    using Step = ReplacementFailure::Step;
    auto fail = [&failure] (Step step, const std::string& path, int error)
    {
        failure = { step, fromPath (path), error };
        return false;
    };

    std::vector<std::string> missing;
    for (auto at = folder;; at = folderOf (at))
    {
        struct stat info {};
        if (::stat (at.c_str(), &info) == 0)
        {
            if (! S_ISDIR (info.st_mode))
                return fail (Step::folderOnTheWayIsFile, at, 0);
            break;
        }
        // A file where a folder should be shows up as ENOTDIR further down: look further up.
        if (errno != ENOENT && errno != ENOTDIR)
            return fail (Step::makingFolder, folder, errno);
        missing.push_back (at);
        if (folderOf (at) == at)
            break;
    }

    for (auto folderToMake = missing.rbegin(); folderToMake != missing.rend(); ++folderToMake)
    {
        if (::mkdir (folderToMake->c_str(), 0777) != 0 && errno != EEXIST)
            return fail (Step::makingFolder, folder, errno);
        made.push_back (*folderToMake);
    }
    return true;
}

/** The failure in the words replaceFileContents has always used. */
juce::String describe (const ReplacementFailure& failure)
{
    using Step = ReplacementFailure::Step;
    switch (failure.step)
    {
        case Step::none:                 break;
        case Step::targetIsFolder:
        case Step::targetNotRegular:     return failure.path + " is not a regular file.";
        case Step::lookingAtTarget:      return describeError (failure.error) + " (while looking at " + failure.path + ")";
        case Step::folderOnTheWayIsFile: return failure.path + " is a file, not a folder.";
        case Step::makingFolder:         return describeError (failure.error) + " (while creating the folder " + failure.path + ")";
        case Step::creatingNewFile:      return describeError (failure.error) + " (while creating a new file in " + failure.path + ")";
        case Step::writing:              return describeError (failure.error) + " (while writing)";
        case Step::replacing:            return describeError (failure.error) + " (while replacing the old file)";
    }
    return {};
}

/** Creates a new, empty file beside `target` that nobody else has, open for writing. */
int createSiblingFile (const std::string& target, std::string& createdPath, int& error)
{
    auto& random = juce::Random::getSystemRandom();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        createdPath = folderOf (target) + "/." + nameOf (target) + "."
                      + juce::String::toHexString (random.nextInt64()).toStdString() + ".tmp";
        const int fd = ::open (createdPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    error = errno;
    createdPath.clear();
    return -1;
}

bool writeAll (int fd, const char* bytes, std::size_t size, int& error)
{
    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        // A full disk (or a file size limit) cuts a write short first and fails the next one.
        bytes += written;
        size -= (std::size_t) written;
    }
    return true;
}

void syncFolder (const std::string& folder)
{
    // A rename or a new name reaches the disk with its folder; a folder that cannot be synced
    // still holds the complete file.
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

/** A replacement under way: everything that can fail before the new contents are written has
    been done (the target found, its folder made, the new file created beside it). */
class Replacement
{
public:
    bool prepare (const juce::File& file, MissingFolders missingFolders)
    {
        using Step = ReplacementFailure::Step;
        target = finalLinkTargetPath (file.getFullPathName().toStdString());

        struct stat info {};
        if (::stat (target.c_str(), &info) == 0)
        {
            if (S_ISDIR (info.st_mode))
                return fail (Step::targetIsFolder, target, 0);
            if (! S_ISREG (info.st_mode))
                return fail (Step::targetNotRegular, target, 0);
            replacing = true;
            existingMode = info.st_mode & 07777;
        }
        else if (errno != ENOENT && errno != ENOTDIR)
        {
            return fail (Step::lookingAtTarget, target, errno);
        }

        if (missingFolders == MissingFolders::create && ! makeMissingFolders (folderOf (target), madeFolders, failure))
            return false;

        int error = 0;
        fd = createSiblingFile (target, newPath, error);
        if (fd < 0)
            return fail (Step::creatingNewFile, folderOf (target), error);
        return true;
    }

    /** Writes the contents and puts the new file in the target's place. */
    bool commit (const void* data, std::size_t size)
    {
        using Step = ReplacementFailure::Step;
        if (replacing)
            ::fchmod (fd, existingMode); // best effort: the contents matter more

        int error = 0;
        const bool written = writeAll (fd, static_cast<const char*> (data), size, error);
        if (! written || ::fsync (fd) != 0)
        {
            if (written)
                error = errno;
            closeAndRemoveNewFile();
            return fail (Step::writing, {}, error);
        }
        const int closed = ::close (fd);
        fd = -1;
        if (closed != 0)
        {
            error = errno;
            closeAndRemoveNewFile();
            return fail (Step::writing, {}, error);
        }

        if (::rename (newPath.c_str(), target.c_str()) != 0)
        {
            error = errno;
            closeAndRemoveNewFile();
            return fail (Step::replacing, {}, error);
        }
        newPath.clear();

        syncFolder (folderOf (target));
        return true;
    }

    /** Undoes every step taken: the new file goes, and the folders made for it. */
    void abandon()
    {
        closeAndRemoveNewFile();
        for (auto folder = madeFolders.rbegin(); folder != madeFolders.rend(); ++folder)
            ::rmdir (folder->c_str());
        madeFolders.clear();
    }

    ~Replacement() { closeAndRemoveNewFile(); }

    ReplacementFailure failure;

private:
    bool fail (ReplacementFailure::Step step, const std::string& path, int error)
    {
        failure = { step, fromPath (path), error };
        return false;
    }

    void closeAndRemoveNewFile()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
        if (! newPath.empty())
            ::unlink (newPath.c_str());
        newPath.clear();
    }

    std::string target, newPath;
    int fd = -1;
    bool replacing = false;
    mode_t existingMode = 0;
    std::vector<std::string> madeFolders;
};
} // namespace

namespace
{
juce::Result outcomeOf (const Replacement& replacement, bool succeeded, ReplacementFailure* failure)
{
    if (failure != nullptr)
        *failure = replacement.failure;
    return succeeded ? juce::Result::ok() : juce::Result::fail (describe (replacement.failure));
}
} // namespace

juce::Result replaceFileContents (const juce::File& file, const void* data, std::size_t size,
                                  MissingFolders missingFolders, ReplacementFailure* failure)
{
    Replacement replacement;
    if (! replacement.prepare (file, missingFolders))
    {
        replacement.abandon();
        return outcomeOf (replacement, false, failure);
    }
    // Folders made on the way stay, even when the write fails: the next save needs them too.
    const bool committed = replacement.commit (data, size);
    return outcomeOf (replacement, committed, failure);
}

juce::Result tryReplacingFile (const juce::File& file, MissingFolders missingFolders, ReplacementFailure* failure)
{
    Replacement replacement;
    const bool prepared = replacement.prepare (file, missingFolders);
    replacement.abandon();
    return outcomeOf (replacement, prepared, failure);
}

juce::File finalLinkTarget (const juce::File& file)
{
    return juce::File (fromPath (finalLinkTargetPath (file.getFullPathName().toStdString())));
}

juce::Result keepFileAs (const juce::File& original, const juce::File& copy, const juce::MemoryBlock* contents)
{
    const auto originalPath = original.getFullPathName().toStdString();
    const auto copyPath = copy.getFullPathName().toStdString();
    if (::link (originalPath.c_str(), copyPath.c_str()) == 0)
    {
        syncFolder (folderOf (copyPath));
        return juce::Result::ok();
    }

    // File systems without second names (FAT, some network shares) get a copy.
    const int error = errno;
    const bool noSecondNames = error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP
                               || error == EOPNOTSUPP || error == ENOSYS;
    if (! noSecondNames || contents == nullptr)
        return juce::Result::fail (describeError (error));

    struct stat info {};
    if (::lstat (copyPath.c_str(), &info) == 0)
        return juce::Result::fail (describeError (EEXIST));
    return replaceFileContents (copy, contents->getData(), contents->getSize());
}

bool areSameFile (const juce::File& a, const juce::File& b)
{
    struct stat first {}, second {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

RegularFileRead readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    RegularFileRead result;
    const auto path = file.getFullPathName();
    auto fail = [&] (RegularFileRead::Outcome outcome, const juce::String& problem)
    {
        result.outcome = outcome;
        result.problem = problem;
        result.contents.reset();
        return std::move (result);
    };

    struct stat before {};
    if (::stat (path.toRawUTF8(), &before) != 0)
    {
        // A file where one of its folders should be means there is no such file either.
        if (errno == ENOENT || errno == ENOTDIR)
            return fail (RegularFileRead::Outcome::missing, {});
        return fail (RegularFileRead::Outcome::failed, describeError (errno) + ".");
    }
    if (! S_ISREG (before.st_mode))
        return fail (RegularFileRead::Outcome::notRegular, path + " is not a regular file.");
    if ((std::uint64_t) before.st_size > maxBytes)
        return fail (RegularFileRead::Outcome::tooLarge, tooLargeProblem (maxBytes));

    // Non-blocking, in case something other than this file took its place after the look.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail (RegularFileRead::Outcome::failed, describeError (errno) + ".");

    struct stat opened {};
    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode))
    {
        ::close (fd);
        return fail (RegularFileRead::Outcome::notRegular, path + " is not a regular file.");
    }

    // One byte more than allowed tells a file that grew past the limit since the look.
    juce::MemoryBlock contents (juce::jmin ((std::size_t) opened.st_size, maxBytes) + 1);
    std::size_t filled = 0;
    while (filled < contents.getSize())
    {
        const auto n = ::read (fd, static_cast<char*> (contents.getData()) + filled, contents.getSize() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int error = errno;
            ::close (fd);
            return fail (RegularFileRead::Outcome::failed, describeError (error) + ".");
        }
        if (n == 0)
            break;
        filled += (std::size_t) n;
        if (filled == contents.getSize() && filled <= maxBytes)
            contents.ensureSize (juce::jmin (contents.getSize() * 2, maxBytes + 1));
    }
    ::close (fd);

    if (filled > maxBytes)
        return fail (RegularFileRead::Outcome::tooLarge, tooLargeProblem (maxBytes));

    contents.setSize (filled);
    result.outcome = RegularFileRead::Outcome::read;
    result.contents = std::move (contents);
    return result;
}
