#include "engine/PluginProcessor.h"
#include "tests/ProcessorTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// The processor's own signal path: the input high-pass against its analytic response, and the
// six stereo modules against the same modules run by hand in chain order.
namespace
{
using testutil::setParam;

constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
constexpr double pi = 3.14159265358979323846;

float rawValue (SonviraZivarAtylesProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
int choiceValue (SonviraZivarAtylesProcessor& p, const char* id) { return (int) rawValue (p, id); }

/** |H| of the cookbook high-pass with Q 0.7071 (alpha = sin w0 / 1.4142) at frequency f, its
    coefficients designed in double and stored as float as the filter keeps them: at 5 Hz and
    96 kHz the poles sit so close to 1 that the float storage itself moves the response. */
double analyticHighPassMagnitude (double f, double cutoff, double rate)
{
    const double w0 = 2.0 * pi * cutoff / rate, c = std::cos (w0), alpha = std::sin (w0) / 1.4142, a0 = 1.0 + alpha;
    const auto stored = [] (double v) { return (double) (float) v; };
    const double b0 = stored ((1.0 + c) / 2.0 / a0), b1 = stored (-(1.0 + c) / a0), b2 = b0;
    const double a1 = stored (-2.0 * c / a0), a2 = stored ((1.0 - alpha) / a0);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / rate), z2 = z1 * z1;
    return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

double magnitudeAt (const std::vector<float>& h, size_t from, double f, double rate)
{
    std::complex<double> sum = 0.0;
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * f / rate);
    std::complex<double> phasor = 1.0;
    for (size_t n = from; n < h.size(); ++n)
    {
        sum += (double) h[n] * phasor;
        phasor *= step;
    }
    return std::abs (sum);
}

/** Every module of the chain off except the input high-pass; the output is the wet path alone. */
void highPassOnly (SonviraZivarAtylesProcessor& p)
{
    setParam (p, "hpf_on", 1.0f);
    setParam (p, "out_mix", 1.0f);
    setParam (p, "out_gain", 0.0f);
    setParam (p, "in_gain", 0.0f);
}
} // namespace

TEST (InputHighPass, ImpulseResponseMatchesTheAnalyticResponse)
{
    struct Case
    {
        const char* what;
        float hpfFreq;          // raw value, also outside the parameter's range as a pack could store it
        double cutoff;          // what it must act as (0: 0.49 × rate)
        double probes[3];       // probe frequencies as multiples of the cutoff
    };
    const Case cases[] = {
        { "default 80 Hz", 80.0f, 80.0, { 0.5, 1.0, 2.0 } },
        { "150 Hz", 150.0f, 150.0, { 0.25, 1.0, 3.0 } },
        { "above 0.49 x rate acts as 0.49 x rate", 200000.0f, 0.0, { 0.5, 0.8, 0.95 } },
    };

    for (const double rate : rates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << c.what);
            SonviraZivarAtylesProcessor p;
            highPassOnly (p);
            p.apvts.getRawParameterValue ("hpf_freq")->store (c.hpfFreq);
            testutil::configure (p, 1, 2, rate, 333);

            const int latency = p.getLatency();
            const int length = latency + (int) (1.0 * rate); // the 5 Hz response has died out long before
            std::vector<float> impulse ((size_t) length, 0.0f);
            impulse[0] = 1.0f;
            const auto out = testutil::run (p, { impulse }, length, 333);

            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out[0][(size_t) i], 0.0f) << i;

            const double cutoff = c.cutoff > 0.0 ? c.cutoff : 0.49 * rate;
            for (const double multiple : c.probes)
            {
                const double f = multiple * cutoff;
                const double expectedDb = 20.0 * std::log10 (analyticHighPassMagnitude (f, cutoff, rate));
                EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (out[0], (size_t) latency, f, rate)), expectedDb, 0.15) << f << " Hz";
                EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (out[1], (size_t) latency, f, rate)), expectedDb, 0.15) << f << " Hz";
            }
        }
}

TEST (InputHighPass, CutoffsBelowFiveHertzActAsFive)
{
    // Near 5 Hz the float recursion itself bends the response, so the floor is checked by what
    // the filter does rather than against the ideal curve: 3 Hz and 0 Hz give exactly the 5 Hz
    // output, while 5 Hz and 6 Hz are different filters.
    for (const double rate : rates)
    {
        SCOPED_TRACE (rate);
        const auto input = testutil::testSignal ((int) (0.2 * rate), 5);
        const auto outputFor = [&] (float hpfFreq)
        {
            SonviraZivarAtylesProcessor p;
            highPassOnly (p);
            p.apvts.getRawParameterValue ("hpf_freq")->store (hpfFreq);
            testutil::configure (p, 1, 2, rate, 257);
            return testutil::run (p, { input }, (int) input.size(), 257)[0];
        };

        const auto atFive = outputFor (5.0f);
        EXPECT_EQ (outputFor (3.0f), atFive);
        EXPECT_EQ (outputFor (0.0f), atFive);
        EXPECT_NE (outputFor (6.0f), atFive);
    }
}

TEST (InputHighPass, PreparationClearsTheFilter)
{
    // A processor that has filtered a signal and is prepared again (at the same or another rate)
    // gives exactly what a fresh one gives.
    const auto first = testutil::testSignal (5000, 3);
    const auto second = testutil::testSignal (6000, 4);
    const std::pair<double, double> ratePairs[] = { { 48000.0, 48000.0 }, { 44100.0, 96000.0 } };

    for (const auto& [before, after] : ratePairs)
    {
        SCOPED_TRACE (testing::Message() << before << " -> " << after);
        SonviraZivarAtylesProcessor used, fresh;
        for (auto* p : { &used, &fresh })
        {
            highPassOnly (*p);
            setParam (*p, "hpf_freq", 300.0f);
        }

        testutil::configure (used, 1, 2, before);
        testutil::run (used, { first }, (int) first.size(), 256);
        used.prepareToPlay (after, 256);
        testutil::configure (fresh, 1, 2, after);

        const auto a = testutil::run (used, { second }, (int) second.size(), 256);
        const auto b = testutil::run (fresh, { second }, (int) second.size(), 256);
        EXPECT_EQ (a, b);
    }
}

namespace
{
struct Switches
{
    const char* what;
    bool sat, cmp, ds, eq, dly, rv;
};

/** The chain's settings: each module clearly acts, and each reacts to what reaches it
    (level-dependent dynamics, saturation, a gate keyed from its own input, Tape echoes). */
void setActiveSettings (SonviraZivarAtylesProcessor& p, const Switches& s)
{
    setParam (p, "sat_on", s.sat ? 1.0f : 0.0f);
    setParam (p, "sat_type", 0.0f);
    setParam (p, "sat_drive", 30.0f);
    setParam (p, "sat_mix", 0.8f);

    setParam (p, "cmp_on", s.cmp ? 1.0f : 0.0f);
    setParam (p, "cmp_thresh", -30.0f);
    setParam (p, "cmp_ratio", 6.0f);
    setParam (p, "cmp_attack", 2.0f);
    setParam (p, "cmp_release", 80.0f);
    setParam (p, "cmp_makeup", 6.0f);

    setParam (p, "ds_on", s.ds ? 1.0f : 0.0f);
    setParam (p, "ds_freq", 5000.0f);
    setParam (p, "ds_thresh", -36.0f);
    setParam (p, "ds_range", 12.0f);

    setParam (p, "eq_on", s.eq ? 1.0f : 0.0f);
    setParam (p, "eq_low_gain", 9.0f);
    setParam (p, "eq_pres_gain", 10.0f);
    setParam (p, "eq_pres_freq", 5000.0f);
    setParam (p, "eq_air_gain", -8.0f);

    setParam (p, "dly_on", s.dly ? 1.0f : 0.0f);
    setParam (p, "dly_mode", 0.0f);
    setParam (p, "dly_sync", 0.0f);
    setParam (p, "dly_time", 45.0f);
    setParam (p, "dly_fb", 0.6f);
    setParam (p, "dly_mix", 0.5f);

    setParam (p, "rv_on", s.rv ? 1.0f : 0.0f);
    setParam (p, "rv_mix", 0.4f);
    setParam (p, "rv_predelay", 5.0f);
    setParam (p, "rv_gate", 1.0f);
    setParam (p, "rv_gate_thresh", -12.0f);
    setParam (p, "rv_gate_hold", 40.0f);

    setParam (p, "out_mix", 1.0f);
    setParam (p, "out_gain", 0.0f);
}

/** The six stereo modules built and set up by hand from the processor's parameters. */
struct HandChain
{
    snv::Saturator sat;
    snv::Compressor cmp;
    snv::DeEsser ds;
    snv::VocalEQ eq;
    snv::VocalDelay dly;
    snv::VocalReverb rv;
    Switches on;

    HandChain (SonviraZivarAtylesProcessor& p, double rate, const Switches& switches) : on (switches)
    {
        sat.reset (rate);
        sat.setSettings (choiceValue (p, "sat_type"), rawValue (p, "sat_drive"), rawValue (p, "sat_mix"));

        // The compressor's characters are the processor's business; take the settings it made.
        cmp.prepare (rate);
        const auto& c = p.compressor;
        cmp.mode = c.mode;
        cmp.thresholdDb = c.thresholdDb;
        cmp.ratio = c.ratio;
        cmp.kneeDb = c.kneeDb;
        cmp.makeupGain = c.makeupGain;
        cmp.attackCoeff = c.attackCoeff;
        cmp.releaseCoeff = c.releaseCoeff;
        cmp.detectorCoeff = c.detectorCoeff;

        ds.prepare (rate);
        ds.setSettings (rawValue (p, "ds_freq"), rawValue (p, "ds_thresh"), rawValue (p, "ds_range"));

        eq.reset (rate);
        eq.setSettings (rawValue (p, "eq_low_freq"), rawValue (p, "eq_low_gain"), rawValue (p, "eq_pres_freq"),
                        rawValue (p, "eq_pres_gain"), rawValue (p, "eq_pres_q"), rawValue (p, "eq_air_freq"),
                        rawValue (p, "eq_air_gain"));

        dly.prepare (rate);
        dly.setSettings (choiceValue (p, "dly_mode"), rawValue (p, "dly_time"), rawValue (p, "dly_fb"),
                         rawValue (p, "dly_mix"), rawValue (p, "dly_lowcut"), rawValue (p, "dly_highcut"));

        rv.prepare (rate, SonviraZivarAtylesProcessor::chunkSize);
        rv.setSettings (p.reverb.getSettings());
    }

    void process (float* const* work, int len)
    {
        if (on.sat) sat.processBlock (work, 2, len);
        if (on.cmp) cmp.processBlock (work, 2, len);
        if (on.ds) ds.processBlock (work, 2, len);
        if (on.eq) eq.processBlock (work, 2, len);
        if (on.dly) dly.processBlock (work, 2, len);
        if (on.rv) rv.processBlock (work, 2, len);
    }
};
} // namespace

TEST (ChainOrder, ProcessorRunsTheSwitchedOnModulesInChainOrder)
{
    // With pitch correction, formant shift and the doubler off, both work channels carry the
    // input delayed by the latency; the output at full mix and 0 dB is what the modules make of it.
    const Switches rows[] = {
        { "all six", true, true, true, true, true, true },
        { "equaliser off with its gains set", true, true, true, false, true, true },
        { "saturator off with a hard drive", false, true, true, true, true, true },
        { "dynamics around the equaliser", false, true, true, true, false, false },
        { "saturator, equaliser and delay", true, false, false, true, true, false },
        { "delay into a gated reverb", false, false, false, false, true, true },
        { "nothing on", false, false, false, false, false, false },
    };
    constexpr int blockSize = 300; // chunks of 256 and 44

    for (const double rate : rates)
        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << row.what);
            SonviraZivarAtylesProcessor p;
            setActiveSettings (p, row);
            testutil::configure (p, 1, 2, rate, blockSize);

            const int length = (int) (0.4 * rate);
            auto input = testutil::testSignal (length, 7);
            for (int i = length / 2; i < length; ++i) // a quieter second half lets the gate close
                input[(size_t) i] *= 0.05f;
            const auto out = testutil::run (p, { input }, length, blockSize);

            HandChain chain (p, rate, row);
            const auto wet = testutil::delayed (input, p.getLatency());
            std::vector<float> left = wet, right = wet;
            for (int block = 0; block < length; block += blockSize)
                for (int start = block; start < std::min (length, block + blockSize); start += SonviraZivarAtylesProcessor::chunkSize)
                {
                    const int len = std::min ({ SonviraZivarAtylesProcessor::chunkSize, length - start, block + blockSize - start });
                    float* work[] = { left.data() + start, right.data() + start };
                    chain.process (work, len);
                }

            float largestDifference = 0.0f, largestOutput = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                largestDifference = std::max ({ largestDifference, std::abs (out[0][(size_t) i] - left[(size_t) i]),
                                                std::abs (out[1][(size_t) i] - right[(size_t) i]) });
                largestOutput = std::max (largestOutput, std::abs (out[0][(size_t) i]));
            }
            EXPECT_LT (largestDifference, 1.0e-5f * std::max (1.0f, largestOutput));
        }
}
