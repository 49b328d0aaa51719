// Programs, preset application and the preset browse list. The twenty factory presets are the
// host-facing programs; pack presets come from the process-wide pack manager. Everything here
// runs on the message thread; the audio thread sees the results only through the parameters'
// atomic values.
#include "engine/PluginProcessor.h"
#include "presets/FactoryPresets.h"

namespace
{
// Every path that writes parameters from a preset compares against this id, so the input source
// the user picked survives reset, factory presets and pack presets alike.
const juce::String inputSourceId { "in_src" };
const juce::String factoryGroup { "Factory" };

// The bounds check done before any index into the factory list; negative values and values at or
// past the list size are rejected, so a list of 20 rejects 20 and -1.
bool isFactoryIndex (int index) noexcept
{
    return index >= 0 && index < static_cast<int> (snv::getFactoryPresets().size());
}
} // namespace

//==============================================================================
void SonviraZivarAtylesProcessor::joinPackManager()
{
    // Every processor hands the ranges over again: the manager may be fresh, or may have been
    // created by another processor of this process.
    packManager->setParameterSpec (getParameterRanges());
    // The ranges are handed over before the scan is requested.
    packManager->ensureScanned();
}

std::map<juce::String, juce::Range<float>> SonviraZivarAtylesProcessor::getParameterRanges() const
{
    std::map<juce::String, juce::Range<float>> ranges;
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            // jmax keeps the range from running backwards: a range from 5 to 2 is reported as 5 to
            // 5.
            ranges[ranged->getParameterID()] = { range.start, juce::jmax (range.start, range.end) };
        }
    }
    return ranges;
}

//==============================================================================
int SonviraZivarAtylesProcessor::getNumPrograms()
{
    return static_cast<int> (snv::getFactoryPresets().size());
}

int SonviraZivarAtylesProcessor::getCurrentProgram()
{
    // Read without presetLock, so a host can ask from any thread without waiting on a preset
    // change.
    return currentProgram.load();
}

// Out-of-range requests from a host are ignored; nothing changes and no notification is sent.
void SonviraZivarAtylesProcessor::setCurrentProgram (int index)
{
    if (index >= 0 && index < getNumPrograms())
        applyPreset (index);
}

const juce::String SonviraZivarAtylesProcessor::getProgramName (int index)
{
    if (! isFactoryIndex (index))
        return {};
    return juce::String::fromUTF8 (snv::getFactoryPresets()[(size_t) index].name);
}

// Program names are fixed by the factory list, so a rename from the host is dropped.
void SonviraZivarAtylesProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void SonviraZivarAtylesProcessor::resetToInit()
{
    // Each parameter goes to its default through setValueNotifyingHost, so the host records every
    // change as it would a user's.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() != inputSourceId)
                ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

void SonviraZivarAtylesProcessor::setParameterFromRealValue (const juce::String& id, float realValue)
{
    // A preset value for the input source is dropped here, so callers need not filter it.
    if (id == inputSourceId)
        return;
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

void SonviraZivarAtylesProcessor::notifyHostOfProgramChange()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}

void SonviraZivarAtylesProcessor::applyPreset (int index)
{
    if (! isFactoryIndex (index))
        return;

    {
        const juce::ScopedLock lock (presetLock);
        // The pack record is cleared with the program number under the same lock, so a reader
        // never pairs the new program with the previous pack preset.
        currentProgram = index;
        currentPreset = {};
    }

    // Reset first: parameters the preset does not list fall back to defaults instead of keeping
    // the previous preset's values.
    resetToInit();
    for (const auto& [id, value] : snv::getFactoryPresets()[(size_t) index].params)
        setParameterFromRealValue (juce::String::fromUTF8 (id), value);

    // Raised only after every parameter is written, so an editor that polls it reads the finished
    // preset.
    ++presetGeneration;
    notifyHostOfProgramChange();
}

bool SonviraZivarAtylesProcessor::applyPackPreset (const juce::String& packId, const juce::String& presetName)
{
    // Looked up without the preset lock: only restoring a state nests the two locks.
    snv::PackPreset preset;
    juce::String packName;
    // On failure this returns before any parameter or record is touched.
    if (! packManager->findPreset (packId, presetName, preset, packName))
        return false;

    resetToInit();
    for (const auto& [id, value] : preset.params)
    {
        // Checked here as well because this loop writes parameters directly rather than through
        // setParameterFromRealValue.
        if (id == inputSourceId)
            continue;
        // Pack values are clamped but not snapped: 1.6 for a three-way choice must land on
        // an index, 0.4 for a switch must mean off.
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (
                parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (value)));
    }

    {
        const juce::ScopedLock lock (presetLock);
        // currentProgram keeps its old value; isPack alone makes getCurrentBrowseIndex and
        // getCurrentPresetInfo read this record. packMissing is false because the pack was just
        // found.
        currentPreset = PresetInfo { preset.name, preset.description, packId, packName, true, false };
    }

    ++presetGeneration;
    notifyHostOfProgramChange();
    return true;
}

//==============================================================================
std::vector<SonviraZivarAtylesProcessor::BrowseEntry> SonviraZivarAtylesProcessor::getBrowseList() const
{
    std::vector<BrowseEntry> list;
    const auto& factory = snv::getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        list.push_back ({ true, static_cast<int> (i), {}, factoryGroup, juce::String::fromUTF8 (factory[i].name) });

    // Counts across all packs rather than restarting per pack: two packs of three presets give
    // pack rows 0 to 5.
    int packRow = 0;
    for (const auto& pack : packManager->getPacks())
        for (const auto& preset : pack.presets)
            list.push_back ({ false, packRow++, pack.id, pack.name, preset.name });

    return list;
}

int SonviraZivarAtylesProcessor::getCurrentBrowseIndex (const std::vector<BrowseEntry>& list) const
{
    const juce::ScopedLock lock (presetLock);

    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& row = list[i];
        // A pack record matches by pack id and preset name; otherwise the factory row with the
        // current program number matches.
        const bool matches = currentPreset.isPack
                                 ? (! row.isFactory && row.packId == currentPreset.packId
                                    && row.presetName == currentPreset.name)
                                 : (row.isFactory && row.index == currentProgram.load());
        if (matches)
            return static_cast<int> (i);
    }
    // Also returned when the current pack preset's pack is no longer installed, since no row
    // carries it.
    return -1;
}

bool SonviraZivarAtylesProcessor::applyBrowseEntry (const BrowseEntry& entry)
{
    if (! entry.isFactory)
        return applyPackPreset (entry.packId, entry.presetName);

    // A factory row that names no factory preset applies nothing, and says so.
    if (! isFactoryIndex (entry.index))
        return false;
    applyPreset (entry.index);
    return true;
}

SonviraZivarAtylesProcessor::PresetInfo SonviraZivarAtylesProcessor::getCurrentPresetInfo() const
{
    const juce::ScopedLock lock (presetLock);

    if (currentPreset.isPack)
    {
        auto info = currentPreset;
        if (info.packMissing)
        {
            // A generic word stands in when the record holds no pack name.
            const auto pack = info.packName.isEmpty() ? juce::String ("Artist") : info.packName;
            info.description = "This preset is from the " + pack
                               + " pack, which is not installed on this Mac. Its settings were kept.";
            info.name += " (pack not installed)";
        }
        return info;
    }

    // Factory branch: an out-of-range program leaves name and description empty, and the group
    // name is filled in for display though the stored record leaves it empty.
    PresetInfo info;
    const int program = currentProgram.load();
    if (isFactoryIndex (program))
    {
        const auto& preset = snv::getFactoryPresets()[(size_t) program];
        info.name = juce::String::fromUTF8 (preset.name);
        info.description = juce::String::fromUTF8 (preset.description);
    }
    info.packName = factoryGroup;
    return info;
}
