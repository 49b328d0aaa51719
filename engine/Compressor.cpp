#include "engine/Compressor.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
// The FET character's output stage: half soft-clipped, half clean, so it colours the sound even
// when no reduction takes place.
inline float fetOutputStage (float v) noexcept
{
    return 0.5f * std::tanh (0.9f * v) / 0.9f + 0.5f * v;
}
} // namespace

void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    gainDb = 0.0f;
    meanSquare = 0.0f;
}

float Compressor::targetGainDb (float overDb, float slope) const noexcept
{
    // Quadratic soft knee centred on the threshold; it meets the flat line at −knee/2 and the
    // ratio line at +knee/2.
    if (2.0f * overDb < -kneeDb)
        return 0.0f;
    if (kneeDb >= 2.0f * std::abs (overDb))
    {
        const float x = overDb + 0.5f * kneeDb;
        return slope * x * x / (2.0f * kneeDb);
    }
    return slope * overDb;
}

void Compressor::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        gainReduction.exchange (0.0f);
        return;
    }

    const bool isFet = mode == fet;
    const bool isOpto = mode == opto;
    const float slope = 1.0f / ratio - 1.0f;
    float chunkMin = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // Linked detection: the loudest channel drives the one gain that every channel gets.
        float peak = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            peak = std::max (peak, std::abs (channels[ch][i]));

        meanSquare += (peak * peak - meanSquare) * detectorCoeff;

        // 1.41 lifts the RMS of a sine to its peak, so the threshold reads the same in every mode.
        const float level = isFet ? peak : std::sqrt (meanSquare) * 1.41f;
        const float overDb = 20.0f * std::log10 (std::max (level, 1.0e-9f)) - thresholdDb;
        const float target = targetGainDb (overDb, slope);

        if (target < gainDb)
        {
            gainDb += (target - gainDb) * attackCoeff;
        }
        else
        {
            float coeff = releaseCoeff;
            if (isOpto)
                coeff *= 1.0f / (1.0f + 0.15f * std::abs (gainDb)); // deeper reduction, slower recovery
            gainDb += (target - gainDb) * coeff;
        }

        const float g = std::pow (10.0f, 0.05f * gainDb) * makeupGain;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float v = channels[ch][i] * g;
            channels[ch][i] = isFet ? fetOutputStage (v) : v;
        }

        chunkMin = std::min (chunkMin, gainDb);
    }

    gainReduction.exchange (chunkMin);
}
} // namespace snv
