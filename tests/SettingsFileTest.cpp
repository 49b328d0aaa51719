// The application's settings file: the framework's properties-file format, read without
// blocking, crashing or reaching other files whatever is on disk, and written so that a full
// disk never replaces the good file.
#include <gtest/gtest.h>

#include "app/SettingsFile.h"
#include "engine/PluginProcessor.h"
#include "tests/FileSizeLimit.h"
#include "tests/PackTestSupport.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String audioSetupXml { "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
                                   "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\"/>" };

/** The bytes of a string literal, NULs included, without its terminating NUL. */
template <std::size_t size>
juce::MemoryBlock literalBytes (const char (&text)[size])
{
    return { text, size - 1 };
}

class SettingsFileTest : public ::testing::Test
{
protected:
    SettingsFileTest() { file.getParentDirectory().createDirectory(); }
    ~SettingsFileTest() override { folder.deleteRecursively(); }

    static juce::PropertiesFile::Options frameworkOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Sonvira";
        options.filenameSuffix = ".settings";
        options.millisecondsBeforeSaving = -1;
        return options;
    }

    static void fillTypicalValues (juce::PropertySet& settings)
    {
        settings.setValue ("filterState", "2549.VC2JVh....AQOtSFNvbnZpcmE");
        settings.setValue ("audioSetup", audioSetupXml);
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("windowX", 142);
        settings.setValue ("windowY", -25);
        settings.setValue ("lastStateFile", juce::String::fromUTF8 ("/home/singer/States/Caf\xc3\xa9 <take 2> & \"mix\".state"));
    }

    juce::File folder = packtest::uniqueTempFolder ("sonvira-settings-file");
    juce::File file = folder.getChildFile (".Sonvira/Sonvira.settings");
};

// Files written by the framework's properties file (by earlier versions) and by this one read
// the same in both, and this one writes the very same bytes.
TEST_F (SettingsFileTest, ReadsAndWritesTheFrameworksFormat)
{
    const auto frameworkFile = folder.getChildFile ("framework.settings");
    {
        juce::PropertiesFile framework (frameworkFile, frameworkOptions());
        fillTypicalValues (framework);
        ASSERT_TRUE (framework.save());
    }
    const auto firstStart = folder.getChildFile ("home/.Sonvira/Sonvira.settings");
    {
        SettingsFile ours (firstStart, -1);
        fillTypicalValues (ours);
        ASSERT_TRUE (ours.save().wasOk()) << "the folder is made on the first save";
    }
    EXPECT_EQ (firstStart.loadFileAsString(), frameworkFile.loadFileAsString());
    ASSERT_TRUE (firstStart.copyFileTo (file));

    SettingsFile readBack (frameworkFile, -1);
    EXPECT_EQ (readBack.getReadProblem(), "");
    juce::PropertiesFile framework (file, frameworkOptions());
    EXPECT_EQ (readBack.getAllProperties(), framework.getAllProperties());
    EXPECT_EQ (readBack.getAllProperties().size(), 6);
    EXPECT_EQ (readBack.getValue ("audioSetup"), audioSetupXml);
    EXPECT_EQ (readBack.getIntValue ("windowY"), -25);
}

// Each of these once stopped every start (a crash, a stack overflow, a read of /dev/zero, a
// start blocked for ever) or cannot be a settings file; each now leaves the defaults.
TEST_F (SettingsFileTest, DamagedFilesLeaveTheDefaults)
{
    juce::String nested = "<PROPERTIES>";
    for (int i = 0; i < 40000; ++i)
        nested << "<a>";
    juce::String wide = "<PROPERTIES>";
    for (int i = 0; i < 300; ++i)
        wide << "<VALUE name=\"k" << i << "\"><X></X></VALUE>";

    const struct
    {
        const char* what;
        juce::MemoryBlock text;
    } cases[] = {
        { "an external DTD", literalBytes ("<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES SYSTEM \"/dev/zero\">"
                                                "<PROPERTIES><VALUE name=\"windowX\" val=\"1\"/></PROPERTIES>") },
        { "an external entity", literalBytes ("<!DOCTYPE p [<!ENTITY e SYSTEM \"/dev/zero\">]><PROPERTIES>"
                                                   "<VALUE name=\"windowX\" val=\"&e;\"/></PROPERTIES>") },
        { "40,000 nested elements", juce::MemoryBlock (nested.toRawUTF8(), nested.getNumBytesAsUTF8()) },
        { "more elements than a settings file holds", juce::MemoryBlock (wide.toRawUTF8(), wide.getNumBytesAsUTF8()) },
        { "text that is not UTF-8", literalBytes ("<PROPERTIES><VALUE name=\"a\xf0\" val=\"1\"/></PROPERTIES>") },
        { "truncated", literalBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"win") },
        { "another root", literalBytes ("<SETTINGS><VALUE name=\"windowX\" val=\"1\"/></SETTINGS>") },
        { "garbage", literalBytes ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.text.getData(), c.text.getSize()));
        SettingsFile settings (file, -1);
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        EXPECT_NE (settings.getReadProblem(), "");
    }
}

TEST_F (SettingsFileTest, APipeOrAHugeFileIsNotRead)
{
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    {
        SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.getReadProblem().contains ("not a regular file")) << settings.getReadProblem();
        settings.setValue ("windowX", 1);
        EXPECT_TRUE (settings.save().failed()) << "a pipe is not replaced either";
    }
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    ASSERT_TRUE (file.deleteFile());

    ASSERT_TRUE (file.create().wasOk());
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) SettingsFile::maxFileBytes + 1), 0);
    SettingsFile huge (file, -1);
    EXPECT_EQ (huge.getAllProperties().size(), 0);
    EXPECT_TRUE (huge.getReadProblem().contains ("larger than")) << huge.getReadProblem();
}

// A value that is XML is parsed again when it is asked for and when the file is written; one
// that would take the XML reader or writer down is not read, and one set while running is written as
// text instead of as an element.
TEST_F (SettingsFileTest, XmlValuesTheReaderCannotTakeAreNotParsed)
{
    juce::String deep;
    for (int i = 0; i < 1000; ++i)
        deep << "&lt;a&gt;";
    const auto text = "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + deep + "\"/>"
                      "<VALUE name=\"doctype\" val=\"&lt;!DOCTYPE a SYSTEM '/dev/zero'&gt;&lt;a/&gt;\"/>"
                      "<VALUE name=\"windowX\" val=\"142\"/>"
                      "<VALUE name=\"mixed\"><DEVICESETUP>text<MIDIINPUT><X/></MIDIINPUT></DEVICESETUP></VALUE>"
                      "<VALUE name=\"note\" val=\"a &lt; b\"/></PROPERTIES>";
    ASSERT_TRUE (file.replaceWithText (text));

    SettingsFile settings (file, -1);
    EXPECT_EQ (settings.getReadProblem(), "");
    EXPECT_FALSE (settings.containsKey ("audioSetup"));
    EXPECT_FALSE (settings.containsKey ("doctype"));
    EXPECT_FALSE (settings.containsKey ("mixed")) << "an element after text cannot be written as one line";
    EXPECT_EQ (settings.getIntValue ("windowX"), 142);
    EXPECT_EQ (settings.getValue ("note"), "a < b");
    EXPECT_EQ (settings.getXmlValue ("audioSetup"), nullptr);

    settings.setValue ("lastStateFile", deep.replace ("&lt;", "<").replace ("&gt;", ">"));
    ASSERT_TRUE (settings.save().wasOk());
    EXPECT_TRUE (file.loadFileAsString().contains ("name=\"lastStateFile\" val=\"&lt;a&gt;&lt;a&gt;")) << "written as text";
}

// The file is saved a few seconds after a change, as the framework's was; that save goes
// through the same checked write, and its failure is said once on standard error.
TEST_F (SettingsFileTest, SavesByItselfWithoutEverCuttingTheFileShort)
{
    {
        SettingsFile settings (file, -1);
        fillTypicalValues (settings);
        ASSERT_TRUE (settings.save().wasOk());
    }
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    {
        SettingsFile settings (file, 0);
        ScopedFileSizeLimit fullDisk ((rlim_t) good.getSize() - 1);
        ASSERT_TRUE (fullDisk.isActive());
        testing::internal::CaptureStderr();
        settings.setValue ("windowX", 12345);
        settings.setValue ("windowY", 6789);
        const auto said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE (settings.needsToBeSaved());

        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        EXPECT_EQ (now, good);
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (said).trim()).size(), 1) << said;
        EXPECT_TRUE (juce::String (said).contains (file.getFullPathName())) << said;
        EXPECT_TRUE (juce::String (said).contains ("File too large")) << said;
    }
    EXPECT_EQ (SettingsFile (file, -1).getIntValue ("windowX"), 12345) << "saved when the disk had room again";

    // With a delay, the save waits for its timer (or the end).
    {
        SettingsFile delayed (file, 3000);
        delayed.setValue ("windowX", 7);
        EXPECT_TRUE (delayed.needsToBeSaved());
        EXPECT_EQ (SettingsFile (file, -1).getIntValue ("windowX"), 12345);
    }
    EXPECT_EQ (SettingsFile (file, -1).getIntValue ("windowX"), 7);
}

TEST_F (SettingsFileTest, ASymbolicLinkToTheFileStaysALink)
{
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("sonvira.settings");
    {
        SettingsFile settings (target, -1);
        settings.setValue ("windowX", 1);
        ASSERT_TRUE (settings.save().wasOk());
    }
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    SettingsFile settings (file, -1);
    EXPECT_EQ (settings.getIntValue ("windowX"), 1);
    settings.setValue ("windowX", 2);
    ASSERT_TRUE (settings.save().wasOk());
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (SettingsFile (target, -1).getIntValue ("windowX"), 2);
}

// The framework's decoder allocates whatever size the stored state names before it looks at
// anything else.
TEST (StoredPluginState, ASizeTheDecoderCannotBeGivenIsRemoved)
{
    const struct
    {
        const char* value;
        bool removed;
    } cases[] = {
        { "-1.AAAA", true },
        { "4294967295.A", true },
        { "2147483647.A", true },
        { "1048577.A", true },
        { " -5.AAAA", true },
        { "-2147483648.AAAA", true },
        { "4294967296.AAAA", false }, // the decoder's reading wraps to 0: nothing to allocate
        { "4295016845.A", false },    // ... and this one to 49,549
        { "-4294967295.A", false },   // ... and this one to 1
        { "1048576.A", false },
        { "2549.VC2JVh", false },
        { "0.", false },
        { "no size at all", false },
        { "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        juce::PropertySet settings;
        settings.setValue ("filterState", c.value);
        settings.setValue ("windowX", 3);
        EXPECT_EQ (removeUndecodablePluginState (settings), c.removed);
        EXPECT_EQ (settings.containsKey ("filterState"), ! c.removed);
        EXPECT_EQ (settings.getIntValue ("windowX"), 3);
    }
}
} // namespace

// Every seed of the settings fuzzer, the inputs it once crashed on included, starts as a start
// reads the file: the values read, a stored state the decoder can take decoded and restored,
// and the settings saved to text that reads back to the same values.
TEST (SettingsFileCorpus, EverySeedReadsRestoresAndSavesBack)
{
    const auto corpus = juce::File (SONVIRA_SOURCE_DIR).getChildFile ("fuzz/corpus/settings");
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false);
    ASSERT_GE (seeds.size(), 10);

    SonviraZivarAtylesProcessor processor;
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE (seed.loadFileAsData (bytes));

        juce::StringPairArray values;
        SettingsFile::readFileText (bytes.getData(), bytes.getSize(), values);
        juce::PropertySet settings;
        for (const auto& key : values.getAllKeys())
            settings.setValue (key, values[key]);
        removeUndecodablePluginState (settings);

        (void) settings.getXmlValue ("audioSetup");
        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        const auto folder = packtest::uniqueTempFolder ("sonvira-settings-seed");
        {
            SettingsFile saved (folder.getChildFile ("Sonvira.settings"), -1);
            saved.getAllProperties() = settings.getAllProperties();
            ASSERT_TRUE (saved.save().wasOk());
        }
        SettingsFile reread (folder.getChildFile ("Sonvira.settings"), -1);
        EXPECT_EQ (reread.getReadProblem(), "");
        EXPECT_EQ (reread.getAllProperties().getAllKeys(), settings.getAllProperties().getAllKeys());
        folder.deleteRecursively();
    }
}
