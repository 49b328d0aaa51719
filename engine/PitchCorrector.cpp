/*
 * Implements the pitch corrector's scale lookup, its note choice and its per-sample grain
 * resynthesis. process stores each input sample in a ring and lets the YIN detector trigger
 * updateCorrection, which sets a target correction in semitones. It then records analysis marks
 * one period apart and calls placeGrain for every synthesis centre; placeGrain overlap-adds
 * windowed, resampled grains into outAccum and weightAccum. Each output is read latency samples
 * behind the input, divided by its summed weight, cleared, and crossfaded with the equally delayed
 * dry sample. prepare must run before process.
 */
#include "engine/PitchCorrector.h"

#include <algorithm>
#include <cmath>

namespace snv
{
namespace
{
struct ScaleEntry
{
    const char* name;
    uint16_t mask;
};

constexpr ScaleEntry scaleTable[PitchCorrector::numScales] = {
    { "Chromatic", 0xFFF },        { "Major", 0xAB5 },           { "Natural Minor", 0x5AD },
    { "Harmonic Minor", 0x9AD },   { "Major Pentatonic", 0x295 }, { "Minor Pentatonic", 0x4A9 },
    { "Blues", 0x4E9 },            { "Dorian", 0x6AD },           { "Mixolydian", 0x6B5 },
};

int clampScale (int index) noexcept { return std::clamp (index, 0, PitchCorrector::numScales - 1); }

constexpr double pi = 3.14159265358979323846;
constexpr float hysteresisSemitones = 0.12f;
constexpr float maxFormantShift = 6.0f;
constexpr float weightFloor = 0.6f;     // keeps the sparse edges of the grain stream from blowing up
constexpr double minGrainStep = 8.0;    // bounds the grains placed per sample
} // namespace

const char* PitchCorrector::scaleName (int index) noexcept { return scaleTable[clampScale (index)].name; }

uint16_t PitchCorrector::scaleMask (int index) noexcept { return scaleTable[clampScale (index)].mask; }

// At 44100 Hz: 0.036 × 44100 = 1587.6, rounded up to 1588 samples.
int PitchCorrector::latencyForRate (double rate) noexcept { return (int) std::ceil (latencySeconds * rate); }

float PitchCorrector::retuneCoefficient (double speedMs, double rate) noexcept
{
    const double seconds = speedMs * 0.001;
    // A speed of 0 ms gives 1, a jump straight to the target; 50 ms at 48000 Hz gives 1 −
    // exp(−1/2400), about 0.000417 per sample.
    return seconds > 0.0 ? onePoleCoefficient (seconds, rate) : 1.0f;
}

// Example in a scale holding both 60 and 61, with lastTarget 60 and m 60.55: the nearest note is
// 61 at 0.45, but 0.45 + 0.12 = 0.57 exceeds 0.55, so 60 is kept.
int PitchCorrector::chooseTargetNote (float m, int key, int scale, int lastTarget) noexcept
{
    const unsigned mask = scaleMask (scale);
    const auto inScale = [mask, key] (int note) {
        // The double modulo keeps the pitch class in 0 … 11 below the key as well: note −1 with
        // key 0 gives 11.
        const int pitchClass = ((note - key) % 12 + 12) % 12;
        return ((mask >> pitchClass) & 1u) != 0;
    };

    const int rounded = (int) std::round (m);
    int best = rounded;
    float bestDistance = 1e9f;
    for (int c = rounded - 6; c <= rounded + 6; ++c)
    {
        const float distance = std::abs ((float) c - m);
        if (inScale (c) && distance < bestDistance) // ascending, strict: ties go to the lower note
        {
            best = c;
            bestDistance = distance;
        }
    }

    // A held note does not flip to its neighbour on small wobbles around the midpoint.
    if (lastTarget >= 0 && lastTarget != best && inScale (lastTarget)
        && std::abs ((float) best - m) + hysteresisSemitones > std::abs ((float) lastTarget - m))
        return lastTarget;

    return best;
}

void PitchCorrector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    detector.prepare (sampleRate);

    latency = latencyForRate (sampleRate);
    // Room for the look-ahead, the longest grain on both sides and the read-back of its source.
    bufferSize = nextPowerOfTwo ((int) (0.05 * sampleRate) + 4 * latency);
    // The power-of-two size lets & bufferMask wrap every position, including the negative ones the
    // cubic's first tap reaches; 44100 Hz gives 2205 + 4 × 1588 = 8557, rounded up to 16384.
    bufferMask = bufferSize - 1;

    input.assign ((size_t) bufferSize, 0.0f);
    outAccum.assign ((size_t) bufferSize, 0.0f);
    weightAccum.assign ((size_t) bufferSize, 0.0f);
    marks.assign ((size_t) numMarks, Mark {});

    unvoicedPeriod = (float) (0.005 * sampleRate);
    maxPeriod = (float) (sampleRate / detector.minFreq);

    writePos = markRead = markWrite = 0;
    nextMarkPos = synthPos = 0.0;
    targetCorrection = correction = 0.0f;
    pitchRatio = formantRatio = 1.0f;
    wet = 0.0f;
    lastTarget = -1;
    voiced = false;
    period = unvoicedPeriod;

    publish (-1.0f, -1.0f, 0.0f);
}

void PitchCorrector::publish (float detected, float target, float cents) noexcept
{
    detectedNote.exchange (detected);
    targetNote.exchange (target);
    correctionCents.exchange (cents);
}

float PitchCorrector::process (float x) noexcept
{
    const int64_t n = writePos;
    input[(size_t) (n & bufferMask)] = x;

    // Only a new detector result changes the target; the glide below still runs on every sample.
    if (detector.push (x))
        updateCorrection();

    correction += (targetCorrection - correction) * retuneCoeff;
    pitchRatio = pitchOn ? std::exp2 (correction / 12.0f) : 1.0f;

    // The clamp keeps the formant ratio between about 0.707 and 1.414.
    const float formantTarget = formantOn ? std::exp2 (std::clamp (formantShift, -maxFormantShift, maxFormantShift) / 12.0f) : 1.0f;
    formantRatio += (formantTarget - formantRatio) * formantSmoothing;

    // Analysis marks on a regular grid one period apart; a mark is recorded once the input
    // has run one spacing past it, so its grain's source is complete.
    const float spacing = voiced ? period : unvoicedPeriod;
    while ((double) n >= nextMarkPos + spacing)
    {
        if (markWrite - markRead >= numMarks)
            ++markRead; // synthesis fell behind: drop the oldest mark rather than grow
        marks[(size_t) (markWrite & (numMarks - 1))] = { nextMarkPos, spacing };
        ++markWrite;
        nextMarkPos += spacing;
    }

    // Grain centres advance by period / pitchRatio; each grain comes from the nearest mark.
    if (markWrite > markRead)
    {
        const Mark newest = marks[(size_t) ((markWrite - 1) & (numMarks - 1))];
        while (synthPos <= newest.position + 0.5 * newest.period)
        {
            // Moves on to the later mark when it is at least as close to synthPos; marks behind
            // markRead are never revisited.
            while (markRead + 1 < markWrite
                   && std::abs (marks[(size_t) ((markRead + 1) & (numMarks - 1))].position - synthPos)
                          <= std::abs (marks[(size_t) (markRead & (numMarks - 1))].position - synthPos))
                ++markRead;

            const Mark mark = marks[(size_t) (markRead & (numMarks - 1))];
            placeGrain (mark, synthPos);
            // A pitch ratio of 2 places grains half a period apart, an octave up; minGrainStep
            // caps the number of grains when the step gets tiny.
            synthPos += std::max ((double) mark.period / (double) pitchRatio, minGrainStep);
        }
    }

    // Grains only write at or after n − latency, so this slot is final; clearing it readies the
    // ring for when positions wrap round.
    const size_t r = (size_t) ((n - latency) & bufferMask);
    const float a = outAccum[r];
    const float w = weightAccum[r];
    outAccum[r] = 0.0f;
    weightAccum[r] = 0.0f;
    const float dry = input[r];

    wet += ((pitchOn || formantOn ? 1.0f : 0.0f) - wet) * wetSmoothing;
    // Example: a total weight of 0.3 is divided as if it were 0.6, so sparse coverage comes out
    // quieter rather than amplified.
    const float y = a / std::max (w, weightFloor);
    writePos = n + 1;
    // With both stages off, wet glides towards 0 and the result tends to input[r], the dry input
    // delayed by the same latency.
    return dry + (y - dry) * wet;
}

void PitchCorrector::placeGrain (const Mark& mark, double centre) noexcept
{
    const int64_t n = writePos;
    const int64_t played = n - latency; // output positions before this one are already out
    const double rho = formantRatio;
    // Because source = position + delta × rho, every grain reads at most one period either side of
    // its mark; the formant ratio only narrows or widens the grain in the output.
    const double halfWidth = (double) mark.period / rho;

    const int64_t first = std::max (played, (int64_t) std::ceil (centre - halfWidth));
    const int64_t last = (int64_t) std::floor (centre + halfWidth);
    const float* in = input.data();

    for (int64_t k = first; k <= last && k - played < bufferSize; ++k)
    {
        const double delta = (double) k - centre;
        // Never read past the newest sample: the last tap of the cubic is at n.
        const double source = std::min (mark.position + delta * rho, (double) (n - 2));
        const float weight = (float) (0.5 + 0.5 * std::cos (pi * delta / halfWidth));

        const double whole = std::floor (source);
        const float v = catmullRomRead (in, bufferMask, (int64_t) whole, (float) (source - whole));

        const size_t slot = (size_t) (k & bufferMask);
        outAccum[slot] += v * weight;
        weightAccum[slot] += weight;
    }
}

void PitchCorrector::updateCorrection() noexcept
{
    // When unvoiced, the correction glides back to 0 and the hysteresis starts afresh.
    voiced = detector.voiced;

    if (! voiced)
    {
        targetCorrection = 0.0f;
        lastTarget = -1;
        publish (-1.0f, -1.0f, 0.0f);
        return;
    }

    const float minPeriod = (float) (sampleRate / detector.maxFreq);
    period = std::clamp (detector.period, minPeriod, maxPeriod);

    const float frequency = (float) (sampleRate / period);
    const float m = 12.0f * std::log2 (frequency / 440.0f) + 69.0f;

    const int note = chooseTargetNote (m, key, scale, lastTarget);
    lastTarget = note;
    // Amount scales the step: m 60.3, note 60 and amount 0.5 give −0.15 semitones.
    targetCorrection = ((float) note - m) * std::clamp (amount, 0.0f, 1.0f);

    // The cents come from the smoothed correction, not from the target: −0.15 semitones shows as
    // −15.
    publish (m, (float) note, pitchOn ? correction * 100.0f : 0.0f);
}
} // namespace snv
