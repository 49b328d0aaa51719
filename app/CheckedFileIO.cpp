#include "app/CheckedFileIO.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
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
std::string finalLinkTarget (std::string path)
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
} // namespace

juce::Result replaceFileContents (const juce::File& file, const void* data, std::size_t size)
{
    const auto target = finalLinkTarget (file.getFullPathName().toStdString());

    struct stat existing {};
    const bool replacing = ::stat (target.c_str(), &existing) == 0;
    if (replacing && ! S_ISREG (existing.st_mode))
        return juce::Result::fail (juce::String::fromUTF8 (target.c_str()) + " is not a regular file.");

    std::string newPath;
    int error = 0;
    const int fd = createSiblingFile (target, newPath, error);
    if (fd < 0)
        return juce::Result::fail (describeError (error) + " (while creating a new file in "
                                   + juce::String::fromUTF8 (folderOf (target).c_str()) + ")");

    auto fail = [&] (const juce::String& step)
    {
        ::unlink (newPath.c_str());
        return juce::Result::fail (describeError (error) + " (while " + step + ")");
    };

    if (replacing)
        ::fchmod (fd, existing.st_mode & 07777); // best effort: the contents matter more

    const bool written = writeAll (fd, static_cast<const char*> (data), size, error);
    if (! written || ::fsync (fd) != 0)
    {
        if (written)
            error = errno;
        ::close (fd);
        return fail ("writing");
    }
    if (::close (fd) != 0)
    {
        error = errno;
        return fail ("writing");
    }

    if (::rename (newPath.c_str(), target.c_str()) != 0)
    {
        error = errno;
        return fail ("replacing the old file");
    }

    // The rename itself reaches the disk with the folder; a folder that cannot be synced still
    // holds the complete file.
    const int folder = ::open (folderOf (target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }
    return juce::Result::ok();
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
        if (errno == ENOENT)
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
