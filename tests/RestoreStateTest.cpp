// Whether the processor says if it took a saved state: the window tells the user about a file
// that is not a state, or one whose save it would not read back, so a refusal must be reported
// and must leave everything as it was; and every state it takes saves, loads and saves again to
// the same bytes.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "engine/StateText.h"
#include "tests/ProcessorTestUtils.h"

namespace
{
using Processor = SonviraZivarAtylesProcessor;
using StateRestore = Processor::StateRestore;

StateRestore restoreOutcome (Processor& p, const juce::MemoryBlock& block)
{
    return p.restoreState (block.getData(), (int) block.getSize());
}

bool restore (Processor& p, const juce::MemoryBlock& block)
{
    return restoreOutcome (p, block) == StateRestore::restored;
}

juce::MemoryBlock framed (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

class RestoreStateTest : public ::testing::Test
{
protected:
    /** A state of another sound, saved from a second processor. */
    juce::MemoryBlock otherSound()
    {
        Processor other;
        other.applyPreset (5);
        testutil::setParam (other, "cmp_ratio", 7.0f);
        return testutil::savedState (other);
    }

    void SetUp() override
    {
        processor.applyPreset (2);
        testutil::setParam (processor, "cmp_ratio", 3.0f);
    }

    /** Expects the processor to hold what SetUp gave it. */
    void expectUnchanged (const std::map<juce::String, float>& values, const juce::MemoryBlock& saved,
                          int generation, const char* what)
    {
        EXPECT_EQ (testutil::allRealValues (processor), values) << what;
        EXPECT_EQ (processor.getCurrentProgram(), 2) << what;
        EXPECT_EQ (processor.presetGeneration.load(), generation) << what;
        EXPECT_EQ (testutil::savedState (processor), saved) << what;
    }

    Processor processor;
};
} // namespace

TEST_F (RestoreStateTest, SavedStateIsTakenAndApplied)
{
    const auto state = otherSound();
    EXPECT_TRUE (restore (processor, state));
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_FLOAT_EQ (testutil::realValue (processor, "cmp_ratio"), 7.0f);
    EXPECT_EQ (testutil::savedState (processor), state);
}

TEST_F (RestoreStateTest, StateWithOnlySomeParametersIsTaken)
{
    juce::XmlElement xml ("SonviraZivarAtyles");
    auto* param = xml.createNewChildElement ("PARAM");
    param->setAttribute ("id", "cmp_ratio");
    param->setAttribute ("value", 5.0);
    EXPECT_TRUE (restore (processor, framed (xml)));
    EXPECT_FLOAT_EQ (testutil::realValue (processor, "cmp_ratio"), 5.0f);
}

TEST_F (RestoreStateTest, DataThatIsNotAStateIsRefusedAndChangesNothing)
{
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);
    const int generation = processor.presetGeneration.load();

    const auto state = otherSound();
    juce::MemoryBlock garbage (4096);
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const juce::String text = "just some words in a text file\n";

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "random bytes", garbage },
        { "plain text", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "another plug-in's state", framed (juce::XmlElement ("OtherPlugin")) },
        { "truncated state", juce::MemoryBlock (state.getData(), state.getSize() / 2) },
    };

    for (const auto& [name, blob] : cases)
    {
        EXPECT_EQ (restoreOutcome (processor, blob), StateRestore::notAState) << name;
        expectUnchanged (values, saved, generation, name);
    }
    EXPECT_EQ (processor.restoreState (nullptr, 0), StateRestore::notAState);
}

TEST_F (RestoreStateTest, HostRestoreGoesThroughTheSameCheckAndKeepsItsOutcome)
{
    const auto saved = testutil::savedState (processor);
    processor.setStateInformation ("not a state", 11);
    EXPECT_EQ (testutil::savedState (processor), saved);
    EXPECT_EQ (processor.getLastStateRestore(), StateRestore::notAState);

    const auto state = otherSound();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (testutil::savedState (processor), state);
    EXPECT_EQ (processor.getLastStateRestore(), StateRestore::restored);
}

namespace
{
/** A real state with one more root attribute holding `count` copies of `character` as they
    stand in the text. */
juce::MemoryBlock stateWithAttribute (const juce::MemoryBlock& state, juce::juce_wchar character, int count,
                                      const std::string& name = "note")
{
    return testutil::withRawRootAttribute (
        state, name, juce::String::repeatedString (juce::String::charToString (character), count).toStdString());
}

/** How many copies of `character` bring such a state to `size` bytes. */
int copiesForSize (const juce::MemoryBlock& state, juce::juce_wchar character, std::size_t size)
{
    const auto base = stateWithAttribute (state, character, 0).getSize();
    const auto bytesEach = juce::String::charToString (character).getNumBytesAsUTF8();
    return (int) ((size - base) / bytesEach);
}

/** Saves, restores what was saved into a processor, and saves again: both saves must match. */
void expectSaveLoadSaveIsStable (Processor& p, const char* what)
{
    const auto first = testutil::savedState (p);
    EXPECT_LE (first.getSize(), snv::maxSavedStateBytes) << what;
    ASSERT_EQ (restoreOutcome (p, first), StateRestore::restored) << what;
    EXPECT_EQ (testutil::savedState (p), first) << what;

    Processor fresh;
    ASSERT_EQ (restoreOutcome (fresh, first), StateRestore::restored) << what;
    EXPECT_EQ (testutil::savedState (fresh), first) << what << ", in a processor that starts afresh";
}
} // namespace

// The XML writer stores a TAB as "&#9;" (four times its size), quotes and line ends as
// references, and letters beyond ASCII as references too: a state read within the limit can be
// written back far beyond it, or with so many references in one value that the reader, whose
// time grows with their square, would take seconds over it. Either way the state saved from it
// would be refused by the very next load, so it is refused up front, with nothing changed; one
// already written with that many references is no state the reader takes either.
TEST_F (RestoreStateTest, StateThatWouldNotReadBackIsRefusedAndChangesNothing)
{
    const auto values = testutil::allRealValues (processor);
    const auto saved = testutil::savedState (processor);
    const int generation = processor.presetGeneration.load();
    const auto real = otherSound();

    auto written = juce::AudioProcessor::getXmlFromBinary (real.getData(), (int) real.getSize());
    written->setAttribute ("note", juce::String::repeatedString ("\t", 60000));

    struct Case
    {
        juce::String what;
        juce::MemoryBlock state;
        StateRestore outcome;
    };
    std::vector<Case> cases {
        // 302,515 bytes read, 1,202,515 written.
        { "300,000 TABs", stateWithAttribute (real, '\t', 300000), StateRestore::tooLargeToSave },
        { "60,000 TABs", stateWithAttribute (real, '\t', 60000), StateRestore::tooSlowToReadBack },
        { "60,000 quotes", stateWithAttribute (real, '"', 60000), StateRestore::tooSlowToReadBack },
        { "60,000 accented letters", stateWithAttribute (real, 0xe9, 60000), StateRestore::tooSlowToReadBack },
        { "60,000 TABs already written as references", framed (*written), StateRestore::notAState },
    };
    // Each character that grows, filling the state read up to the limit.
    for (const auto c : { (juce::juce_wchar) '\t', (juce::juce_wchar) '\n', (juce::juce_wchar) '\r',
                          (juce::juce_wchar) '"', (juce::juce_wchar) 0xe9 /* é */, (juce::juce_wchar) 0x20ac /* € */ })
        cases.push_back ({ "character " + juce::String::toHexString ((int) c) + " up to the limit",
                           stateWithAttribute (real, c, copiesForSize (real, c, snv::maxSavedStateBytes)),
                           StateRestore::tooLargeToSave });

    for (const auto& c : cases)
    {
        ASSERT_LE (c.state.getSize(), snv::maxSavedStateBytes) << c.what;
        EXPECT_EQ (restoreOutcome (processor, c.state), c.outcome) << c.what;
        expectUnchanged (values, saved, generation, c.what.toRawUTF8());
    }
}

// Characters written as they are read fill a state up to near the limit, and it is taken, as are
// tens of thousands that grow; every state taken saves within the limits and loads back to the
// same bytes.
TEST_F (RestoreStateTest, EveryStateTakenSavesWithinTheLimitAndRoundTrips)
{
    const auto real = otherSound();
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
    } cases[] = {
        { "a real state", real },
        { "plain letters near the limit", stateWithAttribute (real, 'a', copiesForSize (real, 'a', snv::maxSavedStateBytes - 8192)) },
        { "20,000 TABs", stateWithAttribute (real, '\t', 20000) },
        { "20,000 accented letters", stateWithAttribute (real, 0xe9, 20000) },
        { "plain letters near the limit, and 1,000 TABs in a second value",
          stateWithAttribute (stateWithAttribute (real, 'a', copiesForSize (real, 'a', snv::maxSavedStateBytes - 16384)), '\t', 1000, "tabs") },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (restoreOutcome (processor, c.state), StateRestore::restored) << c.what;
        expectSaveLoadSaveIsStable (processor, c.what);
    }
}

// The allowance for the values the framework writes back after a restore must hold for every
// number a parameter can hold: its ends, its default and values between.
TEST_F (RestoreStateTest, EveryParameterValueIsWrittenWithinItsAllowance)
{
    juce::Random random (11);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        std::vector<float> normalised { 0.0f, 1.0f, ranged->getDefaultValue(), 1.0e-7f, 1.0f - 1.0e-7f };
        for (int i = 0; i < 200; ++i)
            normalised.push_back (random.nextFloat());

        for (const auto n : normalised)
        {
            ranged->setValueNotifyingHost (n);
            const auto xml = processor.apvts.copyState().createXml();
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            {
                if (child->getStringAttribute ("id") != ranged->getParameterID())
                    continue;
                const auto written = " value=\"" + child->getStringAttribute ("value") + "\"";
                EXPECT_LE (written.getNumBytesAsUTF8(), Processor::maxWrittenValueBytes) << written;
            }
        }
    }
}

// The reader builds an attribute value by appending each reference to the text so far, so its
// time grows with references times length within one value; references in text between tags
// are gathered in one pass and cost nothing of the kind. (Here with the bound of a settings
// value.)
TEST (StateTextCheck, ReferencesInOneAttributeValueAreBounded)
{
    const auto value = [] (int references) { return juce::String::repeatedString ("&#9;", references); };
    const struct
    {
        const char* what;
        juce::String text;
        bool safe;
    } cases[] = {
        { "4,000 in one value", "<a b=\"" + value (4000) + "\"/>", true },
        { "4,200 in one value", "<a b=\"" + value (4200) + "\"/>", false },
        { "4,200 in single quotes", "<a b='" + value (4200) + "'/>", false },
        { "4,000 in each of two values", "<a b=\"" + value (4000) + "\" c=\"" + value (4000) + "\"/>", true },
        { "4,200 in a value the text ends in", "<a b=\"" + value (4200), false },
        { "100,000 in text between tags", "<a>" + value (100000) + "</a>", true },
        { "quotes in text between tags", "<a>\"" + value (100000) + "\"</a>", true },
    };
    constexpr std::uint64_t bound = std::uint64_t (1) << 26;
    for (const auto& c : cases)
    {
        snv::ReferenceWork work;
        EXPECT_EQ (snv::isStateTextSafeToParse (reinterpret_cast<const std::uint8_t*> (c.text.toRawUTF8()),
                                                c.text.getNumBytesAsUTF8(), bound, &work),
                   c.safe)
            << c.what;
        EXPECT_EQ (work.largest <= bound, c.safe) << c.what;
    }
    EXPECT_TRUE (snv::isStateTextSafeToParse (nullptr, 0));
}
