// Programs, factory and pack preset application, the current-preset record with its generation
// counter, and the browse list the preset browser is built from.
#include <gtest/gtest.h>

#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "TemporaryPackFolder.h"
#include "tests/ProcessorTestUtils.h"

namespace
{
using Processor = SonviraZivarAtylesProcessor;
using testutil::defaultRealValue;
using testutil::allRealValues;
using testutil::realValue;

// Sets a parameter by its real (unnormalised) value through the shared test helper.
void setRealValue (Processor& p, const char* id, float value) { testutil::setParam (p, id, value); }

/** Tolerance for a real value that went through a (skewed) normalisation and back. */
float toleranceFor (Processor& p, const juce::String& id)
{
    // The tolerance is 1e-4 of the full span. For hpf_freq (20 to 500) that is 0.048.
    const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
    return 1.0e-4f * (range.end - range.start);
}

/** Counts the processor's notifications to a host. */
struct HostListener : juce::AudioProcessorListener
{
    // Registers in the constructor and unregisters in the destructor, so it must not outlive the
    // processor.
    explicit HostListener (Processor& p) : processor (p) { processor.addListener (this); }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Only reports with programChanged set are counted; other change details are ignored.
        if (details.programChanged)
            ++programChanges;
    }

    Processor& processor;
    int parameterChanges = 0;
    int programChanges = 0;
};

/** A processor whose pack manager sees only a temporary folder. The processor comes first, so
    the manager has its parameter ranges before the packs are read. */
class PresetsTest : public ::testing::Test
{
protected:
    void installPacks()
    {
        // Warm Lead holds values that must be rounded or clamped, plus no_such, which no parameter
        // has. Dry Talk gives cmp_on as a JSON boolean.
        packs.writePack ("vintage.sonvirapack", "com.example.vintage", "Vintage Voices",
                         R"([ { "name": "Warm Lead", "description": "Soft and round.",
                                "params": { "sat_on": 1, "sat_drive": 9, "rv_type": 1.6, "eq_on": 0.4,
                                            "dly_on": 0.5, "in_src": 2, "hpf_freq": 1000, "no_such": 3 } },
                              { "name": "Dry Talk", "params": { "cmp_on": true, "cmp_ratio": 2.5 } } ])");
        packs.writePack ("alpha.sonvirapack", "com.example.alpha", "Alpha Pack",
                         R"([ { "name": "First", "description": "Alpha's first.", "params": { "dbl_on": 1 } } ])");
        // rescan returns the number of packs loaded, and both must load.
        ASSERT_EQ (packs.rescan(), 2);
    }

    // Members are built in declaration order, so this folder exists before the processor. The
    // packs are read only when installPacks rescans.
    TemporaryPackFolder packs;
    Processor processor;
};
} // namespace

//==============================================================================
TEST_F (PresetsTest, ProgramsAreTheTwentyFactoryPresets)
{
    const auto& factory = snv::getFactoryPresets();
    ASSERT_EQ (processor.getNumPrograms(), 20);
    ASSERT_EQ (factory.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String::fromUTF8 (factory[(size_t) i].name));

    // Out-of-range indices give an empty name.
    for (int bad : { -1, 20, 99 })
        EXPECT_TRUE (processor.getProgramName (bad).isEmpty()) << bad;

    // Renaming is ignored: names always come from the factory table.
    processor.changeProgramName (3, "Renamed");
    EXPECT_EQ (processor.getProgramName (3), juce::String::fromUTF8 (factory[3].name));
}

TEST_F (PresetsTest, ConstructionAppliesNothingAndReadsAsInit)
{
    // Program 0 and generation 0 show that nothing has been applied yet.
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetGeneration.load(), 0);
    for (const auto& [id, value] : allRealValues (processor))
        EXPECT_FLOAT_EQ (value, defaultRealValue (processor, id)) << id;

    const auto info = processor.getCurrentPresetInfo();
    EXPECT_EQ (info.name, "Init");
    EXPECT_EQ (info.packName, "Factory");
    EXPECT_FALSE (info.isPack);
}

TEST_F (PresetsTest, ParameterRangesCoverEveryParameter)
{
    const auto ranges = processor.getParameterRanges();
    // 63 parameters, each with its real range.
    EXPECT_EQ (ranges.size(), 63u);
    // A pack value of 1000 for hpf_freq is later read back as this range's top, 500.
    EXPECT_EQ (ranges.at ("hpf_freq"), juce::Range<float> (20.0f, 500.0f));
    EXPECT_EQ (ranges.at ("in_src"), juce::Range<float> (0.0f, 2.0f));
    EXPECT_EQ (ranges.at ("dly_sync"), juce::Range<float> (0.0f, 8.0f));
    EXPECT_EQ (ranges.at ("rv_on"), juce::Range<float> (0.0f, 1.0f));
    EXPECT_EQ (ranges.at ("dly_fb"), juce::Range<float> (0.0f, 0.95f));
}

TEST_F (PresetsTest, EveryFactoryPresetSetsItsValuesAndDefaultsTheRest)
{
    const auto& factory = snv::getFactoryPresets();
    setRealValue (processor, "in_src", 1.0f);

    for (int k = 0; k < 20; ++k)
    {
        // Dirty everything first, so that a value left over from before would show.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (0.37f);
        // The input source is set again after the dirtying, since presets are expected to leave it
        // alone.
        setRealValue (processor, "in_src", 1.0f);

        processor.applyPreset (k);

        std::map<juce::String, float> expected;
        for (const auto& [id, value] : factory[(size_t) k].params)
            expected[juce::String (id)] = value;

        for (const auto& [id, value] : allRealValues (processor))
        {
            if (id == "in_src")
                EXPECT_EQ (value, 1.0f) << factory[(size_t) k].name;
            else if (expected.count (id) != 0)
                EXPECT_NEAR (value, expected[id], toleranceFor (processor, id)) << factory[(size_t) k].name << " " << id;
            else
                EXPECT_FLOAT_EQ (value, defaultRealValue (processor, id)) << factory[(size_t) k].name << " " << id;
        }
        EXPECT_EQ (processor.getCurrentProgram(), k);
    }
}

TEST_F (PresetsTest, ResetToInitLeavesInputSourceRecordAndGeneration)
{
    processor.applyPreset (5);
    setRealValue (processor, "in_src", 2.0f);
    const int generation = processor.presetGeneration.load();

    // Values go back to their defaults, but this is not an application: the generation and the
    // current program are left alone.
    processor.resetToInit();

    for (const auto& [id, value] : allRealValues (processor))
    {
        if (id != "in_src")
        {
            EXPECT_FLOAT_EQ (value, defaultRealValue (processor, id)) << id;
        }
    }
    EXPECT_EQ (realValue (processor, "in_src"), 2.0f);
    EXPECT_EQ (processor.presetGeneration.load(), generation);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
}

TEST_F (PresetsTest, OutOfRangeProgramChangesNothing)
{
    processor.applyPreset (3);
    setRealValue (processor, "out_gain", 5.0f);
    const auto before = allRealValues (processor);
    const int generation = processor.presetGeneration.load();
    HostListener host (processor);

    // Covers one value below the range, the first value past it, and one far beyond it.
    for (int bad : { -1, 20, 1000 })
    {
        processor.applyPreset (bad);
        processor.setCurrentProgram (bad);
    }

    EXPECT_EQ (allRealValues (processor), before);
    EXPECT_EQ (processor.presetGeneration.load(), generation);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // No parameter or program notification is sent for a rejected index.
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (host.programChanges, 0);
}

TEST_F (PresetsTest, ApplyingTellsTheHostOnceAfterOneGenerationStep)
{
    HostListener host (processor);

    // setCurrentProgram behaves like applying a preset: one generation step, one program
    // notification, and parameter notifications.
    processor.setCurrentProgram (7);
    EXPECT_EQ (processor.presetGeneration.load(), 1);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_GT (host.parameterChanges, 0);

    processor.applyPreset (0);
    // Applying program 0 again counts as a new application, and it restores every default.
    EXPECT_EQ (processor.presetGeneration.load(), 2);
    EXPECT_EQ (host.programChanges, 2);
    for (const auto& [id, value] : allRealValues (processor))
        EXPECT_FLOAT_EQ (value, defaultRealValue (processor, id)) << id;
}

//==============================================================================
TEST_F (PresetsTest, PackPresetValuesAreSnappedAndInputSourceIsKept)
{
    installPacks();
    setRealValue (processor, "in_src", 1.0f);
    setRealValue (processor, "cmp_on", 1.0f);   // not in the preset: must go back to its default

    // The no_such entry is skipped without making the application fail.
    ASSERT_TRUE (processor.applyPackPreset ("com.example.vintage", "Warm Lead"));

    // The value 1.6 on a choice with indices 0 to 2 rounds to 2, whose normalised value is 1.0.
    EXPECT_EQ (realValue (processor, "rv_type"), 2.0f);     // 1.6 on a three-way choice
    EXPECT_EQ (realValue (processor, "eq_on"), 0.0f);       // 0.4 on a switch
    EXPECT_EQ (realValue (processor, "dly_on"), 1.0f);      // 0.5 on a switch
    // What the host is told is the snapped value too, not just what the chain reads.
    EXPECT_EQ (processor.apvts.getParameter ("rv_type")->getValue(), 1.0f);
    EXPECT_EQ (processor.apvts.getParameter ("eq_on")->getValue(), 0.0f);
    EXPECT_EQ (processor.apvts.getParameter ("dly_on")->getValue(), 1.0f);
    EXPECT_EQ (realValue (processor, "sat_on"), 1.0f);
    EXPECT_NEAR (realValue (processor, "sat_drive"), 9.0f, toleranceFor (processor, "sat_drive"));
    EXPECT_NEAR (realValue (processor, "hpf_freq"), 500.0f, toleranceFor (processor, "hpf_freq")); // clamped on reading
    EXPECT_EQ (realValue (processor, "in_src"), 1.0f);
    // Any parameter not named in the preset goes back to its default.
    EXPECT_EQ (realValue (processor, "cmp_on"), 0.0f);

    ASSERT_TRUE (processor.applyPackPreset ("com.example.vintage", "Dry Talk"));
    EXPECT_EQ (realValue (processor, "cmp_on"), 1.0f);
    EXPECT_NEAR (realValue (processor, "cmp_ratio"), 2.5f, toleranceFor (processor, "cmp_ratio"));
    // Warm Lead set sat_on, but Dry Talk does not name it, so it falls back to 0.
    EXPECT_EQ (realValue (processor, "sat_on"), 0.0f);
}

TEST_F (PresetsTest, UnknownPackPresetChangesNothing)
{
    installPacks();
    processor.applyPreset (4);
    setRealValue (processor, "eq_low_gain", 3.0f);
    const auto before = allRealValues (processor);
    const int generation = processor.presetGeneration.load();
    HostListener host (processor);

    // The pack id is unknown, so nothing is applied.
    EXPECT_FALSE (processor.applyPackPreset ("com.example.nowhere", "Warm Lead"));
    EXPECT_FALSE (processor.applyPackPreset ("com.example.vintage", "warm lead"));   // names are exact
    EXPECT_FALSE (processor.applyPackPreset ("COM.EXAMPLE.VINTAGE", "Warm Lead"));   // ids are exact

    EXPECT_EQ (allRealValues (processor), before);
    EXPECT_EQ (processor.presetGeneration.load(), generation);
    EXPECT_EQ (host.parameterChanges, 0);
    EXPECT_EQ (host.programChanges, 0);
    // The current record still names factory preset 4.
    EXPECT_EQ (processor.getCurrentPresetInfo().name, juce::String::fromUTF8 (snv::getFactoryPresets()[4].name));
}

TEST_F (PresetsTest, PackPresetBecomesCurrentAndProgramStays)
{
    installPacks();
    processor.applyPreset (6);
    HostListener host (processor);
    const int generation = processor.presetGeneration.load();

    ASSERT_TRUE (processor.applyPackPreset ("com.example.vintage", "Warm Lead"));

    EXPECT_EQ (processor.presetGeneration.load(), generation + 1);
    EXPECT_EQ (host.programChanges, 1);
    // The program stays 6, because program numbers index only factory presets.
    EXPECT_EQ (processor.getCurrentProgram(), 6);

    const auto info = processor.getCurrentPresetInfo();
    EXPECT_EQ (info.name, "Warm Lead");
    EXPECT_EQ (info.description, "Soft and round.");
    EXPECT_EQ (info.packId, "com.example.vintage");
    EXPECT_EQ (info.packName, "Vintage Voices");
    EXPECT_TRUE (info.isPack);
    EXPECT_FALSE (info.packMissing);

    // Editing a parameter by hand keeps naming the last applied preset.
    setRealValue (processor, "out_gain", -3.0f);
    EXPECT_EQ (processor.getCurrentPresetInfo().name, "Warm Lead");
    // A hand edit does not step the generation.
    EXPECT_EQ (processor.presetGeneration.load(), generation + 1);

    processor.applyPreset (2);
    const auto factory = processor.getCurrentPresetInfo();
    EXPECT_FALSE (factory.isPack);
    EXPECT_EQ (factory.packName, "Factory");
    EXPECT_TRUE (factory.packId.isEmpty());
    EXPECT_EQ (factory.name, juce::String::fromUTF8 (snv::getFactoryPresets()[2].name));
    EXPECT_EQ (factory.description, juce::String::fromUTF8 (snv::getFactoryPresets()[2].description));
    // Each application steps the generation once: first the pack preset, then factory preset 2.
    EXPECT_EQ (processor.presetGeneration.load(), generation + 2);
}

//==============================================================================
TEST_F (PresetsTest, BrowseListWithoutPacksIsTheFactoryTable)
{
    // With no pack files, rescan loads none.
    ASSERT_EQ (packs.rescan(), 0);
    const auto list = processor.getBrowseList();
    ASSERT_EQ (list.size(), 20u);
    for (int i = 0; i < 20; ++i)
    {
        const auto& row = list[(size_t) i];
        EXPECT_TRUE (row.isFactory);
        EXPECT_EQ (row.index, i);
        EXPECT_EQ (row.group, "Factory");
        EXPECT_TRUE (row.packId.isEmpty());
        EXPECT_EQ (row.presetName, processor.getProgramName (i));
    }
    // A new processor stands on Init, row 0.
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 0);
}

TEST_F (PresetsTest, BrowseListAppendsPackRowsInPackOrder)
{
    installPacks();
    const auto list = processor.getBrowseList();
    ASSERT_EQ (list.size(), 23u);

    struct Row { int index; const char* packId; const char* group; const char* name; };
    const Row expected[] = {
        { 0, "com.example.alpha", "Alpha Pack", "First" },
        { 1, "com.example.vintage", "Vintage Voices", "Warm Lead" },
        { 2, "com.example.vintage", "Vintage Voices", "Dry Talk" },
    };
    for (size_t i = 0; i < 3; ++i)
    {
        // Pack rows follow the 20 factory rows. Alpha's rows come first, although Vintage was
        // written first, and index counts within the pack.
        const auto& row = list[20 + i];
        EXPECT_FALSE (row.isFactory);
        EXPECT_EQ (row.index, expected[i].index);
        EXPECT_EQ (row.packId, expected[i].packId);
        EXPECT_EQ (row.group, expected[i].group);
        EXPECT_EQ (row.presetName, expected[i].name);
    }
}

TEST_F (PresetsTest, CurrentBrowseIndexFollowsTheCurrentPreset)
{
    installPacks();
    const auto list = processor.getBrowseList();

    // An empty list has no row to match, so the result is -1.
    EXPECT_EQ (processor.getCurrentBrowseIndex ({}), -1);

    processor.applyPreset (11);
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 11);

    ASSERT_TRUE (processor.applyPackPreset ("com.example.vintage", "Dry Talk"));
    // Dry Talk is the third pack row: 20 + 2 = 22.
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 22);

    // The pack disappears: the record stays, but no row shows it.
    packs.manager->setSearchFolders ({});
    packs.rescan();
    const auto factoryOnly = processor.getBrowseList();
    EXPECT_EQ (factoryOnly.size(), 20u);
    EXPECT_EQ (processor.getCurrentBrowseIndex (factoryOnly), -1);
    EXPECT_EQ (processor.getCurrentPresetInfo().name, "Dry Talk");
}

TEST_F (PresetsTest, ApplyBrowseEntryAppliesTheRowAndReportsFailure)
{
    installPacks();
    const auto list = processor.getBrowseList();

    EXPECT_TRUE (processor.applyBrowseEntry (list[9]));
    EXPECT_EQ (processor.getCurrentProgram(), 9);
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 9);

    // Row 20 is Alpha's First, which sets dbl_on.
    EXPECT_TRUE (processor.applyBrowseEntry (list[20]));
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 20);
    EXPECT_EQ (realValue (processor, "dbl_on"), 1.0f);

    // A row whose preset is gone, and a factory row that names no factory preset: nothing
    // is applied and the caller is told so.
    const int generation = processor.presetGeneration.load();
    const auto before = allRealValues (processor);
    // "Removed" names no preset in the pack, and factory index 20 is one past the last factory
    // preset, 19.
    Processor::BrowseEntry stalePack { false, 5, "com.example.vintage", "Vintage Voices", "Removed" };
    Processor::BrowseEntry badFactory { true, 20, {}, "Factory", "Nothing" };
    EXPECT_FALSE (processor.applyBrowseEntry (stalePack));
    EXPECT_FALSE (processor.applyBrowseEntry (badFactory));
    EXPECT_EQ (processor.presetGeneration.load(), generation);
    EXPECT_EQ (allRealValues (processor), before);
    // A failed application leaves the current preset where it was.
    EXPECT_EQ (processor.getCurrentBrowseIndex (list), 20);
}

//==============================================================================
TEST (PresetsSharing, ProcessorsShareOneManagerScannedOnce)
{
    auto first = std::make_unique<SonviraZivarAtylesProcessor>();
    auto* manager = &first->packManager.get();
    // Generation 1 after the first processor is built means one scan ran during construction.
    EXPECT_EQ (manager->generation.load(), 1);

    SonviraZivarAtylesProcessor second;
    // The second processor gets the same manager as the first.
    EXPECT_EQ (&second.packManager.get(), manager);
    EXPECT_EQ (manager->generation.load(), 1);   // no second scan

    first.reset();
    // The manager stays reachable through the second processor after the first is destroyed.
    EXPECT_EQ (&second.packManager.get(), manager);
}
