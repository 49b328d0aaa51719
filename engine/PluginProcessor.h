#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Compressor.h"
#include "engine/DeEsser.h"
#include "engine/Doubler.h"
#include "engine/Dsp.h"
#include "engine/ParameterIds.h"
#include "engine/PitchCorrector.h"
#include "engine/Saturator.h"
#include "engine/VocalDelay.h"
#include "engine/VocalEQ.h"
#include "engine/VocalReverb.h"

#include <array>
#include <atomic>
#include <vector>

/** The vocal processor: a mono voice in, a produced stereo vocal out. Every block re-reads the
    parameters, refreshes the module settings, then runs the chain in chunks of at most 256
    samples so every buffer can be sized once, in preparation. */
class SonviraZivarAtylesProcessor : public juce::AudioProcessor
{
public:
    static constexpr int chunkSize = 256;
    static constexpr double latencySeconds = snv::PitchCorrector::latencySeconds;

    SonviraZivarAtylesProcessor();
    ~SonviraZivarAtylesProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (bool standalone);
    static bool isStandaloneBuild();

    /** Every module setting and smoother target from the current parameter values. */
    void updateModuleSettings() noexcept;

    /** ceil(0.036 × rate): the look-ahead of the pitch corrector, and so of the whole chain. */
    static int latencyForRate (double rate) noexcept;

    int getLatency() const noexcept { return latency; }
    double getCurrentSampleRate() const noexcept { return sampleRate; }
    double getTempo() const noexcept { return bpm; }

    juce::AudioProcessorValueTreeState apvts;

    // Published to the editor: the audio thread raises them, the editor takes and resets them.
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };

    // The processing modules in chain order. The editor polls the pitch values and the
    // dynamics' gain reductions.
    snv::PitchCorrector pitchCorrector;     // per sample; holds the chain's latency
    snv::Doubler doubler;                   // per sample, mono to stereo
    snv::Saturator saturator;               // stereo block module 1
    snv::Compressor compressor;             // stereo block module 2
    snv::DeEsser deEsser;                   // stereo block module 3
    snv::VocalEQ eq;                        // stereo block module 4
    snv::VocalDelay delay;                  // stereo block module 5
    snv::VocalReverb reverb;                // stereo block module 6

private:
    static BusesProperties busesForThisBuild();

    /** The parameter's raw value in its own unit; the pointers are looked up once, at construction. */
    float raw (snv::Param p) const noexcept { return rawParams[static_cast<size_t> (p)]->load (std::memory_order_relaxed); }
    bool isOn (snv::Param p) const noexcept { return raw (p) > 0.5f; }
    int choiceIndex (snv::Param p) const noexcept { return static_cast<int> (raw (p)); }

    void designInputHighPass() noexcept;
    void updateCompressorSettings() noexcept;

    void updateDelaySettings() noexcept;
    void updateReverbSettings() noexcept;
    void updateSmootherTargets() noexcept;

    /** Where the input gain, output gain and dry/wet head, from one read of the parameters. */
    struct SmootherTargets
    {
        float inputGain, outputGain, mix;
    };
    SmootherTargets smootherTargets() const noexcept;
    void updateTempoFromPlayHead() noexcept;
    void publishPeak (std::atomic<float>& published, float blockPeak) noexcept;

    /** The source that feeds the chain, selected from up to two inputs and guarded. */
    struct InputSelection
    {
        const float* input1 = nullptr;
        const float* input2 = nullptr;
        int source = 0;

        float sample (int s) const noexcept;
    };
    InputSelection selectInputs (const juce::AudioBuffer<float>& buffer, int source) const noexcept;

    std::array<std::atomic<float>*, snv::numParams> rawParams {};

    snv::Biquad hpf;                        // input high-pass, retuned every block
    juce::AudioBuffer<float> workBuffer;    // one chunk through the stereo modules
    std::vector<float> dryRing;             // history of the selected source, power-of-two long
    std::vector<float> dryBlock;            // latency-aligned dry samples of the current chunk
    std::vector<float> bypassScratch;       // latency-aligned dry samples that host bypass writes
    int dryMask = 0;
    int latency = 0;
    int64_t dryWritePos = 0;                // source samples written since preparation; masked at use
    double sampleRate = 48000.0;
    double bpm = 120.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inGainSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outGainSmoothed { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoothed { 0.0f };

public:
    /** Raw value of "pc_on", read by the editor. */
    std::atomic<float>* const pcOnParam;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonviraZivarAtylesProcessor)
};
