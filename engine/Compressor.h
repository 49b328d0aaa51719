#pragma once

#include <atomic>

namespace snv
{
/** Stereo-linked feed-forward compressor with three characters.

    Clean follows an RMS-style detector through a 5 dB knee; FET reacts to the sample peak with a
    hard, fast 2 dB knee and drives a soft tanh output stage; Opto has a wide 10 dB knee and a
    release that slows down the deeper the reduction. The processor computes every setting from
    its parameters once per block and writes the fields below directly; the module itself only
    runs the detector, the gain computer and the gain. */
class Compressor
{
public:
    enum Mode : int { clean = 0, fet = 1, opto = 2 };

    /** Takes the rate and restarts from no reduction with an empty detector. Settings and the
        published gain reduction stay as they are. */
    void prepare (double newSampleRate) noexcept;

    /** Processes every channel in place with one shared gain, then publishes the chunk's deepest
        gain in gainReduction (0 for an empty chunk). */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Deepest smoothed gain of the last processed chunk in dB: 0 or negative. Written by the
        audio thread, polled by the editor. */
    std::atomic<float> gainReduction { 0.0f };

    // Settings, rewritten by the processor at the start of every block.
    double sampleRate = 48000.0;
    int mode = clean;              // anything but fet or opto runs as clean
    float thresholdDb = -18.0f;
    float ratio = 3.0f;            // at least 1 (at least 4 for fet)
    float kneeDb = 5.0f;
    float makeupGain = 1.0f;       // linear
    float attackCoeff = 0.1f;      // while the gain falls
    float releaseCoeff = 0.001f;   // while the gain rises or holds
    float detectorCoeff = 0.01f;   // mean-square follower

    // State.
    float gainDb = 0.0f;           // smoothed gain, 0 = no reduction
    float meanSquare = 0.0f;

private:
    float targetGainDb (float overDb, float slope) const noexcept;
};
} // namespace snv
