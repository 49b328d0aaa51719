#include "engine/YinDetector.h"

#include <algorithm>
#include <cmath>

namespace snv
{
void YinDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Keep the decimated rate between 11 and 33 kHz: enough for a 1 kHz fundamental, and the
    // analysis cost stays nearly independent of the device rate.
    decimation = sampleRate > 130000.0 ? 8 : (sampleRate > 60000.0 ? 4 : 2);
    decimatedRate = sampleRate / decimation;

    const int longestPeriod = (int) std::ceil (decimatedRate / minFreq);
    maxLag = longestPeriod + 2;
    windowSize = longestPeriod + 2;

    const int shortestPeriod = (int) std::floor (decimatedRate / maxFreq);
    minLag = shortestPeriod >= 3 ? shortestPeriod : 2;

    ringSize = 2 * longestPeriod + 8;
    ring.assign ((size_t) (2 * ringSize), 0.0f);
    cmndf.assign ((size_t) (maxLag + 2), 0.0f);

    hopSize = (int) std::round (decimatedRate * hopSeconds);
    if (hopSize < 2)
        hopSize = 1;

    // The only anti-alias filter before decimation: two identical low-pass sections, Q 0.6.
    const double cutoff = std::min (0.49 * sampleRate, 1100.0);
    for (auto& section : preFilter)
    {
        section.setLowPass (sampleRate, cutoff, 0.6);
        section.reset();
    }

    writeIndex = decimationCount = hopCount = 0;
    period = 0.0f;
    voiced = false;
}

bool YinDetector::push (float x) noexcept
{
    const float y = preFilter[1].process (preFilter[0].process (x));

    if (++decimationCount < decimation)
        return false;
    decimationCount = 0;

    ring[(size_t) writeIndex] = y;
    ring[(size_t) (writeIndex + ringSize)] = y;
    writeIndex = (writeIndex + 1) % ringSize;

    if (++hopCount < hopSize)
        return false;
    hopCount = 0;

    analyse();
    return true;
}

namespace
{
/** Σ (a[j] − b[j])², each difference and square in float, summed in double. Four partial sums
    break the chain of dependent additions, which otherwise bounds the whole analysis. */
double squaredDifference (const float* a, const float* b, int length) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int j = 0;
    for (; j + 4 <= length; j += 4)
    {
        const float d0 = a[j] - b[j], d1 = a[j + 1] - b[j + 1], d2 = a[j + 2] - b[j + 2], d3 = a[j + 3] - b[j + 3];
        s0 += (double) (d0 * d0);
        s1 += (double) (d1 * d1);
        s2 += (double) (d2 * d2);
        s3 += (double) (d3 * d3);
    }
    for (; j < length; ++j)
    {
        const float d = a[j] - b[j];
        s0 += (double) (d * d);
    }
    return (s0 + s1) + (s2 + s3);
}
} // namespace

void YinDetector::analyse() noexcept
{
    const int frameLength = maxLag + windowSize;
    const float* x = ring.data() + writeIndex + ringSize - frameLength; // oldest sample first

    double energy = 0.0;
    for (int j = 0; j < frameLength; ++j)
        energy += (double) (x[j] * x[j]);

    if (std::sqrt (energy / frameLength) < levelGate)
    {
        voiced = false;
        return;
    }

    cmndf[0] = 1.0f;
    double runningSum = 0.0;
    for (int tau = 1; tau <= maxLag; ++tau)
    {
        const double d = squaredDifference (x, x + tau, windowSize);
        runningSum += d;
        cmndf[(size_t) tau] = runningSum > 0.0 ? (float) (d * tau / runningSum) : 1.0f;
    }

    if (const auto lag = chooseLag (cmndf.data(), minLag, maxLag))
    {
        period = (float) decimation * *lag;
        voiced = true;
    }
    else
    {
        voiced = false;
    }
}

std::optional<float> YinDetector::chooseLag (const float* d, int minLag, int maxLag) noexcept
{
    if (minLag >= maxLag)
        return std::nullopt;

    int tau = -1;
    for (int t = minLag; t < maxLag; ++t)
    {
        if (d[t] < threshold)
        {
            tau = t;
            break;
        }
    }

    if (tau >= 0)
    {
        // The first dip below the threshold, followed down to the bottom of its valley.
        while (tau + 1 < maxLag && d[tau] > d[tau + 1])
            ++tau;
    }
    else
    {
        // Nothing clearly periodic: take the deepest dip if it is still fairly deep.
        float best = 10.0f;
        for (int t = minLag; t < maxLag; ++t)
        {
            if (d[t] < best)
            {
                best = d[t];
                tau = t;
            }
        }
        if (tau < 0 || best > fallbackLimit)
            return std::nullopt;
    }

    float refined = (float) tau;
    if (tau >= 2 && tau < maxLag)
    {
        const float a = d[tau - 1], b = d[tau], c = d[tau + 1];
        const float den = a - 2.0f * b + c;
        if (std::abs (den) > 1e-9f)
            refined = (float) tau + std::clamp (0.5f * (a - c) / den, -0.5f, 0.5f);
    }
    return refined;
}
} // namespace snv
