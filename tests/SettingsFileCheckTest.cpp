// Telling at start-up whether the settings file can be saved, by the steps a save takes but
// leaving nothing behind: the places where it cannot (a folder in the file's place, a file in
// the folder's place, a folder that does not let this process in, a path longer than the system
// takes, a link into such a place) and the ones where it can. Whatever the verdict, the save
// that follows has the same outcome, for the same reason.
#include <gtest/gtest.h>

#include "app/SettingsFile.h"
#include "app/SettingsFileCheck.h"
#include "tests/PackTestSupport.h"
#include "tests/UnprivilegedUser.h"

#include <climits>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A temporary home folder; `settings` is where the application keeps its settings in it. */
class SettingsFileCheckTest : public ::testing::Test
{
protected:
    SettingsFileCheckTest() { home.createDirectory(); }
    ~SettingsFileCheckTest() override
    {
        chmod (settings.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
        home.deleteRecursively();
    }

    /** Every file and folder under home, so a test can tell that nothing was created. */
    juce::StringArray contentsOfHome() const
    {
        juce::StringArray paths;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
            paths.add (entry.getFile().getRelativePathFrom (home));
        paths.sort (false);
        return paths;
    }

    juce::File home = packtest::uniqueTempFolder ("sonvira-settings-home");
    juce::File settings = home.getChildFile (".Sonvira/Sonvira.settings");
};

/** What the start-up check says of the settings file at `file`: why a save would fail, or
    empty. */
juce::String settingsFileProblem (const juce::File& file)
{
    return SettingsFile (file, -1).whySaveWouldFail();
}

TEST_F (SettingsFileCheckTest, FirstStartWithNothingThereIsFineAndCreatesNothing)
{
    EXPECT_EQ (settingsFileProblem (settings), "");
    EXPECT_TRUE (contentsOfHome().isEmpty()) << contentsOfHome().joinIntoString (", ");
}

TEST_F (SettingsFileCheckTest, ExistingFileIsFine)
{
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES/>"));
    EXPECT_EQ (settingsFileProblem (settings), "");
}

// Saving replaces the file through a rename in its folder, so a read-only file in a writable
// folder is still saved.
TEST_F (SettingsFileCheckTest, ReadOnlyFileInAWritableFolderIsFine)
{
    ASSERT_TRUE (settings.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (chmod (settings.getFullPathName().toRawUTF8(), 0444), 0);
    EXPECT_EQ (settingsFileProblem (settings), "");
}

TEST_F (SettingsFileCheckTest, FolderInTheFilesPlace)
{
    ASSERT_TRUE (settings.createDirectory());
    const auto problem = settingsFileProblem (settings);
    EXPECT_EQ (problem, settings.getFullPathName() + " is a folder, not a file.");
}

TEST_F (SettingsFileCheckTest, FileInTheFoldersPlace)
{
    ASSERT_TRUE (settings.getParentDirectory().replaceWithText ("not a folder"));
    const auto before = contentsOfHome();
    EXPECT_EQ (settingsFileProblem (settings), settings.getParentDirectory().getFullPathName() + " is a file, not a folder.");
    EXPECT_EQ (contentsOfHome(), before);
}

TEST_F (SettingsFileCheckTest, FileInTheHomeFoldersPlace)
{
    const auto fileHome = home.getChildFile ("plain");
    ASSERT_TRUE (fileHome.replaceWithText ("x"));
    const auto file = fileHome.getChildFile (".Sonvira/Sonvira.settings");
    EXPECT_EQ (settingsFileProblem (file), fileHome.getFullPathName() + " is a file, not a folder.");
}

TEST_F (SettingsFileCheckTest, ReadOnlyFolder)
{
    const auto folder = settings.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (settings.replaceWithText ("<PROPERTIES/>"));
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    ASSERT_EQ (chmod (home.getFullPathName().toRawUTF8(), 0755), 0);

    juce::String problem;
    {
        ScopedUnprivilegedUser user;
        ASSERT_TRUE (user.ok());
        problem = settingsFileProblem (settings);
        EXPECT_TRUE (folder.getChildFile ("probe").create().failed()) << "the folder must really be read-only";
    }
    EXPECT_EQ (problem, "The folder " + folder.getFullPathName() + " cannot be written to: Permission denied.");
}

TEST_F (SettingsFileCheckTest, FolderThatCannotBeCreated)
{
    ASSERT_EQ (chmod (home.getFullPathName().toRawUTF8(), 0555), 0);
    juce::String problem;
    {
        ScopedUnprivilegedUser user;
        ASSERT_TRUE (user.ok());
        problem = settingsFileProblem (settings);
        EXPECT_TRUE (settings.getParentDirectory().createDirectory().failed()) << "home must really be read-only";
    }
    chmod (home.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (problem, "The folder " + settings.getParentDirectory().getFullPathName() + " cannot be created: Permission denied.");
}

/** A folder whose full path is `length` bytes long, made under `base` in steps the system takes. */
juce::File folderWithPathLength (const juce::File& base, int length)
{
    auto folder = base;
    while (folder.getFullPathName().length() < length)
    {
        const auto room = length - folder.getFullPathName().length() - 1;
        folder = folder.getChildFile (juce::String::repeatedString ("d", juce::jmin (200, juce::jmax (1, room))));
    }
    EXPECT_TRUE (folder.createDirectory().wasOk()) << folder.getFullPathName().length();
    return folder;
}

// The check at start-up takes the steps the save takes (following the link to the file it
// finally names, making missing folders, creating the new file beside it) and undoes them, so
// its verdict and the save's outcome agree, reason included, wherever the file is.
TEST_F (SettingsFileCheckTest, VerdictAndSaveAgreeWhereverTheFileIs)
{
    const auto dotfiles = home.getChildFile ("dotfiles");
    const auto folder = settings.getParentDirectory();
    auto linkTo = [&] (const juce::File& target)
    {
        folder.createDirectory();
        return symlink (target.getFullPathName().toRawUTF8(), settings.getFullPathName().toRawUTF8()) == 0;
    };

    const struct
    {
        const char* what;
        std::function<juce::File()> arrange; // returns the settings file to use
        bool unprivileged;                   // checked and saved as a user who may not write everywhere
        bool saves;
        const char* reasonHas;
    } cases[] = {
        { "a first start", [&] { return settings; }, false, true, "" },
        { "a link into a dotfiles folder not made yet",
          [&] { EXPECT_TRUE (linkTo (dotfiles.getChildFile ("sonvira.settings"))); return settings; }, false, true, "" },
        { "a link into a read-only folder",
          [&] {
              EXPECT_TRUE (dotfiles.createDirectory());
              EXPECT_TRUE (linkTo (dotfiles.getChildFile ("sonvira.settings")));
              chmod (dotfiles.getFullPathName().toRawUTF8(), 0555);
              return settings;
          },
          true, false, "cannot be written to: Permission denied" },
        { "a read-only settings folder with a link into a writable one",
          [&] {
              EXPECT_TRUE (dotfiles.createDirectory());
              chmod (dotfiles.getFullPathName().toRawUTF8(), 0777);
              EXPECT_TRUE (linkTo (dotfiles.getChildFile ("sonvira.settings")));
              chmod (folder.getFullPathName().toRawUTF8(), 0555);
              return settings;
          },
          true, true, "" },
        { "a settings path longer than the system takes",
          [&] { return folderWithPathLength (home, PATH_MAX - 20).getChildFile (".Sonvira/Sonvira.settings"); },
          false, false, "File name too long" },
        { "a path the file fits but the new file beside it does not",
          [&] { return folderWithPathLength (home, PATH_MAX - 40).getChildFile (".Sonvira/Sonvira.settings"); },
          false, false, "File name too long" },
        { "a file that may not be read",
          [&] {
              EXPECT_TRUE (folder.createDirectory());
              chmod (folder.getFullPathName().toRawUTF8(), 0777);
              EXPECT_TRUE (settings.replaceWithText ("<PROPERTIES><VALUE name=\"windowX\" val=\"3\"/></PROPERTIES>"));
              chmod (settings.getFullPathName().toRawUTF8(), 0);
              return settings;
          },
          true, false, "could not be read (Permission denied), so it is not replaced" },
        { "a named pipe", [&] {
              EXPECT_TRUE (folder.createDirectory());
              EXPECT_EQ (mkfifo (settings.getFullPathName().toRawUTF8(), 0644), 0);
              return settings;
          },
          false, false, "is not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        home.deleteRecursively();
        ASSERT_TRUE (home.createDirectory());
        chmod (home.getFullPathName().toRawUTF8(), 0777);
        const auto file = c.arrange();
        const auto before = contentsOfHome();

        juce::String verdict;
        juce::Result saved = juce::Result::ok();
        {
            std::optional<ScopedUnprivilegedUser> user;
            if (c.unprivileged)
            {
                user.emplace();
                ASSERT_TRUE (user->ok());
            }

            verdict = SettingsFile (file, -1).whySaveWouldFail();
            EXPECT_EQ (contentsOfHome(), before) << "the check leaves nothing behind";

            SettingsFile session (file, -1);
            session.setValue ("windowY", 77);
            saved = session.save();
        }

        EXPECT_EQ (verdict.isEmpty(), c.saves) << verdict;
        EXPECT_EQ (saved.wasOk(), c.saves) << saved.getErrorMessage();
        EXPECT_EQ (saved.getErrorMessage(), verdict) << "the save fails for the reason the check gave";
        EXPECT_TRUE (verdict.contains (c.reasonHas)) << verdict;
        if (c.saves)
        {
            EXPECT_EQ (SettingsFile (file, -1).getIntValue ("windowY"), 77);
        }

        chmod (folder.getFullPathName().toRawUTF8(), 0755);
        chmod (dotfiles.getFullPathName().toRawUTF8(), 0755);
        chmod (settings.getFullPathName().toRawUTF8(), 0644);
    }
}

TEST (SettingsProblemMessage, NamesTheFileAndTheReason)
{
    const juce::File file ("/home/singer/.Sonvira/Sonvira.settings");
    const auto message = settingsProblemMessage (file, "/home/singer/.Sonvira is a file, not a folder.");
    EXPECT_TRUE (message.contains ("\n/home/singer/.Sonvira/Sonvira.settings\n")) << message;
    EXPECT_TRUE (message.contains ("/home/singer/.Sonvira is a file, not a folder.")) << message;
    EXPECT_TRUE (message.contains ("keeps running")) << message;
}
} // namespace
