// The saved plug-in state: its bytes, round trips of factory, installed-pack and missing-pack
// states, the input-source rule, and blobs that must leave everything as it was.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "TemporaryPackFolder.h"
#include "engine/StateText.h"
#include "tests/ProcessorTestUtils.h"

#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace
{
using Processor = SonviraZivarAtylesProcessor;
using testutil::defaultRealValue;
using testutil::allRealValues;
using testutil::realValue;

// Sets a parameter through the shared helper, in the same units that realValue reads back. An
// example is the -4 that a test compares with a pack's 6 dB.
void setRealValue (Processor& p, const char* id, float value) { testutil::setParam (p, id, value); }

// A name that is no preset's, but whose hash the legacy table maps to "Northwest Baritone Room".
const char* const legacyName = "Old qrapcma";
// The name that the legacy table resolves legacyName to. The pack written by installPack holds a
// second preset under exactly this name, so a restore that uses the legacy name can find it there.
const char* const legacyCurrentName = "Northwest Baritone Room";

// Hands the block straight to setStateInformation, the entry point a host calls. The size is
// narrowed to int because that call takes an int.
void restore (Processor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String xmlTextOf (const juce::MemoryBlock& block)
{
    // Skips the eight-byte header (four bytes of magic, four of length) and drops the trailing
    // zero byte, so a block of N bytes gives N - 9 bytes of text. A block shorter than 9 bytes
    // would give a negative length, so this is used only on blocks the processor saved itself.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** The framework's framing around any text: magic, length, the text, a zero byte. */
juce::MemoryBlock frame (const juce::String& xmlText, juce::uint32 magic = 0x21324356)
{
    // MemoryOutputStream writes ints little-endian, so the default magic lands as the bytes 0x56
    // 0x43 0x32 0x21 that the first test checks. The length counts UTF-8 bytes rather than
    // characters, so non-ASCII text is framed correctly. The closing zero lies outside the counted
    // length. Passing another magic builds a blob that the reader must refuse.
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Builds a whole state document: the declaration, a space, then the root tag with the given
// attributes and children. For example, stateXml("program=\"4\"", {}) gives the declaration
// followed by <SonviraZivarAtyles program="4"></SonviraZivarAtyles>. With no attributes the tag
// keeps a space before its '>', which is still well-formed XML.
juce::String stateXml (const juce::String& rootAttributes, const juce::String& children,
                       const juce::String& tag = "SonviraZivarAtyles")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + " " + rootAttributes + ">" + children + "</" + tag + ">";
}

juce::String param (const juce::String& id, const juce::String& value)
{
    // The value is passed as raw text, so tests can supply spellings such as "nan" or "1e39" that
    // no saved float would produce.
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& block)
{
    // Parses with the framework's own reader, so a null result means the framing or the XML itself
    // is unreadable.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Each test gets a fresh processor and its own temporary pack folder. Which packs are installed
// depends only on what installPack and uninstallPack leave on disk after a rescan.
class PluginStateTest : public ::testing::Test
{
protected:
    void installPack()
    {
        // Writes one pack with two presets, "Bright Lead" and the legacy table's current name. The
        // assertion then requires the rescan to find exactly one pack. An ASSERT inside a helper
        // returns only from the helper, so a failed install does not stop the calling test by
        // itself.
        packs.writePack ("voices.sonvirapack", "com.example.voices", "Example Voices",
                         juce::String (R"([ { "name": "Bright Lead", "description": "Up front.",
                                              "params": { "eq_on": 1, "eq_air_gain": 6, "rv_on": 1 } },
                                            { "name": ")") + legacyCurrentName
                             + R"(", "description": "Low and close.", "params": { "cmp_on": 1 } } ])");
        ASSERT_EQ (packs.rescan(), 1);
    }

    void uninstallPack()
    {
        // Deleting the file and rescanning empties the pack list, while any state saved earlier
        // still names the pack.
        packs.folder.getChildFile ("voices.sonvirapack").deleteFile();
        ASSERT_EQ (packs.rescan(), 0);
    }

    TemporaryPackFolder packs;
    Processor processor;
};
} // namespace

//==============================================================================
TEST_F (PluginStateTest, BlobIsFramedSingleLineXmlWithTheFiveAttributesFirst)
{
    // Program 3 fixes the expected program attribute. The four pack attributes are then empty but
    // must still be present.
    processor.applyPreset (3);
    const auto block = testutil::savedState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // More than 9 bytes means the header and the closing zero leave room for at least one byte of
    // text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts only the text: the total size minus the 8 header bytes and the one
    // closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    // No carriage return or newline anywhere, so the whole document sits on one line.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The five root attributes must come first and in this exact order, with program ahead of the
    // pack attributes.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SonviraZivarAtyles "
                                  "program=\"3\" packId=\"\" packName=\"\" packPreset=\"\" packPresetDesc=\"\">"))
        << text;

    // One PARAM per parameter, ascending by id, each with its real value.
    const auto xml = parse (block);
    ASSERT_NE (xml, nullptr);
    // Ids are collected in document order so that the count and the ordering can be checked after
    // the loop.
    juce::StringArray ids;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), realValue (processor, ids[ids.size() - 1]));
    }
    // Exactly 63 children are expected. The strict ordering below also rules out any id appearing
    // twice.
    EXPECT_EQ (ids.size(), 63);
    // The comparison is byte-wise through strcmp, so "ascending" means ascending by UTF-8 bytes,
    // not by any locale.
    for (int i = 1; i < ids.size(); ++i)
        EXPECT_LT (std::strcmp (ids[i - 1].toRawUTF8(), ids[i].toRawUTF8()), 0) << ids[i];
}

TEST_F (PluginStateTest, SavingChangesNothingLive)
{
    processor.applyPreset (5);
    const auto before = testutil::savedState (processor);
    // presetGeneration counts applied states, and a save must not advance it.
    const int generation = processor.presetGeneration.load();
    // Two saves in a row must give identical bytes.
    EXPECT_EQ (testutil::savedState (processor), before);
    EXPECT_EQ (processor.presetGeneration.load(), generation);
    // The program number is written only into the saved XML. The live parameter tree never gains a
    // "program" property.
    EXPECT_FALSE (processor.apvts.state.hasProperty ("program"));
}

TEST_F (PluginStateTest, FactoryStateRoundTrips)
{
    processor.applyPreset (8);
    // These edits come after the preset, so the restore must bring back the edited values rather
    // than apply preset 8 again.
    setRealValue (processor, "rv_mix", 0.25f);      // a hand edit after the preset
    setRealValue (processor, "in_src", 1.0f);
    const auto values = allRealValues (processor);
    const auto block = testutil::savedState (processor);

    Processor other;
    // The block already holds four bytes. If the state were appended after them, offset 8 would
    // fall inside the header, so reading "<?xml" there shows the contents were replaced.
    juce::MemoryBlock overwritten ("junk", 4);
    other.getStateInformation (overwritten);
    EXPECT_EQ (xmlTextOf (overwritten).substring (0, 5), "<?xml");

    restore (other, block);
    EXPECT_EQ (allRealValues (other), values);
    EXPECT_EQ (other.getCurrentProgram(), 8);
    // A fresh processor starts at generation 0, and one restore moves it to 1.
    EXPECT_EQ (other.presetGeneration.load(), 1);
    EXPECT_FALSE (other.getCurrentPresetInfo().isPack);
    EXPECT_EQ (other.getCurrentPresetInfo().name, juce::String::fromUTF8 (snv::getFactoryPresets()[8].name));
    // Saving the restored processor must reproduce the original bytes exactly.
    EXPECT_EQ (testutil::savedState (other), block);
}

TEST_F (PluginStateTest, InstalledPackStateKeepsItsOwnValues)
{
    installPack();
    ASSERT_TRUE (processor.applyPackPreset ("com.example.voices", "Bright Lead"));
    // The live value now differs from the pack's, which separates restoring the saved values from
    // applying the pack preset again.
    setRealValue (processor, "eq_air_gain", -4.0f);   // differs from the pack's 6 dB
    const auto values = allRealValues (processor);
    const auto block = testutil::savedState (processor);

    const auto xml = parse (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("packId"), "com.example.voices");
    EXPECT_EQ (xml->getStringAttribute ("packName"), "Example Voices");
    EXPECT_EQ (xml->getStringAttribute ("packPreset"), "Bright Lead");
    EXPECT_EQ (xml->getStringAttribute ("packPresetDesc"), "Up front.");

    Processor other;
    restore (other, block);
    EXPECT_EQ (allRealValues (other), values);
    const auto info = other.getCurrentPresetInfo();
    // The pack is still installed, so the state resolves to a live pack preset rather than a
    // missing one.
    EXPECT_TRUE (info.isPack);
    EXPECT_FALSE (info.packMissing);
    EXPECT_EQ (info.name, "Bright Lead");
    EXPECT_EQ (info.packName, "Example Voices");
    EXPECT_EQ (info.description, "Up front.");
    // 20 is the browse position of the installed "Bright Lead". The pack's second preset follows
    // it at 21 in the legacy test.
    EXPECT_EQ (other.getCurrentBrowseIndex (other.getBrowseList()), 20);
}

// The description is written but never read: one so long that the state would be larger than
// the largest read, or so full of characters written as references that it would take the
// reader too long, is left out of the saved state, which then loads like any other.
TEST_F (PluginStateTest, APackDescriptionThatWouldNotReadBackIsLeftOutOfTheSavedState)
{
    // Each case stores one oversized description in a pack preset. The processor applies that
    // preset, and the test checks that the saved state leaves the description out.
    const struct
    {
        const char* what;
        juce::String description;
    } cases[] = {
        { "2,000,000 letters", juce::String::repeatedString ("a", 2000000) },
        { "40,000 letters written as references", juce::String::repeatedString (juce::String::charToString (0x3042), 40000) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Writing the same file name and rescanning replaces the previous case's pack, so each
        // case sees exactly one pack.
        packs.writePack ("long.sonvirapack", "com.example.long", "Long Notes",
                         "[ { \"name\": \"Told\", \"description\": \"" + c.description + "\", \"params\": { \"eq_on\": 1 } } ]");
        ASSERT_EQ (packs.rescan(), 1);
        ASSERT_TRUE (processor.applyPackPreset ("com.example.long", "Told"));

        const auto block = testutil::savedState (processor);
        // The block must fit within snv::maxSavedStateBytes even though the live description alone
        // would exceed it in the first case.
        EXPECT_LE (block.getSize(), snv::maxSavedStateBytes);
        const auto xml = parse (block);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("packPreset"), "Told");
        // The attribute stays present but empty, in the same form as a factory state's.
        EXPECT_EQ (xml->getStringAttribute ("packPresetDesc"), "");

        Processor other;
        // restoreState reports its outcome. "restored" means the blob was accepted, not silently
        // ignored.
        ASSERT_EQ (other.restoreState (block.getData(), (int) block.getSize()), Processor::StateRestore::restored);
        // The full description comes back from the installed pack rather than from the state.
        EXPECT_EQ (other.getCurrentPresetInfo().description, c.description) << "the installed pack's description";
        // The reloaded state saves the same bytes, with the empty description written the same way
        // again.
        EXPECT_EQ (testutil::savedState (other), block);
    }
}

TEST_F (PluginStateTest, MissingPackSurvivesSaveAndRestoreCycles)
{
    installPack();
    ASSERT_TRUE (processor.applyPackPreset ("com.example.voices", "Bright Lead"));
    setRealValue (processor, "dly_on", 1.0f);
    const auto values = allRealValues (processor);
    // The block is reassigned in each cycle, so every cycle restores the previous cycle's save
    // rather than the first one.
    auto block = testutil::savedState (processor);
    uninstallPack();

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        Processor other;
        restore (other, block);
        EXPECT_EQ (allRealValues (other), values);

        const auto info = other.getCurrentPresetInfo();
        EXPECT_TRUE (info.isPack);
        EXPECT_TRUE (info.packMissing);
        // The shown name carries a suffix, yet the saved packPreset below stays the bare name, so
        // the suffix never builds up over cycles.
        EXPECT_EQ (info.name, "Bright Lead (pack not installed)");
        EXPECT_EQ (info.packName, "Example Voices");
        EXPECT_EQ (info.description, "This preset is from the Example Voices pack, which is not installed on this Mac. "
                                     "Its settings were kept.");
        // A preset from a missing pack has no entry in the browse list, so the index is -1.
        EXPECT_EQ (other.getCurrentBrowseIndex (other.getBrowseList()), -1);

        block = testutil::savedState (other);
        const auto xml = parse (block);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("packId"), "com.example.voices");
        EXPECT_EQ (xml->getStringAttribute ("packName"), "Example Voices");
        EXPECT_EQ (xml->getStringAttribute ("packPreset"), "Bright Lead");
        // The attribute is kept but empty, because a missing pack supplies no description.
        EXPECT_TRUE (xml->hasAttribute ("packPresetDesc"));
        EXPECT_TRUE (xml->getStringAttribute ("packPresetDesc").isEmpty());
    }
}

TEST_F (PluginStateTest, MissingPackStaysMissingUntilAPresetIsApplied)
{
    // The state carries an empty packName, and the shown description then names "Artist" in its
    // place.
    restore (processor, frame (stateXml (R"(program="2" packId="com.example.voices" packName="" packPreset="Bright Lead")", {})));
    auto info = processor.getCurrentPresetInfo();
    EXPECT_TRUE (info.packMissing);
    EXPECT_EQ (info.description, "This preset is from the Artist pack, which is not installed on this Mac. "
                                 "Its settings were kept.");
    // The program attribute is kept alongside the pack reference.
    EXPECT_EQ (processor.getCurrentProgram(), 2);

    installPack();   // installing and rescanning does not clear the flag
    EXPECT_TRUE (processor.getCurrentPresetInfo().packMissing);

    // Only applying a preset clears the missing flag.
    ASSERT_TRUE (processor.applyPackPreset ("com.example.voices", "Bright Lead"));
    info = processor.getCurrentPresetInfo();
    EXPECT_FALSE (info.packMissing);
    EXPECT_EQ (info.name, "Bright Lead");
}

TEST_F (PluginStateTest, LegacyPresetNameIsReidentifiedAndSavedUnderItsCurrentName)
{
    // This guard makes sure the legacy table still maps the name; without it the rest of the test
    // would check nothing.
    ASSERT_EQ (snv::resolveLegacyPresetName (legacyName), legacyCurrentName);
    installPack();

    // The state's packName "Old Name" differs from the pack's. After the restore, the installed
    // pack's name and description take its place.
    restore (processor, frame (stateXml (juce::String ("program=\"0\" packId=\"com.example.voices\" packName=\"Old Name\" packPreset=\"")
                                             + legacyName + "\"",
                                         {})));
    const auto info = processor.getCurrentPresetInfo();
    EXPECT_FALSE (info.packMissing);
    EXPECT_EQ (info.name, legacyCurrentName);
    EXPECT_EQ (info.packName, "Example Voices");
    EXPECT_EQ (info.description, "Low and close.");
    // 21 is the browse position of the pack's second preset, one after "Bright Lead".
    EXPECT_EQ (processor.getCurrentBrowseIndex (processor.getBrowseList()), 21);
    // The save writes the current name, so the legacy name does not survive even one save.
    EXPECT_EQ (parse (testutil::savedState (processor))->getStringAttribute ("packPreset"), legacyCurrentName);

    // Applying by the legacy name records the current name as well.
    processor.applyPreset (1);
    // A factory preset was applied first, so the current name seen below must come from this
    // lookup by the legacy name.
    ASSERT_TRUE (processor.applyPackPreset ("com.example.voices", legacyName));
    EXPECT_EQ (processor.getCurrentPresetInfo().name, legacyCurrentName);
    EXPECT_EQ (processor.getCurrentBrowseIndex (processor.getBrowseList()), 21);
}

TEST_F (PluginStateTest, EachRestoreIsOneGenerationStepAndNoHostProgramChange)
{
    // Stands in for a host and counts only those change notifications that are flagged as program
    // changes.
    struct ProgramChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { count += d.programChanged ? 1 : 0; }
        int count = 0;
    } host;
    processor.addListener (&host);

    installPack();
    // The three blobs are a factory state, a state for an installed pack and a state for a pack
    // that is not installed. Each must count as exactly one step.
    const juce::MemoryBlock blobs[] = {
        frame (stateXml (R"(program="4")", {})),
        frame (stateXml (R"(program="0" packId="com.example.voices" packPreset="Bright Lead")", {})),
        frame (stateXml (R"(program="0" packId="com.example.gone" packPreset="Bright Lead")", {})),
    };
    for (int i = 0; i < 3; ++i)
    {
        restore (processor, blobs[i]);
        // Generation rises by one per restore: 1, 2, then 3.
        EXPECT_EQ (processor.presetGeneration.load(), i + 1);
    }
    EXPECT_EQ (host.count, 0);
    // Detached before the local listener goes out of scope, since the fixture's processor outlives
    // it.
    processor.removeListener (&host);
}

//==============================================================================
TEST_F (PluginStateTest, InputSourceIsRestoredOnlyWhenTheStateHasIt)
{
    // Read before any edit, to compare against after a restore whose state lacks in_src.
    const float defaultSource = defaultRealValue (processor, "in_src");

    setRealValue (processor, "in_src", 1.0f);
    // The state lists in_src, so its value of 2 replaces the live 1.
    restore (processor, frame (stateXml (R"(program="0")", param ("in_src", "2"))));
    EXPECT_EQ (realValue (processor, "in_src"), 2.0f);

    setRealValue (processor, "in_src", 1.0f);
    setRealValue (processor, "out_gain", 3.0f);
    // This state lacks both in_src and out_gain. in_src is reset to its default, while out_gain
    // keeps the 3 set just before, so in_src follows a rule of its own.
    restore (processor, frame (stateXml (R"(program="0")", param ("hpf_freq", "150"))));
    EXPECT_EQ (realValue (processor, "in_src"), defaultSource);
    EXPECT_NEAR (realValue (processor, "hpf_freq"), 150.0f, 0.05f);
    EXPECT_NEAR (realValue (processor, "out_gain"), 3.0f, 1.0e-4f);   // not in the state: kept
}

TEST_F (PluginStateTest, PackIdWithoutPresetNameIsAFactoryState)
{
    installPack();
    // An empty packPreset makes this a factory state even though packId names an installed pack.
    restore (processor, frame (stateXml (R"(program="6" packId="com.example.voices" packName="Example Voices" packPreset="")", {})));
    const auto info = processor.getCurrentPresetInfo();
    EXPECT_FALSE (info.isPack);
    EXPECT_EQ (info.name, juce::String::fromUTF8 (snv::getFactoryPresets()[6].name));
    // Factory program 6 shows at browse index 6.
    EXPECT_EQ (processor.getCurrentBrowseIndex (processor.getBrowseList()), 6);
}

TEST_F (PluginStateTest, ProgramOutsideTheTableIsKeptButNamesNothing)
{
    const auto before = allRealValues (processor);
    // 99 lies beyond the factory table. It is kept as the current program but applies no preset.
    restore (processor, frame (stateXml (R"(program="99")", {})));
    EXPECT_EQ (processor.getCurrentProgram(), 99);
    EXPECT_EQ (allRealValues (processor), before);   // the program is not applied
    const auto info = processor.getCurrentPresetInfo();
    EXPECT_TRUE (info.name.isEmpty());
    EXPECT_TRUE (info.description.isEmpty());
    // With no preset named, the pack name still reads "Factory".
    EXPECT_EQ (info.packName, "Factory");
    EXPECT_EQ (processor.getCurrentBrowseIndex (processor.getBrowseList()), -1);

    // A root with no attributes at all reads as program 0.
    restore (processor, frame (stateXml ("", {})));   // no attributes at all
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (PluginStateTest, RootTagIsMatchedIgnoringCaseAndKeptAsLoaded)
{
    // The lowercase root tag is accepted, and its PARAM child is still applied.
    restore (processor, frame (stateXml (R"(program="7")", param ("sat_drive", "12"), "sonvirazivaratyles")));
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_NEAR (realValue (processor, "sat_drive"), 12.0f, 1.0e-4f);

    const auto xml = parse (testutil::savedState (processor));
    ASSERT_NE (xml, nullptr);
    // The save keeps the tag as it was loaded, in lowercase, instead of the usual spelling.
    EXPECT_EQ (xml->getTagName(), "sonvirazivaratyles");

    // After that, a state with the usual tag still reads.
    restore (processor, frame (stateXml (R"(program="9")", {})));
    EXPECT_EQ (processor.getCurrentProgram(), 9);
}

// "nan" and numbers beyond a float ("1e39" parses as infinity, which the range would make the
// loudest setting) read as the default, as a missing value does, and are not saved again.
TEST_F (PluginStateTest, ValueThatIsNotAFiniteNumberReadsAsTheDefault)
{
    // 3.5e38 lies just past the largest float, about 3.4e38, so it falls in with the infinities
    // even though it is written as a finite number.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "dly_sync", "nan" }, { "cmp_thresh", "NaN" }, { "in_src", "-nan" }, { "out_gain", "1e39" },
        { "in_gain", "-1e39" }, { "eq_air_gain", "inf" }, { "rv_mix", "-Infinity" }, { "sat_drive", "1e400" },
        { "cmp_attack", "3.5e38" } };

    juce::String children;
    for (const auto& [id, text] : cases)
    {
        // Each parameter is first moved to 30% along its range, so the check below sees whether
        // the restore replaced the live value.
        setRealValue (processor, id, juce::jmap (0.3f, processor.apvts.getParameterRange (id).start,
                                                  processor.apvts.getParameterRange (id).end));
        children += param (id, text);
    }
    restore (processor, frame (stateXml (R"(program="0")", children)));

    for (const auto& [id, text] : cases)
    {
        EXPECT_TRUE (std::isfinite (realValue (processor, id))) << id << " = " << text;
        EXPECT_EQ (realValue (processor, id), defaultRealValue (processor, id)) << id << " = " << text;
    }
    const auto xml = parse (testutil::savedState (processor));
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
    {
        const auto value = child->getStringAttribute ("value");
        // The saved text must hold no spelling of nan or inf, in any case.
        EXPECT_FALSE (value.containsIgnoreCase ("nan") || value.containsIgnoreCase ("inf"))
            << child->getStringAttribute ("id") << " = " << value;
    }
}

// A program number beyond the int range stays beyond the table, at the nearest end of the
// range, where the framework's reading would wrap it onto another program (4294967299 onto 3).
// Numbers inside the range read as before, and so does text around them.
TEST_F (PluginStateTest, ProgramNumbersBeyondTheIntRangeDoNotWrap)
{
    // A number that is too large clamps to intMax and one that is too small to intMin. Leading
    // space is skipped and trailing text is ignored, so "12abc" reads 12. "abc" and "" read 0, and
    // "0x10" reads 0 because its digits stop at the 'x'.
    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    const std::vector<std::pair<const char*, int>> cases {
        { "4294967299", intMax }, { "99999999999999", intMax }, { "2147483648", intMax },
        { "99999999999999999999999999", intMax }, { "-4294967299", intMin }, { "-2147483649", intMin },
        { "2147483647", intMax }, { "-2147483648", intMin }, { "3", 3 }, { " 7", 7 }, { "12abc", 12 },
        { "-5", -5 }, { "+5", 5 }, { "abc", 0 }, { "", 0 }, { "0x10", 0 } };

    for (const auto& [text, expected] : cases)
    {
        // Each case is restored over the previous one, so its expected value must come from its
        // own text alone.
        restore (processor, frame (stateXml (juce::String ("program=\"") + text + "\"", {})));
        EXPECT_EQ (processor.getCurrentProgram(), expected) << "program=\"" << text << "\"";
    }

    // 4294967299 is 2^32 + 3, the number that would otherwise wrap onto program 3. Clamped to
    // intMax, it lies beyond the table and names nothing.
    restore (processor, frame (stateXml (R"(program="4294967299")", {})));
    EXPECT_TRUE (processor.getCurrentPresetInfo().name.isEmpty());
    EXPECT_EQ (processor.getCurrentBrowseIndex (processor.getBrowseList()), -1);
    const auto xml = parse (testutil::savedState (processor));
    ASSERT_NE (xml, nullptr);
    // The save writes the clamped number, not the text that was read.
    EXPECT_EQ (xml->getStringAttribute ("program"), "2147483647");
}

// A parameter listed twice takes the value of its last child, as before; the earlier child is
// dropped, so the saved state no longer changes from one save and restore to the next.
TEST_F (PluginStateTest, ParameterListedTwiceKeepsItsLastChildAndSavesStably)
{
    // For cmp_attack the values run 2, then 7, then 9 on an EXTRA element, and the expected result
    // is 9. So the last child carrying the id wins whatever its tag. The two "foreign" children
    // name no parameter.
    restore (processor, frame (stateXml (R"(program="0")", param ("cmp_attack", "2") + param ("out_gain", "-3")
                                                           + param ("cmp_attack", "7") + "<EXTRA id=\"cmp_attack\" value=\"9\"/>"
                                                           + param ("out_gain", "-6") + param ("foreign", "1")
                                                           + param ("foreign", "2"))));
    EXPECT_NEAR (realValue (processor, "cmp_attack"), 9.0f, 1.0e-4f);
    EXPECT_NEAR (realValue (processor, "out_gain"), -6.0f, 1.0e-4f);

    const auto first = testutil::savedState (processor);
    const auto xml = parse (first);
    ASSERT_NE (xml, nullptr);
    std::map<juce::String, int> children;
    for (auto* child : xml->getChildIterator())
        ++children[child->getStringAttribute ("id")];
    // Only one child with each parameter id survives the save.
    EXPECT_EQ (children["cmp_attack"], 1);
    EXPECT_EQ (children["out_gain"], 1);
    EXPECT_EQ (children["foreign"], 2) << "children that name no parameter are not ours to drop";

    // Three further cycles must give the same bytes as the first save.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        restore (processor, testutil::savedState (processor));
        EXPECT_EQ (testutil::savedState (processor), first) << "cycle " << cycle;
    }
}

TEST_F (PluginStateTest, UnusableBlobsChangeNothing)
{
    installPack();
    ASSERT_TRUE (processor.applyPackPreset ("com.example.voices", "Bright Lead"));
    setRealValue (processor, "in_src", 1.0f);
    const auto values = allRealValues (processor);
    const auto saved = testutil::savedState (processor);
    const int generation = processor.presetGeneration.load();

    // A valid blob that would change program and in_src, used as the base for several broken ones.
    const auto valid = frame (stateXml (R"(program="3")", param ("in_src", "2")));
    auto wrongLength = valid;
    // Bits 32 to 63 are bytes 4 to 7, the length field. Writing 0xffffffff makes it -1 when read
    // as a signed int.
    wrongLength.setBitRange (32, 32, 0);
    auto negativeLength = valid;
    negativeLength.setBitRange (32, 32, 0xffffffffu);

    // Each case must leave the values, the generation and the saved bytes unchanged. "truncated"
    // keeps half of a valid block, cutting off the text and its closing zero.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "header only", juce::MemoryBlock (valid.getData(), 9) },
        { "wrong magic", frame (stateXml (R"(program="3")", {}), 0x21324357) },
        { "zero length", wrongLength },
        { "negative length", negativeLength },
        { "other tag", frame (stateXml (R"(program="3")", param ("in_src", "2"), "OtherPlugin")) },
        { "tag with a suffix", frame (stateXml (R"(program="3")", {}, "SonviraZivarAtylesX")) },
        { "malformed xml", frame ("<?xml version=\"1.0\"?> <SonviraZivarAtyles program=\"3\"><PARAM id=\"in_src\" value=\"2\">") },
        { "truncated", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "not xml", frame ("SonviraZivarAtyles program=3") },
        { "repeated attribute", frame (stateXml (R"(program="3")", R"(<PARAM id="cmp_ratio" value="3" value="0.0"/>)")) },
        { "repeated root attribute", frame (stateXml (R"(program="3" program="4")", {})) },
        { "value given twice, once in base64", frame (stateXml (R"(program="3")", "<PARAM id=\"cmp_ratio\" value=\"3\" base64:value=\""
                                                                                  + juce::MemoryBlock ("abcd", 4).toBase64Encoding() + "\"/>")) },
        { "instruction inside the root", frame (stateXml (R"(program="3")", "x<?p?>y")) },
        { "instruction before the root", frame ("<?xml version=\"1.0\"?> <?p?> <SonviraZivarAtyles program=\"3\"/>") },
    };

    for (const auto& [name, blob] : cases)
    {
        restore (processor, blob);
        EXPECT_EQ (allRealValues (processor), values) << name;
        EXPECT_EQ (processor.presetGeneration.load(), generation) << name;
        EXPECT_EQ (testutil::savedState (processor), saved) << name;
    }
    // Null data with zero size must also change nothing.
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (testutil::savedState (processor), saved);
}

TEST_F (PluginStateTest, TextThatWouldRunTheReaderOffItsEndChangesNothing)
{
    // Program 2 is the baseline; every later restore must be refused to leave it in place.
    processor.applyPreset (2);
    const auto saved = testutil::savedState (processor);

    // Each broken sequence sits in an attribute value of an otherwise valid state; then it
    // ends the text, where a reader that steps over it runs off the end.
    const char* const broken[] = { "\x80", "\xbf", "\xc3" "A", "\xe2\x82" "A", "\xf0\x9f\x98" "A", "\xf8\x88\x80" "A",
                                   "\xff", "\xe2\x82", "\xf0\x9f\x98", "&#x", "&#x1F3A" };
    for (const char* bytes : broken)
    {
        // The first form frames the text exactly, with the broken bytes inside an attribute value.
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SonviraZivarAtyles program=\"7\" packName=\"";
        text.write (bytes, std::strlen (bytes));
        text << "\"/>";
        juce::MemoryOutputStream blob;
        blob.writeInt (0x21324356);
        blob.writeInt ((int) text.getDataSize());
        blob << text.getMemoryBlock();
        blob.writeByte (0);

        restore (processor, blob.getMemoryBlock());
        EXPECT_EQ (testutil::savedState (processor), saved) << juce::String::toHexString (bytes, (int) std::strlen (bytes));

        // The same bytes at the very end of the text, where the reader would run off it.
        juce::MemoryOutputStream cut;
        cut.writeInt (0x21324356);
        // The length field claims far more than the block holds, and there is no closing zero, so
        // the text ends on the broken bytes and the reader must stop at the end of the block.
        cut.writeInt (0x7fffffff);
        cut << "<?xml version=\"1.0\"?> <SonviraZivarAtyles program=\"7\"/>";
        cut.write (bytes, std::strlen (bytes));
        restore (processor, cut.getMemoryBlock());
        EXPECT_EQ (testutil::savedState (processor), saved) << juce::String::toHexString (bytes, (int) std::strlen (bytes));
    }
    // After every case the program is still the baseline 2.
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}

// An overlong UTF-8 form ("\xc1\xad" for 'm') reads as its character, but the framework writes
// the text back counting the character's shorter form, so each save dropped bytes from the end
// of the tag or value that held it. Like any text that is not UTF-8, such a state is refused.
TEST_F (PluginStateTest, OverlongUtf8IsRefusedAndShortestFormsStillRoundTrip)
{
    processor.applyPreset (2);
    const auto saved = testutil::savedState (processor);

    // Framed byte for byte: the framework's strings must not be handed such text.
    const auto frameBytes = testutil::framedStateText;
    // framedStateText frames raw std::string bytes without first turning them into a juce::String.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    for (const std::string bytes : { "\xc0\xaf", "\xc1\xad", "\xe0\x80\xaf", "\xe0\x9f\xbf", "\xf0\x80\x80\xaf", "\xf0\x8f\xbf\xbf" })
    {
        // Each form is tried in two places: inside an attribute value and inside a child's tag
        // name.
        for (const auto& state : { declaration + "<SonviraZivarAtyles program=\"7\" packName=\"x" + bytes + "y\"/>",
                                   declaration + "<SonviraZivarAtyles program=\"7\"><P" + bytes
                                       + "AM id=\"eq_pres_gain\" value=\"1\"/></SonviraZivarAtyles>" })
        {
            restore (processor, frameBytes (state));
            EXPECT_EQ (testutil::savedState (processor), saved) << juce::String::toHexString (bytes.data(), (int) bytes.size());
        }
    }

    // The shortest forms of the same lengths are read, and save back to the same bytes.
    restore (processor, frame (stateXml (juce::String::fromUTF8 ("program=\"7\" packName=\"\xc2\x80 \xe0\xa0\x80 \xf0\x90\x80\x80\""), {})));
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    const auto first = testutil::savedState (processor);
    // A second restore and save must give the bytes of the first save.
    restore (processor, first);
    EXPECT_EQ (testutil::savedState (processor), first);
}

TEST_F (PluginStateTest, DeepOrDtdDocumentsAreRefusedAndPlainOnesWithClosingTagsAccepted)
{
    processor.applyPreset (2);
    const auto saved = testutil::savedState (processor);

    // 100,000 nested opening tags that are never closed, inside an otherwise valid state.
    const auto deep = juce::String::repeatedString ("<a>", 100000);
    restore (processor, frame (stateXml (R"(program="7")", deep)));
    EXPECT_EQ (testutil::savedState (processor), saved);

    // A document type declaration whose entity expands into markup.
    restore (processor, frame ("<?xml version=\"1.0\"?><!DOCTYPE SonviraZivarAtyles [<!ENTITY e \"<a><a>\">]>"
                               "<SonviraZivarAtyles program=\"7\">&e;</SonviraZivarAtyles>"));
    EXPECT_EQ (testutil::savedState (processor), saved);

    // Every parameter written with an explicit closing tag, as another tool might.
    juce::String children;
    // Builds a child for each parameter, each written with an explicit closing tag, and puts a
    // comment ahead of them all.
    for (auto* parameter : processor.getParameters())
        children << "<PARAM id=\"" << dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID()
                 << "\" value=\"0\"></PARAM>";
    restore (processor, frame (stateXml (R"(program="7")", "<!-- written by hand -->" + children)));
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    // Every parameter is given 0, so in_src reads exactly 0.
    EXPECT_EQ (realValue (processor, "in_src"), 0.0f);
    EXPECT_NEAR (realValue (processor, "hpf_freq"), 20.0f, 1.0e-3f);   // 0 Hz, clamped to the range
}

TEST_F (PluginStateTest, CharacterReferencesOfAnyValueRoundTrip)
{
    // A reference may name a value that is no character; the framework keeps it and writes
    // it back, and the state saved from it must still restore.
    restore (processor, frame (stateXml (R"(program="0" packId="com.example.gone" packName="a&#xD800;b&#x7FFFFFFF;c&#1114112;" packPreset="p")", {})));
    // Only the plain letters around the references are checked, since how each reference reads
    // back is left to the framework.
    const auto packName = processor.getCurrentPresetInfo().packName;
    EXPECT_TRUE (packName.startsWith ("a"));
    EXPECT_TRUE (packName.containsChar ('c'));

    Processor other;
    restore (other, testutil::savedState (processor));
    EXPECT_EQ (other.getCurrentPresetInfo().packName, packName);
    // One restore takes the fresh processor to generation 1, so the state saved from those
    // references was accepted.
    EXPECT_EQ (other.presetGeneration.load(), 1);

    // A length field past the end of the text, as the framing allows, still reads.
    juce::MemoryBlock longLength = testutil::savedState (processor);
    // Sets the length field to the largest int while the text stays shorter.
    longLength.setBitRange (32, 32, 0x7fffffffu);
    restore (other, longLength);
    // The generation steps to 2, so the blob with the long length was accepted.
    EXPECT_EQ (other.presetGeneration.load(), 2);
}

TEST_F (PluginStateTest, NonAsciiTextRoundTrips)
{
    const auto packName = juce::String (juce::CharPointer_UTF8 ("Voix d\xe2\x80\x99\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xa4"));
    // Non-ASCII pack and preset names for a pack that is not installed.
    restore (processor, frame (stateXml ("program=\"0\" packId=\"com.example.gone\" packName=\"" + packName
                                             + "\" packPreset=\"Ch\xc3\xb6r\"", {})));
    const auto info = processor.getCurrentPresetInfo();
    EXPECT_TRUE (info.packMissing);
    EXPECT_EQ (info.packName, packName);
    // The missing-pack suffix is added after the non-ASCII name without changing its bytes.
    EXPECT_EQ (info.name, juce::String (juce::CharPointer_UTF8 ("Ch\xc3\xb6r (pack not installed)")));

    Processor other;
    restore (other, testutil::savedState (processor));
    EXPECT_EQ (other.getCurrentPresetInfo().packName, packName);
}

namespace
{
/** Framework assertions about out-of-range values are expected from arbitrary states; this
    swallows them for one test and puts the suite's logger back. */
struct ScopedQuietLogger : juce::Logger
{
    // Installs itself on construction and puts the previous logger back on destruction, so the
    // swap lasts exactly one scope.
    ScopedQuietLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~ScopedQuietLogger() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String&) override {}
    juce::Logger* const previous;
};
} // namespace

TEST_F (PluginStateTest, FuzzCorpusLeavesTheProcessorUsable)
{
    // Each file directly in the corpus folder is one blob; the false argument keeps the search out
    // of subfolders.
    const auto corpus = juce::File (SONVIRA_SOURCE_DIR).getChildFile ("fuzz/corpus/state");
    const auto files = corpus.findChildFiles (juce::File::findFiles, false);
    // An empty corpus would check nothing, so it fails the test.
    ASSERT_FALSE (files.isEmpty());

    ScopedQuietLogger quiet;
    processor.setPlayConfigDetails (2, 2, 48000.0, 64);
    // Prepared once so that processBlock can run after each restore.
    processor.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;

    for (const auto& file : files)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        restore (processor, blob);

        // Every parameter must be finite and within its range after any blob.
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto& range = ranged->getNormalisableRange();
            const float value = realValue (processor, ranged->getParameterID());
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
                << file.getFileName() << " " << ranged->getParameterID() << " = " << value;
        }

        audio.clear();
        // A single impulse in channel 0. Both output channels must stay finite for all 64 samples.
        audio.setSample (0, 0, 1.0f);
        processor.processBlock (audio, midi);
        for (int i = 0; i < 64; ++i)
            EXPECT_TRUE (std::isfinite (audio.getSample (0, i)) && std::isfinite (audio.getSample (1, i))) << file.getFileName();

        // Saving now and restoring that brings back the values in use, and saves the same bytes.
        std::vector<float> live;
        // Normalised values are recorded before the save, then compared within 1e-5 after the
        // restore.
        for (auto* parameter : processor.getParameters())
            live.push_back (parameter->getValue());
        const auto saved = testutil::savedState (processor);
        restore (processor, saved);
        for (int i = 0; i < processor.getParameters().size(); ++i)
            EXPECT_NEAR (processor.getParameters()[i]->getValue(), live[(size_t) i], 1.0e-5f) << file.getFileName();
        EXPECT_EQ (testutil::savedState (processor), saved) << file.getFileName();
    }
}
