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

        // Alternating samples sit at the Nyquist frequency, where the high band passes the full
        // level on every sample and the low band nothing: the envelope settles without ripple.
        const float amplitude = std::pow (10.0f, k.amplitudeDb / 20.0f);
        const int n = (int) (0.3 * k.rate);
        std::vector<std::vector<float>> channels (2, std::vector<float> ((size_t) n));
        for (int i = 0; i < n; ++i)
            channels[0][(size_t) i] = channels[1][(size_t) i] = (i % 2 == 0 ? amplitude : -amplitude);
        runInChunks (d, channels, 256);

        EXPECT_NEAR (d.gainReduction.load(), k.expectedDb, 1.0e-3);
        const float expectedOut = amplitude * std::pow (10.0f, k.expectedDb / 20.0f);
        EXPECT_NEAR (std::abs (channels[0].back()), expectedOut, 1.0e-3 * amplitude);
        EXPECT_NEAR (std::abs (channels[1].back()), expectedOut, 1.0e-3 * amplitude);
    }
}

TEST (DeEsser, LouderChannelDrivesOneGainForBoth)
{
    const double rate = 48000.0;
    DeEsser linked, loudAlone, quietAlone;
    for (auto* d : { &linked, &loudAlone, &quietAlone })
        prepareDeEsser (*d, rate, 6500.0f, -30.0f, 10.0f);

    const auto loud = noise (4800, 0.5f, 7);
    std::vector<float> quiet (loud.size());
    for (size_t i = 0; i < loud.size(); ++i)
        quiet[i] = 0.01f * loud[i];

    std::vector<std::vector<float>> stereo { loud, quiet }, loudOnly { loud }, quietOnly { quiet };
    runInChunks (linked, stereo, 256);
    runInChunks (loudAlone, loudOnly, 256);
    runInChunks (quietAlone, quietOnly, 256);

    EXPECT_LT (linked.gainReduction.load(), -3.0f);
    EXPECT_NEAR (linked.gainReduction.load(), loudAlone.gainReduction.load(), 1.0e-4);
    EXPECT_EQ (quietAlone.gainReduction.load(), 0.0f); // on its own the quiet channel is left alone

    // Both channels' high bands come down alike: the quiet output stays the scaled loud one.
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_NEAR (stereo[1][i], 0.01f * stereo[0][i], 1.0e-6) << i;
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_EQ (stereo[0][i], loudOnly[0][i]) << i;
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
