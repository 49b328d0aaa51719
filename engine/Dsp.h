#pragma once

#include <cmath>
#include <cstdint>

// Small DSP helpers shared by every processing module: one biquad section, the one-pole
// smoothing coefficient and the Catmull-Rom read used on all the sample rings.
namespace snv
{
constexpr double twoPi = 6.283185307179586476925286766559;

/** One second-order section in transposed direct form II. Coefficients are designed in
    double precision and stored as float, already divided by a0. Redesigning never clears
    the state, so a filter can be retuned while it runs; a fresh section passes its input. */
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    inline float process (float x) noexcept
    {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { z1 = z2 = 0.0f; }

    /** Stores b/a0 and a/a0 as float. */
    void setCoefficients (double nb0, double nb1, double nb2, double na0, double na1, double na2) noexcept
    {
        b0 = (float) (nb0 / na0);
        b1 = (float) (nb1 / na0);
        b2 = (float) (nb2 / na0);
        a1 = (float) (na1 / na0);
        a2 = (float) (na2 / na0);
    }

    void setPassThrough() noexcept { b0 = 1.0f; b1 = b2 = a1 = a2 = 0.0f; }

    /** Takes another section's coefficients and keeps this one's state: identical sections
        (one per channel or in series) are designed once and copied. */
    void copyCoefficientsFrom (const Biquad& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }

    // Audio EQ Cookbook designs. alpha = sin(w0) / (2 q); no cutoff limits here: each module
    // clamps its own cutoff before designing.
    void setLowPass (double sampleRate, double freq, double q) noexcept
    {
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
        setCoefficients ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    void setHighPass (double sampleRate, double freq, double q) noexcept
    {
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
        setCoefficients ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    void setBandPass (double sampleRate, double freq, double q) noexcept // constant 0 dB peak gain
    {
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
        setCoefficients (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    }

    void setPeak (double sampleRate, double freq, double q, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
        setCoefficients (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
    }

    /** Shelf with slope 1 (alpha = sin(w0)/2 · √2). */
    void setLowShelf (double sampleRate, double freq, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
        const double k = 2.0 * std::sqrt (A) * alpha;
        setCoefficients (A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                         A * ((A + 1.0) - (A - 1.0) * c - k), (A + 1.0) + (A - 1.0) * c + k,
                         -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);
    }

    /** Shelf with slope 1 (alpha = sin(w0)/2 · √2). */
    void setHighShelf (double sampleRate, double freq, double gainDb) noexcept
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = twoPi * freq / sampleRate, c = std::cos (w0), alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
        const double k = 2.0 * std::sqrt (A) * alpha;
        setCoefficients (A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                         A * ((A + 1.0) + (A - 1.0) * c - k), (A + 1.0) - (A - 1.0) * c + k,
                         2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
    }
};

/** A high-pass (low cut) and a low-pass (high cut) in series, as the delay's and reverb's wet
    paths use them. */
struct BandLimiter
{
    Biquad lowCut;  // high-pass
    Biquad highCut; // low-pass

    float process (float x) noexcept { return highCut.process (lowCut.process (x)); }

    void reset() noexcept
    {
        lowCut.reset();
        highCut.reset();
    }

    /** Designs both sections once and gives every limiter of `limiters` the same coefficients. */
    template <typename Limiters>
    static void designAll (Limiters& limiters, double sampleRate, double lowCutHz, double highCutHz, double q) noexcept
    {
        Biquad lowCutSection, highCutSection;
        lowCutSection.setHighPass (sampleRate, lowCutHz, q);
        highCutSection.setLowPass (sampleRate, highCutHz, q);
        for (auto& limiter : limiters)
        {
            limiter.lowCut.copyCoefficientsFrom (lowCutSection);
            limiter.highCut.copyCoefficientsFrom (highCutSection);
        }
    }
};

/** One-pole smoothing coefficient for a time constant in seconds: 1 − exp(−1/(t·rate)),
    computed in double, stored as float. A follower moves as s += (target − s) · coefficient. */
inline float onePoleCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

/** Catmull-Rom cubic through p0..p3, evaluated at fraction f between p1 and p2. */
inline float catmullRom (float p0, float p1, float p2, float p3, float f) noexcept
{
    return p1 + f * (0.5f * (p2 - p0)
                     + f * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3)
                            + f * (0.5f * (p3 - p0) + 1.5f * (p1 - p2))));
}

/** Catmull-Rom read of a power-of-two ring at integer index i (taps i−1 … i+2) plus fraction f. */
inline float catmullRomRead (const float* ring, int64_t mask, int64_t i, float f) noexcept
{
    return catmullRom (ring[(i - 1) & mask], ring[i & mask], ring[(i + 1) & mask], ring[(i + 2) & mask], f);
}

/** Smallest power of two that is at least n (n ≥ 1). */
inline int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

/** 10^(0.05·dB) in float, with no floor. */
inline float decibelsToGain (float dB) noexcept { return std::pow (10.0f, 0.05f * dB); }
} // namespace snv
