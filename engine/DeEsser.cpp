/*
 * Splits up to two channels into low and high bands with a Linkwitz-Riley crossover, follows the
 * louder high band with a peak envelope, and turns only the high band down by one smoothed gain.
 * prepare clears the filter memories and state; setSettings designs the crossover and time
 * constants for the stored rate, so it belongs after prepare. processBlock runs per sample and
 * publishes the chunk's lowest gain in dB through the atomic the editor polls.
 */
#include "engine/DeEsser.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace snv
{
namespace
{
constexpr double butterworthQ = 0.70710678; // alpha = sin(w0) / 1.41421356

struct SplitSample
{
    float low, high;
};

// The low and high outputs are each fourth-order, and adding them back gives the all-pass sum when
// the gain is 1.
inline SplitSample split (DeEsser::Crossover& c, float x) noexcept
{
    return { c.lowPass2.process (c.lowPass1.process (x)), c.highPass2.process (c.highPass1.process (x)) };
}
} // namespace

void DeEsser::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& band : bands)
        for (auto* section : { &band.lowPass1, &band.lowPass2, &band.highPass1, &band.highPass2 })
            section->reset();
    envelope = 0.0f;
    gain = 1.0f;
}

void DeEsser::setSettings (float freq, float newThresholdDb, float newRangeDb) noexcept
{
    // Example at 48 kHz: 3 Hz becomes 5 Hz, and 30 kHz becomes 0.49 × 48000 = 23520 Hz.
    const double f = freq < 5.0f ? 5.0 : std::min ((double) freq, 0.49 * sampleRate);

    // Designing only rewrites coefficients: the memories run on, so a retune never clicks.
    for (auto& band : bands)
    {
        for (auto* section : { &band.lowPass1, &band.lowPass2 })
            section->setLowPass (sampleRate, f, butterworthQ);
        for (auto* section : { &band.highPass1, &band.highPass2 })
            section->setHighPass (sampleRate, f, butterworthQ);
    }

    thresholdDb = newThresholdDb;
    rangeDb = std::max (newRangeDb, 0.0f);

    // The rate-dependent coefficients are recomputed here, so a rate change needs a new
    // setSettings call.
    attackCoeff = onePoleCoefficient (0.0008, sampleRate);
    releaseCoeff = onePoleCoefficient (0.06, sampleRate);
    smoothCoeff = onePoleCoefficient (0.002, sampleRate);
}

void DeEsser::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        gainReduction.exchange (0.0f);
        return;
    }

    float* const left = numChannels >= 1 ? channels[0] : nullptr;
    float* const right = numChannels >= 2 ? channels[1] : nullptr;
    float chunkMin = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // A missing channel keeps a zero split, adding nothing to the detector.
        SplitSample l { 0.0f, 0.0f }, r { 0.0f, 0.0f };
        float detector = 0.0f;

        // Both channels are split from the same input sample; the louder high band drives the
        // one gain, so the stereo image stays put.
        if (left != nullptr)
        {
            l = split (bands[0], left[i]);
            detector = std::abs (l.high);
        }
        if (right != nullptr)
        {
            r = split (bands[1], right[i]);
            detector = std::max (detector, std::abs (r.high));
        }

        envelope += (detector - envelope) * (detector > envelope ? attackCoeff : releaseCoeff);

        // Example: envelope 0.1 is −20 dB; with threshold −30, overDb is 10, so 7.5 dB comes off
        // (range 8), a target of about 0.42.
        const float overDb = 20.0f * std::log10 (std::max (envelope, 1.0e-9f)) - thresholdDb;
        // Three quarters of the excess comes off, never more than the range.
        const float target = overDb > 0.0f ? std::pow (10.0f, -std::min (0.75f * overDb, rangeDb) / 20.0f) : 1.0f;
        gain += (target - gain) * smoothCoeff;

        if (left != nullptr)
            left[i] = l.low + gain * l.high;
        if (right != nullptr)
            right[i] = r.low + gain * r.high;

        // chunkMin starts at 0, so a chunk without reduction reports 0 dB.
        chunkMin = std::min (chunkMin, 20.0f * std::log10 (std::max (gain, 1.0e-9f)));
    }

    gainReduction.exchange (chunkMin);
}
} // namespace snv
