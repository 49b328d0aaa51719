#pragma once

#include "engine/PluginProcessor.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace testutil
{
/** The processor's state, as a host saves it. */
inline juce::MemoryBlock savedState (SonviraZivarAtylesProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** `xmlText` framed as a saved state, byte for byte (magic number, text length, text, NUL): for
    text that must not pass through the framework's strings and writer first. */
inline juce::MemoryBlock framedStateText (const std::string& xmlText)
{
    juce::MemoryOutputStream blob;
    blob.writeInt (0x21324356);
    blob.writeInt ((int) xmlText.size());
    blob.write (xmlText.data(), xmlText.size());
    blob.writeByte (0);
    return blob.getMemoryBlock();
}

/** A saved state with one more root attribute, in single quotes, holding `value` as it stands
    in the text (the way another tool or a hand edit writes it, raw TABs and all). */
inline juce::MemoryBlock withRawRootAttribute (const juce::MemoryBlock& state, const std::string& name,
                                               const std::string& value)
{
    const auto* bytes = static_cast<const char*> (state.getData());
    std::string text (bytes + 8, juce::ByteOrder::littleEndianInt (bytes + 4));
    const auto rootEnd = text.find_first_of (" />", text.find ('<', text.find ("?>")) + 1);
    text.insert (rootEnd, " " + name + "='" + value + "'");
    return framedStateText (text);
}

/** Sets a parameter by its real value, as the editor or a host would. */
inline void setParam (SonviraZivarAtylesProcessor& p, const char* id, float realValue)
{
    auto* parameter = p.apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

/** A parameter's current real value. */
inline float realValue (SonviraZivarAtylesProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

/** A parameter's default, as a real value. */
inline float defaultRealValue (SonviraZivarAtylesProcessor& p, const juce::String& id)
{
    auto* parameter = p.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

/** Every parameter's real value by id. */
inline std::map<juce::String, float> allRealValues (SonviraZivarAtylesProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = realValue (p, ranged->getParameterID());
    return values;
}

/** A processor configured for `ins` inputs and `outs` outputs, prepared at `rate`. */
inline void configure (SonviraZivarAtylesProcessor& p, int ins, int outs, double rate, int blockSize = 512)
{
    p.setPlayConfigDetails (ins, outs, rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

/** A deterministic broadband test signal. */
inline std::vector<float> testSignal (int length, uint32_t seed = 1)
{
    std::vector<float> s ((size_t) length);
    juce::Random random ((juce::int64) seed);
    for (int i = 0; i < length; ++i)
        s[(size_t) i] = 0.5f * std::sin (0.013f * (float) i) + 0.3f * (random.nextFloat() * 2.0f - 1.0f);
    return s;
}

/** Runs per-channel input signals through the processor in blocks of `blockSize` and returns
    every output channel (the buffer has max(ins, outs) channels, as a host gives it). */
inline std::vector<std::vector<float>> run (SonviraZivarAtylesProcessor& p,
                                            const std::vector<std::vector<float>>& inputs,
                                            int length, int blockSize, bool bypassed = false)
{
    const int ins = p.getTotalNumInputChannels(), outs = p.getTotalNumOutputChannels();
    const int channels = std::max (ins, outs);
    std::vector<std::vector<float>> out ((size_t) outs, std::vector<float> ((size_t) length));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < ins && ch < (int) inputs.size(); ++ch)
            buffer.copyFrom (ch, 0, inputs[(size_t) ch].data() + start, n);

        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (int ch = 0; ch < outs; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n, out[(size_t) ch].begin() + start);
    }
    return out;
}

/** x delayed by `delay` samples, zeros first. */
inline std::vector<float> delayed (const std::vector<float>& x, int delay)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = (size_t) delay; i < x.size(); ++i)
        y[i] = x[i - (size_t) delay];
    return y;
}
} // namespace testutil
