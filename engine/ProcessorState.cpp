// The saved plug-in state: the parameter tree as one line of XML in the framework's binary
// framing, with the current program and pack-preset reference as root attributes. Restoring
// never applies a preset: values come from the state, and the pack preset is only looked up
// again, so a state whose pack is gone still opens with its settings and says the pack is missing.
#include "engine/PluginProcessor.h"
#include "engine/StateText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace
{
const juce::Identifier programAttr { "program" };
const juce::Identifier packIdAttr { "packId" };
const juce::Identifier packNameAttr { "packName" };
const juce::Identifier packPresetAttr { "packPreset" };
const juce::Identifier packPresetDescAttr { "packPresetDesc" };
const juce::Identifier idAttr { "id" };
const juce::Identifier valueAttr { "value" };
const juce::Identifier parameterType { "PARAM" };
const juce::String inputSourceId { "in_src" };

/** Whether the framework's XML reader can be given the text of this blob, taken exactly as
    the framing hands it over: the stored length or the bytes after the 8-byte header,
    whichever is shorter. A blob the framing rejects anyway passes. */
bool framedTextIsSafeToParse (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return true;
    const auto length = (size_t) juce::jmin (sizeInBytes - 8, storedLength);
    return snv::isStateTextSafeToParse (static_cast<const juce::uint8*> (data) + 8, length);
}

/** XML allows an attribute name once per element, but the framework's parser lets a repeat
    through (and "base64:name" becomes a second "name" in the tree). The tree then reads the
    first value and writes back the last, so a state restored from such a document would save
    values other than the ones it applied. */
bool repeatsAProperty (const juce::ValueTree& root)
{
    std::vector<juce::ValueTree> pending { root };
    while (! pending.empty())
    {
        const auto tree = pending.back();
        pending.pop_back();

        std::set<juce::Identifier> names;
        for (int i = 0; i < tree.getNumProperties(); ++i)
            if (! names.insert (tree.getPropertyName (i)).second)
                return true;

        for (const auto& child : tree)
            pending.push_back (child);
    }
    return false;
}

/** The "program" attribute as an int. The framework reads it with atoi, which wraps a number
    past either end of the int range onto another program (4294967299 reads as 3); strtoll
    reads the same text the same way but saturates, so such a number stays out of range, at
    the nearest end. */
int programNumberOf (const juce::var& value)
{
    if (! value.isString())
        return static_cast<int> (value);

    const long long number = std::strtoll (value.toString().toRawUTF8(), nullptr, 10);
    return static_cast<int> (juce::jlimit<long long> (std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max(), number));
}

bool listsInputSource (const juce::ValueTree& state)
{
    for (const auto& child : state)
        if (child.getProperty (idAttr).toString() == inputSourceId)
            return true;
    return false;
}
} // namespace

void SonviraZivarAtylesProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    PresetInfo record;
    int program = 0;
    {
        const juce::ScopedLock lock (presetLock);
        record = currentPreset;
        program = currentProgram.load();
    }
    writeState (std::move (state), program, record, destData);
}

void SonviraZivarAtylesProcessor::writeState (juce::ValueTree state, int program, const PresetInfo& record,
                                              juce::MemoryBlock& destData)
{
    const auto write = [&] (const juce::String& description)
    {
        destData.reset();
        const bool isPack = record.isPack;
        state.setProperty (programAttr, program, nullptr);
        state.setProperty (packIdAttr, isPack ? record.packId : juce::String(), nullptr);
        state.setProperty (packNameAttr, isPack ? record.packName : juce::String(), nullptr);
        state.setProperty (packPresetAttr, isPack ? record.name : juce::String(), nullptr);
        state.setProperty (packPresetDescAttr, description, nullptr);

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    };

    const auto description = record.isPack && ! record.packMissing ? record.description : juce::String();
    write (description);

    // The description is written but never read. A pack's description so long (or so full of
    // characters written as references) that the state would not be read back is left out, so
    // that every state saved still loads.
    const bool readsBack = destData.getSize() <= snv::maxSavedStateBytes
                           && framedTextIsSafeToParse (destData.getData(), (int) destData.getSize());
    if (! readsBack && description.isNotEmpty())
        write ({});
}

void SonviraZivarAtylesProcessor::dropRepeatedParameterChildren (juce::ValueTree& state) const
{
    // A parameter listed twice is set from each of its children in turn and ends up tracking
    // the last one, whose value it keeps. The earlier children stay behind as stale copies, and
    // since every restore moves the parameter away and back, the value saved next is rounded
    // through its range once more each time. Only the last child, the one applied, is kept.
    std::set<juce::String> seen;
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto id = state.getChild (i).getProperty (idAttr).toString();
        if (apvts.getParameter (id) != nullptr && ! seen.insert (id).second)
            state.removeChild (i, nullptr);
    }
}

void SonviraZivarAtylesProcessor::replaceUnusableValues (juce::ValueTree& state) const
{
    // "nan" parses as a number but has no place in a range, and a number too large for a
    // float ("1e39") parses as infinity, which the range would turn into its loudest end. Left
    // alone they would reach the parameter and the audio thread; such a value reads as the
    // parameter's default, as a missing one does.
    for (auto child : state)
    {
        if (! child.hasProperty (valueAttr))
            continue;
        if (auto* parameter = apvts.getParameter (child.getProperty (idAttr).toString()))
            if (! std::isfinite (static_cast<float> (child.getProperty (valueAttr))))
                child.setProperty (valueAttr, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

void SonviraZivarAtylesProcessor::keepUnlistedParameters (juce::ValueTree& state) const
{
    // Given a state that lists only some parameters, the framework would reset the others to
    // their defaults when it appends their children. They keep their current values instead:
    // their children are appended here, in id order, carrying those values.
    std::set<juce::String> listed;
    for (const auto& child : state)
        listed.insert (child.getProperty (idAttr).toString());

    std::map<juce::String, float> unlisted;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (listed.count (ranged->getParameterID()) == 0)
                unlisted[ranged->getParameterID()] = apvts.getRawParameterValue (ranged->getParameterID())->load();

    for (const auto& [id, value] : unlisted)
    {
        juce::ValueTree child (parameterType);
        child.setProperty (idAttr, id, nullptr);
        child.setProperty (valueAttr, value, nullptr);
        state.appendChild (child, nullptr);
    }
}

void SonviraZivarAtylesProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    lastStateRestore = restoreState (data, sizeInBytes);
}

SonviraZivarAtylesProcessor::PresetInfo SonviraZivarAtylesProcessor::presetRecordFor (const juce::ValueTree& state) const
{
    PresetInfo record;
    const auto packId = state.getProperty (packIdAttr).toString();
    const auto packPreset = state.getProperty (packPresetAttr).toString();
    if (packId.isEmpty() || packPreset.isEmpty())
        return record;

    record.isPack = true;
    record.packId = packId;
    record.name = packPreset;
    record.packName = state.getProperty (packNameAttr).toString();

    // The only place the two locks nest: preset lock first, then the manager's.
    const juce::ScopedLock lock (presetLock);
    snv::PackPreset installed;
    juce::String installedPackName;
    if (packManager->findPreset (packId, packPreset, installed, installedPackName))
    {
        record.name = installed.name;
        record.packName = installedPackName;
        record.description = installed.description;
    }
    else
    {
        record.packMissing = true;
    }
    return record;
}

SonviraZivarAtylesProcessor::StateRestore SonviraZivarAtylesProcessor::restoreState (const void* data, int sizeInBytes)
{
    if (! framedTextIsSafeToParse (data, sizeInBytes))
        return StateRestore::notAState;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return StateRestore::notAState;
    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return StateRestore::notAState;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid() || repeatsAProperty (state))
        return StateRestore::notAState;

    const bool hasInputSource = listsInputSource (state);
    dropRepeatedParameterChildren (state);
    replaceUnusableValues (state);
    keepUnlistedParameters (state);

    const auto program = programNumberOf (state.getProperty (programAttr, 0));
    const auto record = presetRecordFor (state);

    if (const auto readBack = howSavedStateReadsBack (state, program, record); readBack != StateRestore::restored)
        return readBack;

    apvts.replaceState (state);

    // The input source belongs to the user's setup: a state that does not carry it sets the
    // default rather than leaving whatever the previous state chose.
    if (! hasInputSource)
        if (auto* source = apvts.getParameter (inputSourceId))
            source->setValueNotifyingHost (source->getDefaultValue());

    {
        const juce::ScopedLock lock (presetLock);
        currentProgram = program;
        currentPreset = record;
    }

    ++presetGeneration;
    return StateRestore::restored;
}

SonviraZivarAtylesProcessor::StateRestore
SonviraZivarAtylesProcessor::howSavedStateReadsBack (const juce::ValueTree& state, int program,
                                                     const PresetInfo& record) const
{
    // What the next save writes is this tree, with the record's attributes, after the
    // framework has written each parameter's value back into it: as the text it holds when
    // that reads as the parameter's value, else as the number the parameter holds. Such a
    // number is at most maxWrittenValueBytes long and holds no markup or reference, so the
    // save is at most this much larger than the tree written as it stands, and reads back if
    // that does.
    juce::MemoryBlock written;
    writeState (state.createCopy(), program, record, written);

    std::size_t parameterValues = 0;
    for (const auto& child : state)
        if (apvts.getParameter (child.getProperty (idAttr).toString()) != nullptr)
            ++parameterValues;

    if (written.getSize() + parameterValues * maxWrittenValueBytes > snv::maxSavedStateBytes)
        return StateRestore::tooLargeToSave;
    if (! framedTextIsSafeToParse (written.getData(), (int) written.getSize()))
        return StateRestore::tooSlowToReadBack;
    return StateRestore::restored;
}
