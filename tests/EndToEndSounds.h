#pragma once

// Sounds as the application saves them, made in the test process by the processor itself, for
// tests that put a sound in a settings file or a state file and look at what was saved.
#include "tests/EndToEndHarness.h"
#include "engine/PluginProcessor.h"
#include "tests/ProcessorTestUtils.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace e2e
{
/** The state a processor holds after factory preset `program` (none for the state of a new
    processor), with the compressor's ratio at `ratio` when given. */
inline juce::MemoryBlock stateOf (std::optional<int> program, std::optional<float> ratio = {})
{
    SonviraZivarAtylesProcessor processor;
    if (program.has_value())
        processor.applyPreset (*program);
    if (ratio.has_value())
    {
        auto* parameter = processor.apvts.getParameter ("cmp_ratio");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (*ratio));
    }
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& state)
{
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

/** Every PARAM value and root attribute of a state, for comparing sounds (a map, which a
    failed comparison prints in full). */
using Sound = std::map<std::string, std::string>;

inline Sound soundOf (const juce::XmlElement& state)
{
    Sound sound;
    for (int i = 0; i < state.getNumAttributes(); ++i)
        sound[state.getAttributeName (i).toStdString()] = state.getAttributeValue (i).toStdString();
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        sound[param->getStringAttribute ("id").toStdString()] = param->getStringAttribute ("value").toStdString();
    return sound;
}

inline Sound soundOf (const juce::MemoryBlock& state)
{
    const auto xml = xmlOf (state);
    return xml != nullptr ? soundOf (*xml) : Sound();
}

/** A sound without its input source, which belongs to the audio setup rather than to the sound:
    an application that restores no sound takes it from the audio device. */
inline Sound withoutInputSource (Sound sound)
{
    sound.erase ("in_src");
    return sound;
}

/** What differs between two sounds, one "name: actual, expected" per value; empty when
    nothing does. */
inline std::string differences (const Sound& actual, const Sound& expected)
{
    std::set<std::string> names;
    for (const auto& [name, value] : actual)
        names.insert (name);
    for (const auto& [name, value] : expected)
        names.insert (name);

    std::string text;
    for (const auto& name : names)
    {
        const auto a = actual.find (name), e = expected.find (name);
        const auto valueOf = [] (auto it, const Sound& sound) { return it != sound.end() ? it->second : std::string ("(none)"); };
        if (valueOf (a, actual) != valueOf (e, expected))
            text += name + ": " + valueOf (a, actual) + ", expected " + valueOf (e, expected) + "\n";
    }
    return text;
}

/** The sound the application saved in its settings when it quit. */
inline Sound storedSound (const SandboxHome& home)
{
    auto settings = home.openSettings();
    const auto state = storedState (*settings);
    return state != nullptr ? soundOf (*state) : Sound();
}

/** `state` with one more root attribute holding `tabs` raw TAB characters, framed by hand as
    the framework frames a state (magic number, text length, text, NUL). About 300 KB with the
    default count, well within the largest state the application reads; but the XML writer
    writes each TAB as "&#9;", so saved again it would take 1.2 MB. */
inline juce::MemoryBlock withRawTabs (const juce::MemoryBlock& state, int tabs = 300000)
{
    return testutil::withRawRootAttribute (state, "grown", std::string ((std::size_t) tabs, '\t'));
}
} // namespace e2e
