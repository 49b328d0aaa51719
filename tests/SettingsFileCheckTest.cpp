// Telling whether the settings file can be written, without writing anything: the places
// where it cannot (a folder in the file's place, a file in the folder's place, a folder that
// does not let this process in) and the ones where it can.
#include <gtest/gtest.h>

#include "app/SettingsFileCheck.h"
#include "tests/PackTestSupport.h"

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

/** Runs with the effective user "nobody" when the test runs as root, who may write anywhere. */
class ScopedUnprivilegedUser
{
public:
    ScopedUnprivilegedUser() : wasRoot (geteuid() == 0)
    {
        if (wasRoot)
            dropped = seteuid (65534) == 0;
    }
    ~ScopedUnprivilegedUser()
    {
        if (dropped)
        {
            EXPECT_EQ (seteuid (0), 0);
        }
    }
    bool ok() const { return ! wasRoot || dropped; }

private:
    const bool wasRoot;
    bool dropped = false;
};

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

TEST (SettingsProblemMessage, NamesTheFileAndTheReason)
{
    const juce::File file ("/home/singer/.Sonvira/Sonvira.settings");
    const auto message = settingsProblemMessage (file, "/home/singer/.Sonvira is a file, not a folder.");
    EXPECT_TRUE (message.contains ("\n/home/singer/.Sonvira/Sonvira.settings\n")) << message;
    EXPECT_TRUE (message.contains ("/home/singer/.Sonvira is a file, not a folder.")) << message;
    EXPECT_TRUE (message.contains ("keeps running")) << message;
}
} // namespace
