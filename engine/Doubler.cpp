#include "engine/Doubler.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
// Q 1/√2, written so that alpha = sin(w0) / 1.41421356.
constexpr double butterworthQ = 0.70710678;
constexpr double minimumRate = 0.05;    // Hz
constexpr double minimumDelay = 4.0;    // samples: keeps all four interpolation taps in written history
} // namespace

void Doubler::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // A quarter second covers the longest read, 2 × base2 − 4 ≤ 0.194 s.
    ringSize = nextPowerOfTwo (std::max (1, (int) (0.25 * sampleRate)));
    ringMask = ringSize - 1;
    ring.assign ((size_t) ringSize, 0.0f);
    writePos = 0;

    lfoPhase = { 0.0, 0.37, 0.11, 0.73 };

    lowPass1.reset();
    lowPass2.reset();
    derived.valid = false;
}

bool Doubler::derivedIsCurrent() const noexcept
{
    return derived.valid && derived.detune == detune && derived.delayMs == delayMs && derived.rate == rate
           && derived.width == width && derived.level == level;
}

void Doubler::deriveFromSettings() noexcept
{
    const double fs = sampleRate;
    auto& d = derived;

    // Voice 2 sits 55 % later plus 4 ms.
    d.base1 = (double) delayMs * 0.001 * fs;
    d.base2 = 1.55 * d.base1 + 0.004 * fs;

    const double rate1 = std::max ((double) rate, minimumRate);
    const double rate2 = 1.37 * rate1;

    // A sinusoidal delay of depth D at rate f bends the pitch by at most 2π·f·D/fs, so this
    // depth makes the main oscillator's peak deviation equal the detune.
    const double k = (std::pow (2.0, (double) detune / 1200.0) - 1.0) * fs;
    d.depth1 = std::min (k / (twoPi * rate1), d.base1 - minimumDelay);
    d.depth2 = std::min (k / (twoPi * rate2), d.base2 - minimumDelay);

    d.increments = { rate1 / fs, rate2 / fs, 2.71 * rate1 / fs, 3.13 * rate2 / fs };

    d.w = std::clamp (width, 0.0f, 1.0f);
    d.g = std::clamp (level, 0.0f, 1.0f);
    d.norm = 1.0f / std::sqrt (d.g * d.g + 1.0f);

    d.detune = detune;
    d.delayMs = delayMs;
    d.rate = rate;
    d.width = width;
    d.level = level;
    d.valid = true;
}

void Doubler::designLowPasses() noexcept
{
    lowPass1.setLowPass (sampleRate, std::min (9000.0, 0.49 * sampleRate), butterworthQ);
    lowPass2.setLowPass (sampleRate, std::min (7500.0, 0.49 * sampleRate), butterworthQ);
}

void Doubler::process (float x, float& left, float& right) noexcept
{
    const int64_t n = writePos;

    ring[(size_t) (n & ringMask)] = x;

    if (! derivedIsCurrent())
        deriveFromSettings();
    const auto& d = derived;

    const double s0 = std::sin (twoPi * lfoPhase[0]);
    const double s1 = std::sin (twoPi * lfoPhase[1]);
    const double s2 = std::sin (twoPi * lfoPhase[2]);
    const double s3 = std::sin (twoPi * lfoPhase[3]);

    for (size_t i = 0; i < 4; ++i)
    {
        lfoPhase[i] += d.increments[i];
        if (lfoPhase[i] >= 1.0)
            lfoPhase[i] -= 1.0;
    }

    const auto readAt = [this] (double position) noexcept
    {
        const double whole = std::floor (position);
        return catmullRomRead (ring.data(), ringMask, (int64_t) whole, (float) (position - whole));
    };

    const double lfo1 = 0.8 * s0 + 0.2 * s2;
    const float y1 = lowPass1.process (readAt ((double) n - (d.base1 + d.depth1 * lfo1)));

    float y2 = 0.0f;
    if (voices >= 2)
    {
        // Opposite modulation sign to voice 1, so the copies drift apart rather than together.
        const double lfo2 = 0.8 * s1 + 0.2 * s3;
        y2 = lowPass2.process (readAt ((double) n - (d.base2 - d.depth2 * lfo2)));
    }

    writePos = n + 1;

    const float w = d.w, g = d.g, norm = d.norm;

    if (voices >= 2)
    {
        // Width moves voice 1 left and voice 2 right; at width 0 both copies sit in the centre.
        left = norm * (x + 0.75f * g * (y1 + (1.0f - w) * y2));
        right = norm * (x + 0.75f * g * (y2 + (1.0f - w) * y1));
    }
    else
    {
        // Width pushes the dry voice towards the left and the copy towards the right.
        const float c = std::min (1.0f - 0.5f * w, 1.0f);
        left = norm * (x + c * g * y1);
        right = norm * (c * x + g * y1);
    }
}
} // namespace snv
