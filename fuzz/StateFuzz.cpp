// libFuzzer target: any bytes handed to setStateInformation must leave the processor usable.
// After each input the processor must still process audio to finite samples, hold every
// parameter inside its range, and save a state within the largest state read that it takes
// again, that restores to the same values and saves back to the same bytes.
// Build and run: fuzz/run-state-fuzzer.sh
#include "engine/PluginProcessor.h"
#include "fuzz/FuzzSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr const char* fuzzerName = "state fuzzer";

void fail (const char* what) { fuzzing::fail (fuzzerName, what); }

/** One processor for the whole run, with a pack installed so that restores can find one.
    Before every input it is put back into the same baseline state, so that each input is
    judged on its own and a crash reproduces from the input alone. */
struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger (&logger);

        packFolder.createDirectory();
        packFolder.getChildFile ("fuzz.sonvirapack")
            .replaceWithText (R"({ "format": "sonvirapack", "id": "com.example.fuzz", "name": "Fuzz Pack",
                                   "presets": [ { "name": "Northwest Baritone Room", "description": "d",
                                                  "params": { "cmp_on": 1, "rv_type": 2 } } ] })");
        manager->setSearchFolders ({ packFolder });

        processor = std::make_unique<SonviraZivarAtylesProcessor>();
        manager->rescan();
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->getStateInformation (baseline);

        audio.setSize (2, blockSize);
    }

    void resetToBaseline() { processor->setStateInformation (baseline.getData(), (int) baseline.getSize()); }

    void checkUsable()
    {
        for (auto* parameter : processor->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;
            const float value = processor->apvts.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (value) || value < range.start || value > range.end)
                fail ("a parameter left its range");
        }

        if (! fuzzing::processesToFiniteSamples (*processor, audio, midi))
            fail ("the chain produced a non-finite sample");

        // The processor holds a state it took, the input's or the baseline it kept when it
        // refused the input: the state saved now must stay within the largest state read, be
        // taken again and then save to the very same bytes, and bring back the values in use
        // (up to the float rounding of a value that went through a skewed range once more).
        std::vector<float> live;
        for (auto* parameter : processor->getParameters())
            live.push_back (parameter->getValue());
        fuzzing::checkSavedStateReadsBack (*processor, fuzzerName);
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
        {
            if (std::abs (parameters[i]->getValue() - live[(size_t) i]) > 1.0e-5f)
            {
                if (std::getenv ("STATE_FUZZ_DUMP") != nullptr)
                    std::fprintf (stderr, "[state fuzzer] %s: %g restored as %g\n",
                                  parameters[i]->getName (64).toRawUTF8(), live[(size_t) i], parameters[i]->getValue());
                fail ("a saved state does not restore the values in use");
            }
        }

        (void) processor->getCurrentPresetInfo();
        (void) processor->getCurrentBrowseIndex (processor->getBrowseList());
    }

    static constexpr int blockSize = 64;
    fuzzing::DistinctAssertionLogger logger { fuzzerName };
    juce::ScopedJuceInitialiser_GUI juce;
    juce::SharedResourcePointer<snv::PackManager> manager;
    const juce::File packFolder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getChildFile ("sonvira-state-fuzz-packs") };
    std::unique_ptr<SonviraZivarAtylesProcessor> processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: tearing the framework down at exit is not what is under test.
    static Harness& harness = *new Harness();

    harness.resetToBaseline();
    harness.processor->setStateInformation (data, (int) std::min<size_t> (size, (size_t) std::numeric_limits<int>::max()));
    harness.checkUsable();
    return 0;
}
