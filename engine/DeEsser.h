#pragma once

#include "engine/Dsp.h"

#include <array>
#include <atomic>

namespace snv
{
/** Split-band de-esser: a fourth-order Linkwitz-Riley crossover per channel splits the signal,
    a fast peak follower on the louder high band drives one smoothed gain, and only the high
    band is turned down. Below the threshold the output is the crossover's all-pass sum. */
class DeEsser
{
public:
    /** Two identical Butterworth sections in series per band give the Linkwitz-Riley slopes. */
    struct Crossover
    {
        Biquad lowPass1, lowPass2, highPass1, highPass2;
    };

    /** Takes the rate and restarts from no reduction: filter memories and envelope cleared, gain 1.
        Settings and the published gain reduction stay; the next setSettings redesigns the
        crossover for the new rate. */
    void prepare (double newSampleRate) noexcept;

    /** Crossover frequency in Hz (held in [5 Hz, 0.49 · rate]), threshold of the high band's
        envelope in dBFS and the largest reduction in dB (negative counts as 0). */
    void setSettings (float freq, float newThresholdDb, float newRangeDb) noexcept;

    /** Processes channel 0 and, with two or more channels, channel 1 in place; further channels
        are left alone. Then publishes the chunk's lowest gain in dB (0 for an empty chunk). */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Lowest gain of the high band over the last processed chunk in dB: 0 or negative. Written
        by the audio thread, polled by the editor. */
    std::atomic<float> gainReduction { 0.0f };

    float getRangeDb() const noexcept { return rangeDb; }
    const Crossover& getCrossover (int channel) const noexcept { return bands[(size_t) channel]; }

private:
    std::array<Crossover, 2> bands {};
    double sampleRate = 48000.0;
    float thresholdDb = -30.0f;
    float rangeDb = 8.0f;
    float envelope = 0.0f;        // peak follower of the high band, linear
    float gain = 1.0f;            // smoothed linear gain of the high band
    float attackCoeff = 0.1f;     // envelope rising (0.8 ms)
    float releaseCoeff = 0.001f;  // envelope falling or holding (60 ms)
    float smoothCoeff = 0.01f;    // gain smoothing (2 ms)
};
} // namespace snv
