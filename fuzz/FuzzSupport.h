#pragma once

// What the library fuzzers share: how they report, the check that the processor still turns a
// test tone into finite samples, and the check that the state it holds saves and reads back.
#include "engine/PluginProcessor.h"
#include "engine/StateText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace fuzzing
{
/** Framework assertions are expected while fuzzing (out-of-range values, invalid text are
    clamped or copied as they are); each distinct one is printed once so that a new kind stands
    out. */
class DistinctAssertionLogger : public juce::Logger
{
public:
    explicit DistinctAssertionLogger (const char* fuzzerName) : name (fuzzerName) {}

private:
    void logMessage (const juce::String& message) override
    {
        if (seen.insert (message).second)
            std::fprintf (stderr, "[%s] first %s\n", name, message.toRawUTF8());
    }

    const char* name;
    std::set<juce::String> seen;
};

[[noreturn]] inline void fail (const char* fuzzerName, const char* what)
{
    std::fprintf (stderr, "[%s] %s\n", fuzzerName, what);
    std::abort();
}

/** Runs one block of a two-channel test tone through `processor` (prepared for the buffer's
    size); false when a sample comes out that is not finite. */
inline bool processesToFiniteSamples (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio,
                                      juce::MidiBuffer& midi)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i + (float) ch));
    processor.processBlock (audio, midi);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (ch, i)))
                return false;
    return true;
}

/** For a processor holding a state it took (its first, or one restoreState took): the state it
    saves now must be no larger than the largest state it reads, be taken again, and then save
    to the very same bytes. A state taken is one the next start can read back exactly. Returns
    the saved state. */
inline juce::MemoryBlock checkSavedStateReadsBack (SonviraZivarAtylesProcessor& processor, const char* fuzzerName)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    if (saved.getSize() > snv::maxSavedStateBytes)
    {
        std::fprintf (stderr, "[%s] the state saves as %zu bytes\n", fuzzerName, saved.getSize());
        fail (fuzzerName, "a state was taken that saves larger than the largest state read");
    }

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    if (processor.getLastStateRestore() != SonviraZivarAtylesProcessor::StateRestore::restored)
        fail (fuzzerName, "the state saved from a state taken is refused");

    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    if (savedAgain != saved)
        fail (fuzzerName, "a restored state does not save back to the same bytes");
    return saved;
}
} // namespace fuzzing
