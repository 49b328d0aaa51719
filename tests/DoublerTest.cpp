#include <gtest/gtest.h>

#include "engine/Doubler.h"
#include "ProcessorTestUtils.h"
#include "DspTestUtils.h"

#include <cmath>
#include <random>
#include <vector>

namespace
{
using snv::Doubler;

using dsptest::noise;
using dsptest::Stereo;

Stereo run (Doubler& d, const std::vector<float>& input) { return dsptest::runMonoToStereo (d, input); }

Doubler makeDoubler (double rate, int voices, float level, float width)
{
    Doubler d;
    d.prepare (rate);
    d.designLowPasses();
    d.voices = voices;
    d.level = level;
    d.width = width;
    return d;
}

const double rates[] = { 44100.0, 48000.0, 96000.0 };

/** Plain fractional delay on a linear array (silence before the start), the naive reference
    for a copy with no pitch wobble. */
float delayedRead (const std::vector<float>& x, double position)
{
    const auto at = [&x] (int64_t i) { return i >= 0 && i < (int64_t) x.size() ? x[(size_t) i] : 0.0f; };
    const double whole = std::floor (position);
    const auto i = (int64_t) whole;
    return snv::catmullRom (at (i - 1), at (i), at (i + 1), at (i + 2), (float) (position - whole));
}
} // namespace

TEST (Doubler, RingCoversAQuarterSecond)
{
    const std::pair<double, int> cases[] = { { 44100.0, 16384 }, { 48000.0, 16384 }, { 88200.0, 32768 },
                                             { 96000.0, 32768 }, { 192000.0, 65536 } };
    for (const auto& [rate, size] : cases)
    {
        Doubler d;
        d.prepare (rate);
        EXPECT_EQ (d.getRingSize(), size) << rate;
    }
}

TEST (Doubler, LevelZeroPassesTheDryVoice)
{
    const auto input = noise (20000, 1);
    for (double rate : rates)
    {
        // Two voices: both sides are the input exactly.
        auto two = makeDoubler (rate, 2, 0.0f, 0.8f);
        const auto a = run (two, input);
        // One voice at full width: the dry voice is pushed left, half of it stays right.
        auto one = makeDoubler (rate, 1, 0.0f, 1.0f);
        const auto b = run (one, input);

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (a.left[i], input[i]) << rate << " " << i;
            ASSERT_EQ (a.right[i], input[i]) << rate << " " << i;
            ASSERT_EQ (b.left[i], input[i]) << rate << " " << i;
            ASSERT_EQ (b.right[i], 0.5f * input[i]) << rate << " " << i;
        }
    }
}

TEST (Doubler, WidthZeroIsMono)
{
    const auto input = noise (20000, 2);
    for (double rate : rates)
        for (int voices : { 1, 2 })
        {
            auto d = makeDoubler (rate, voices, 0.9f, 0.0f);
            d.detune = 25.0f;
            const auto out = run (d, input);
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ (out.left[i], out.right[i]) << rate << " voices " << voices << " " << i;
        }
}

TEST (Doubler, DryShareFollowsLevel)
{
    // On the first sample the copies are still silent (every delay is at least 4 samples),
    // so the output shows the dry share alone: 1/sqrt(g² + 1), and c times that on the right
    // with one voice.
    struct Case { int voices; float level, width, left, right; };
    const float invSqrt2 = 1.0f / std::sqrt (2.0f);
    const Case cases[] = { { 2, 1.0f, 0.8f, invSqrt2, invSqrt2 },
                           { 2, 0.5f, 0.0f, 1.0f / std::sqrt (1.25f), 1.0f / std::sqrt (1.25f) },
                           { 1, 1.0f, 1.0f, invSqrt2, 0.5f * invSqrt2 },
                           { 1, 1.0f, 0.4f, invSqrt2, 0.8f * invSqrt2 },
                           { 1, 2.0f, 1.5f, invSqrt2, 0.5f * invSqrt2 } }; // out-of-range level and width are clamped
    for (const auto& c : cases)
    {
        auto d = makeDoubler (48000.0, c.voices, c.level, c.width);
        float l = 0.0f, r = 0.0f;
        d.process (1.0f, l, r);
        EXPECT_NEAR (l, c.left, 1e-6f) << c.voices << " " << c.level << " " << c.width;
        EXPECT_NEAR (r, c.right, 1e-6f) << c.voices << " " << c.level << " " << c.width;
    }
}

TEST (Doubler, DetuneZeroGivesFixedDelays)
{
    // Without wobble each copy is the input delayed by base1 = delay · rate and
    // base2 = 1.55 · base1 + 4 ms, then low-passed. Long enough to wrap the ring twice.
    const auto input = noise (70000, 3);
    for (double rate : rates)
        for (float delayMs : { 5.0f, 20.0f, 60.0f })
        {
            auto d = makeDoubler (rate, 2, 1.0f, 1.0f);
            d.detune = 0.0f;
            d.delayMs = delayMs;
            d.rate = 3.0f;
            const auto out = run (d, input);

            const double base1 = delayMs * 0.001 * rate;
            const double base2 = 1.55 * base1 + 0.004 * rate;
            snv::Biquad lp1, lp2;
            lp1.setLowPass (rate, 9000.0, 1.0 / std::sqrt (2.0));
            lp2.setLowPass (rate, 7500.0, 1.0 / std::sqrt (2.0));

            // With level 1 and width 1: left = (x + 0.75·y1)/√2, right = (x + 0.75·y2)/√2.
            const float norm = 1.0f / std::sqrt (2.0f);
            double worst = 0.0;
            for (size_t n = 0; n < input.size(); ++n)
            {
                const float y1 = lp1.process (delayedRead (input, (double) n - base1));
                const float y2 = lp2.process (delayedRead (input, (double) n - base2));
                worst = std::max (worst, (double) std::abs (out.left[n] - norm * (input[n] + 0.75f * y1)));
                worst = std::max (worst, (double) std::abs (out.right[n] - norm * (input[n] + 0.75f * y2)));
            }
            EXPECT_LT (worst, 2e-5) << rate << " " << delayMs;
        }
}

TEST (Doubler, DelaysFollowTheirOscillators)
{
    // A ramp goes through the interpolation unchanged and through each low-pass as the same
    // ramp a fixed group delay later, so each copy shows its own delay: D = n − τ − y/ε.
    // Voice 1: base1 + depth1 · (0.8 sin 2π φ0 + 0.2 sin 2π φ2); voice 2: base2 − depth2 ·
    // (0.8 sin 2π φ1 + 0.2 sin 2π φ3), the depths set so that the main oscillator's peak
    // pitch bend is the detune, capped to keep every delay at least 4 samples.
    struct Case { double rate; float delayMs, detune, lfoRate; };
    const Case cases[] = { { 48000.0, 22.0f, 8.0f, 0.6f }, { 44100.0, 40.0f, 30.0f, 2.5f },
                           { 96000.0, 12.0f, 15.0f, 1.0f }, { 48000.0, 5.0f, 30.0f, 0.05f } }; // the last one is capped
    for (const auto& c : cases)
    {
        const size_t length = (size_t) (1.5 * c.rate);
        const double slope = 1.0 / (double) length;
        std::vector<float> ramp (length);
        for (size_t n = 0; n < length; ++n)
            ramp[n] = (float) ((double) n * slope);

        auto d = makeDoubler (c.rate, 2, 1.0f, 1.0f);
        d.delayMs = c.delayMs;
        d.detune = c.detune;
        d.rate = c.lfoRate;
        const auto out = run (d, ramp);

        // Group delay of each low-pass at DC, measured on the same ramp.
        const auto groupDelay = [&] (double cutoff)
        {
            snv::Biquad lp;
            lp.setLowPass (c.rate, cutoff, 1.0 / std::sqrt (2.0));
            float y = 0.0f;
            for (size_t n = 0; n < 4000; ++n)
                y = lp.process (ramp[n]);
            return 3999.0 - y / slope;
        };
        const double tau1 = groupDelay (9000.0), tau2 = groupDelay (7500.0);

        const double fs = c.rate;
        const double base1 = c.delayMs * 0.001 * fs, base2 = 1.55 * base1 + 0.004 * fs;
        const double rate1 = std::max ((double) c.lfoRate, 0.05), rate2 = 1.37 * rate1;
        const double k = (std::pow (2.0, c.detune / 1200.0) - 1.0) * fs;
        const double depth1 = std::min (k / (snv::twoPi * rate1), base1 - 4.0);
        const double depth2 = std::min (k / (snv::twoPi * rate2), base2 - 4.0);
        const auto osc = [fs] (double start, double hz, double n) { return std::sin (snv::twoPi * (start + hz * n / fs)); };
        const auto oscSlope = [fs] (double start, double hz, double n)
        { return snv::twoPi * hz / fs * std::cos (snv::twoPi * (start + hz * n / fs)); };

        // left = (x + 0.75 y1)/√2, right = (x + 0.75 y2)/√2
        const double norm = 1.0 / std::sqrt (2.0);
        double worst1 = 0.0, worst2 = 0.0, minimum = 1e9;
        for (size_t n = (size_t) (0.25 * fs); n < length; n += 7)
        {
            const double t = (double) n;
            const double y1 = (out.left[n] / norm - ramp[n]) / 0.75, y2 = (out.right[n] / norm - ramp[n]) / 0.75;
            const double measured1 = t - tau1 - y1 / slope, measured2 = t - tau2 - y2 / slope;
            const double expected1 = base1 + depth1 * (0.8 * osc (0.0, rate1, t) + 0.2 * osc (0.11, 2.71 * rate1, t));
            const double expected2 = base2 - depth2 * (0.8 * osc (0.37, rate2, t) + 0.2 * osc (0.73, 3.13 * rate2, t));
            // A moving delay changes the ramp's slope by (1 − D'), and the low-pass lags by τ
            // times that slope: the copy shows D − τ·D'.
            const double slope1 = depth1 * (0.8 * oscSlope (0.0, rate1, t) + 0.2 * oscSlope (0.11, 2.71 * rate1, t));
            const double slope2 = -depth2 * (0.8 * oscSlope (0.37, rate2, t) + 0.2 * oscSlope (0.73, 3.13 * rate2, t));
            worst1 = std::max (worst1, std::abs (measured1 - (expected1 - tau1 * slope1)));
            worst2 = std::max (worst2, std::abs (measured2 - (expected2 - tau2 * slope2)));
            minimum = std::min ({ minimum, measured1, measured2 });
        }
        const auto what = ::testing::Message() << c.rate << " Hz, " << c.delayMs << " ms, " << c.detune << " ct, " << c.lfoRate << " Hz";
        // The tolerance is the float resolution of the ramp through ring and low-pass, a small
        // fraction of a sample against depths of tens to hundreds.
        EXPECT_LT (worst1, 0.15) << what;
        EXPECT_LT (worst2, 0.15) << what;
        EXPECT_GT (minimum, 4.0 - 0.15) << what;
    }
}

TEST (Doubler, RateHasAFloor)
{
    const auto input = noise (30000, 5);
    const auto render = [&input] (float rate)
    {
        auto d = makeDoubler (48000.0, 2, 1.0f, 0.5f);
        d.detune = 30.0f;
        d.rate = rate;
        return run (d, input);
    };
    const auto zero = render (0.0f), slow = render (0.01f), floor = render (0.05f), faster = render (0.2f);

    double floorDiff = 0.0, fasterDiff = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        ASSERT_EQ (zero.left[i], slow.left[i]) << i;
        ASSERT_EQ (zero.right[i], slow.right[i]) << i;
        floorDiff = std::max (floorDiff, (double) std::abs (zero.left[i] - floor.left[i]));
        fasterDiff = std::max (fasterDiff, (double) std::abs (zero.left[i] - faster.left[i]));
    }
    EXPECT_LT (floorDiff, 1e-4);
    EXPECT_GT (fasterDiff, 1e-2);
}

TEST (Doubler, PrepareRestartsHistory)
{
    auto d = makeDoubler (48000.0, 2, 1.0f, 0.5f);
    run (d, noise (5000, 6));
    d.prepare (96000.0);
    d.designLowPasses();
    const auto out = run (d, std::vector<float> (20000, 0.0f));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (out.left[i], 0.0f) << i;
        ASSERT_EQ (out.right[i], 0.0f) << i;
    }
}

//==============================================================================
TEST (DoublerInProcessor, SwitchOnPlaysTheAudioOfTheSwitchedOffTime)
{
    // The doubler runs on every sample while it is off, so a late switch-on sounds exactly
    // as if it had been on all along; while off, both channels carry the same signal.
    const int blockSize = 997, blocks = 9, switchOnBlock = 4;
    const auto input = testutil::testSignal (blockSize * blocks, 7);

    SonviraZivarAtylesProcessor always, late;
    for (auto* p : { &always, &late })
    {
        testutil::setParam (*p, "dbl_mix", 1.0f);
        testutil::setParam (*p, "dbl_voices", 1.0f);
        testutil::configure (*p, 1, 2, 48000.0, blockSize);
    }

    bool stereo = false;
    for (int block = 0; block < blocks; ++block)
    {
        const std::vector<std::vector<float>> chunk { { input.begin() + block * blockSize, input.begin() + (block + 1) * blockSize } };
        testutil::setParam (always, "dbl_on", 1.0f);
        testutil::setParam (late, "dbl_on", block >= switchOnBlock ? 1.0f : 0.0f);
        const auto a = testutil::run (always, chunk, blockSize, blockSize);
        const auto b = testutil::run (late, chunk, blockSize, blockSize);

        for (size_t i = 0; i < (size_t) blockSize; ++i)
        {
            if (block < switchOnBlock)
            {
                ASSERT_EQ (b[0][i], b[1][i]) << block << " " << i;
                stereo = stereo || a[0][i] != a[1][i];
            }
            else
            {
                ASSERT_EQ (a[0][i], b[0][i]) << block << " " << i;
                ASSERT_EQ (a[1][i], b[1][i]) << block << " " << i;
            }
        }
    }
    EXPECT_TRUE (stereo);
}
