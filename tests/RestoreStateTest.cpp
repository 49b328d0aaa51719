// Whether the processor says if it took a saved state: the window tells the user about a file
// that is not a state, so a refusal must be reported and must leave everything as it was.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "tests/ProcessorTestUtils.h"

namespace
{
using Processor = SonviraZivarAtylesProcessor;

bool restore (Processor& p, const juce::MemoryBlock& block)
{
    return p.restoreState (block.getData(), (int) block.getSize());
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
        EXPECT_FALSE (restore (processor, blob)) << name;
        EXPECT_EQ (testutil::allRealValues (processor), values) << name;
        EXPECT_EQ (processor.getCurrentProgram(), 2) << name;
        EXPECT_EQ (processor.presetGeneration.load(), generation) << name;
        EXPECT_EQ (testutil::savedState (processor), saved) << name;
    }
    EXPECT_FALSE (processor.restoreState (nullptr, 0));
}

TEST_F (RestoreStateTest, HostRestoreGoesThroughTheSameCheck)
{
    const auto saved = testutil::savedState (processor);
    processor.setStateInformation ("not a state", 11);
    EXPECT_EQ (testutil::savedState (processor), saved);

    const auto state = otherSound();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (testutil::savedState (processor), state);
}
