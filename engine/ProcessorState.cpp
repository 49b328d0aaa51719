// The saved plug-in state: the parameter tree as one line of XML in the framework's binary
// framing, with the current program and pack-preset reference as root attributes. Restoring
// never applies a preset: values come from the state, and the pack preset is only looked up
// again, so a state whose pack is gone still opens with its settings and says the pack is missing.
#include "engine/PluginProcessor.h"

#include <cmath>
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

/** XML allows an attribute name once per element; the framework's parser lets a repeat
    through, and its tree then reads the first value but writes back the last, so a state
    restored from such a document would save values other than the ones it applied. */
bool repeatsAnAttribute (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        std::set<juce::String> names;
        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (! names.insert (element->getAttributeName (i)).second)
                return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return false;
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
    destData.reset();

    auto state = apvts.copyState();
    {
        const juce::ScopedLock lock (presetLock);
        const bool isPack = currentPreset.isPack;
        state.setProperty (programAttr, currentProgram.load(), nullptr);
        state.setProperty (packIdAttr, isPack ? currentPreset.packId : juce::String(), nullptr);
        state.setProperty (packNameAttr, isPack ? currentPreset.packName : juce::String(), nullptr);
        state.setProperty (packPresetAttr, isPack ? currentPreset.name : juce::String(), nullptr);
        state.setProperty (packPresetDescAttr,
                           isPack && ! currentPreset.packMissing ? currentPreset.description : juce::String(),
                           nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SonviraZivarAtylesProcessor::replaceUnorderableValues (juce::ValueTree& state) const
{
    // "nan" parses as a number but has no place in a range: left alone it would reach the
    // parameter and the audio thread as NaN. Such a value reads as the parameter's default,
    // as a missing one does.
    for (auto child : state)
    {
        if (! child.hasProperty (valueAttr))
            continue;
        if (auto* parameter = apvts.getParameter (child.getProperty (idAttr).toString()))
            if (std::isnan (static_cast<float> (child.getProperty (valueAttr))))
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
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;
    if (! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;
    if (repeatsAnAttribute (*xml))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    const auto packId = state.getProperty (packIdAttr).toString();
    const auto packPreset = state.getProperty (packPresetAttr).toString();
    const bool hasInputSource = listsInputSource (state);
    replaceUnorderableValues (state);
    keepUnlistedParameters (state);

    apvts.replaceState (state);

    // A state from before the input source was saved keeps the user's device setup at its default.
    if (! hasInputSource)
        if (auto* source = apvts.getParameter (inputSourceId))
            source->setValueNotifyingHost (source->getDefaultValue());

    {
        const juce::ScopedLock lock (presetLock);
        currentProgram = static_cast<int> (state.getProperty (programAttr, 0));
        currentPreset = {};

        if (packId.isNotEmpty() && packPreset.isNotEmpty())
        {
            currentPreset.isPack = true;
            currentPreset.packId = packId;
            currentPreset.name = packPreset;
            currentPreset.packName = state.getProperty (packNameAttr).toString();

            // The only place the two locks nest: preset lock first, then the manager's.
            snv::PackPreset installed;
            juce::String installedPackName;
            if (packManager->findPreset (packId, packPreset, installed, installedPackName))
            {
                currentPreset.name = installed.name;
                currentPreset.packName = installedPackName;
                currentPreset.description = installed.description;
            }
            else
            {
                currentPreset.packMissing = true;
            }
        }
    }

    ++presetGeneration;
}
