/*
 * A stereo delay with three modes. It writes two ring buffers from the input plus filtered
 * feedback, and reads them back with Catmull-Rom interpolation at a delay that glides toward its
 * target. prepare() sizes and clears the rings and must come before setSettings(), whose delay
 * limit depends on the ring size. processBlock() works sample by sample against a 64-bit write
 * count. Tape mode wobbles the read position and soft-saturates the feedback, and pingPong
 * cross-feeds the two rings.
 */
#include "engine/VocalDelay.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
constexpr double minDelaySamples = 16.0;
constexpr double wetFilterQ = 0.6;

// Tape movement: wow ±0.6 ms at 0.55 Hz, flutter ±0.08 ms at 6.3 Hz.
constexpr double wowDepthSeconds = 0.0006, wowHz = 0.55;
constexpr double flutterDepthSeconds = 0.00008, flutterHz = 6.3;

// tanh(1.2·x)/1.2 keeps the tape feedback term below 1/1.2 in magnitude however hot the wet gets.
constexpr float tapeDrive = 1.2f;

// Cutoffs below 5 Hz become 5 Hz, and the top is held at 0.49 of the rate: 30000 Hz at 48 kHz
// becomes 23520 Hz.
double wetFilterCutoff (float hz, double sampleRate) noexcept
{
    return hz < 5.0f ? 5.0 : std::min ((double) hz, 0.49 * sampleRate);
}

// A single subtraction keeps the phase in [0, 1) because each increment is a small fraction of a
// cycle.
void advancePhase (double& phase, double increment) noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;
}
} // namespace

float delayTimeMs (float freeTimeMs, int syncChoice, double tempo) noexcept
{
    // Choice 0, or any index past the table, keeps the free time.
    if (syncChoice < 1 || syncChoice >= (int) syncBeats.size())
        return freeTimeMs;

    // Written so that a tempo that is not a number also lands on 30.
    const double heldTempo = tempo > 300.0 ? 300.0 : (tempo >= 30.0 ? tempo : 30.0);
    // A choice worth one beat at 120 BPM gives 60000 / 120 = 500 ms.
    return (float) (syncBeats[(size_t) syncChoice] * 60000.0 / heldTempo);
}

void VocalDelay::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Every index is wrapped with ringMask, so the ring length is taken from this helper and
    // covers at least three seconds.
    ringSize = nextPowerOfTwo ((int) (3.0 * sampleRate));
    ringMask = ringSize - 1;
    ringA.assign ((size_t) ringSize, 0.0f);
    ringB.assign ((size_t) ringSize, 0.0f);
    writeCount = 0;
    // A negative delay means no delay has been set yet, so the first setSettings() jumps straight
    // to the target instead of gliding up from zero.
    currentDelay = -1.0;
    wowPhase = 0.0;
    flutterPhase = 0.0;
    for (auto& f : wetFilters)
        f.reset();
}

void VocalDelay::setSettings (int newMode, float timeMs, float newFeedback, float newMix, float lowCutHz,
                              float highCutHz) noexcept
{
    mode = newMode;

    const double asked = timeMs * 0.001 * sampleRate;
    // 500 ms at 48 kHz asks for 24000 samples; the result is held between 16 samples and eight
    // below the ring length.
    targetDelay = asked < minDelaySamples ? minDelaySamples : std::min (asked, (double) (ringSize - 8));

    feedback = std::clamp (newFeedback, 0.0f, 0.95f);
    mix = std::clamp (newMix, 0.0f, 1.0f);

    const double lowCut = wetFilterCutoff (lowCutHz, sampleRate);
    const double highCut = wetFilterCutoff (highCutHz, sampleRate);
    BandLimiter::designAll (wetFilters, sampleRate, lowCut, highCut, wetFilterQ);

    if (currentDelay < 0.0)
        currentDelay = targetDelay;
}

void VocalDelay::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    float* ch0 = channels[0];
    float* ch1 = numChannels >= 2 ? channels[1] : nullptr;

    // This is a one-pole glide coefficient with a 0.12 s time constant, so changes in delay time
    // slide instead of jumping.
    const double glide = 1.0 - std::exp (-1.0 / (0.12 * sampleRate));
    const double wowIncrement = wowHz / sampleRate, flutterIncrement = flutterHz / sampleRate;
    const double wowDepth = sampleRate * wowDepthSeconds, flutterDepth = sampleRate * flutterDepthSeconds;
    const int64_t mask = ringMask;

    for (int i = 0; i < numSamples; ++i)
    {
        currentDelay += (targetDelay - currentDelay) * glide;

        double readDelay = currentDelay;
        if (mode == tape)
        {
            readDelay += wowDepth * std::sin (twoPi * wowPhase) + flutterDepth * std::sin (twoPi * flutterPhase);
            advancePhase (wowPhase, wowIncrement);
            advancePhase (flutterPhase, flutterIncrement);
        }

        const float x0 = ch0[i];
        const float x1 = ch1 != nullptr ? ch1[i] : x0;

        // Double position against the 64-bit count: the fraction stays exact over long runs.
        const int64_t writeIndex = writeCount + i;
        // The read position trails the write index by the fractional delay; n and t are its whole
        // and fractional parts for the interpolator.
        const double position = (double) writeIndex - readDelay;
        const double whole = std::floor (position);
        const auto n = (int64_t) whole;
        const auto t = (float) (position - whole);

        const float wetA = wetFilters[0].process (catmullRomRead (ringA.data(), mask, n, t));
        const float wetB = wetFilters[1].process (catmullRomRead (ringB.data(), mask, n, t));

        const auto w = (size_t) (writeIndex & mask);
        switch (mode)
        {
            case tape:
                ringA[w] = x0 + std::tanh (tapeDrive * feedback * wetA) / tapeDrive;
                ringB[w] = x1 + std::tanh (tapeDrive * feedback * wetB) / tapeDrive;
                break;
            case pingPong:
                // The input is summed to mono into ring A, A's echo feeds B and B's echo feeds A,
                // so repeats alternate between channels.
                ringA[w] = (x0 + x1) * 0.5f + feedback * wetB;
                ringB[w] = feedback * wetA;
                break;
            default:
                ringA[w] = x0 + feedback * wetA;
                ringB[w] = x1 + feedback * wetB;
                break;
        }

        // The dry signal always passes at full level; mix only scales the wet signal added to it.
        ch0[i] = x0 + mix * wetA;
        if (ch1 != nullptr)
            ch1[i] = x1 + mix * wetB;
    }

    // The count advances only after the block, because each sample indexes from writeCount + i.
    writeCount += numSamples;
}
} // namespace snv
