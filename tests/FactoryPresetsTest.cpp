// The factory preset table checked as data against the parameter layout.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <map>
#include <set>
#include <string>

namespace
{
// Holds what the checks need of one parameter: its range and whether preset values for it must be
// whole numbers.
struct ParamInfo
{
    juce::NormalisableRange<float> range;
    // True for choice and bool parameters, whose stored values are indices or 0/1 switches.
    bool isChoiceOrSwitch = false;
};

/** Every parameter's range, read from a real processor's layout. */
const std::map<std::string, ParamInfo>& layoutRanges()
{
    // The function-local static is built once, by the immediately invoked lambda, on the first
    // call; later calls return the same map without building another processor.
    static const std::map<std::string, ParamInfo> ranges = []
    {
        std::map<std::string, ParamInfo> result;
        SonviraZivarAtylesProcessor processor;
        // Only parameters that are RangedAudioParameter are recorded; any other kind is skipped,
        // so a preset that named one would fail the lookup in the range test.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                result[ranged->getParameterID().toStdString()] = { ranged->getNormalisableRange(),
                                                                  dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr
                                                                      || dynamic_cast<juce::AudioParameterBool*> (p) != nullptr };
        return result;
    }();
    return ranges;
}

// Turns the preset's list of id/value pairs into a map for at() and count() lookups; if an id were
// listed twice, the later value would win, which is why duplicates are checked separately.
std::map<std::string, float> valuesOf (const snv::Preset& preset)
{
    std::map<std::string, float> values;
    for (const auto& [id, value] : preset.params)
        values[id] = value;
    return values;
}
} // namespace

TEST (FactoryPresets, NamesAndValueCountsInProgramOrder)
{
    // Entry i must match program i, both by name and by how many parameters the preset sets; Init
    // sets none.
    const std::vector<std::pair<std::string, size_t>> expected {
        { "Init", 0 }, { "Studio Two ADT Double", 39 }, { "Ninety-Eight Hard Tune", 35 },
        { "New-Wave Plate Snarl", 37 }, { "Detroit Soul Room", 34 }, { "Grunge Rasp", 35 },
        { "Northwoods Stack", 45 }, { "Memphis Slapback", 32 }, { "80s Gated Power", 41 },
        { "Motor City Shout", 30 }, { "Modern Pop Polish", 37 }, { "Lo-Fi Radio", 25 },
        { "Robot Chromatic", 34 }, { "Natural Tune", 17 }, { "Oxford Art-Rock Air", 46 },
        { "Chicago Fuzz Stack", 34 }, { "Nu-Metal Bark", 37 }, { "Seattle Harmony Grit", 36 },
        { "LA Psychedelic Wail", 44 }, { "Mid-90s Megaphone", 34 },
    };

    const auto& presets = snv::getFactoryPresets();
    // Asserted rather than expected so the loop below never indexes past the end of either table.
    ASSERT_EQ (presets.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, expected[i].first) << "program " << i;
        EXPECT_EQ (presets[i].params.size(), expected[i].second) << presets[i].name;
        EXPECT_GT (std::strlen (presets[i].description), 20u) << presets[i].name;
    }

    EXPECT_STREQ (presets[0].description, "Neutral starting point: every module bypassed, unity gain.");
    // The literal is split after the hex escape because a \x escape takes every hex digit that
    // follows, and "3" is one.
    EXPECT_STREQ (presets[15].description,
                  "Mid-90s alt-rock stacked lead: high-pass at 150 Hz, nasal 2\xe2\x80\x93" "3 kHz presence, a tight wide "
                  "2-voice double, tape drive, medium compression and a medium plate.");
}

TEST (FactoryPresets, SameTableOnEveryCall)
{
    // Compares addresses, so it passes only when every call returns a reference to the same table
    // rather than a new copy.
    EXPECT_EQ (&snv::getFactoryPresets(), &snv::getFactoryPresets());
}

TEST (FactoryPresets, EveryValueNamesARealParameterInsideItsRange)
{
    const auto& ranges = layoutRanges();
    // The layout has 63 ranged parameters; a change to the layout must update this count and the
    // 56 checked below.
    ASSERT_EQ (ranges.size(), 63u);

    for (const auto& preset : snv::getFactoryPresets())
    {
        std::set<std::string> seen;
        for (const auto& [id, value] : preset.params)
        {
            SCOPED_TRACE (std::string (preset.name) + " / " + id);
            // A set per preset: insert reports false when the id was already seen in this preset.
            EXPECT_TRUE (seen.insert (id).second) << "listed twice";

            const auto info = ranges.find (id);
            // ASSERT ends the test at the first unknown id, because dereferencing the end iterator
            // below would be invalid.
            ASSERT_NE (info, ranges.end()) << "no such parameter";
            EXPECT_GE (value, info->second.range.start);
            EXPECT_LE (value, info->second.range.end);

            if (info->second.isChoiceOrSwitch)
            {
                // A value must equal its own floor: 2.0 passes, 2.5 fails.
                EXPECT_EQ (value, std::floor (value)) << "choices and switches take whole indices";
            }
        }
    }
}

TEST (FactoryPresets, ModulesAreOnlySwitchedOnAndTheIoStageIsNeverTouched)
{
    // These seven ids must not appear in any preset.
    const std::set<std::string> neverSet { "in_on", "in_gain", "in_src", "out_on", "out_gain", "out_mix", "rv_width" };
    std::set<std::string> used;

    for (const auto& preset : snv::getFactoryPresets())
    {
        for (const auto& [id, value] : preset.params)
        {
            const std::string name (id);
            used.insert (name);
            EXPECT_EQ (neverSet.count (name), 0u) << preset.name << " sets " << name;

            // Any id ending in "_on" is a module switch, and every preset that lists one must set
            // it to 1.
            if (name.size() > 3 && name.compare (name.size() - 3, 3, "_on") == 0)
            {
                EXPECT_EQ (value, 1.0f) << preset.name << " switches " << name << " off";
            }
        }
    }

    // Every other parameter is set by at least one preset.
    for (const auto* id : snv::paramIds)
    {
        if (neverSet.count (id) == 0)
        {
            // used is a set, so each count is 0 or 1; 1 means some preset sets the parameter.
            EXPECT_EQ (used.count (id), 1u) << id << " is set by no preset";
        }
    }

    // 56 is the 63 layout parameters minus the seven in neverSet.
    EXPECT_EQ (used.size(), 56u);
}

TEST (FactoryPresets, NaturalTuneSwitchesOnOnlyHighPassTuningCompressorAndDeEsser)
{
    // Index 13 is Natural Tune in the expected table above.
    const auto values = valuesOf (snv::getFactoryPresets()[13]);
    ASSERT_EQ (values.size(), 17u);

    std::set<std::string> switchedOn;
    for (const auto& [id, value] : values)
        if (id.size() > 3 && id.compare (id.size() - 3, 3, "_on") == 0)
            switchedOn.insert (id);

    // Of its 17 values, only these four ids end in "_on".
    EXPECT_EQ (switchedOn, (std::set<std::string> { "hpf_on", "pc_on", "cmp_on", "ds_on" }));
    EXPECT_FLOAT_EQ (values.at ("pc_speed"), 120.0f);
    EXPECT_FLOAT_EQ (values.at ("cmp_ratio"), 2.5f);
}

TEST (FactoryPresets, OnlyTheHardTuneSetsTheKey)
{
    const auto& presets = snv::getFactoryPresets();
    // Index 2 is Ninety-Eight Hard Tune, the one preset allowed to set pc_key.
    const auto hardTune = valuesOf (presets[2]);
    EXPECT_EQ (hardTune.at ("pc_speed"), 0.0f);
    EXPECT_EQ (hardTune.at ("pc_key"), 0.0f);
    EXPECT_EQ (hardTune.at ("pc_scale"), 0.0f);

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto values = valuesOf (presets[i]);
        // Presets that leave pitch correction out entirely are not checked.
        if (i != 2 && values.count ("pc_on") != 0)
        {
            EXPECT_EQ (values.count ("pc_key"), 0u) << presets[i].name;
        }
    }
}

TEST (FactoryPresets, TempoSyncedDelaysLeaveTheTimeAtItsDefault)
{
    int synced = 0;
    for (const auto& preset : snv::getFactoryPresets())
    {
        const auto values = valuesOf (preset);
        const auto sync = values.find ("dly_sync");
        // A preset that does not set dly_sync is skipped.
        if (sync == values.end())
            continue;

        // Any dly_sync above 0 counts as tempo-synced: such presets must leave dly_time out, while
        // presets with dly_sync at 0 must set it.
        if (sync->second > 0.0f)
        {
            ++synced;
            EXPECT_EQ (values.count ("dly_time"), 0u) << preset.name;
        }
        else
        {
            EXPECT_EQ (values.count ("dly_time"), 1u) << preset.name << " uses milliseconds but sets none";
        }
    }
    // Nine presets are tempo-synced.
    EXPECT_EQ (synced, 9);
}

TEST (FactoryPresets, SpotValuesInRealUnits)
{
    const auto& presets = snv::getFactoryPresets();
    // A preset index into the table, a parameter id, and the value expected in the parameter's own
    // units.
    struct Spot { size_t preset; const char* id; float value; };
    const Spot spots[] {
        { 1, "rv_predelay", 10.0f }, { 1, "dly_time", 95.0f }, { 1, "dbl_rate", 0.45f },
        { 3, "cmp_ratio", 8.0f }, { 5, "cmp_attack", 0.5f }, { 6, "fm_shift", -1.5f },
        { 8, "rv_gate_thresh", -32.0f }, { 8, "rv_gate_hold", 180.0f }, { 11, "eq_air_gain", -12.0f },
        { 11, "hpf_freq", 380.0f }, { 14, "eq_air_freq", 12000.0f }, { 16, "cmp_attack", 0.3f },
        { 16, "dly_sync", 8.0f }, { 18, "dly_fb", 0.48f }, { 19, "hpf_freq", 450.0f }, { 19, "eq_pres_q", 1.6f },
    };

    for (const auto& spot : spots)
        EXPECT_FLOAT_EQ (valuesOf (presets[spot.preset]).at (spot.id), spot.value) << presets[spot.preset].name << " " << spot.id;

    // Table order is kept: the first and last entries of the longest preset.
    const auto& oxford = presets[14].params;
    // Preset 14 sets 46 values; front and back confirm the pairs keep their order in the table.
    EXPECT_STREQ (oxford.front().first, "hpf_on");
    EXPECT_STREQ (oxford.back().first, "rv_mix");
    EXPECT_FLOAT_EQ (oxford.back().second, 0.32f);
}
