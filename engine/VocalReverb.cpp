#include "engine/VocalReverb.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
constexpr double filterQ = 0.7;
constexpr float outputScale = 0.35f; // brings the framework reverb's wet gain down to a vocal send level

struct TypeVoicing
{
    double roomBase, roomPerSize, dampBase, dampPerDamp, lowCutHz, highCutHz;
};

// Plate, Room, Hall.
constexpr std::array<TypeVoicing, 3> voicings { {
    { 0.55, 0.40, 0.05, 0.5, 220.0, 12000.0 },
    { 0.30, 0.35, 0.35, 0.6, 150.0, 8000.0 },
    { 0.70, 0.29, 0.20, 0.6, 120.0, 7000.0 },
} };
} // namespace

void VocalReverb::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    reverbUnit.setSampleRate (sampleRate);
    ringSize = nextPowerOfTwo ((int) (0.5 * sampleRate));
    ringMask = ringSize - 1;
    ringL.assign ((size_t) ringSize, 0.0f);
    ringR.assign ((size_t) ringSize, 0.0f);
    wetL.assign ((size_t) std::max (0, maxBlockSize), 0.0f);
    wetR.assign ((size_t) std::max (0, maxBlockSize), 0.0f);
    reverbUnit.reset();
    writeCount = 0;
    holdCounter = 0;
    for (auto& f : channelFilters)
        f.reset();
    gateEnvelope = 0.0f;
    gateGain = 0.0f;
}

void VocalReverb::setSettings (const Settings& newSettings) noexcept
{
    settings = newSettings;

    const float s = std::clamp (settings.size, 0.0f, 1.0f);
    const float d = std::clamp (settings.damp, 0.0f, 1.0f);
    // Any type outside the table is voiced as a Hall; the parameter never produces one.
    const auto& voicing = voicings[(size_t) std::clamp (settings.type, 0, 2)];

    juce::Reverb::Parameters params;
    params.roomSize = (float) (voicing.roomBase + voicing.roomPerSize * s);
    params.damping = (float) (voicing.dampBase + voicing.dampPerDamp * d);
    params.wetLevel = 1.0f;
    params.dryLevel = 0.0f;
    params.width = std::clamp (settings.width, 0.0f, 1.0f);
    params.freezeMode = 0.0f;
    reverbUnit.setParameters (params);

    const double lowCut = std::min (voicing.lowCutHz, 0.49 * sampleRate);
    const double highCut = std::min (voicing.highCutHz, 0.49 * sampleRate);
    BandLimiter::designAll (channelFilters, sampleRate, lowCut, highCut, filterQ);

    // Held in double before the truncation, so no value can overflow the int.
    const double asked = settings.predelay * 0.001 * sampleRate;
    const int longest = std::max (0, ringSize - 1);
    predelaySamples = asked >= (double) longest ? longest : (asked >= 0.0 ? (int) asked : 0);

    gateOpenCoeff = onePoleCoefficient (0.0005, sampleRate);
    gateCloseCoeff = onePoleCoefficient (0.012, sampleRate);
    gateReleaseCoeff = onePoleCoefficient (0.03, sampleRate);
}

void VocalReverb::processBlock (float* const* channels, int numChannels, int numSamples) noexcept
{
    float* ch0 = channels[0];
    float* ch1 = numChannels >= 2 ? channels[1] : nullptr;

    const int capacity = (int) wetL.size();
    if (capacity == 0) // never prepared: there is nowhere to carry the signal
        return;

    if (numSamples <= 0)
    {
        processPiece (ch0, ch1, 0);
        return;
    }

    // A longer call than prepared for runs in pieces instead of overrunning the scratch; every
    // pass is a running per-sample process, so the result is the same as one call.
    for (int start = 0; start < numSamples; start += capacity)
        processPiece (ch0 + start, ch1 != nullptr ? ch1 + start : nullptr, std::min (capacity, numSamples - start));
}

void VocalReverb::processPiece (float* ch0, float* ch1, int numSamples) noexcept
{
    // Pass 1: predelay, then the low cut in front of the reverb.
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = ch0[i];
        const float xR = ch1 != nullptr ? ch1[i] : xL;
        ringL[(size_t) (writeCount & ringMask)] = xL;
        ringR[(size_t) (writeCount & ringMask)] = xR;
        const auto r = (size_t) ((writeCount - predelaySamples) & ringMask);
        wetL[(size_t) i] = channelFilters[0].lowCut.process (ringL[r]);
        wetR[(size_t) i] = channelFilters[1].lowCut.process (ringR[r]);
        ++writeCount;
    }

    // Pass 2: the framework reverb, fully wet.
    reverbUnit.processStereo (wetL.data(), wetR.data(), numSamples);

    // Pass 3: high cut, output scale, gate, and the wet added to the dry.
    const float thr = std::pow (10.0f, 0.05f * settings.gateThresh);
    const int hold = (int) (settings.gateHold * 0.001 * sampleRate);
    const float wetMix = settings.mix;

    for (int i = 0; i < numSamples; ++i)
    {
        float yL = channelFilters[0].highCut.process (wetL[(size_t) i]) * outputScale;
        float yR = channelFilters[1].highCut.process (wetR[(size_t) i]) * outputScale;

        if (settings.gate)
        {
            // Keyed from the module's input, still unchanged in the channels at this point.
            const float level = std::max (std::abs (ch0[i]), ch1 != nullptr ? std::abs (ch1[i]) : 0.0f);
            if (level > gateEnvelope)
                gateEnvelope = level;
            else
                gateEnvelope += (level - gateEnvelope) * gateReleaseCoeff;

            bool open = false;
            if (gateEnvelope > thr)
            {
                holdCounter = hold;
                open = holdCounter > 0;
            }
            else if (holdCounter > 0)
            {
                --holdCounter;
                open = holdCounter > 0;
            }

            const float target = open ? 1.0f : 0.0f;
            gateGain += (target - gateGain) * (target > gateGain ? gateOpenCoeff : gateCloseCoeff);
            yL *= gateGain;
            yR *= gateGain;
        }

        ch0[i] += wetMix * yL;
        if (ch1 != nullptr)
            ch1[i] += wetMix * yR;
    }
}
} // namespace snv
