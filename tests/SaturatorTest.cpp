#include <gtest/gtest.h>

#include "engine/Saturator.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using snv::Saturator;

const double rates[] = { 44100.0, 48000.0, 96000.0 };

Saturator makeSaturator (double rate, int type, float driveDb, float mix = 1.0f)
{
    Saturator s;
    s.reset (rate);
    s.setSettings (type, driveDb, mix);
    return s;
}

/** The shapes, written out in double for reference. */
double referenceShape (int type, double v)
{
    switch (type)
    {
        case 0: return std::tanh (v + 0.22) - std::tanh (0.22);
        case 2: return std::clamp (v + 0.12, -1.0, 1.0) - 0.12;
        default: return std::tanh (v);
    }
}

double referenceIntegral (int type, double v)
{
    const auto clipIntegral = [] (double a) { return std::abs (a) <= 1.0 ? 0.5 * a * a : std::abs (a) - 0.5; };
    switch (type)
    {
        case 0: return std::log (std::cosh (v + 0.22)) - v * std::tanh (0.22);
        case 2: return clipIntegral (v + 0.12) - 0.12 * v;
        default: return std::log (std::cosh (v));
    }
}

double referenceCompensation (int type, double driveDb)
{
    return 0.25 / std::abs (referenceShape (type, 0.25 * std::pow (10.0, driveDb / 20.0)));
}

/** Magnitude of the DFT bin at `bin` cycles per window (Goertzel). */
double binPower (const std::vector<float>& x, size_t first, size_t length, double bin)
{
    const double coeff = 2.0 * std::cos (snv::twoPi * bin / (double) length);
    double s1 = 0.0, s2 = 0.0;
    for (size_t n = 0; n < length; ++n)
    {
        const double s = x[first + n] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}
} // namespace

TEST (Saturator, CompensationKeepsAQuarterAtItsLevel)
{
    struct Case { int type; float driveDb; };
    const Case cases[] = { { 0, 0.0f }, { 1, 0.0f }, { 2, 0.0f }, { 0, 12.0f }, { 1, 24.0f }, { 2, 12.0f }, { 1, 30.0f } };
    for (const auto& c : cases)
    {
        const auto s = makeSaturator (48000.0, c.type, c.driveDb);
        EXPECT_NEAR (s.getCompensation(), referenceCompensation (c.type, c.driveDb), 2e-5) << c.type << " " << c.driveDb;
    }
    EXPECT_EQ (makeSaturator (48000.0, 2, 0.0f).getCompensation(), 1.0f);
    EXPECT_NEAR (makeSaturator (48000.0, 1, 0.0f).getCompensation(), 1.0207, 1e-4);
    EXPECT_NEAR (makeSaturator (48000.0, 0, 0.0f).getCompensation(), 1.1277, 1e-4);
}

TEST (Saturator, ConstantInputSettlesOnTheShapeThroughTheMidpoint)
{
    // The first sample is a step from silence, shaped by the antiderivative difference; from
    // then on the driven value repeats, which must take the midpoint path (a division would
    // give 0/0) and land exactly on s(u). Undoing the DC blocker on the first two outputs:
    // y0 = e0 and y1 = e1 + (1 − c)·e0. Edge shows its asymmetry: +0.88 and −1.12.
    struct Case { int type; float driveDb, x; };
    const Case cases[] = { { 2, 0.0f, 10.0f }, { 2, 0.0f, -10.0f }, { 2, 12.0f, 10.0f }, { 2, 12.0f, -10.0f },
                           { 2, 0.0f, 0.3f }, { 0, 6.0f, 0.6f }, { 0, 18.0f, -0.4f }, { 0, 0.0f, 2.0f } };
    for (double rate : rates)
        for (const auto& c : cases)
        {
            auto s = makeSaturator (rate, c.type, c.driveDb);
            std::vector<float> x (64, c.x);
            float* channels[] = { x.data() };
            s.processBlock (channels, 1, (int) x.size());

            const double compensation = referenceCompensation (c.type, c.driveDb);
            const double u = c.x * std::pow (10.0, c.driveDb / 20.0);
            const double firstStep = compensation * (referenceIntegral (c.type, u) - referenceIntegral (c.type, 0.0)) / u;
            const double settled = compensation * referenceShape (c.type, u);
            const double dc = s.getDcCoefficient();

            const auto what = ::testing::Message() << rate << " type " << c.type << " drive " << c.driveDb << " x " << c.x;
            ASSERT_TRUE (std::isfinite (x[1])) << what;
            EXPECT_NEAR (x[0], firstStep, 2e-5 * std::abs (c.x)) << what;
            EXPECT_NEAR (x[1] + (1.0 - dc) * x[0], settled, 2e-5 * std::abs (c.x)) << what;
        }

    // The settled Edge levels before the DC blocker: exactly the clip points at 0 dB drive.
    EXPECT_EQ (Saturator::shape (Saturator::edge, 10.0f), 0.88f);
    EXPECT_EQ (Saturator::shape (Saturator::edge, -10.0f), -1.12f);
}

TEST (Saturator, DcBlockerDecaysWithATwelveHertzPole)
{
    for (double rate : rates)
    {
        auto s = makeSaturator (rate, Saturator::edge, 0.0f);
        const double pole = std::exp (-snv::twoPi * 12.0 / rate);
        EXPECT_NEAR (s.getDcCoefficient(), pole, 1e-7);

        // A constant input in odd chunks: after the first step the output decays by the pole.
        std::vector<float> y ((size_t) rate, 0.5f);
        for (size_t start = 0; start < y.size(); start += 255)
        {
            float* channels[] = { y.data() + start };
            s.processBlock (channels, 1, (int) std::min<size_t> (255, y.size() - start));
        }

        for (size_t n = 2; n < 300; ++n)
            ASSERT_NEAR (y[n] / y[n - 1], pole, 2e-5) << rate << " " << n;
        for (size_t n = (size_t) (rate / 2); n < y.size(); ++n)
            ASSERT_LT (std::abs (y[n]), 1e-6f) << rate << " " << n;
    }
}

TEST (Saturator, MixSmootherIsSharedByBothChannels)
{
    // With the mix stepped from 1 to 0, a chunk of n samples takes 2n smoother steps:
    // channel 0's sample k uses 0.998^(k+1), channel 1's sample k uses 0.998^(n+k+1), and the
    // next chunk continues from 0.998^(2n).
    const int n = 37;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);

    auto wet = makeSaturator (48000.0, Saturator::edge, 30.0f, 1.0f);
    auto gliding = makeSaturator (48000.0, Saturator::edge, 30.0f, 1.0f);
    gliding.setSettings (Saturator::edge, 30.0f, 0.0f);
    EXPECT_EQ (gliding.getMixCurrent(), 1.0f);

    int step = 0;
    for (int chunk = 0; chunk < 2; ++chunk)
    {
        std::vector<float> in0 (n), in1 (n);
        for (int i = 0; i < n; ++i)
            in0[(size_t) i] = dist (rng), in1[(size_t) i] = dist (rng);
        auto w0 = in0, w1 = in1, g0 = in0, g1 = in1;
        float* wetChannels[] = { w0.data(), w1.data() };
        float* glidingChannels[] = { g0.data(), g1.data() };
        wet.processBlock (wetChannels, 2, n);
        gliding.processBlock (glidingChannels, 2, n);

        const auto check = [&] (const std::vector<float>& in, const std::vector<float>& e, const std::vector<float>& out)
        {
            for (int i = 0; i < n; ++i)
            {
                ++step;
                const double x = in[(size_t) i];
                const double m = (out[(size_t) i] - x) / (e[(size_t) i] - x);
                ASSERT_NEAR (m, std::pow (0.998, step), 2e-5) << "step " << step;
            }
        };
        check (in0, w0, g0);
        check (in1, w1, g1);
        EXPECT_NEAR (gliding.getMixCurrent(), std::pow (0.998, step), 1e-5);
    }
}

TEST (Saturator, ProcessesAtMostTwoChannels)
{
    auto s = makeSaturator (48000.0, Saturator::tube, 20.0f);
    std::vector<float> a (50, 0.3f), b (50, -0.3f), c (50, 0.3f);
    float* channels[] = { a.data(), b.data(), c.data() };

    s.processBlock (channels, 0, 50);
    s.processBlock (channels, 3, 0);
    s.processBlock (channels, -1, 50);
    EXPECT_EQ (s.getMixCurrent(), 1.0f);
    EXPECT_EQ (a[0], 0.3f);

    s.processBlock (channels, 3, 50);
    EXPECT_NE (a[10], 0.3f);
    EXPECT_NE (b[10], -0.3f);
    for (float v : c)
        ASSERT_EQ (v, 0.3f);
}

TEST (Saturator, TapeLowPassRunsOnlyForTape)
{
    auto s = makeSaturator (48000.0, Saturator::tube, 12.0f);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x (301);
    const auto runBlock = [&]
    {
        for (auto& v : x)
            v = dist (rng);
        float* channels[] = { x.data() };
        s.processBlock (channels, 1, (int) x.size());
    };

    runBlock();
    EXPECT_EQ (s.getChannelState (0).tapeLowPass.z1, 0.0f);

    s.setSettings (Saturator::tape, 12.0f, 1.0f);
    runBlock();
    const auto held = s.getChannelState (0).tapeLowPass;
    EXPECT_NE (held.z1, 0.0f);

    // Back to Tube: the Tape filter keeps what it held for the next time Tape is chosen.
    s.setSettings (Saturator::tube, 12.0f, 1.0f);
    runBlock();
    EXPECT_EQ (s.getChannelState (0).tapeLowPass.z1, held.z1);
    EXPECT_EQ (s.getChannelState (0).tapeLowPass.z2, held.z2);
}

TEST (Saturator, UnknownTypeBehavesAsTape)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> a (999);
    for (auto& v : a)
        v = dist (rng);
    auto b = a;

    auto tape = makeSaturator (96000.0, Saturator::tape, 9.0f, 0.7f);
    auto other = makeSaturator (96000.0, 7, 9.0f, 0.7f);
    float* ca[] = { a.data() };
    float* cb[] = { b.data() };
    tape.processBlock (ca, 1, (int) a.size());
    other.processBlock (cb, 1, (int) b.size());
    EXPECT_EQ (a, b);
}

TEST (Saturator, ResetClearsStateButKeepsSettings)
{
    auto s = makeSaturator (48000.0, Saturator::tape, 10.0f, 0.0f);
    std::vector<float> l (300, 0.4f), r (300, -0.2f);
    float* channels[] = { l.data(), r.data() };
    s.processBlock (channels, 2, 300);

    const float mixBefore = s.getMixCurrent(), compensation = s.getCompensation(), dc = s.getDcCoefficient();
    s.reset (96000.0);
    EXPECT_EQ (s.getSampleRate(), 96000.0);
    EXPECT_EQ (s.getMixCurrent(), mixBefore);
    EXPECT_EQ (s.getMixTarget(), 0.0f);
    EXPECT_EQ (s.getCompensation(), compensation);
    EXPECT_EQ (s.getDcCoefficient(), dc); // recomputed only by the next settings call
    EXPECT_EQ (s.getType(), (int) Saturator::tape);
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& state = s.getChannelState (ch);
        EXPECT_EQ (state.lastDriven, 0.0f);
        EXPECT_EQ (state.dcLastIn, 0.0f);
        EXPECT_EQ (state.dcLastOut, 0.0f);
        EXPECT_EQ (state.tapeLowPass.z1, 0.0f);
        EXPECT_EQ (state.tapeLowPass.z2, 0.0f);
        EXPECT_EQ (state.tapeLowPass.b0, 1.0f);
        EXPECT_EQ (state.tapeLowPass.a1, 0.0f);
    }
    s.setSettings (Saturator::tape, 10.0f, 0.0f);
    EXPECT_NEAR (s.getDcCoefficient(), std::exp (-snv::twoPi * 12.0 / 96000.0), 1e-7);
}

TEST (Saturator, AntiderivativeSuppressesAliasing)
{
    // A high sine driven hard folds its upper harmonics back into the band, most audibly
    // where they land below the fundamental, off any harmonic. Against plain waveshaping of
    // the same samples (same drive and compensation) the antiderivative form must cut that
    // folded energy, relative to the fundamental, by a wide margin, and the total folded
    // energy by a clear one.
    for (double rate : rates)
        for (int type : { (int) Saturator::tube, (int) Saturator::tape, (int) Saturator::edge })
        {
            const auto fs = (size_t) rate;
            const size_t warmUp = fs / 10;
            const double f0 = std::round (0.15 * rate) + 1.0; // whole cycles in the one-second window
            const float driveDb = 24.0f;

            std::vector<float> x (warmUp + fs);
            for (size_t n = 0; n < x.size(); ++n)
                x[n] = (float) (0.8 * std::sin (snv::twoPi * f0 * (double) n / rate));

            auto s = makeSaturator (rate, type, driveDb);
            std::vector<float> smooth = x;
            for (size_t start = 0; start < smooth.size(); start += 256)
            {
                float* channels[] = { smooth.data() + start };
                s.processBlock (channels, 1, (int) std::min<size_t> (256, smooth.size() - start));
            }

            // Plain waveshaping with the same drive, compensation and, for Tape, the same low-pass.
            snv::Biquad tapeLowPass;
            if (type == Saturator::tape)
                tapeLowPass.setLowPass (rate, std::min (11000.0, 0.49 * rate), 0.6);
            std::vector<float> plain (x.size());
            for (size_t n = 0; n < x.size(); ++n)
                plain[n] = tapeLowPass.process (Saturator::shape (type, s.getDrive() * x[n]) * s.getCompensation());

            // Folded energy (harmonics 2 … 80 above Nyquist, reflected) up to `limit`, in dB
            // against the fundamental.
            const auto foldedDb = [&] (const std::vector<float>& y, double limit)
            {
                double aliased = 0.0;
                for (int k = 2; k <= 80; ++k)
                {
                    const double h = k * f0;
                    if (h <= rate / 2)
                        continue;
                    double folded = std::fmod (h, rate);
                    if (folded > rate / 2)
                        folded = rate - folded;
                    if (folded > limit || std::abs (std::remainder (folded, f0)) < 0.5)
                        continue; // above the band asked for, or on a true harmonic
                    aliased += binPower (y, warmUp, fs, folded);
                }
                return 10.0 * std::log10 (aliased / binPower (y, warmUp, fs, f0));
            };

            const double belowSmooth = foldedDb (smooth, f0), belowPlain = foldedDb (plain, f0);
            const double allSmooth = foldedDb (smooth, rate), allPlain = foldedDb (plain, rate);
            const auto what = ::testing::Message() << rate << " Hz, type " << type << ", f0 " << f0 << " Hz: below f0 "
                                                   << belowSmooth << " dB against " << belowPlain << " dB plain; all "
                                                   << allSmooth << " against " << allPlain;
            EXPECT_LT (belowSmooth, belowPlain - 15.0) << what;
            EXPECT_LT (allSmooth, allPlain - 10.0) << what;
        }
}
