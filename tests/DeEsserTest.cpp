#include <gtest/gtest.h>

#include "engine/DeEsser.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace
{
using snv::DeEsser;

std::vector<float> noise (int n, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return v;
}

/** The second-order all-pass that a fourth-order Linkwitz-Riley low and high band add up to,
    run in double precision as a direct-form reference. */
std::vector<double> allPassReference (const std::vector<float>& in, double rate, double freq)
{
    const double w0 = snv::twoPi * freq / rate, c = std::cos (w0), alpha = std::sin (w0) / std::sqrt (2.0);
    const double b0 = (1.0 - alpha) / (1.0 + alpha), b1 = -2.0 * c / (1.0 + alpha), b2 = 1.0;
    const double a1 = b1, a2 = b0;
    std::vector<double> out (in.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const double x = in[i];
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;
    }
    return out;
}

/** Runs the de-esser over the channels in chunks of the given length, as the processor does. */
void runInChunks (DeEsser& d, std::vector<std::vector<float>>& channels, int chunk)
{
    const int n = (int) channels[0].size();
    std::vector<float*> ptrs (channels.size());
    for (int start = 0; start < n; start += chunk)
    {
        for (size_t ch = 0; ch < channels.size(); ++ch)
            ptrs[ch] = channels[ch].data() + start;
        d.processBlock (ptrs.data(), (int) ptrs.size(), std::min (chunk, n - start));
    }
}

void prepareDeEsser (DeEsser& d, double rate, float freq, float thresholdDb, float rangeDb)
{
    d.prepare (rate);
    d.setSettings (freq, thresholdDb, rangeDb);
}
} // namespace

namespace
{
/** Samples alternating at ±amplitude: at the Nyquist frequency the high band passes all of it
    and the low band nothing, so the detector sees a constant level once the filters settle. */
std::vector<std::vector<float>> nyquistTone (double rate, double seconds, float amplitude)
{
    std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) (seconds * rate)));
    for (auto& ch : channels)
        for (size_t i = 0; i < ch.size(); ++i)
            ch[i] = i % 2 == 0 ? amplitude : -amplitude;
    return channels;
}
} // namespace

TEST (DeEsser, WithoutReductionTheBandsSumToTheAllPass)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (float freq : { 3000.0f, 6500.0f, 12000.0f })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, crossover " << freq);
            DeEsser d;
            prepareDeEsser (d, rate, freq, -60.0f, 0.0f); // range 0: the gain stays 1

            std::vector<std::vector<float>> channels { noise (2000, 0.5f, 1), noise (2000, 0.3f, 2), noise (2000, 0.7f, 3) };
            const auto in = channels;
            runInChunks (d, channels, 173);

            EXPECT_EQ (d.gainReduction.load(), 0.0f);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto expected = allPassReference (in[(size_t) ch], rate, freq);
                for (size_t i = 0; i < expected.size(); ++i)
                    ASSERT_NEAR (channels[(size_t) ch][i], expected[i], 2.0e-4) << "channel " << ch << ", sample " << i;
            }
            EXPECT_EQ (channels[2], in[2]); // a third channel is left alone
        }
}

TEST (DeEsser, HighBandIsCutByThreeQuartersOfItsExcessUpToTheRange)
{
    struct Case
    {
        double rate;
        float freq, thresholdDb, rangeDb, amplitudeDb, expectedDb;
    };
    const Case cases[] = {
        { 48000.0, 6500.0f, -40.0f, 8.0f, 0.0f, -8.0f },     // 40 dB over: 30 dB capped at the range
        { 44100.0, 3000.0f, -30.0f, 24.0f, -22.0f, -6.0f },  // 8 dB over: three quarters of it
        { 96000.0, 9000.0f, -60.0f, 24.0f, -20.0f, -24.0f }, // capped at the largest range
        { 96000.0, 12000.0f, -30.0f, 8.0f, -35.0f, 0.0f },   // below the threshold
        { 48000.0, 6500.0f, -50.0f, 0.0f, -10.0f, 0.0f },    // no range
        { 48000.0, 6500.0f, -50.0f, -3.0f, -10.0f, 0.0f },   // a negative range counts as none
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << k.rate << " Hz, threshold " << k.thresholdDb << ", range " << k.rangeDb);
        DeEsser d;
        prepareDeEsser (d, k.rate, k.freq, k.thresholdDb, k.rangeDb);

        const float amplitude = std::pow (10.0f, k.amplitudeDb / 20.0f);
        auto channels = nyquistTone (k.rate, 0.3, amplitude);
        runInChunks (d, channels, 256);

        EXPECT_NEAR (d.gainReduction.load(), k.expectedDb, 1.0e-3);
        const float expectedOut = amplitude * std::pow (10.0f, k.expectedDb / 20.0f);
        EXPECT_NEAR (std::abs (channels[0].back()), expectedOut, 1.0e-3 * amplitude);
        EXPECT_NEAR (std::abs (channels[1].back()), expectedOut, 1.0e-3 * amplitude);
    }
}

TEST (DeEsser, GainMovesWithTwoMillisecondsAndTheEnvelopeFallsWithSixty)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);

        // From rest, the target is the full range almost at once; the gain then closes the gap
        // with a 2 ms time constant: after 2 ms it has covered 1 − 1/e of it.
        DeEsser attack;
        prepareDeEsser (attack, rate, 6500.0f, -60.0f, 12.0f);
        auto loud = nyquistTone (rate, 0.002, 0.5f);
        runInChunks (attack, loud, (int) loud[0].size());
        const double floorGain = std::pow (10.0, -12.0 / 20.0);
        const double expectedGain = floorGain + (1.0 - floorGain) * std::exp (-1.0);
        EXPECT_NEAR (attack.gainReduction.load(), 20.0 * std::log10 (expectedGain), 0.15);

        // Settled 24 dB over the threshold, then silence: after 30 ms the envelope has fallen by
        // half a time constant (4.34 dB), and the gain trails the target by about 2 ms.
        DeEsser release;
        prepareDeEsser (release, rate, 6500.0f, -30.0f, 24.0f);
        auto settle = nyquistTone (rate, 0.2, 0.5f);
        runInChunks (release, settle, 256);
        ASSERT_NEAR (release.gainReduction.load(), -0.75 * (20.0 * std::log10 (0.5) + 30.0), 0.01);

        const int silent = (int) (0.03 * rate);
        std::vector<std::vector<float>> silence (2, std::vector<float> ((size_t) silent, 0.0f));
        runInChunks (release, silence, silent - 1); // the last chunk is the final sample alone
        const double targetSlopeDbPerSecond = 0.75 * 8.685889638 / 0.06;
        const double expectedDb = -0.75 * (20.0 * std::log10 (0.5) + 30.0 - 8.685889638 * 0.03 / 0.06)
                                  - targetSlopeDbPerSecond * 0.002;
        EXPECT_NEAR (release.gainReduction.load(), expectedDb, 0.3);
    }
}

TEST (DeEsser, LouderChannelDrivesOneGainForBoth)
{
    const double rate = 48000.0;
    const auto loud = noise (4800, 0.5f, 7);
    std::vector<float> quiet (loud.size());
    for (size_t i = 0; i < loud.size(); ++i)
        quiet[i] = 0.01f * loud[i];

    for (size_t loudChannel : { 0u, 1u })
    {
        SCOPED_TRACE (loudChannel);
        const size_t quietChannel = 1 - loudChannel;
        DeEsser linked, loudAlone, quietAlone;
        for (auto* d : { &linked, &loudAlone, &quietAlone })
            prepareDeEsser (*d, rate, 6500.0f, -30.0f, 10.0f);

        std::vector<std::vector<float>> stereo (2), loudOnly { loud }, quietOnly { quiet };
        stereo[loudChannel] = loud;
        stereo[quietChannel] = quiet;
        runInChunks (linked, stereo, 256);
        runInChunks (loudAlone, loudOnly, 256);
        runInChunks (quietAlone, quietOnly, 256);

        EXPECT_LT (linked.gainReduction.load(), -3.0f);
        EXPECT_NEAR (linked.gainReduction.load(), loudAlone.gainReduction.load(), 1.0e-4);
        EXPECT_EQ (quietAlone.gainReduction.load(), 0.0f); // on its own the quiet channel is left alone

        // Both channels' high bands come down alike: the quiet output stays the scaled loud one.
        for (size_t i = 0; i < loud.size(); ++i)
        {
            ASSERT_NEAR (stereo[quietChannel][i], 0.01f * stereo[loudChannel][i], 1.0e-6) << i;
            ASSERT_EQ (stereo[loudChannel][i], loudOnly[0][i]) << i;
        }
    }
}

TEST (DeEsser, CrossoverIsHeldBetweenFiveHertzAndJustBelowNyquist)
{
    struct Case
    {
        double rate;
        float freq, used;
    };
    for (const auto& k : { Case { 48000.0, 2.0f, 5.0f }, Case { 48000.0, 30000.0f, 23520.0f },
                           Case { 44100.0, 6500.0f, 6500.0f }, Case { 96000.0, 48000.0f, 47040.0f } })
    {
        SCOPED_TRACE (k.freq);
        DeEsser d;
        prepareDeEsser (d, k.rate, k.freq, -30.0f, 8.0f);
        snv::Biquad low, high;
        low.setLowPass (k.rate, k.used, 1.0 / std::sqrt (2.0));
        high.setHighPass (k.rate, k.used, 1.0 / std::sqrt (2.0));
        for (int ch = 0; ch < 2; ++ch)
            for (const auto* s : { &d.getCrossover (ch).lowPass1, &d.getCrossover (ch).lowPass2 })
            {
                EXPECT_FLOAT_EQ (s->b0, low.b0);
                EXPECT_FLOAT_EQ (s->b1, low.b1);
                EXPECT_FLOAT_EQ (s->a1, low.a1);
                EXPECT_FLOAT_EQ (s->a2, low.a2);
            }
        for (int ch = 0; ch < 2; ++ch)
            for (const auto* s : { &d.getCrossover (ch).highPass1, &d.getCrossover (ch).highPass2 })
            {
                EXPECT_FLOAT_EQ (s->b0, high.b0);
                EXPECT_FLOAT_EQ (s->b1, high.b1);
                EXPECT_FLOAT_EQ (s->a1, high.a1);
            }
    }
}

TEST (DeEsser, EmptyChunkPublishesZeroAndPrepareRestartsFromNoReduction)
{
    DeEsser d, lingering;
    const std::vector<std::vector<float>> loud { noise (4800, 0.5f, 11), noise (4800, 0.5f, 12) };
    for (auto* e : { &d, &lingering })
    {
        prepareDeEsser (*e, 48000.0, 5000.0f, -40.0f, 12.0f);
        auto copy = loud;
        runInChunks (*e, copy, 256);
        ASSERT_LT (e->gainReduction.load(), -6.0f);
    }

    float left = 0.0f, right = 0.0f;
    float* none[] = { &left, &right };
    d.processBlock (none, 2, 0);
    EXPECT_EQ (d.gainReduction.load(), 0.0f);

    // Without a preparation the reduction lingers over silence; after one it is gone at once.
    std::vector<std::vector<float>> silence (2, std::vector<float> (64, 0.0f));
    runInChunks (d, silence, 64);
    EXPECT_LT (d.gainReduction.load(), -6.0f);

    lingering.prepare (96000.0);
    lingering.setSettings (5000.0f, -40.0f, 12.0f);
    EXPECT_EQ (lingering.getRangeDb(), 12.0f);
    std::vector<std::vector<float>> silence2 (2, std::vector<float> (64, 0.0f));
    runInChunks (lingering, silence2, 64);
    EXPECT_EQ (lingering.gainReduction.load(), 0.0f);
    for (const auto& ch : silence2)
        for (float x : ch)
            ASSERT_EQ (x, 0.0f); // filter memories were cleared too
}
