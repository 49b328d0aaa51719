/*
 * Checks that the processor publishes exactly the parameters in expectedLayout, in that order,
 * with matching IDs, names, labels, classes, ranges, skews and defaults, and that snv::paramIds
 * and snv::numParams agree with them. The other tests check that IDs are unique and the tree has
 * no groups, and that the input source default follows the wrapper the layout is built for. They
 * also check that each skewed range puts its listed centre at normalised 0.5, and how values turn
 * into text and back. The helpers reach parameters through apvts and convert between real values
 * and the normalised 0 to 1 values that getText and getValueForText use.
 */
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"

namespace
{
// Switch rows must be AudioParameterBool, Choice rows AudioParameterChoice, and both Float and
// Percent rows AudioParameterFloat; Percent rows hold 0 to 1 and show as whole percent text.
enum class Kind { Switch, Choice, Float, Percent };

// One table row; rows are matched by index, so their order is the order of the processor's
// parameters.
struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, skew, defaultValue; // choices: start 0, end = count - 1, default = index
    // Unit text compared with getLabel, empty where there is none.
    const char* label;
};

// The published parameter contract: hosts and saved states rely on every field.
const Expected expectedLayout[] = {
    { "in_on", "Input On", Kind::Switch, 0, 1, 1, 1, "" },
    { "in_gain", "Input Gain", Kind::Float, -24, 24, 1, 0, "dB" },
    { "hpf_on", "High-Pass On", Kind::Switch, 0, 1, 1, 0, "" },
    { "hpf_freq", "High-Pass Freq", Kind::Float, 20, 500, 0.3868528f, 80, "Hz" },
    { "pc_on", "Pitch Correct On", Kind::Switch, 0, 1, 1, 0, "" },
    { "pc_key", "Key", Kind::Choice, 0, 11, 1, 0, "" },
    { "pc_scale", "Scale", Kind::Choice, 0, 8, 1, 0, "" },
    { "pc_speed", "Retune Speed", Kind::Float, 0, 400, 0.33333334f, 50, "ms" },
    { "pc_amount", "Correction Amount", Kind::Percent, 0, 1, 1, 1, "%" },
    { "fm_on", "Formant On", Kind::Switch, 0, 1, 1, 0, "" },
    { "fm_shift", "Formant Shift", Kind::Float, -6, 6, 1, 0, "st" },
    { "dbl_on", "Doubler On", Kind::Switch, 0, 1, 1, 0, "" },
    { "dbl_voices", "Double Voices", Kind::Choice, 0, 1, 1, 0, "" },
    { "dbl_detune", "Double Detune", Kind::Float, 0, 30, 1, 8, "ct" },
    { "dbl_delay", "Double Delay", Kind::Float, 5, 60, 1, 22, "ms" },
    { "dbl_rate", "Double Rate", Kind::Float, 0.05f, 4, 0.35157427f, 0.6f, "Hz" },
    { "dbl_width", "Double Width", Kind::Percent, 0, 1, 1, 0.8f, "%" },
    { "dbl_mix", "Double Level", Kind::Percent, 0, 1, 1, 0.7f, "%" },
    { "sat_on", "Saturation On", Kind::Switch, 0, 1, 1, 0, "" },
    { "sat_type", "Saturation Type", Kind::Choice, 0, 2, 1, 0, "" },
    { "sat_drive", "Drive", Kind::Float, 0, 30, 1, 6, "dB" },
    { "sat_mix", "Saturation Mix", Kind::Percent, 0, 1, 1, 1, "%" },
    { "cmp_on", "Compressor On", Kind::Switch, 0, 1, 1, 0, "" },
    { "cmp_mode", "Comp Mode", Kind::Choice, 0, 2, 1, 0, "" },
    { "cmp_thresh", "Threshold", Kind::Float, -60, 0, 1, -18, "dB" },
    { "cmp_ratio", "Ratio", Kind::Float, 1, 20, 0.37552127f, 3, ":1" },
    { "cmp_attack", "Attack", Kind::Float, 0.05f, 100, 0.23064294f, 5, "ms" },
    { "cmp_release", "Release", Kind::Float, 10, 1000, 0.31546488f, 100, "ms" },
    { "cmp_makeup", "Makeup", Kind::Float, 0, 24, 1, 0, "dB" },
    { "ds_on", "De-Esser On", Kind::Switch, 0, 1, 1, 0, "" },
    { "ds_freq", "De-Ess Freq", Kind::Float, 3000, 12000, 0.7339072f, 6500, "Hz" },
    { "ds_thresh", "De-Ess Threshold", Kind::Float, -60, 0, 1, -30, "dB" },
    { "ds_range", "De-Ess Range", Kind::Float, 0, 24, 1, 8, "dB" },
    { "eq_on", "EQ On", Kind::Switch, 0, 1, 1, 0, "" },
    { "eq_low_freq", "Low Shelf Freq", Kind::Float, 40, 500, 0.48446554f, 120, "Hz" },
    { "eq_low_gain", "Low Shelf Gain", Kind::Float, -12, 12, 1, 0, "dB" },
    { "eq_pres_freq", "Presence Freq", Kind::Float, 800, 8000, 0.5846267f, 3000, "Hz" },
    { "eq_pres_gain", "Presence Gain", Kind::Float, -12, 12, 1, 0, "dB" },
    { "eq_pres_q", "Presence Q", Kind::Float, 0.3f, 4, 0.41630265f, 1, "" },
    { "eq_air_freq", "Air Freq", Kind::Float, 5000, 18000, 0.72542006f, 10000, "Hz" },
    { "eq_air_gain", "Air Gain", Kind::Float, -12, 12, 1, 0, "dB" },
    { "dly_on", "Delay On", Kind::Switch, 0, 1, 1, 0, "" },
    { "dly_mode", "Delay Mode", Kind::Choice, 0, 2, 1, 0, "" },
    { "dly_sync", "Delay Sync", Kind::Choice, 0, 8, 1, 0, "" },
    { "dly_time", "Delay Time", Kind::Float, 20, 1500, 0.3289984f, 120, "ms" },
    { "dly_fb", "Feedback", Kind::Percent, 0, 0.95f, 1, 0.2f, "%" },
    { "dly_mix", "Delay Level", Kind::Percent, 0, 1, 1, 0.2f, "%" },
    { "dly_lowcut", "Delay Low Cut", Kind::Float, 20, 2000, 0.3543584f, 200, "Hz" },
    { "dly_highcut", "Delay High Cut", Kind::Float, 1000, 20000, 0.44485423f, 5000, "Hz" },
    { "rv_on", "Reverb On", Kind::Switch, 0, 1, 1, 0, "" },
    { "rv_type", "Reverb Type", Kind::Choice, 0, 2, 1, 0, "" },
    { "rv_size", "Reverb Size", Kind::Percent, 0, 1, 1, 0.5f, "%" },
    { "rv_predelay", "Pre-Delay", Kind::Float, 0, 200, 1, 20, "ms" },
    { "rv_damp", "Damping", Kind::Percent, 0, 1, 1, 0.4f, "%" },
    { "rv_width", "Reverb Width", Kind::Percent, 0, 1, 1, 1, "%" },
    { "rv_mix", "Reverb Level", Kind::Percent, 0, 1, 1, 0.2f, "%" },
    { "rv_gate", "Reverb Gate", Kind::Switch, 0, 1, 1, 0, "" },
    { "rv_gate_thresh", "Gate Threshold", Kind::Float, -60, 0, 1, -30, "dB" },
    { "rv_gate_hold", "Gate Hold", Kind::Float, 20, 1000, 0.40903395f, 250, "ms" },
    { "out_on", "Output On", Kind::Switch, 0, 1, 1, 1, "" },
    { "out_gain", "Output Gain", Kind::Float, -24, 24, 1, 0, "dB" },
    { "out_mix", "Dry/Wet", Kind::Percent, 0, 1, 1, 1, "%" },
    { "in_src", "Input Source", Kind::Choice, 0, 2, 1, 0, "" }, // default depends on the build
};

// Looks up a parameter by ID and records a failure naming the ID when none is found.
juce::RangedAudioParameter& param (SonviraZivarAtylesProcessor& p, const char* id)
{
    auto* parameter = p.apvts.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// Real value to normalised value to text; the 1024 maximum length keeps getText from shortening
// the text.
juce::String textOf (SonviraZivarAtylesProcessor& p, const char* id, float realValue)
{
    auto& parameter = param (p, id);
    return parameter.getText (parameter.convertTo0to1 (realValue), 1024);
}

// Inverse of textOf: getValueForText gives a normalised value, which is converted back to real
// units.
float valueOfText (SonviraZivarAtylesProcessor& p, const char* id, const juce::String& text)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValueForText (text));
}
} // namespace

TEST (ParameterLayout, MatchesThePublishedTableInOrder)
{
    SonviraZivarAtylesProcessor processor;
    const auto& parameters = processor.getParameters();
    // The table length and snv::numParams must both equal the processor's count, so adding a
    // parameter needs a new row here.
    ASSERT_EQ (parameters.size(), (int) std::size (expectedLayout));
    ASSERT_EQ (parameters.size(), snv::numParams);

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expectedLayout[i];
        SCOPED_TRACE (e.id);
        // Every parameter must be ranged, since range and ID are read through this cast.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), e.id);
        // Every parameter must carry version hint 1.
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label);
        // snv::paramIds must list the IDs in the same order as the processor.
        EXPECT_EQ (juce::String (snv::paramIds[(size_t) i]), e.id);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        const auto& range = ranged->getNormalisableRange();
        // Range ends are compared exactly, not within a tolerance.
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_FALSE (range.symmetricSkew);

        switch (e.kind)
        {
            case Kind::Switch: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::Choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
            case Kind::Float:
            case Kind::Percent:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_EQ (range.interval, 0.0f);
                // Exact float comparison: the table holds each skew as the float the layout
                // produces, so any change to how a range is built shows up here.
                EXPECT_EQ (range.skew, e.skew) << "skew must match bit for bit";
                break;
        }

        // The in_src default depends on the build and is checked in
        // InputSourceDefaultDependsOnTheWrapper.
        if (std::string (e.id) != "in_src")
        {
            // getDefaultValue is normalised, so it is converted back; for a choice the range 0 to
            // count - 1 makes the result the default index.
            EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        }
    }
}

TEST (ParameterLayout, NoGroupsAndIdsUnique)
{
    const auto layoutTree = SonviraZivarAtylesProcessor::createLayout (false);
    SonviraZivarAtylesProcessor processor;
    std::set<juce::String> ids;
    // A set drops duplicates, so its size matching numParams proves every ID is distinct.
    for (auto* parameter : processor.getParameters())
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    EXPECT_EQ (ids.size(), (size_t) snv::numParams);
    // With no direct subgroups the tree holds only parameters.
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());
}

TEST (ParameterLayout, InputSourceDefaultDependsOnTheWrapper)
{
    // Builds the layout for the plugin and then for the standalone wrapper.
    for (bool standalone : { false, true })
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout = SonviraZivarAtylesProcessor::createLayout (standalone);
        juce::AudioProcessorGraph dummyOwner; // any processor can own a parameter tree for inspection
        juce::AudioProcessorValueTreeState tree (dummyOwner, nullptr, "T", std::move (layout));
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("in_src"));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, juce::StringArray ({ "Both (L+R)", "Input 1", "Input 2" }));
        // The standalone layout defaults to index 2, "Input 2", and the plugin layout to index 0,
        // "Both (L+R)".
        EXPECT_EQ (choice->getIndex(), standalone ? 2 : 0) << "standalone " << standalone;
    }
    EXPECT_FALSE (SonviraZivarAtylesProcessor::isStandaloneBuild()); // tests run outside the standalone wrapper
}

TEST (ParameterLayout, SkewedCentresSitAtHalfway)
{
    SonviraZivarAtylesProcessor processor;
    // For each skewed range the listed value must sit at normalised 0.5 within 1e-6; some centres
    // differ from the table defaults, such as cmp_ratio with centre 4 and default 3.
    const std::pair<const char*, float> centres[] = {
        { "hpf_freq", 100 }, { "pc_speed", 50 }, { "dbl_rate", 0.6f }, { "cmp_ratio", 4 }, { "cmp_attack", 5 },
        { "cmp_release", 120 }, { "ds_freq", 6500 }, { "eq_low_freq", 150 }, { "eq_pres_freq", 3000 },
        { "eq_pres_q", 1 }, { "eq_air_freq", 10000 }, { "dly_time", 200 }, { "dly_lowcut", 300 },
        { "dly_highcut", 5000 }, { "rv_gate_hold", 200 },
    };
    for (auto [id, centre] : centres)
        EXPECT_NEAR (param (processor, id).convertTo0to1 (centre), 0.5f, 1.0e-6f) << id;
}

TEST (ParameterLayout, ValueTexts)
{
    SonviraZivarAtylesProcessor p;
    // Decimal places differ by parameter: in_gain and cmp_release show one, dbl_rate, cmp_attack
    // and eq_pres_q two, ds_freq none; percent parameters show the 0 to 1 value times 100 without
    // decimals, so 0.125 reads "12"; switches read On or Off and choices the name at that index.
    const std::tuple<const char*, float, const char*> cases[] = {
        { "in_gain", 0.0f, "0.0" },       { "dbl_rate", 0.6f, "0.60" },      { "ds_freq", 6500.0f, "6500" },
        { "cmp_release", 123.4f, "123.4" }, { "cmp_attack", 5.0f, "5.00" },  { "eq_pres_q", 1.0f, "1.00" },
        { "dly_mix", 0.2f, "20" },        { "dly_fb", 0.95f, "95" },         { "pc_amount", 0.125f, "12" },
        { "hpf_on", 1.0f, "On" },         { "hpf_on", 0.0f, "Off" },         { "pc_scale", 3.0f, "Harmonic Minor" },
        { "dly_sync", 3.0f, "1/4 D" },    { "cmp_mode", 1.0f, "FET (1176-ish)" }, { "pc_key", 1.0f, "C#" },
    };
    for (auto [id, value, text] : cases)
        EXPECT_EQ (textOf (p, id, value), text) << id << " " << value;
}

TEST (ParameterLayout, TypedTexts)
{
    SonviraZivarAtylesProcessor p;
    // Percent text is read with or without the sign, "80" giving 0.8; typed values past a range
    // end come back at that end, so "99" for dly_fb gives 0.95 and "1000" for hpf_freq gives 500.
    const std::tuple<const char*, const char*, float> cases[] = {
        { "dbl_width", "80", 0.8f },  { "dbl_width", "80%", 0.8f }, { "dly_fb", "99", 0.95f },
        { "dly_mix", "0", 0.0f },     { "in_gain", "-6.5", -6.5f }, { "hpf_freq", "1000", 500.0f },
    };
    for (auto [id, text, value] : cases)
        EXPECT_NEAR (valueOfText (p, id, text), value, 1.0e-4f) << id << " '" << text << "'";
}
