#include "engine/Saturator.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
constexpr float tubeBias = 0.22f;       // pushes the tube curve off centre for even harmonics
constexpr float edgeBias = 0.12f;       // the clipper hits +0.88 and −1.12
constexpr float mixSmoothing = 0.002f;  // per processed sample
constexpr float midpointThreshold = 0.00001f;
constexpr double ln2 = 0.69314718056;

/** ln(cosh(a)) without overflow: |a| + log1p(exp(−2|a|)) − ln 2. */
inline double logCosh (double a) noexcept
{
    const double m = std::abs (a);
    return m + std::log1p (std::exp (-2.0 * m)) - ln2;
}

/** Antiderivative of clamp(a, −1, 1). */
inline double clipIntegral (double a) noexcept
{
    return std::abs (a) <= 1.0 ? 0.5 * a * a : std::abs (a) - 0.5;
}
} // namespace

float Saturator::shape (int t, float v) noexcept
{
    switch (t)
    {
        case tube: return std::tanh (v + tubeBias) - std::tanh (tubeBias);
        case edge: return std::clamp (v + edgeBias, -1.0f, 1.0f) - edgeBias;
        default:   return std::tanh (v);
    }
}

double Saturator::antiderivative (int t, double v) noexcept
{
    switch (t)
    {
        case tube: return logCosh (v + (double) tubeBias) - v * std::tanh ((double) tubeBias);
        case edge: return clipIntegral (v + (double) edgeBias) - (double) edgeBias * v;
        default:   return logCosh (v);
    }
}

void Saturator::setSettings (int newType, float driveDb, float mix) noexcept
{
    type = newType;
    drive = std::pow (10.0f, 0.05f * driveDb);
    mixTarget = std::clamp (mix, 0.0f, 1.0f);

    // Keeps a quiet signal (a quarter of full scale before drive) at the level it came in at.
    compensation = 0.25f / std::max (std::abs (shape (type, 0.25f * drive)), 0.0001f);

    Biquad tapeLowPass;
    tapeLowPass.setLowPass (sampleRate, std::min (11000.0, 0.49 * sampleRate), 0.6);
    for (auto& state : channelState)
        state.tapeLowPass.copyCoefficientsFrom (tapeLowPass);

    dcCoefficient = (float) std::exp (-twoPi * 12.0 / sampleRate);
}

void Saturator::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& state : channelState)
    {
        state.lastDriven = state.dcLastIn = state.dcLastOut = 0.0f;
        state.tapeLowPass.reset();
        state.tapeLowPass.setPassThrough();
    }
}

void Saturator::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
        processChannel (channels[ch], channelState[(size_t) ch], numSamples);
}

void Saturator::processChannel (float* samples, ChannelState& state, int numSamples) noexcept
{
    const bool tapeFilter = isTape();

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];

        // One smoother for both channels: channel 1 continues where channel 0 left it.
        mixCurrent = mixCurrent + (mixTarget - mixCurrent) * mixSmoothing;

        const float u = drive * x;
        const float d = u - state.lastDriven;

        // The mean of the shape over the step from the previous driven sample to this one:
        // a first-order antiderivative, which suppresses most of the aliasing of a hard drive.
        // Too small a step would divide rounding noise, so it takes the midpoint instead.
        float y = std::abs (d) > midpointThreshold
                      ? (float) ((antiderivative (type, (double) u) - antiderivative (type, (double) state.lastDriven)) / (double) d)
                      : shape (type, (u + state.lastDriven) / 2.0f);

        state.lastDriven = u;
        y *= compensation;

        if (tapeFilter)
            y = state.tapeLowPass.process (y);

        const float e = y - state.dcLastIn + dcCoefficient * state.dcLastOut;
        state.dcLastIn = y;
        state.dcLastOut = e;

        samples[i] = x + mixCurrent * (e - x);
    }
}
} // namespace snv
