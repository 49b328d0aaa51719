#pragma once

#include "engine/Dsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace snv
{
/** The last module of the chain: a predelay line, a band-limiting filter pair around the
    framework's stereo reverb, a fixed output scale, an optional gate keyed from the module's
    input, and the wet signal added to the dry one. */
class VocalReverb
{
public:
    struct Settings
    {
        int type = 0;             // 0 Plate, 1 Room, 2 Hall
        float size = 0.5f;        // 0..1
        float predelay = 20.0f;   // ms
        float damp = 0.4f;        // 0..1
        float width = 1.0f;       // 0..1
        float mix = 0.2f;         // wet level, applied as given
        bool gate = false;
        float gateThresh = -30.0f; // dBFS
        float gateHold = 250.0f;   // ms
    };

    /** Sizes the predelay lines (a power of two of at least 0.5 s) and the scratch buffers for
        up to maxBlockSize samples per call, and clears every state. Message thread only. */
    void prepare (double newSampleRate, int maxBlockSize);

    void setSettings (const Settings& newSettings) noexcept;

    /** Channel 0 and, when numChannels ≥ 2, channel 1, in place. */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    const Settings& getSettings() const noexcept { return settings; }
    int getPredelaySamples() const noexcept { return predelaySamples; }
    int getRingSize() const noexcept { return ringSize; }
    float getGateEnvelope() const noexcept { return gateEnvelope; }
    float getGateGain() const noexcept { return gateGain; }
    int getHoldCounter() const noexcept { return holdCounter; }

private:
    /** One run of the three passes over at most the scratch length. */
    void processPiece (float* ch0, float* ch1, int numSamples) noexcept;

    double sampleRate = 48000.0;
    juce::Reverb reverbUnit;
    Settings settings;
    int ringSize = 0;
    int ringMask = 0;
    int predelaySamples = 0;
    int holdCounter = 0;
    int64_t writeCount = 0;
    std::vector<float> ringL, ringR;
    std::vector<float> wetL, wetR;
    std::array<BandLimiter, 2> channelFilters {}; // low cut before the reverb, high cut after it
    float gateEnvelope = 0.0f;
    float gateGain = 0.0f;
    float gateOpenCoeff = onePoleCoefficient (0.0005, 48000.0);
    float gateCloseCoeff = onePoleCoefficient (0.012, 48000.0);
    float gateReleaseCoeff = onePoleCoefficient (0.03, 48000.0);
};
} // namespace snv
