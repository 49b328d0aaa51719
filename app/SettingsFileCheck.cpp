#include "app/SettingsFileCheck.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <iostream>

namespace
{
/** Why this process cannot create entries in `folder` (an existing folder), or empty. */
juce::String whyNotWritable (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // The effective ids are the ones that write; a read-only file system shows up here too.
    if (faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0)
        return juce::String (std::strerror (errno));
    return {};
   #else
    return folder.hasWriteAccess() ? juce::String() : juce::String ("no write access");
   #endif
}

/** Whether something other than a regular file or a folder (a named pipe, a device, a socket)
    is at `path`, following links. Looks without opening: opening a pipe waits for a writer. */
bool isSpecialFile (const juce::File& path)
{
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info {};
    return ::stat (path.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode) && ! S_ISDIR (info.st_mode);
   #else
    return false;
   #endif
}
} // namespace

juce::String settingsFileProblem (const juce::File& settingsFile)
{
    if (settingsFile.isDirectory())
        return settingsFile.getFullPathName() + " is a folder, not a file.";
    if (isSpecialFile (settingsFile))
        return settingsFile.getFullPathName() + " is not a regular file (it may be a named pipe or a device), "
                                                "so it is neither read nor replaced.";

    const auto folder = settingsFile.getParentDirectory();
    auto existing = folder;
    while (! existing.exists() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    if (! existing.isDirectory())
        return existing.getFullPathName() + " is a file, not a folder.";

    if (const auto reason = whyNotWritable (existing); reason.isNotEmpty())
        return existing == folder ? "The folder " + folder.getFullPathName() + " cannot be written to: " + reason + "."
                                  : "The folder " + folder.getFullPathName() + " cannot be created: " + reason + ".";
    return {};
}

juce::String settingsProblemMessage (const juce::File& settingsFile, const juce::String& problem)
{
    return "Sonvira cannot save its settings file:\n\n" + settingsFile.getFullPathName() + "\n\n" + problem
           + "\n\nSonvira keeps running, but nothing you change in this session (audio setup, sound, "
             "window position) will be there next time.";
}

void reportSettingsSaveFailure (const juce::File& settingsFile, const juce::Result& failure)
{
    auto reason = settingsFileProblem (settingsFile);
    if (reason.isEmpty())
        reason = failure.getErrorMessage();
    if (reason.isEmpty())
        reason = "the file could not be written.";
    std::cerr << "Sonvira: the settings could not be saved to " << settingsFile.getFullPathName() << ": " << reason
              << std::endl;
}
