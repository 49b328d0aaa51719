#pragma once

#include "engine/Dsp.h"

#include <array>

namespace snv
{
/** The vocal equaliser: low shelf, presence peak and air (high) shelf, on up to two channels
    with identical coefficients and separate memories. Allocates nothing. */
class VocalEQ
{
public:
    /** Designs all sections for the current rate; filter memories are untouched. Cutoffs are
        held in [5 Hz, 0.49 × rate], the presence Q has a floor of 0.2. */
    void setSettings (float lowFreq, float lowGainDb,
                      float presenceFreq, float presenceGainDb, float presenceQ,
                      float airFreq, float airGainDb) noexcept;

    /** Channel 0 in place, then channel 1 when there are two or more. */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The processor's preparation: takes the new rate and clears every filter memory; the
        coefficients stay until the next setSettings(). */
    void reset (double newSampleRate) noexcept;

    struct ChannelSections
    {
        Biquad lowShelf, presence, air;
    };

    const ChannelSections& getSections (int channel) const noexcept { return channels[(size_t) channel]; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    double limitCutoff (float f) const noexcept;

    double sampleRate = 48000.0;
    std::array<ChannelSections, 2> channels {};
};
} // namespace snv
