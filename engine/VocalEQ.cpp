/*
 * Designs the three sections once per settings call and copies their coefficients into both
 * channels' filters, which then run each sample through the low shelf, the presence peak and the
 * air shelf in series. reset() only stores the rate and clears memories, so setSettings() must
 * follow it for the coefficients to match the new rate.
 */
#include "engine/VocalEQ.h"

#include <algorithm>

namespace snv
{
namespace
{
constexpr double minimumCutoff = 5.0;     // Hz
constexpr double maximumCutoffRatio = 0.49;
constexpr double minimumPresenceQ = 0.2;
} // namespace

double VocalEQ::limitCutoff (float f) const noexcept
{
    // At 48 kHz, 30000 Hz becomes 23520 Hz and 2 Hz becomes 5 Hz.
    return f < minimumCutoff ? minimumCutoff : std::min ((double) f, maximumCutoffRatio * sampleRate);
}

void VocalEQ::setSettings (float lowFreq, float lowGainDb,
                           float presenceFreq, float presenceGainDb, float presenceQ,
                           float airFreq, float airGainDb) noexcept
{
    // Designed once and then copied, so the two channels cannot drift apart in coefficients.
    Biquad lowShelf, presence, air;
    lowShelf.setLowShelf (sampleRate, limitCutoff (lowFreq), lowGainDb);
    presence.setPeak (sampleRate, limitCutoff (presenceFreq), std::max ((double) presenceQ, minimumPresenceQ), presenceGainDb);
    air.setHighShelf (sampleRate, limitCutoff (airFreq), airGainDb);

    for (auto& ch : channels)
    {
        ch.lowShelf.copyCoefficientsFrom (lowShelf);
        ch.presence.copyCoefficientsFrom (presence);
        ch.air.copyCoefficientsFrom (air);
    }
}

void VocalEQ::reset (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& ch : channels)
    {
        ch.lowShelf.reset();
        ch.presence.reset();
        ch.air.reset();
    }
}

void VocalEQ::processBlock (float* const* channelData, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    // Channels past the second are left untouched.
    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        auto& sections = channels[(size_t) c];
        float* samples = channelData[c];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = sections.air.process (sections.presence.process (sections.lowShelf.process (samples[i])));
    }
}
} // namespace snv
