// Pack folder scans: 200 signed packs of 50 presets each, and one signed pack just under the
// 4 MiB limit. The packs are generated once in a temp folder; each iteration is one rescan
// (list, read, parse, clamp, canonical text and HMAC, de-duplicate, sort, publish).
#include <benchmark/benchmark.h>

#include "engine/ParameterIds.h"
#include "presets/Packs.h"

namespace
{
// Every parameter gets the range 0..1000. Values from presetJson reach 1199 * 0.937 = 1123.463, so
// remainders of 1068 and above (1000.716 and up) land outside the range and exercise clamping.
snv::ParamRangeMap benchRanges()
{
    snv::ParamRangeMap ranges;
    for (const auto* id : snv::paramIds)
        ranges[id] = { 0.0f, 1000.0f };
    return ranges;
}

/** One preset of 36 parameters with varied values, some out of range. */
juce::String presetJson (int packIndex, int presetIndex)
{
    juce::String params;
    for (int p = 0; p < 36; ++p)
    {
        // The starting id shifts by 7 per preset, so neighbouring presets list their parameters in
        // different orders.
        const auto* id = snv::paramIds[(size_t) ((presetIndex * 7 + p) % snv::numParams)];
        // For example, pack 0, preset 0, p 1 gives 29 * 0.937 = 27.173, written with three
        // decimals.
        const double value = ((packIndex * 131 + presetIndex * 17 + p * 29) % 1200) * 0.937;
        params << (p == 0 ? "" : ", ") << "\"" << id << "\": " << juce::String (value, 3);
    }

    return "{ \"name\": \"Preset " + juce::String (presetIndex) + "\", \"description\": \"Generated preset number "
           + juce::String (presetIndex) + " of pack " + juce::String (packIndex) + ".\", \"params\": { " + params + " } }";
}

juce::String packJson (int packIndex, int presetCount)
{
    juce::StringArray presets;
    for (int i = 0; i < presetCount; ++i)
        presets.add (presetJson (packIndex, i));

    // Id, name and version carry the pack index, so no two generated packs share an id.
    return "{ \"format\": \"sonvirapack\", \"formatVersion\": 1, \"id\": \"com.bench.pack" + juce::String (packIndex)
           + "\", \"name\": \"Bench Pack " + juce::String (packIndex) + "\", \"version\": \"1.0." + juce::String (packIndex)
           + "\", \"author\": \"Bench\", \"description\": \"Generated for the scan benchmark.\", \"presets\": [\n"
           + presets.joinIntoString (",\n") + "\n], \"signature\": \"hmac-sha256:" + juce::String::repeatedString ("0", 64)
           + "\" }";
}

/** A temp folder of generated packs, kept for the whole benchmark run. */
struct GeneratedFolder
{
    juce::File folder;

    explicit GeneratedFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("sonvira-pack-bench-" + name + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    // The folder and everything in it are deleted when the object is destroyed; for the statics
    // below, that happens at program exit.
    ~GeneratedFolder() { folder.deleteRecursively(); }
};

const GeneratedFolder& manyPacks()
{
    // A function-local static is generated once, on first use, and shared by every iteration and
    // repetition of the benchmark that uses it.
    static const GeneratedFolder generated = []
    {
        GeneratedFolder g ("many");
        for (int i = 0; i < 200; ++i)
            g.folder.getChildFile ("pack" + juce::String (i) + ".sonvirapack").replaceWithText (packJson (i, 50));
        return g;
    }();
    return generated;
}

const GeneratedFolder& oneLargePack()
{
    static const GeneratedFolder generated = []
    {
        GeneratedFolder g ("large");
        // Grow the preset count until the next step would pass the limit.
        const auto perPreset = presetJson (0, 1000).getNumBytesAsUTF8() + 2;
        // The first guess ignores the pack's header. With a 4,194,304-byte limit and 2,000 bytes
        // per preset it starts at 2097, and the loop below drops presets until the whole text
        // fits.
        auto count = (int) ((size_t) snv::maxPackFileBytes / perPreset);
        auto text = packJson (0, count);
        while ((juce::int64) text.getNumBytesAsUTF8() > snv::maxPackFileBytes)
            text = packJson (0, --count);
        g.folder.getChildFile ("large.sonvirapack").replaceWithText (text);
        return g;
    }();
    return generated;
}

void runScans (benchmark::State& state, const GeneratedFolder& generated)
{
    snv::PackManager manager (juce::Array<juce::File> { generated.folder });
    // The ranges are set before any rescan, so the first scan already clamps against them.
    manager.setParameterSpec (benchRanges());

    int published = 0;
    for (auto _ : state)
    {
        // rescan returns how many packs it published; that count from the last pass is kept for
        // the counters.
        published = manager.rescan();
        benchmark::DoNotOptimize (published);
    }

    // The counters describe the state after the final scan: packs, their presets, and the load
    // errors it recorded.
    const auto packs = manager.getPacks();
    size_t presets = 0;
    for (const auto& pack : packs)
        presets += pack.presets.size();

    state.counters["packs"] = published;
    state.counters["presets"] = (double) presets;
    state.counters["loadErrors"] = manager.getLoadErrors().size();
}
} // namespace

static void PackScanBench_200PacksOf50Presets (benchmark::State& state)
{
    runScans (state, manyPacks());
}
// Wall-clock time is used, so time spent waiting on file reads counts toward the result.
BENCHMARK (PackScanBench_200PacksOf50Presets)->Unit (benchmark::kMillisecond)->UseRealTime();

static void PackScanBench_One4MiBPack (benchmark::State& state)
{
    const auto& generated = oneLargePack();
    // Reports the generated file's actual size, to show how close it came to the limit.
    state.counters["bytes"] = (double) generated.folder.getChildFile ("large.sonvirapack").getSize();
    runScans (state, generated);
}
BENCHMARK (PackScanBench_One4MiBPack)->Unit (benchmark::kMillisecond)->UseRealTime();
