/*
 * Tests YinDetector. The tests check how its decimation, lag range, ring and hop follow the sample
 * rate, and that push reports an analysis exactly once per interval. They also check the period
 * and voicing it publishes for sines, silence, quiet tones and noise. runDetector feeds a signal
 * sample by sample and records period and voiced after each push that returns true. The level-gate
 * test rebuilds the filtered, decimated frame with its own Biquad sections, so it can place a
 * frame's rms on either side of the threshold. chooseLag is tested directly on hand-made cmndf
 * arrays.
 */
#include "engine/YinDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using snv::YinDetector;

namespace
{
constexpr double pi = 3.14159265358979323846;

// One row per rate, giving the expected sizes. The hop counts decimated samples, since an analysis
// interval is decimation × hop input samples.
struct SizeCase
{
    double rate;
    int decimation, maxLag, minLag, ringSize, hopSize;
};

// Pushes a signal and returns the result of every analysis.
struct Analysis
{
    // Period in input samples at the original rate: 220 Hz at 48 kHz reads 218.18.
    float period;
    bool voiced;
};

// signal maps an index to a value, and the indices restart from 0 on every call.
template <typename Signal>
std::vector<Analysis> runDetector (YinDetector& yin, int numSamples, Signal&& signal)
{
    std::vector<Analysis> results;
    // Only pushes that return true add a result, so there is one result per analysis interval.
    for (int i = 0; i < numSamples; ++i)
        if (yin.push (signal (i)))
            results.push_back ({ yin.period, yin.voiced });
    return results;
}
} // namespace

TEST (PitchDetector, SizesFollowTheSampleRate)
{
    // Decimation is 2 up to 60 kHz, 4 up to 130 kHz and 8 above. Every row has ringSize = 2 ×
    // maxLag + 4 and minLag = decimated rate / 1000 rounded down; for example, 130000 / 4 = 32500
    // gives 32. The hop is 4 ms of decimated samples: 24000 × 0.004 = 96.
    const SizeCase cases[] = {
        { 44100.0, 2, 278, 22, 560, 88 },  { 48000.0, 2, 302, 24, 608, 96 },
        { 88200.0, 4, 278, 22, 560, 88 },  { 96000.0, 4, 302, 24, 608, 96 },
        { 192000.0, 8, 302, 24, 608, 96 }, { 22050.0, 2, 140, 11, 284, 44 },
        // Decimation switches just above 60 kHz and just above 130 kHz.
        { 60000.0, 2, 377, 30, 758, 120 }, { 60001.0, 4, 190, 15, 384, 60 },
        { 130000.0, 4, 409, 32, 822, 130 }, { 130001.0, 8, 206, 16, 416, 65 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        YinDetector yin;
        yin.prepare (c.rate);
        EXPECT_EQ (yin.getDecimation(), c.decimation);
        EXPECT_EQ (yin.getMaxLag(), c.maxLag);
        EXPECT_EQ (yin.getWindowSize(), c.maxLag);
        EXPECT_EQ (yin.getMinLag(), c.minLag);
        EXPECT_EQ (yin.getRingSize(), c.ringSize);
        EXPECT_EQ (yin.getHopSize(), c.hopSize);
        // Before any push, period is 0 and voiced is false.
        EXPECT_FLOAT_EQ (yin.period, 0.0f);
        EXPECT_FALSE (yin.voiced);
    }
}

TEST (PitchDetector, AnalysesExactlyEveryHop)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        YinDetector yin;
        yin.prepare (rate);
        // At 48 kHz the interval is 192: decimation 2 times a hop of 96.
        const int interval = yin.getAnalysisInterval();
        EXPECT_EQ (interval, yin.getDecimation() * yin.getHopSize());

        // Twice through, the second time after a fresh preparation mid-stream.
        for (int pass = 0; pass < 2; ++pass)
        {
            int analyses = 0;
            for (int call = 1; call <= 20 * interval; ++call)
            {
                const bool analysed = yin.push (0.3f * (float) std::sin (0.05 * call));
                // push returns true exactly on calls that are multiples of the interval, counted
                // from the last prepare.
                ASSERT_EQ (analysed, call % interval == 0) << "call " << call;
                analyses += analysed ? 1 : 0;
            }
            EXPECT_EQ (analyses, 20);
            // One extra push leaves the count off an interval boundary, so the second pass shows
            // that prepare resets it.
            yin.push (0.1f);
            yin.prepare (rate);
        }
    }
    YinDetector yin48;
    yin48.prepare (48000.0);
    EXPECT_EQ (yin48.getAnalysisInterval(), 192); // 4 ms
}

TEST (PitchDetector, SinesGiveTheirPeriodAcrossTheRange)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double freq : { 80.0, 110.0, 220.0, 330.0, 440.0, 660.0, 880.0, 1000.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz rate, " << freq << " Hz tone");
            YinDetector yin;
            yin.prepare (rate);
            // 0.3 s of a sine at amplitude 0.5. The 80–1000 Hz tones span the lag range.
            const auto results = runDetector (yin, (int) (0.3 * rate), [&] (int i) {
                return 0.5f * (float) std::sin (2.0 * pi * freq * i / rate);
            });

            // Skip the frames that still hold the zeros of preparation and the filter's start.
            const double expected = rate / freq;
            // Only the second half of the analyses is checked, each within 2.5 cents of rate /
            // freq.
            for (size_t k = results.size() / 2; k < results.size(); ++k)
            {
                ASSERT_TRUE (results[k].voiced);
                const double cents = 1200.0 * std::log2 (results[k].period / expected);
                ASSERT_NEAR (cents, 0.0, 2.5) << "period " << results[k].period << " expected " << expected;
            }
        }
    }
}

TEST (PitchDetector, Sine220GivesItsPeriodAt48And96k)
{
    // The expected periods are rate / 220: 218.18 and 436.36. The 0.2 % tolerance is about 3.5
    // cents.
    for (const auto& testCase : { std::pair { 48000.0, 218.18 }, std::pair { 96000.0, 436.36 } })
    {
        // Plain locals, not a structured binding: a lambda may capture bindings only from C++20 on.
        const double rate = testCase.first, expected = testCase.second;
        YinDetector yin;
        yin.prepare (rate);
        runDetector (yin, (int) (0.2 * rate), [&] (int i) { return 0.3f * (float) std::sin (2.0 * pi * 220.0 * i / rate); });
        EXPECT_TRUE (yin.voiced);
        EXPECT_NEAR (yin.period, expected, 0.002 * expected);
    }
}

TEST (PitchDetector, SilenceAndQuietSignalsAreUnvoiced)
{
    YinDetector yin;
    yin.prepare (48000.0);

    // A full second of zeros: every analysis must be unvoiced with period 0.
    for (const auto& r : runDetector (yin, 48000, [] (int) { return 0.0f; }))
    {
        EXPECT_FALSE (r.voiced);
        EXPECT_EQ (r.period, 0.0f);
    }

    // A sine with an rms just below the gate (amplitude 0.0034, rms 0.0024) stays unvoiced …
    for (const auto& r : runDetector (yin, 48000, [] (int i) { return 0.0034f * (float) std::sin (2.0 * pi * 220.0 * i / 48000.0); }))
        EXPECT_FALSE (r.voiced);

    // … one just above (amplitude 0.004, rms 0.0028) is found …
    runDetector (yin, 9600, [] (int i) { return 0.004f * (float) std::sin (2.0 * pi * 220.0 * i / 48000.0); });
    // 9600 samples (0.2 s) are pushed before the voicing is read.
    ASSERT_TRUE (yin.voiced);
    const float found = yin.period;
    EXPECT_NEAR (found, 48000.0 / 220.0, 0.5);

    // … and silence afterwards keeps the last voiced period while it reports unvoiced.
    const auto after = runDetector (yin, 4800, [] (int) { return 0.0f; });
    // Frames whose window still covers the tone may report voiced. The last such period is the one
    // that later unvoiced frames must hold.
    float lastVoiced = found;
    int unvoiced = 0;
    for (const auto& r : after)
    {
        if (r.voiced)
        {
            lastVoiced = r.period; // frames still reaching back into the tone
        }
        else
        {
            EXPECT_EQ (r.period, lastVoiced);
            ++unvoiced;
        }
    }
    // 4800 samples at the 192-sample interval give 25 analyses, and more than ten of them must be
    // unvoiced.
    EXPECT_GT (unvoiced, 10);
    EXPECT_FALSE (after.back().voiced);
}

TEST (PitchDetector, LevelGateIsExactlyADoubleQuarterPercent)
{
    // Frames whose rms sits just below 0.0025 (but above 0.0025 rounded to float, which is
    // 5.6e-11 lower) are unvoiced; just above 0.0025 they are found. The frame is rebuilt here
    // from the published front end: two 0.6-Q low-pass sections at min(0.49 × rate, 1100 Hz),
    // every decimation-th output kept, the newest maxLag + windowSize of them analysed.
    const double gate = 0.0025, floatGate = (double) 0.0025f, gap = gate - floatGate;

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        YinDetector probe;
        probe.prepare (rate);
        // The hop counts decimated samples, so an analysis falls every hop × decimation input
        // samples.
        const int decimation = probe.getDecimation(), hop = probe.getHopSize();
        const int frame = probe.getMaxLag() + probe.getWindowSize();
        const int analysis = frame / hop + 2;              // the frame lies wholly after the start
        const int length = analysis * hop * decimation;   // the analysis runs on the last sample

        const auto signalFor = [rate, length] (double amplitude, double phase)
        {
            std::vector<float> x ((size_t) length);
            for (int i = 0; i < length; ++i)
                x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * 220.0 * i / rate + phase));
            return x;
        };
        const auto frameRms = [&] (const std::vector<float>& x)
        {
            snv::Biquad sections[2];
            for (auto& s : sections)
                s.setLowPass (rate, std::min (0.49 * rate, 1100.0), 0.6);
            std::vector<float> kept;
            for (int i = 0; i < length; ++i)
            {
                const float y = sections[1].process (sections[0].process (x[(size_t) i]));
                // Keeps the decimation-th, the 2 × decimation-th and so on of the filtered
                // samples.
                if ((i + 1) % decimation == 0)
                    kept.push_back (y);
            }
            double energy = 0.0;
            // Only the newest frame samples count, the span the last analysis covers.
            for (size_t j = kept.size() - (size_t) frame; j < kept.size(); ++j)
                energy += (double) kept[j] * (double) kept[j];
            return std::sqrt (energy / frame);
        };
        const auto lastAnalysis = [&] (const std::vector<float>& x)
        {
            YinDetector yin;
            yin.prepare (rate);
            bool analysed = false;
            for (int i = 0; i < length; ++i)
                analysed = yin.push (x[(size_t) i]);
            // length is chosen so that the final push triggers an analysis.
            EXPECT_TRUE (analysed);
            return yin.voiced;
        };

        // Search amplitudes and phases for a frame on either side of the gate, well inside the
        // tiny window so that summation order cannot matter.
        std::vector<float> below, above;
        // Up to 20 phases, 0.3 rad apart, are tried until both bands hold a frame.
        for (int p = 0; p < 20 && (below.empty() || above.empty()); ++p)
        {
            // rms scales linearly with amplitude, so a unit-amplitude run gives the factor that
            // aims at the gate.
            const double phase = 0.3 * p, unitRms = frameRms (signalFor (1.0, phase));
            for (int k = -100; k <= 100; ++k)
            {
                // Steps of 2e-9 relative are 5e-12 absolute at the gate, about a tenth of the
                // 5.6e-11 gap, so several steps land in each band.
                const auto x = signalFor (gate / unitRms * (1.0 + 2.0e-9 * k), phase);
                const double rms = frameRms (x);
                // The lower band lies between the float-rounded gate and the double gate, a
                // quarter gap from each. A float comparison would pass it, but a double one
                // rejects it.
                if (below.empty() && rms > floatGate + 0.25 * gap && rms < gate - 0.25 * gap)
                    below = x;
                if (above.empty() && rms > gate + 0.25 * gap && rms < gate + gap)
                    above = x;
            }
        }
        ASSERT_FALSE (below.empty());
        ASSERT_FALSE (above.empty());
        EXPECT_FALSE (lastAnalysis (below));
        EXPECT_TRUE (lastAnalysis (above));
    }
}

TEST (PitchDetector, WhiteNoiseIsUnvoiced)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        YinDetector yin;
        yin.prepare (rate);
        // The fixed seed makes the noise, and so the outcome, repeatable.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        const auto results = runDetector (yin, (int) rate, [&] (int) { return noise (rng); });
        int voiced = 0;
        // The first ten analyses (40 ms at each rate) are left out; after that none may be voiced.
        for (size_t k = 10; k < results.size(); ++k)
            voiced += results[k].voiced ? 1 : 0;
        EXPECT_EQ (voiced, 0);
    }
}

TEST (PitchDetector, LagSearchRules)
{
    constexpr int minLag = 2, maxLag = 10;
    struct Case
    {
        const char* what;
        std::vector<float> cmndf; // lags 0 … maxLag + 1
        bool voiced;
        float lag;
    };

    // From minLag, the first lag below a threshold between 0.10 and 0.14 is taken. The search then
    // steps right while the next value is smaller. Failing that, the lowest lag of the global
    // minimum is used if that minimum is at most 0.3. The lag is refined by a parabola, lag + 0.5
    // (y[l−1] − y[l+1]) / (y[l−1] − 2y[l] + y[l+1]); in the first case this gives 6 + 0.5 ×
    // (−0.02) / 0.06 ≈ 5.83.
    const Case cases[] = {
        { "first dip below the threshold, descended to its valley",
          { 1, 1, 0.9f, 0.5f, 0.14f, 0.10f, 0.08f, 0.12f, 0.01f, 0.5f, 0.6f, 0.7f }, true,
          6.0f + 0.5f * (0.10f - 0.12f) / (0.10f - 2 * 0.08f + 0.12f) },
        { "descent stops at a right neighbour that is not smaller",
          { 1, 1, 0.9f, 0.5f, 0.10f, 0.10f, 0.01f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, true,
          4.0f + 0.5f * (0.5f - 0.10f) / (0.5f - 2 * 0.10f + 0.10f) },
        { "no dip below the threshold: lowest lag of a tied global minimum",
          { 1, 1, 0.9f, 0.25f, 0.6f, 0.25f, 0.7f, 0.8f, 0.9f, 0.9f, 0.9f, 0.9f }, true,
          3.0f + 0.5f * (0.9f - 0.6f) / (0.9f - 2 * 0.25f + 0.6f) },
        { "a fallback minimum of exactly 0.3 is accepted",
          { 1, 1, 0.9f, 0.9f, 0.9f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f }, true, 5.0f },
        { "a fallback minimum above 0.3 is unvoiced",
          { 1, 1, 0.9f, 0.9f, 0.9f, 0.3001f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f }, false, 0.0f },
        { "the lag range ends before maxLag",
          { 1, 1, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.01f, 0.9f }, false, 0.0f },
        { "values of 10 and more never count",
          { 1, 1, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10 }, false, 0.0f },
        { "a symmetric valley stays on its lag",
          { 1, 1, 0.9f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f }, true, 4.0f },
        { "a flat bottom is not refined",
          { 1, 0.1f, 0.1f, 0.1f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f }, true, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_EQ ((int) c.cmndf.size(), maxLag + 2);
        // The search covers lags minLag to maxLag − 1 and returns an empty optional when unvoiced.
        // With a flat bottom the parabola's denominator is zero, and the lag is left unrefined.
        const auto lag = YinDetector::chooseLag (c.cmndf.data(), minLag, maxLag);
        ASSERT_EQ (lag.has_value(), c.voiced);
        if (c.voiced)
        {
            EXPECT_NEAR (*lag, c.lag, 1e-5f);
        }
    }

    const std::vector<float> any (12, 0.0f);
    // When minLag is at least maxLag, nothing is returned, even on all-zero values.
    EXPECT_FALSE (YinDetector::chooseLag (any.data(), 10, 10).has_value());
    EXPECT_FALSE (YinDetector::chooseLag (any.data(), 11, 10).has_value());
}
