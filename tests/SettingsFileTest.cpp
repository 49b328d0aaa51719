// The application's settings file: the framework's properties-file format, read without
// blocking, crashing or reaching other files whatever is on disk, and written so that a full
// disk never replaces the good file.
#include <gtest/gtest.h>

#include "app/SettingsFile.h"
#include "engine/PluginProcessor.h"
#include "tests/FileSizeLimit.h"
#include "tests/PackTestSupport.h"
#include "tests/UnprivilegedUser.h"

#include <chrono>
#include <fstream>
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
    EXPECT_TRUE (readBack.getReadProblems().isEmpty()) << readBack.getReadProblems().joinIntoString ("; ");
    juce::PropertiesFile framework (file, frameworkOptions());
    EXPECT_EQ (readBack.getAllProperties(), framework.getAllProperties());
    EXPECT_EQ (readBack.getAllProperties().size(), 6);
    EXPECT_EQ (readBack.getValue ("audioSetup"), audioSetupXml);
    EXPECT_EQ (readBack.getIntValue ("windowY"), -25);
}

// Each of these once stopped every start (a crash, a stack overflow, a read of /dev/zero, a
// start blocked for ever) or cannot be a settings file; each now leaves the defaults and says
// what it could not read.
TEST_F (SettingsFileTest, DamagedFilesLeaveTheDefaults)
{
    juce::String nested = "<PROPERTIES>";
    for (int i = 0; i < 40000; ++i)
        nested << "<a>";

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
        { "a name that is not UTF-8", literalBytes ("<PROPERTIES><VALUE name=\"a\xf0\" val=\"1\"/></PROPERTIES>") },
        { "truncated", literalBytes ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"win") },
        { "another root", literalBytes ("<SETTINGS><VALUE name=\"windowX\" val=\"1\"/></SETTINGS>") },
        { "garbage", literalBytes ("\x89PNG\r\n\x1a\n\0\0\0\rIHDR") },
        { "UTF-16", literalBytes ("\xff\xfe<\0P\0R\0O\0P\0>\0") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.replaceWithData (c.text.getData(), c.text.getSize()));
        SettingsFile settings (file, -1);
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        EXPECT_FALSE (settings.getReadProblems().isEmpty());
        EXPECT_FALSE (settings.couldNotBeRead()) << "it was read, and can be kept";
    }
}

// What cannot be read costs only the value it is in: a byte that is not UTF-8 (a hand edit in
// Latin-1), a NUL, an XML value the reader or the writer cannot take (in either form), an
// element cut off at the end. Everything else is read, and the problem names the value.
TEST_F (SettingsFileTest, DamageCostsOnlyTheValueItIsIn)
{
    const auto good = juce::String ("<VALUE name=\"windowX\" val=\"142\"/>\n"
                                    "<VALUE name=\"audioSetup\">" + audioSetupXml + "</VALUE>\n"
                                    "<VALUE name=\"shouldMuteInput\" val=\"0\"/>\n").toStdString();
    juce::String deep;
    for (int i = 0; i < 1000; ++i)
        deep << "&lt;a&gt;";

    const struct
    {
        const char* what;
        std::string damagedValue;
        const char* lostKey;
        const char* reasonHas;
    } cases[] = {
        { "a Latin-1 letter", "<VALUE name=\"lastStateFile\" val=\"/home/s/Gr\xfc\xdf" "e.state\"/>", "lastStateFile", "not UTF-8" },
        { "a NUL", std::string ("<VALUE name=\"lastStateFile\" val=\"/home/s/a") + '\0' + "b.state\"/>", "lastStateFile", "NUL" },
        { "an element after text, as an element", "<VALUE name=\"other\"><A>x<B><C/></B></A></VALUE>", "other", "after text" },
        { "an element after text, in val",
          "<VALUE name=\"audioSetup2\" val=\"&lt;DEVICESETUP deviceType=&quot;JACK&quot;&gt;x&lt;A&gt;&lt;B/&gt;&lt;/A&gt;&lt;/DEVICESETUP&gt;\"/>",
          "audioSetup2", "after text" },
        { "XML nested too deep, in val", "<VALUE name=\"deep\" val=\"" + deep.toStdString() + "\"/>", "deep", "too deep" },
        { "a document type in val", "<VALUE name=\"doctype\" val=\"&lt;!DOCTYPE a SYSTEM '/dev/zero'&gt;&lt;a/&gt;\"/>", "doctype", "" },
        // The reader's time grows with the square of the references in one value.
        { "100,000 references in one value", "<VALUE name=\"note\" val=\"" + juce::String::repeatedString ("&#9;", 100000).toStdString() + "\"/>",
          "note", "too many characters written as references" },
        { "100,000 TABs, written back as references", "<VALUE name=\"note\" val=\"" + std::string (100000, '\t') + "\"/>",
          "note", "written back, its markup cannot be read safely" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n" + good + c.damagedValue
                          + "\n<VALUE name=\"windowY\" val=\"-25\"/>\n</PROPERTIES>\n";
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        SettingsFile settings (file, -1);
        EXPECT_EQ (settings.getIntValue ("windowX"), 142);
        EXPECT_EQ (settings.getIntValue ("windowY"), -25);
        EXPECT_EQ (settings.getValue ("audioSetup"), audioSetupXml);
        EXPECT_FALSE (settings.getBoolValue ("shouldMuteInput", true));
        EXPECT_FALSE (settings.containsKey (c.lostKey));
        ASSERT_EQ (settings.getReadProblems().size(), 1);
        EXPECT_TRUE (settings.getReadProblems()[0].contains (juce::String ("\"") + c.lostKey + "\"")) << settings.getReadProblems()[0];
        EXPECT_TRUE (settings.getReadProblems()[0].contains (c.reasonHas)) << settings.getReadProblems()[0];
    }

    // A file cut off inside its last value keeps the values before it.
    const auto cut = "<PROPERTIES>\n" + good + "<VALUE name=\"filterState\" val=\"2549.VC2";
    ASSERT_TRUE (file.replaceWithData (cut.data(), cut.size()));
    SettingsFile settings (file, -1);
    EXPECT_EQ (settings.getIntValue ("windowX"), 142);
    EXPECT_FALSE (settings.containsKey ("filterState"));
    EXPECT_EQ (settings.getReadProblems(), juce::StringArray { "the end of the file (it stops before its markup ends)" });
}

// A lost '<' or '/' breaks the markup of one element: that element is lost and said to be, and
// the elements after it are read, instead of being swallowed by it or cut off after it. A file
// that stops between two elements may have lost what came after: that is said too.
TEST_F (SettingsFileTest, BrokenMarkupCostsOnlyTheElementItIsIn)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "  <VALUE name=\"windowX\" val=\"142\"/>\n"
                             "  <VALUE name=\"audioSetup\">\n    " + audioSetupXml.toStdString() + "\n  </VALUE>\n"
                             "  <VALUE name=\"lastStateFile\" val=\"/home/s/take.state\"/>\n"
                             "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n"
                             "  <VALUE name=\"windowY\" val=\"-25\"/>\n"
                             "</PROPERTIES>\n";
    const auto withByte = [&text] (const std::string& near, std::size_t offset, char byte)
    {
        auto changed = text;
        changed[changed.find (near) + offset] = byte;
        return changed;
    };

    const struct
    {
        const char* what;
        std::string bytes;
        const char* lostKey;
        const char* problem;
    } cases[] = {
        { "a '<' lost", withByte ("<VALUE name=\"audioSetup\">", 0, ' '), "audioSetup",
          "1 element whose markup is broken (an end tag that does not match its start)" },
        { "a '/' lost", withByte ("/take.state\"/>", 12, ' '), "lastStateFile",
          "1 element whose markup is broken (an end tag that does not match its start)" },
        { "cut off between two elements", text.substr (0, text.find ("  <VALUE name=\"windowY\"")), "windowY",
          "the end of the file (it stops before its markup ends)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = SettingsFile::readFileText (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (read.problems, juce::StringArray { c.problem });
        EXPECT_FALSE (read.values.containsKey (c.lostKey));
        for (const auto* key : { "windowX", "audioSetup", "lastStateFile", "shouldMuteInput", "windowY" })
        {
            EXPECT_EQ (read.values.containsKey (key), juce::String (key) != c.lostKey) << key;
        }
        EXPECT_EQ (read.values["shouldMuteInput"], "0");
    }
}

// Nothing at all is a first start, not damage: no values, nothing to keep, nothing said.
TEST_F (SettingsFileTest, AnEmptyFileHoldsNoValuesAndIsNoDamage)
{
    for (const std::string text : { "", "  \r\n", "\xef\xbb\xbf" })
    {
        // (replaceWithData would delete the file rather than leave it empty)
        std::ofstream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc) << text;
        ASSERT_EQ (file.getSize(), (juce::int64) text.size());
        SettingsFile settings (file, -1);
        EXPECT_EQ (settings.getAllProperties().size(), 0);
        EXPECT_TRUE (settings.getReadProblems().isEmpty()) << settings.getReadProblems().joinIntoString ("; ");
        EXPECT_TRUE (settings.keepDamagedFile().wasOk());
        EXPECT_EQ (settings.getKeptCopy(), juce::File());
    }
    const auto empty = SettingsFile::readFileText (nullptr, 0);
    EXPECT_EQ (empty.values.size(), 0);
    EXPECT_TRUE (empty.problems.isEmpty());
}

// Keys differ by letter case, as in the framework's properties file.
TEST_F (SettingsFileTest, KeysAreCaseSensitive)
{
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"FilterState\" val=\"other\"/>"
                                       "<VALUE name=\"filterState\" val=\"2549.VC2JVh\"/></PROPERTIES>"));
    SettingsFile settings (file, -1);
    EXPECT_EQ (settings.getValue ("filterState"), "2549.VC2JVh");
    EXPECT_EQ (settings.getValue ("FilterState"), "other");
    EXPECT_EQ (settings.getAllProperties().size(), 2);

    settings.setValue ("FILTERSTATE", "third");
    EXPECT_EQ (settings.getAllProperties().size(), 3);
    ASSERT_TRUE (settings.save().wasOk());
    SettingsFile reread (file, -1);
    EXPECT_EQ (reread.getAllProperties(), settings.getAllProperties());
    EXPECT_EQ (reread.getValue ("filterState"), "2549.VC2JVh");
}

// A value read is written as the framework writes it: XML as an element. The element must not
// count against what the reader takes from the next file (70 values holding XML in "val" beside
// a stored sound once made the next start read nothing), and whatever is read is written back
// to a file that reads the very same.
TEST_F (SettingsFileTest, WhatIsReadIsSavedToAFileThatReadsTheSame)
{
    juce::String seventy = "<PROPERTIES><VALUE name=\"filterState\" val=\"2549.VC2JVh\"/>";
    for (int i = 0; i < 70; ++i)
        seventy << "<VALUE name=\"x" << i << "\" val=\"&lt;a&gt;&lt;b/&gt;&lt;/a&gt;\"/>";
    seventy << "</PROPERTIES>";

    juce::String many = "<PROPERTIES>";
    for (int i = 0; i < 300; ++i)
        many << "<VALUE name=\"k" << i << "\"><X></X></VALUE>";
    many << "</PROPERTIES>";

    const juce::String tabs = "<PROPERTIES><VALUE name=\"note\" val=\"" + juce::String::repeatedString ("\t", 3000)
                              + "\"/><VALUE name=\"audioSetup\" val=\"  &lt;DEVICESETUP  deviceType='JACK'/&gt;\"/></PROPERTIES>";

    for (const auto& text : { seventy, many, tabs })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        juce::StringPairArray firstRead;
        {
            SettingsFile settings (file, -1);
            EXPECT_TRUE (settings.getReadProblems().isEmpty()) << settings.getReadProblems().joinIntoString ("; ");
            firstRead = settings.getAllProperties();
            settings.setValue ("windowX", 5);
            ASSERT_TRUE (settings.save().wasOk());
        }
        SettingsFile reread (file, -1);
        EXPECT_TRUE (reread.getReadProblems().isEmpty()) << reread.getReadProblems().joinIntoString ("; ");
        firstRead.set ("windowX", "5");
        EXPECT_EQ (reread.getAllProperties(), firstRead);

        // Saved again, the bytes do not change.
        juce::MemoryBlock once, twice;
        ASSERT_TRUE (file.loadFileAsData (once));
        reread.setValue ("windowX", 5);
        reread.setValue ("windowY", 1);
        reread.removeValue ("windowY");
        ASSERT_TRUE (reread.save().wasOk());
        ASSERT_TRUE (file.loadFileAsData (twice));
        EXPECT_EQ (once, twice);
    }
}

// Reading is bounded in the number of values, so that the start stays quick however many a
// file holds; the ones beyond are left out and said. Other programs' keys leave room for
// Sonvira's own, so that a file full of them still saves to one the next start reads whole.
TEST_F (SettingsFileTest, ValuesBeyondTheBoundAreLeftOutAndRoomIsKeptForTheProgramsOwn)
{
    juce::String text = "<PROPERTIES>";
    for (int i = 0; i < SettingsFile::maxValues + 10; ++i)
        text << "<VALUE name=\"k" << i << "\" val=\"" << i << "\"/>";
    text << "</PROPERTIES>";
    const auto read = SettingsFile::readFileText (text.toRawUTF8(), text.getNumBytesAsUTF8());
    EXPECT_EQ (read.values.size(), SettingsFile::maxValues - 6);
    EXPECT_EQ (read.values["k0"], "0");
    EXPECT_EQ (read.problems.size(), 7);
    EXPECT_EQ (read.problems[0], "\"k1018\" (the file holds more values than Sonvira keeps in it)");
    EXPECT_EQ (read.problems[6], "10 values after the first 1024 (more than Sonvira reads from one file)");

    ASSERT_TRUE (file.replaceWithText (text));
    {
        SettingsFile session (file, -1);
        fillTypicalValues (session);
        ASSERT_TRUE (session.save().wasOk());
    }
    SettingsFile next (file, -1);
    EXPECT_TRUE (next.getReadProblems().isEmpty()) << next.getReadProblems().joinIntoString ("; ");
    EXPECT_EQ (next.getAllProperties().size(), SettingsFile::maxValues);
    EXPECT_EQ (next.getIntValue ("windowY"), -25);
}

TEST_F (SettingsFileTest, APipeOrAHugeFileIsNotRead)
{
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    {
        SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.couldNotBeRead());
        EXPECT_TRUE (settings.getReadProblems().joinIntoString ("; ").contains ("not a regular file"));
        settings.setValue ("windowX", 1);
        EXPECT_TRUE (settings.save().failed()) << "a pipe is not replaced either";
    }
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    ASSERT_TRUE (file.deleteFile());

    ASSERT_TRUE (file.create().wasOk());
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) SettingsFile::maxFileBytes + 1), 0);
    SettingsFile huge (file, -1);
    EXPECT_EQ (huge.getAllProperties().size(), 0);
    EXPECT_TRUE (huge.getReadProblems().joinIntoString ("; ").contains ("larger than 16 MB"))
        << huge.getReadProblems().joinIntoString ("; ");
}

namespace
{
const std::string damagedText = "<PROPERTIES><VALUE name=\"windowX\" val=\"142\"/>"
                                "<VALUE name=\"lastStateFile\" val=\"/home/s/Gr\xfc\xdf" "e.state\"/></PROPERTIES>";

bool writeBytes (const juce::File& f, const std::string& bytes)
{
    return f.replaceWithData (bytes.data(), bytes.size());
}

juce::MemoryBlock contentsOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return block;
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    names.sort (false);
    return names;
}
} // namespace

// A file not read in full is kept as it was, once, beside itself, before the first save
// replaces it; a good file is never copied; a different damaged file later does not take the
// place of the one kept.
TEST_F (SettingsFileTest, ADamagedFileIsKeptOnceBeforeItIsReplaced)
{
    const auto folderOfFile = file.getParentDirectory();
    const auto kept = folderOfFile.getChildFile ("Sonvira.settings.damaged");
    ASSERT_TRUE (writeBytes (file, damagedText));
    const auto damaged = contentsOf (file);
    {
        SettingsFile settings (file, -1);
        EXPECT_EQ (settings.getIntValue ("windowX"), 142);
        settings.setValue ("windowY", 9);
        ASSERT_TRUE (settings.save().wasOk());
        EXPECT_EQ (settings.getKeptCopy(), kept);
    }
    EXPECT_EQ (contentsOf (kept), damaged);
    EXPECT_EQ (SettingsFile (file, -1).getIntValue ("windowY"), 9);

    // The good file that replaced it is never copied.
    {
        SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.getReadProblems().isEmpty());
        settings.setValue ("windowY", 10);
        ASSERT_TRUE (settings.save().wasOk());
    }
    EXPECT_EQ (namesIn (folderOfFile), (juce::StringArray { "Sonvira.settings", "Sonvira.settings.damaged" }));

    // Another damaged file: the first one kept stays and this one goes beside it. A start whose
    // save fails (a full disk) leaves it in place; the next start meets it again and keeps no
    // second copy, and its save, with room on the disk again, replaces it.
    auto other = damagedText;
    other.replace (other.find ("142"), 3, "143");
    ASSERT_TRUE (writeBytes (file, other));
    const auto secondKept = folderOfFile.getChildFile ("Sonvira.settings.damaged-2");
    {
        ScopedFileSizeLimit fullDisk (10);
        ASSERT_TRUE (fullDisk.isActive());
        SettingsFile settings (file, -1);
        ASSERT_TRUE (settings.keepDamagedFile().wasOk());
        EXPECT_EQ (settings.getKeptCopy(), secondKept);
        EXPECT_TRUE (settings.saveIfNeeded().failed());
    }
    EXPECT_EQ (contentsOf (file), juce::MemoryBlock (other.data(), other.size()));
    {
        SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.needsToBeSaved()) << "what was read differs from the file";
        ASSERT_TRUE (settings.saveIfNeeded().wasOk());
        EXPECT_EQ (settings.getKeptCopy(), secondKept);
    }
    EXPECT_EQ (contentsOf (kept), damaged);
    EXPECT_EQ (contentsOf (secondKept), juce::MemoryBlock (other.data(), other.size()));
    EXPECT_EQ (namesIn (folderOfFile).size(), 3);
    SettingsFile clean (file, -1);
    EXPECT_TRUE (clean.getReadProblems().isEmpty());
    EXPECT_EQ (clean.getIntValue ("windowX"), 143);
    EXPECT_FALSE (clean.needsToBeSaved());
}

// A value that the program itself leaves out (a stored sound the processor refused) makes the
// file one not read in full too; through a link, the file is kept beside the one the link names.
TEST_F (SettingsFileTest, AValueLeftOutByItsUserIsKeptTooAndBesideTheLinkedFile)
{
    const auto dotfiles = folder.getChildFile ("dotfiles");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("sonvira.settings");
    ASSERT_TRUE (target.replaceWithText ("<PROPERTIES><VALUE name=\"filterState\" val=\"9.ABC\"/></PROPERTIES>"));
    const auto original = contentsOf (target);
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    SettingsFile settings (file, -1);
    EXPECT_TRUE (settings.getReadProblems().isEmpty());
    settings.noteValueLeftOut ("filterState", "it is not a Sonvira state");
    EXPECT_EQ (settings.getReadProblems(), juce::StringArray { "\"filterState\" (it is not a Sonvira state)" });
    settings.setValue ("filterState", "2549.VC2JVh");
    ASSERT_TRUE (settings.save().wasOk());

    EXPECT_EQ (contentsOf (dotfiles.getChildFile ("sonvira.settings.damaged")), original);
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (SettingsFile (file, -1).getValue ("filterState"), "2549.VC2JVh");
}

// A file over the size bound is not read, so not copied: it is kept under a second name, which
// takes no room whatever its size.
TEST_F (SettingsFileTest, AFileTooLargeToReadIsKeptUnderASecondName)
{
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) SettingsFile::maxFileBytes + 1), 0);
    SettingsFile settings (file, -1);
    ASSERT_TRUE (settings.keepDamagedFile().wasOk());
    const auto kept = settings.getKeptCopy();
    struct stat before {}, keptInfo {};
    ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &before), 0);
    ASSERT_EQ (stat (kept.getFullPathName().toRawUTF8(), &keptInfo), 0);
    EXPECT_EQ (keptInfo.st_ino, before.st_ino);

    settings.setValue ("windowX", 1);
    ASSERT_TRUE (settings.save().wasOk());
    EXPECT_EQ (kept.getSize(), (juce::int64) SettingsFile::maxFileBytes + 1);
    EXPECT_LT (file.getSize(), 1000);
}

// A file that cannot even be read, or that cannot be kept, is not replaced, and the save says
// why.
TEST_F (SettingsFileTest, AFileThatCannotBeReadOrKeptIsNotReplaced)
{
    ASSERT_TRUE (writeBytes (file, damagedText));
    const auto damaged = contentsOf (file);
    const auto folderOfFile = file.getParentDirectory();

    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (chmod (folderOfFile.getFullPathName().toRawUTF8(), 0777), 0);
    juce::Result unreadable = juce::Result::ok();
    {
        ScopedUnprivilegedUser user;
        ASSERT_TRUE (user.ok());
        SettingsFile settings (file, -1);
        EXPECT_TRUE (settings.couldNotBeRead());
        settings.setValue ("windowX", 1);
        unreadable = settings.save();
    }
    EXPECT_TRUE (unreadable.failed());
    EXPECT_TRUE (unreadable.getErrorMessage().contains ("could not be read (Permission denied), so it is not replaced"))
        << unreadable.getErrorMessage();
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (contentsOf (file), damaged);

    // A folder where no copy can be made: the damaged file stays as it is.
    ASSERT_EQ (chmod (folderOfFile.getFullPathName().toRawUTF8(), 0555), 0);
    juce::Result notKept = juce::Result::ok();
    {
        ScopedUnprivilegedUser user;
        SettingsFile settings (file, -1);
        settings.setValue ("windowX", 1);
        notKept = settings.save();
    }
    chmod (folderOfFile.getFullPathName().toRawUTF8(), 0755);
    EXPECT_TRUE (notKept.failed());
    EXPECT_TRUE (notKept.getErrorMessage().contains ("could not be kept as " + file.getFullPathName() + ".damaged"))
        << notKept.getErrorMessage();
    EXPECT_TRUE (notKept.getErrorMessage().contains ("so it is not replaced")) << notKept.getErrorMessage();
    EXPECT_EQ (contentsOf (file), damaged);
}

// Every save goes through the reader: a value the program set that the next start would not
// read (XML too deep to read safely, a device setup beyond what the file keeps for one) is left
// out of the file, and said to be, and the rest is saved.
TEST_F (SettingsFileTest, AValueTheNextStartWouldNotReadIsLeftOutOfTheSaveAndSaid)
{
    SettingsFile settings (file, -1);
    fillTypicalValues (settings);
    settings.setValue ("lastStateFile", juce::String::repeatedString ("<a>", 1000));
    settings.setValue ("audioSetup", "<DEVICESETUP name=\"" + juce::String::repeatedString ("x", 70000) + "\"/>");

    testing::internal::CaptureStderr();
    ASSERT_TRUE (settings.save().wasOk());
    const juce::String said (testing::internal::GetCapturedStderr());

    SettingsFile next (file, -1);
    EXPECT_TRUE (next.getReadProblems().isEmpty()) << next.getReadProblems().joinIntoString ("; ");
    EXPECT_FALSE (next.containsKey ("lastStateFile"));
    EXPECT_FALSE (next.containsKey ("audioSetup"));
    EXPECT_EQ (next.getIntValue ("windowY"), -25);
    EXPECT_EQ (juce::StringArray::fromLines (said.trim()).size(), 1) << said;
    EXPECT_TRUE (said.contains ("left out of " + file.getFullPathName())) << said;
    EXPECT_TRUE (said.contains ("\"lastStateFile\"") && said.contains ("\"audioSetup\"")) << said;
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

        const auto read = SettingsFile::readFileText (bytes.getData(), bytes.getSize());
        juce::PropertySet settings;
        for (const auto& key : read.values.getAllKeys())
            settings.setValue (key, read.values[key]);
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
        EXPECT_TRUE (reread.getReadProblems().isEmpty()) << reread.getReadProblems().joinIntoString ("; ");
        EXPECT_EQ (reread.getAllProperties().getAllKeys(), settings.getAllProperties().getAllKeys());
        folder.deleteRecursively();
    }
}
