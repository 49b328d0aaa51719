// libFuzzer target for the pack reader: every input is written to a scratch file and read with
// PackManager::loadPackFile, alternately with the full parameter range map and with an empty
// one. Inputs the reader parses are parsed again for the canonical text and its signature.
// Accepted packs must keep the reader's promises; any broken promise aborts.
#include <cstddef> // ParameterIds.h uses size_t

#include "engine/ParameterIds.h"
#include "presets/Packs.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

const snv::ParamRangeMap& fullRanges()
{
    static const snv::ParamRangeMap ranges = []
    {
        // Ranges of the real layout's flavour: switches and choices from 0, dB around 0,
        // frequencies and times up to 20000.
        snv::ParamRangeMap map;
        int i = 0;
        for (const auto* id : snv::paramIds)
        {
            switch (i++ % 4)
            {
                case 0:  map[id] = { 0.0f, 1.0f }; break;
                case 1:  map[id] = { -60.0f, 24.0f }; break;
                case 2:  map[id] = { 20.0f, 20000.0f }; break;
                default: map[id] = { 0.0f, 8.0f }; break;
            }
        }
        return map;
    }();
    return ranges;
}

const juce::File& scratchFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("sonvira-pack-fuzz-" + juce::String (::getpid()) + ".sonvirapack");
    return file;
}

void checkAccepted (const snv::PackLoadResult& result, const snv::ParamRangeMap& ranges)
{
    const auto& pack = result.pack;
    require (result.error.isEmpty());
    require (pack.id.isNotEmpty() && pack.id == pack.id.trim());
    require (pack.name.isNotEmpty() && pack.name == pack.name.trim());
    require (! pack.presets.empty());
    require (pack.status >= snv::PackStatus::Verified && pack.status <= snv::PackStatus::Modified);
    require (pack.statusText().isNotEmpty());

    juce::StringArray names;
    for (const auto& preset : pack.presets)
    {
        require (preset.name.isNotEmpty() && preset.name == preset.name.trim());
        require (! names.contains (preset.name));
        names.add (preset.name);

        for (const auto& [key, value] : preset.params)
        {
            if (ranges.empty())
                continue;
            const auto range = ranges.find (key);
            require (range != ranges.end());
            require (value >= range->second.getStart() && value <= range->second.getEnd());
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& file = scratchFile();
    if (! file.replaceWithData (data, size) && size > 0)
        std::abort();
    if (size == 0)
        file.create();

    static const snv::ParamRangeMap noRanges;
    const auto& ranges = (size % 2 == 0) ? fullRanges() : noRanges;
    const auto result = snv::PackManager::loadPackFile (file, ranges);

    if (result.ok)
        checkAccepted (result, ranges);
    else
        require (result.error.isNotEmpty());

    // The reader only hands text to the parser when it is safe to, so a text that got past
    // the JSON stage can be parsed here directly.
    if (result.ok || ! result.error.startsWith ("not valid JSON ("))
    {
        juce::var root;
        if (juce::JSON::parse (file.loadFileAsString(), root).wasOk())
        {
            const auto text = snv::PackManager::canonicalString (root);
            require (text.startsWith ("sonvirapack-v1\n"));
            require (text.endsWithChar ('\n'));
            require (snv::PackManager::computeSignature (text).length() == 76);
        }
    }

    return 0;
}
