/*
 * Checks snv::Compressor's static curve, its attack and release, stereo linking and reset by
 * driving the module directly, then checks through SonviraZivarAtylesProcessor how each mode maps
 * its parameters and how the compressor and de-esser behave when switched off and on. The helpers
 * in the first block build expected values on their own: expectedStaticGainDb and detectorOffsetDb
 * give the level the curve should reach, and makeInstant sets every coefficient to 1 so one short
 * block reaches it. applyRealSettings fills the module the way a prepared processor would. The
 * settings test compares the processor's own mapping against coefficients computed the same way.
 */
#include <gtest/gtest.h>

#include "engine/Compressor.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <vector>

namespace
{
using snv::Compressor;

constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };

// Knee widths per mode, matching the kneeDb column of the settings table: 2 dB for FET, 10 for
// Opto and 5 for anything else.
double kneeForMode (int mode) { return mode == Compressor::fet ? 2.0 : (mode == Compressor::opto ? 10.0 : 5.0); }

/** The gain computer written out piece by piece: flat below the knee, the ratio line above it and
    the quadratic blend inside. */
double expectedStaticGainDb (double overDb, double ratio, double kneeDb)
{
    // slope is the gain change per dB over the threshold, so ratio 4 gives −0.75. With knee 5, 6
    // dB over lies past the knee and gives −4.5 dB, while 0 dB over lies inside it and gives −0.75
    // × 2.5² / 10 ≈ −0.469 dB. At each knee edge the blend meets the flat line or the ratio line,
    // so the curve has no step.
    const double slope = 1.0 / ratio - 1.0;
    if (overDb <= -kneeDb / 2.0)
        return 0.0;
    if (overDb >= kneeDb / 2.0)
        return slope * overDb;
    return slope * (overDb + kneeDb / 2.0) * (overDb + kneeDb / 2.0) / (2.0 * kneeDb);
}

/** Clean and Opto read the mean-square detector scaled by 1.41, FET the raw peak. */
double detectorOffsetDb (int mode) { return mode == Compressor::fet ? 0.0 : 20.0 * std::log10 (1.41); }

/** A compressor whose detector and gain follow instantly, so one constant sample shows the curve. */
void makeInstant (Compressor& c, int mode, float thresholdDb, float ratio)
{
    c.prepare (48000.0);
    c.mode = mode;
    c.thresholdDb = thresholdDb;
    c.ratio = ratio;
    c.kneeDb = (float) kneeForMode (mode);
    // Unity makeup, so the output shows the curve's gain alone.
    c.makeupGain = 1.0f;
    c.attackCoeff = c.releaseCoeff = c.detectorCoeff = 1.0f;
}

/** The settings a running processor would give the compressor, written into the module directly. */
void applyRealSettings (Compressor& c, double rate, int mode, float thresholdDb, float ratio, float attackMs,
                        float releaseMs, float makeupDb)
{
    c.prepare (rate);
    c.mode = mode;
    c.thresholdDb = thresholdDb;
    c.ratio = ratio;
    c.kneeDb = (float) kneeForMode (mode);
    c.makeupGain = snv::decibelsToGain (makeupDb);
    // The times are given in milliseconds and converted to seconds for onePoleCoefficient.
    c.attackCoeff = snv::onePoleCoefficient (0.001 * attackMs, rate);
    c.releaseCoeff = snv::onePoleCoefficient (0.001 * releaseMs, rate);
    // The detector time is fixed per mode, 0.5 ms for FET and 8 ms otherwise: the same values the
    // settings table expects.
    c.detectorCoeff = snv::onePoleCoefficient (mode == Compressor::fet ? 0.0005 : 0.008, rate);
}

// The FET output shaping. For small v its slope is 0.5 + 0.5 = 1, so quiet signals pass nearly
// unchanged, while 1 maps to about 0.898.
float fetStage (float v) { return 0.5f * std::tanh (0.9f * v) / 0.9f + 0.5f * v; }

// Two channel vectors plus a pointer array for processBlock.
struct Stereo
{
    std::vector<float> left, right;
    float* ptrs[2] {};

    explicit Stereo (int n) : left ((size_t) n), right ((size_t) n) {}
    // Refreshes the pointers on each call, because a copied Stereo carries pointers into the
    // original's vectors.
    float* const* channels()
    {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
        return ptrs;
    }
};

// Feeds the compressor in blocks of chunk samples with a shorter last block, so its state must
// carry across block edges. For example, 1001 samples in chunks of 97 make ten blocks of 97 and
// one of 31.
void runInChunks (Compressor& c, Stereo& s, int chunk)
{
    const int n = (int) s.left.size();
    for (int start = 0; start < n; start += chunk)
    {
        float* ptrs[] = { s.left.data() + start, s.right.data() + start };
        c.processBlock (ptrs, 2, std::min (chunk, n - start));
    }
}
} // namespace

//==============================================================================
TEST (Compressor, StaticCurveFollowsTheKneeInEveryMode)
{
    const float thresholdDb = -20.0f;
    const float ratio = 4.0f;

    for (int mode : { Compressor::clean, Compressor::fet, Compressor::opto })
    {
        const double knee = kneeForMode (mode);
        // Well below, the knee edges, inside, on the threshold and well above.
        for (double overDb : { -30.0, -knee / 2.0, -knee / 4.0, 0.0, knee / 4.0, knee / 2.0, 3.0, 6.0, 15.0 })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", over " << overDb << " dB");
            Compressor c;
            makeInstant (c, mode, thresholdDb, ratio);
            // The level is lowered by the detector offset so the detector lands overDb above the
            // threshold. The offset is 20 log10 1.41 ≈ 2.98 dB for Clean and Opto, whose scaled
            // detector reads a constant input at 1.41 times its level. Clean at 0 dB over gets
            // 10^(−22.98/20) ≈ 0.071.
            const float amplitude = (float) std::pow (10.0, (thresholdDb + overDb - detectorOffsetDb (mode)) / 20.0);

            Stereo s (16);
            std::fill (s.left.begin(), s.left.end(), amplitude);
            // The right channel is the negated left, so detection must go by magnitude, not by
            // sign.
            std::fill (s.right.begin(), s.right.end(), -amplitude);
            c.processBlock (s.channels(), 2, 16);

            const double expected = expectedStaticGainDb (overDb, ratio, knee);
            // Both the published meter and the internal gain state must sit on the curve.
            EXPECT_NEAR (c.gainReduction.load(), expected, 2.0e-3);
            EXPECT_NEAR (c.gainDb, expected, 2.0e-3);

            // With makeup 1 the output is the input times the curve's gain, followed by the FET
            // stage in FET mode.
            const float v = amplitude * (float) std::pow (10.0, expected / 20.0);
            const float expectedOut = mode == Compressor::fet ? fetStage (v) : v;
            EXPECT_NEAR (s.left.back(), expectedOut, 1.0e-4 * amplitude);
            EXPECT_NEAR (s.right.back(), -expectedOut, 1.0e-4 * amplitude);
        }
    }
}

TEST (Compressor, RatioOneOnlyAppliesMakeup)
{
    for (double rate : sampleRates)
        for (int mode : { Compressor::clean, Compressor::opto })
        {
            Compressor c;
            // Ratio 1 makes the curve's slope 0, so a −40 dB threshold that the signal passes
            // easily still gives no reduction; only the 6 dB makeup remains.
            applyRealSettings (c, rate, mode, -40.0f, 1.0f, 1.0f, 50.0f, 6.0f);

            Stereo s (1001);
            for (size_t i = 0; i < s.left.size(); ++i)
            {
                s.left[i] = 0.9f * (float) std::sin (0.05 * (double) i);
                s.right[i] = 0.4f * (float) std::cos (0.031 * (double) i);
            }
            // An untouched copy of the input to compare against.
            const Stereo in = s;
            runInChunks (c, s, 97);

            EXPECT_EQ (c.gainReduction.load(), 0.0f);
            for (size_t i = 0; i < s.left.size(); ++i)
            {
                // The float comparison allows only a few units of rounding, so the makeup must be
                // the only change to each sample.
                ASSERT_FLOAT_EQ (s.left[i], in.left[i] * c.makeupGain);
                ASSERT_FLOAT_EQ (s.right[i], in.right[i] * c.makeupGain);
            }
        }
}

TEST (Compressor, FetOutputStageShapesEvenWithoutReduction)
{
    Compressor c;
    // Threshold 0 and ratio 1 give no reduction, which isolates the output stage.
    makeInstant (c, Compressor::fet, 0.0f, 1.0f);
    float left[] = { 1.0f, -1.0f, 0.25f, 0.0f };
    float right[] = { -1.0f, 1.0f, -0.25f, 0.0f };
    float* ptrs[] = { left, right };
    c.processBlock (ptrs, 2, 4);

    // tanh 0.9 ≈ 0.716, so 0.5 × 0.716 / 0.9 + 0.5 ≈ 0.898.
    const float unity = 0.5f * std::tanh (0.9f) / 0.9f + 0.5f;
    EXPECT_NEAR (unity, 0.898f, 1.0e-3);
    // The stage is odd-symmetric: +1 and −1 map to ±0.898 on either channel, and 0 stays 0.
    EXPECT_FLOAT_EQ (left[0], unity);
    EXPECT_FLOAT_EQ (left[1], -unity);
    EXPECT_FLOAT_EQ (right[0], -unity);
    EXPECT_FLOAT_EQ (left[2], fetStage (0.25f));
    EXPECT_FLOAT_EQ (left[3], 0.0f);
    EXPECT_EQ (c.gainReduction.load(), 0.0f);

    // With reduction and makeup the stage sits after the gain.
    Compressor reducing;
    // 0.5 is −6.02 dB, about 14 dB over −20. With ratio 8 (slope −0.875) and knee 2 that gives
    // about −12.2 dB, beyond the −10 checked below.
    makeInstant (reducing, Compressor::fet, -20.0f, 8.0f);
    reducing.makeupGain = snv::decibelsToGain (9.0f);
    float l[] = { 0.5f, 0.5f };
    float r[] = { 0.5f, 0.5f };
    float* p[] = { l, r };
    reducing.processBlock (p, 2, 2);
    // The expected output applies the compressor's own gain and the 9 dB makeup first and the
    // stage after them, so the order of the two is what is tested.
    const float g = std::pow (10.0f, 0.05f * reducing.gainDb) * reducing.makeupGain;
    EXPECT_LT (reducing.gainDb, -10.0f);
    EXPECT_FLOAT_EQ (l[1], fetStage (0.5f * g));
}

TEST (Compressor, AttackWhileFallingReleaseWhileRisingOptoSlowerWhenDeep)
{
    struct Case
    {
        int mode;
        float releaseScale; // applied to releaseCoeff when recovering from −10 dB
    };
    // Opto's case scales the release step by 1/2.5 at this depth; the other modes release at the
    // plain coefficient.
    for (const Case& k : { Case { Compressor::clean, 1.0f }, Case { Compressor::fet, 1.0f }, Case { Compressor::opto, 1.0f / 2.5f } })
    {
        SCOPED_TRACE (k.mode);
        Compressor c;
        makeInstant (c, k.mode, -20.0f, 4.0f);
        // Attack and release take different values, so the result shows which one is used in each
        // direction.
        c.attackCoeff = 0.5f;
        c.releaseCoeff = 0.01f;

        // Recovery from −10 dB on silence: the target is 0.
        c.gainDb = -10.0f;
        float silence[] = { 0.0f };
        float* ptrs[] = { silence, silence };
        // One channel of one sample. The gain rises toward 0, so the release step applies: −10 +
        // 10 × 0.01 = −9.9 dB, or −9.96 dB for Opto.
        c.processBlock (ptrs, 1, 1);
        EXPECT_NEAR (c.gainDb, -10.0f + 10.0f * 0.01f * k.releaseScale, 1.0e-5);
        EXPECT_NEAR (c.gainReduction.load(), c.gainDb, 1.0e-6);

        // A loud sample pulls the gain halfway to its target.
        c.gainDb = 0.0f;
        c.meanSquare = 0.0f;
        // −20 + 20 − offset gives the amplitude that reads exactly 20 dB over the −20 threshold:
        // 1/1.41 for Clean and Opto, and 1 for FET.
        const float amplitude = (float) std::pow (10.0, (-20.0 + 20.0 - detectorOffsetDb (k.mode)) / 20.0); // 20 dB over
        float loud[] = { amplitude };
        float* loudPtrs[] = { loud };
        c.processBlock (loudPtrs, 1, 1);
        // The gain is falling, so attack applies with coefficient 0.5. With knee 5 and ratio 4 the
        // target is −15 dB, so Clean lands at −7.5 dB.
        EXPECT_NEAR (c.gainDb, 0.5 * expectedStaticGainDb (20.0, 4.0, kneeForMode (k.mode)), 2.0e-3);
    }
}

TEST (Compressor, SteadyToneIsReadAtItsPeakLevelInEveryMode)
{
    // Clean and Opto scale the RMS of a sine back to its peak. FET follows the instantaneous
    // peak, so it sees a square wave's constant magnitude; its fast attack would chase a sine.
    for (double rate : sampleRates)
        for (int mode : { Compressor::clean, Compressor::fet, Compressor::opto })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            Compressor c;
            applyRealSettings (c, rate, mode, -30.0f, 4.0f, 5.0f, 100.0f, 0.0f);

            // 0.6 s of a 200 Hz tone at each rate.
            const int n = (int) (0.6 * rate);
            Stereo s (n);
            for (int i = 0; i < n; ++i)
            {
                const double sine = std::sin (snv::twoPi * 200.0 * i / rate);
                const double tone = mode == Compressor::fet ? (sine >= 0.0 ? 1.0 : -1.0) : sine;
                s.left[(size_t) i] = s.right[(size_t) i] = 0.5f * (float) tone;
            }
            runInChunks (c, s, 256);

            // A peak of 0.5 is −6.02 dB, which is 23.98 dB over −30. Ratio 4 then gives about
            // −17.98 dB, checked within 0.3 dB.
            const double overDb = 20.0 * std::log10 (0.5) + 30.0;
            EXPECT_NEAR (c.gainReduction.load(), expectedStaticGainDb (overDb, 4.0, kneeForMode (mode)), 0.3);
        }
}

TEST (Compressor, LinkedStereoGivesBothChannelsTheSameGain)
{
    for (double rate : sampleRates)
        for (int loudChannel : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, loud channel " << loudChannel);
            Compressor linked, quietAlone;
            applyRealSettings (linked, rate, Compressor::clean, -20.0f, 4.0f, 5.0f, 100.0f, 0.0f);
            applyRealSettings (quietAlone, rate, Compressor::clean, -20.0f, 4.0f, 5.0f, 100.0f, 0.0f);

            const int n = (int) (0.2 * rate);
            Stereo s (n), q (n);
            // References pick whichever vector carries each role, so the same code tests both
            // channel orders.
            auto& loud = loudChannel == 0 ? s.left : s.right;
            auto& quiet = loudChannel == 0 ? s.right : s.left;
            for (int i = 0; i < n; ++i)
            {
                loud[(size_t) i] = 0.8f * (float) std::sin (snv::twoPi * 440.0 * i / rate);
                // 0.02 is about −34 dB, well under the −20 threshold, and at another frequency, so
                // the quiet channel alone cannot drive any reduction.
                quiet[(size_t) i] = 0.02f * (float) std::sin (snv::twoPi * 3100.0 * i / rate + 0.3);
            }
            // q holds the quiet signal on both channels, giving the reduction that channel would
            // get on its own: none.
            q.left = q.right = quiet;
            const Stereo in = s;
            runInChunks (linked, s, 256);
            runInChunks (quietAlone, q, 256);

            EXPECT_LT (linked.gainReduction.load(), -5.0f);
            EXPECT_EQ (quietAlone.gainReduction.load(), 0.0f);

            // Whichever channel is loud, both are turned down by exactly the same gain.
            for (int i = n / 2; i < n; i += 7)
            {
                // Only the second half of the signal is checked, every seventh sample.
                const float l = in.left[(size_t) i], r = in.right[(size_t) i];
                // Samples near zero are skipped, because dividing output by input there would
                // magnify rounding.
                if (std::abs (l) < 0.002f || std::abs (r) < 0.002f)
                    continue;
                // Equal output-to-input ratios on both channels mean one shared gain.
                ASSERT_NEAR (s.right[(size_t) i] / r, s.left[(size_t) i] / l, 1.0e-4);
            }
        }
}

TEST (Compressor, EmptyChunkPublishesZeroAndPrepareRestartsTheState)
{
    Compressor c;
    applyRealSettings (c, 48000.0, Compressor::opto, -30.0f, 6.0f, 5.0f, 200.0f, 3.0f);
    Stereo s (4800);
    std::fill (s.left.begin(), s.left.end(), 0.7f);
    std::fill (s.right.begin(), s.right.end(), 0.7f);
    // 0.1 s of a constant 0.7 drives the Opto compressor more than 5 dB into reduction.
    runInChunks (c, s, 256);
    ASSERT_LT (c.gainReduction.load(), -5.0f);

    // A zero-length block processes nothing but still sets the meter to 0.
    c.processBlock (s.channels(), 2, 0);
    EXPECT_EQ (c.gainReduction.load(), 0.0f);

    // The internal gain survives the empty block; one more sample publishes it to the meter again
    // before prepare.
    const float reduction = c.gainDb;
    c.processBlock (s.channels(), 2, 1);
    // prepare at a new rate clears the gain and detector state, and the checks below show what it
    // leaves alone.
    c.prepare (96000.0);
    EXPECT_EQ (c.sampleRate, 96000.0);
    EXPECT_EQ (c.gainDb, 0.0f);
    EXPECT_EQ (c.meanSquare, 0.0f);
    EXPECT_NEAR (c.gainReduction.load(), reduction, 0.5f); // the meter keeps the last chunk
    EXPECT_EQ (c.mode, Compressor::opto);                  // settings stay until the next refresh
    EXPECT_EQ (c.ratio, 6.0f);
}

//==============================================================================
namespace
{
// Sets a parameter by its plain value, converted to the 0–1 range and sent as if from the host. An
// unknown id fails the test and returns before the null pointer is used.
void setParam (SonviraZivarAtylesProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Converts milliseconds to a coefficient the same way applyRealSettings does.
float coefficientFor (double ms, double rate) { return snv::onePoleCoefficient (0.001 * ms, rate); }
} // namespace

TEST (CompressorSettings, EachModeMapsTheParametersAsItsCharacterNeeds)
{
    struct Case
    {
        int mode;
        float ratio, attackMs, releaseMs;
        float kneeDb, ratioUsed, attackUsedMs, releaseUsedMs;
        double detectorSeconds;
    };
    // Each row gives the requested mode, ratio, attack and release, then the knee, ratio, attack,
    // release and detector time the compressor must end up with. Mode 0 passes its values through,
    // mode 1 turns 5 ms and 100 ms into 1 ms and 50 ms, and mode 2 keeps its release.
    const Case cases[] = {
        { 0, 3.0f, 5.0f, 100.0f, 5.0f, 3.0f, 5.0f, 100.0f, 0.008 },
        { 0, 1.0f, 0.05f, 1000.0f, 5.0f, 1.0f, 0.05f, 1000.0f, 0.008 },
        { 1, 2.0f, 5.0f, 100.0f, 2.0f, 4.0f, 1.0f, 50.0f, 0.0005 },    // ratio floor 4, times scaled
        { 1, 12.0f, 0.05f, 40.0f, 2.0f, 12.0f, 0.02f, 30.0f, 0.0005 }, // attack and release floors
        { 2, 3.0f, 2.0f, 250.0f, 10.0f, 3.0f, 5.0f, 250.0f, 0.008 },   // attack at least 5 ms
        { 2, 5.0f, 10.0f, 220.0f, 10.0f, 5.0f, 10.0f, 220.0f, 0.008 },
    };

    for (double rate : sampleRates)
        for (const auto& k : cases)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", mode " << k.mode << ", ratio " << k.ratio);
            SonviraZivarAtylesProcessor p;
            setParam (p, "cmp_mode", (float) k.mode);
            setParam (p, "cmp_thresh", -24.0f);
            setParam (p, "cmp_ratio", k.ratio);
            setParam (p, "cmp_attack", k.attackMs);
            setParam (p, "cmp_release", k.releaseMs);
            setParam (p, "cmp_makeup", 6.0f);
            // The parameters are all set first, and the mapping is read from the compressor right
            // after preparation.
            p.prepareToPlay (rate, 512);

            const auto& c = p.compressor;
            EXPECT_EQ (c.sampleRate, rate);
            EXPECT_EQ (c.mode, k.mode);
            // Parameter values pass through their normalised form, so allow for float rounding.
            EXPECT_NEAR (c.thresholdDb, -24.0f, 1.0e-4);
            EXPECT_NEAR (c.ratio, k.ratioUsed, 1.0e-5 * k.ratioUsed);
            EXPECT_EQ (c.kneeDb, k.kneeDb);
            // 6 dB of makeup is 10^(6/20) = 10^0.3, about 1.995.
            EXPECT_NEAR (c.makeupGain, std::pow (10.0f, 0.3f), 1.0e-5);
            EXPECT_NEAR (c.attackCoeff, coefficientFor (k.attackUsedMs, rate), 1.0e-5 * c.attackCoeff);
            EXPECT_NEAR (c.releaseCoeff, coefficientFor (k.releaseUsedMs, rate), 1.0e-5 * c.releaseCoeff);
            EXPECT_FLOAT_EQ (c.detectorCoeff, snv::onePoleCoefficient (k.detectorSeconds, rate));
        }
}

TEST (DynamicsFrame, SwitchedOffModulesReadZeroKeepTheirStateAndFollowSettings)
{
    for (double rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        SonviraZivarAtylesProcessor p;
        // Both modules are on with low thresholds, so the loud 7 kHz tone drives each well into
        // reduction.
        setParam (p, "cmp_on", 1.0f);
        setParam (p, "cmp_thresh", -40.0f);
        setParam (p, "cmp_ratio", 8.0f);
        setParam (p, "ds_on", 1.0f);
        setParam (p, "ds_freq", 3000.0f);
        setParam (p, "ds_thresh", -50.0f);
        setParam (p, "ds_range", 12.0f);
        p.prepareToPlay (rate, 512);

        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 777);
        auto feed = [&] (float amplitude, int n)
        {
            // Resizes without reallocating when the buffer is already big enough. The clear leaves
            // the right channel silent, so only channel 0 carries the tone.
            buffer.setSize (2, n, false, false, true);
            buffer.clear();
            for (int i = 0; i < n; ++i)
                buffer.setSample (0, i, amplitude * (float) std::sin (snv::twoPi * 7000.0 * i / rate));
            p.processBlock (buffer, midi);
        };

        // 15540 samples of tone in all.
        for (int block = 0; block < 20; ++block)
            feed (0.5f, 777);
        ASSERT_LT (p.compressor.gainReduction.load(), -10.0f);
        ASSERT_LT (p.deEsser.gainReduction.load(), -6.0f);

        // Both are switched off and the threshold is changed while off, to show that settings
        // still reach a switched-off module.
        setParam (p, "cmp_on", 0.0f);
        setParam (p, "ds_on", 0.0f);
        setParam (p, "cmp_thresh", -12.0f);
        // The state at the moment of switching off, which silence must not change while the module
        // is off.
        const float frozenGainDb = p.compressor.gainDb;
        const float frozenMeanSquare = p.compressor.meanSquare;

        feed (0.0f, 300); // two chunks of silence while off
        EXPECT_EQ (p.compressor.gainReduction.load(), 0.0f);
        EXPECT_EQ (p.deEsser.gainReduction.load(), 0.0f);
        EXPECT_EQ (p.compressor.gainDb, frozenGainDb);
        EXPECT_EQ (p.compressor.meanSquare, frozenMeanSquare);
        EXPECT_FLOAT_EQ (p.compressor.thresholdDb, -12.0f); // settings follow while off

        // Switched on again over silence, both resume from where they stopped instead of from rest.
        setParam (p, "cmp_thresh", -40.0f);
        setParam (p, "cmp_on", 1.0f);
        setParam (p, "ds_on", 1.0f);
        // Only 33 silent samples, so the reduction read here is the one held from before switching
        // off.
        feed (0.0f, 33);
        EXPECT_LT (p.compressor.gainReduction.load(), -10.0f);
        EXPECT_LT (p.deEsser.gainReduction.load(), -6.0f);

        // A fresh preparation restarts both from no reduction.
        p.prepareToPlay (rate, 512);
        feed (0.0f, 33);
        EXPECT_EQ (p.compressor.gainReduction.load(), 0.0f);
        EXPECT_EQ (p.deEsser.gainReduction.load(), 0.0f);
    }
}
