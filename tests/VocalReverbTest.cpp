/*
 * Exercises the vocal reverb module across several areas: ring-buffer sizing and predelay
 * clamping, an exact predelay shift, and the wet mix at zero and above one. It also covers the
 * gate's threshold, hold and 12 ms close, mono input, block splitting and long-tail stability,
 * plus a sample-by-sample reconstruction from juce::Reverb placed between a high-pass and a
 * low-pass. Most tests prepare at a rate with 256-sample blocks, apply settings, then push audio
 * through dsptest::run in blocks. The final test drives the whole processor to show that a
 * switched-off reverb holds its tail until it is switched back on.
 */
#include "engine/PluginProcessor.h"
#include "tests/ProcessorTestUtils.h"
#include "engine/VocalReverb.h"
#include "tests/DspTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using snv::VocalReverb;

constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

using dsptest::Stereo;
using dsptest::run;

// Wraps the stereo noise helper so seeds can be passed as int; the level is the peak amplitude, as
// the −40 dBFS note on a 0.01 level shows.
Stereo noise (size_t n, float level, int seed) { return dsptest::stereoNoise (n, level, (unsigned) seed); }

// Every other field keeps its default from VocalReverb::Settings, and the gate stays off unless
// asked for.
VocalReverb::Settings settingsWith (float predelayMs, float mix, bool gate = false)
{
    VocalReverb::Settings s;
    s.predelay = predelayMs;
    s.mix = mix;
    s.gate = gate;
    return s;
}

/** Index of the first sample after the impulse at 0 where the reverb has added anything. */
size_t firstWetSample (double rate, float predelayMs, int type)
{
    // Fully wet, yet the dry signal still stays in the output, as the reference test's
    // dry-plus-wet sum shows.
    VocalReverb r;
    r.prepare (rate, 256);
    auto settings = settingsWith (predelayMs, 1.0f);
    settings.type = type;
    r.setSettings (settings);
    // The framework reverb glides its own levels for 10 ms after the first settings; let it
    // settle on silence first.
    const auto settle = (size_t) (0.05 * rate);
    // The settle gap plus half a second: at 48 kHz the impulse sits at sample 2400 in a
    // 26400-sample buffer.
    Stereo s (settle + (size_t) (0.5 * rate));
    s.left[settle] = s.right[settle] = 1.0f;
    run (r, s, 256);
    // The scan starts one sample past the impulse because the dry impulse itself is still in the
    // output and would otherwise be found at offset 0.
    for (size_t i = settle + 1; i < s.left.size(); ++i)
        if (s.left[i] != 0.0f || s.right[i] != 0.0f)
            return i - settle;
    // If nothing arrives, the buffer length is returned, which is larger than any real offset.
    return s.left.size();
}
} // namespace

TEST (VocalReverb, LineSizesAndHeldPredelay)
{
    // The ring holds 32768 samples up to 48 kHz and 65536 at 96 kHz.
    const struct { double rate; int ring; } sizes[] = { { 44100.0, 32768 }, { 48000.0, 32768 }, { 96000.0, 65536 } };
    for (const auto& c : sizes)
    {
        VocalReverb r;
        r.prepare (c.rate, 256);
        EXPECT_EQ (r.getRingSize(), c.ring);

        // Predelay is truncated to whole samples and clamped to 0 … ring − 1; NaN and negative
        // times give 0, and 5000 ms at 48 kHz (240000 samples) is clamped to 32767.
        const struct { float ms; int samples; } cases[] = {
            { 0.0f, 0 }, { 200.0f, (int) (200.0f * 0.001 * c.rate) }, { -5.0f, 0 }, { 5000.0f, c.ring - 1 },
            { 1.0e12f, c.ring - 1 }, { -1.0e12f, 0 }, { std::nanf (""), 0 }
        };
        for (const auto& p : cases)
        {
            r.setSettings (settingsWith (p.ms, 0.2f));
            EXPECT_EQ (r.getPredelaySamples(), p.samples) << c.rate << " Hz, " << p.ms << " ms";
        }
    }

    VocalReverb r;
    r.prepare (48000.0, 256);
    r.setSettings (settingsWith (200.0f, 0.2f));
    // 200 ms at 48 kHz is exactly 9600 samples.
    EXPECT_EQ (r.getPredelaySamples(), 9600);
}

TEST (VocalReverb, PredelayShiftsTheWholeReverbByExactlyItsLength)
{
    for (double rate : rates)
        for (int type : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type);
            // base is the reverb's own delay with no predelay; each predelay must add exactly its
            // truncated length on top, e.g. 20 ms at 44.1 kHz adds 882 samples.
            const size_t base = firstWetSample (rate, 0.0f, type);
            ASSERT_LT (base, (size_t) (0.1 * rate)); // the reverb answers at all
            for (float ms : { 1.0f, 20.0f, 200.0f })
                EXPECT_EQ (firstWetSample (rate, ms, type) - base, (size_t) (int) (ms * 0.001 * rate)) << ms;
        }
}

TEST (VocalReverb, MixZeroPassesTheInputUnchangedButKeepsTheReverbRunning)
{
    for (double rate : rates)
        for (bool gate : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, gate " << gate);
            VocalReverb r;
            r.prepare (rate, 256);
            auto settings = settingsWith (20.0f, 0.0f, gate);
            // A −60 dB threshold lets the 0.5-level noise open the gate, so the gated case builds
            // a tail as well.
            settings.gateThresh = -60.0f;
            r.setSettings (settings);

            auto s = noise ((size_t) (0.3 * rate), 0.5f, 11);
            const auto input = s;
            run (r, s, 77);
            // With a mix of 0 the output must equal the input bit for bit, with the gate on or
            // off.
            EXPECT_EQ (s.left, input.left);
            EXPECT_EQ (s.right, input.right);

            // The tail built up while the level was 0 is heard as soon as the level rises.
            settings.mix = 1.0f;
            r.setSettings (settings);
            Stereo tail ((size_t) (0.05 * rate));
            // The input is silence, so anything above 1e-3 can only be tail that built up while
            // the mix was zero.
            run (r, tail, 77);
            EXPECT_GT (*std::max_element (tail.left.begin(), tail.left.end()), 1.0e-3f);
        }
}

TEST (VocalReverb, MixIsAppliedWithoutClamping)
{
    // The wet signal scales linearly with the level, also beyond 1.
    auto wetOf = [] (float mix)
    {
        VocalReverb r;
        r.prepare (48000.0, 256);
        r.setSettings (settingsWith (0.0f, mix));
        auto s = noise (24000, 0.5f, 5);
        const auto input = s;
        run (r, s, 256);
        // The wet part is the output minus the dry input, since the dry signal passes through
        // unchanged.
        std::vector<float> wet (s.left.size());
        for (size_t i = 0; i < wet.size(); ++i)
            wet[i] = s.left[i] - input.left[i];
        return wet;
    };

    const auto one = wetOf (1.0f), two = wetOf (2.0f);
    float maxDiff = 0.0f, maxWet = 0.0f;
    for (size_t i = 0; i < one.size(); ++i)
    {
        maxDiff = std::max (maxDiff, std::abs (two[i] - 2.0f * one[i]));
        maxWet = std::max (maxWet, std::abs (one[i]));
    }
    EXPECT_GT (maxWet, 0.01f);
    // Doubling the mix must double the wet part within 1e-5, so the level is neither clamped at 1
    // nor shaped in any other way.
    EXPECT_LT (maxDiff, 1.0e-5f);
}

TEST (VocalReverb, GateHoldsForHoldMinusOneSamplesAfterTheLastLoudSample)
{
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        VocalReverb r;
        r.prepare (rate, 256);
        auto settings = settingsWith (0.0f, 1.0f, true);
        settings.gateThresh = -30.0f;
        settings.gateHold = 250.0f;
        r.setSettings (settings);
        // 11025 samples at 44.1 kHz and 12000 at 48 kHz.
        const int hold = (int) (250.0f * 0.001 * rate);
        // −30 dB as a linear amplitude, about 0.0316.
        const float thr = std::pow (10.0f, 0.05f * -30.0f);

        // Loud for 50 ms, then silence: the envelope falls with 30 ms and crosses the threshold.
        const size_t n = (size_t) (0.6 * rate), loud = (size_t) (0.05 * rate);
        std::vector<float> gain (n), envelope (n);
        for (size_t i = 0; i < n; ++i)
        {
            float l = i < loud ? 0.5f : 0.0f, rr = i < loud ? -0.5f : 0.0f;
            float* channels[] = { &l, &rr };
            // One sample per call so the gate gain and envelope can be read after every sample.
            r.processBlock (channels, 2, 1);
            gain[i] = r.getGateGain();
            envelope[i] = r.getGateEnvelope();
        }

        // last is the final sample whose envelope still exceeds the threshold; the hold counts
        // from it.
        size_t last = 0;
        for (size_t i = 0; i < n; ++i)
            if (envelope[i] > thr)
                last = i;
        ASSERT_GT (last, loud);
        ASSERT_LT (last + (size_t) hold + 10, n);

        EXPECT_GT (gain[last], 0.99f);
        // During the hold the gain may still rise but never fall; the first drop is allowed only
        // on sample last + hold.
        for (size_t j = 1; j < (size_t) hold; ++j)
            ASSERT_GE (gain[last + j], gain[last + j - 1]) << "closed early, " << j << " samples after the last loud one";
        EXPECT_LT (gain[last + (size_t) hold], gain[last + (size_t) hold - 1]); // the fade starts on sample `hold`

        // Then the 12 ms close: down by 1/e after 12 ms.
        const auto fadeEnd = last + (size_t) hold - 1 + (size_t) std::round (0.012 * rate);
        // The close reaches 1/e of its starting gain after round(0.012 × rate) samples, 576 at 48
        // kHz, which is how a one-pole fade with a 12 ms time constant behaves.
        EXPECT_NEAR (gain[fadeEnd] / gain[last + (size_t) hold - 1], std::exp (-1.0f), 0.01f);
    }
}

TEST (VocalReverb, GateStaysShutUntilTheInputFirstCrossesTheThreshold)
{
    VocalReverb r;
    r.prepare (48000.0, 256);
    auto settings = settingsWith (0.0f, 1.0f, true);
    settings.gateThresh = -30.0f;
    r.setSettings (settings);

    auto quiet = noise (24000, 0.01f, 3); // −40 dBFS peaks
    const auto input = quiet;
    run (r, quiet, 256);
    // The gate starts shut, so input below the threshold receives no wet signal at all and comes
    // out bit-exact.
    EXPECT_EQ (quiet.left, input.left);
    EXPECT_EQ (quiet.right, input.right);

    auto loud = noise (4800, 0.5f, 4);
    const auto loudInput = loud;
    run (r, loud, 256);
    EXPECT_NE (loud.left, loudInput.left);
    // 4800 loud samples, 0.1 s at 48 kHz, open the gate fully.
    EXPECT_GT (r.getGateGain(), 0.99f);
}

TEST (VocalReverb, GateSwitchedOffFreezesItsState)
{
    VocalReverb r;
    r.prepare (48000.0, 256);
    auto settings = settingsWith (0.0f, 1.0f, true);
    r.setSettings (settings);
    auto loud = noise (4800, 0.5f, 4);
    run (r, loud, 256);
    const float gain = r.getGateGain(), env = r.getGateEnvelope();
    // The gain, envelope and hold counter are captured before the gate is switched off.
    const int holdLeft = r.getHoldCounter();

    settings.gate = false;
    r.setSettings (settings);
    Stereo silence (48000);
    run (r, silence, 256);
    // A second of silence with the gate off must leave all three values exactly where they were.
    EXPECT_EQ (r.getGateGain(), gain);
    EXPECT_EQ (r.getGateEnvelope(), env);
    EXPECT_EQ (r.getHoldCounter(), holdLeft);
}

TEST (VocalReverb, OneChannelIsFedToBothSidesAndOnlyChannelZeroWritten)
{
    for (bool gate : { false, true })
    {
        VocalReverb mono, stereo;
        for (auto* r : { &mono, &stereo })
        {
            r->prepare (48000.0, 256);
            r->setSettings (settingsWith (10.0f, 0.7f, gate));
        }
        auto a = noise (20000, 0.5f, 9);
        auto b = a;
        // b carries the left noise on both sides; a's right channel is filled with 42 as a marker
        // that must survive.
        b.right = b.left;
        a.right.assign (a.right.size(), 42.0f);
        // The last argument is the channel count: a single channel is fed to both reverb inputs,
        // and only channel 0 is written back.
        run (mono, a, 101, 1);
        run (stereo, b, 101, 2);
        // Equal left outputs show that a mono call treats its one channel like identical left and
        // right channels.
        EXPECT_EQ (a.left, b.left) << gate;
        EXPECT_TRUE (std::all_of (a.right.begin(), a.right.end(), [] (float x) { return x == 42.0f; }));
    }
}

TEST (VocalReverb, CallLongerThanPreparedEqualsTheSameAudioInPreparedPieces)
{
    VocalReverb whole, pieces;
    for (auto* r : { &whole, &pieces })
    {
        r->prepare (48000.0, 256);
        r->setSettings (settingsWith (15.0f, 0.8f, true));
    }
    auto a = noise (3000, 0.3f, 21);
    auto b = a;
    // One 3000-sample call, longer than the prepared 256, must match 256-sample pieces exactly,
    // gate and predelay included.
    run (whole, a, 3000);
    run (pieces, b, 256);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

TEST (VocalReverb, EveryTypeAtItsLongestStaysFiniteAndDecays)
{
    for (double rate : rates)
        for (int type : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type);
            VocalReverb r;
            r.prepare (rate, 256);
            auto settings = settingsWith (200.0f, 1.0f);
            settings.type = type;
            settings.size = 1.0f;
            // Size 1 and damping 0 give the longest tail of each type.
            settings.damp = 0.0f;
            r.setSettings (settings);

            // The seed is the type, so each type gets different noise.
            auto s = noise ((size_t) (0.5 * rate), 1.0f, type);
            run (r, s, 256);
            Stereo tail ((size_t) (6.0 * rate));
            run (r, tail, 256);

            auto peakOf = [&] (double fromSeconds, double toSeconds)
            {
                float p = 0.0f;
                for (auto i = (size_t) (fromSeconds * rate); i < (size_t) (toSeconds * rate); ++i)
                {
                    EXPECT_TRUE (std::isfinite (tail.left[i]) && std::isfinite (tail.right[i]));
                    p = std::max ({ p, std::abs (tail.left[i]), std::abs (tail.right[i]) });
                }
                return p;
            };
            // The late window is 5.5 to 6 s into the silence; its peak must fall below a tenth of
            // the early peak.
            const float early = peakOf (0.0, 0.5), late = peakOf (5.5, 6.0);
            EXPECT_GT (early, 1.0e-3f);
            EXPECT_LT (late, 0.1f * early);
        }
}

TEST (VocalReverb, ImpulseResponseIsTheFrameworkReverbBandLimitedAndScaled)
{
    // Reference: the predelayed input through a 0.7-Q high-pass, the framework reverb fully wet
    // with the type's room size and damping, a 0.7-Q low-pass, then 0.35 × mix onto the dry.
    struct Voicing
    {
        // Per type, juce::Reverb's room size is roomBase + roomPerSize × size and its damping is
        // dampBase + dampPerDamp × damp; type 0 at size 0.7 and damp 0.3 gives 0.83 and 0.2.
        float roomBase, roomPerSize, dampBase, dampPerDamp;
        double lowCut, highCut;
    };
    const Voicing voicings[] = { { 0.55f, 0.4f, 0.05f, 0.5f, 220.0, 12000.0 },
                                 { 0.3f, 0.35f, 0.35f, 0.6f, 150.0, 8000.0 },
                                 { 0.7f, 0.29f, 0.2f, 0.6f, 120.0, 7000.0 } };

    for (double rate : rates)
        for (int type : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, type " << type);
            VocalReverb::Settings settings;
            settings.type = type;
            settings.size = 0.7f;
            settings.damp = 0.3f;
            settings.width = 0.8f;
            settings.mix = 0.6f;
            settings.predelay = 10.0f;

            VocalReverb r;
            r.prepare (rate, 256);
            r.setSettings (settings);

            const auto length = (size_t) (0.3 * rate);
            Stereo s (length);
            s.left[0] = 1.0f;
            // A smaller, later, negative impulse on the right makes the channels differ, so the
            // width setting matters.
            s.right[3] = -0.5f;
            const Stereo input = s;
            run (r, s, 256);

            const auto& v = voicings[type];
            juce::Reverb reference;
            reference.setSampleRate (rate);
            reference.reset();
            juce::Reverb::Parameters params;
            params.roomSize = v.roomBase + v.roomPerSize * settings.size;
            params.damping = v.dampBase + v.dampPerDamp * settings.damp;
            // The reference is fully wet with no dry, so the dry input is added separately in the
            // final sum.
            params.wetLevel = 1.0f;
            params.dryLevel = 0.0f;
            params.width = settings.width;
            params.freezeMode = 0.0f;
            reference.setParameters (params);

            // Each channel gets its own filter state, so the two channels never share memory.
            snv::Biquad lowCut[2], highCut[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                lowCut[ch].setHighPass (rate, v.lowCut, 0.7);
                highCut[ch].setLowPass (rate, v.highCut, 0.7);
            }

            // 10 ms is 441, 480 or 960 samples at the three rates.
            const auto predelay = (size_t) (settings.predelay * 0.001 * rate);
            Stereo wet (length);
            for (size_t i = predelay; i < length; ++i)
            {
                wet.left[i] = input.left[i - predelay];
                wet.right[i] = input.right[i - predelay];
            }
            for (size_t i = 0; i < length; ++i)
            {
                wet.left[i] = lowCut[0].process (wet.left[i]);
                wet.right[i] = lowCut[1].process (wet.right[i]);
            }
            // Fed in 256-sample pieces, the same block length the module was prepared with and run
            // at.
            for (size_t start = 0; start < length; start += 256)
                reference.processStereo (wet.left.data() + start, wet.right.data() + start, (int) std::min<size_t> (256, length - start));

            float largest = 0.0f;
            for (size_t i = 0; i < length; ++i)
            {
                // The expected output is the dry input plus 0.35 × 0.6 = 0.21 times the low-passed
                // wet signal.
                const float expectedL = input.left[i] + 0.35f * settings.mix * highCut[0].process (wet.left[i]);
                const float expectedR = input.right[i] + 0.35f * settings.mix * highCut[1].process (wet.right[i]);
                // The module must match the reconstruction within 1e-6 on every sample.
                ASSERT_NEAR (s.left[i], expectedL, 1.0e-6f) << i;
                ASSERT_NEAR (s.right[i], expectedR, 1.0e-6f) << i;
                largest = std::max (largest, std::abs (expectedL - input.left[i]));
            }
            EXPECT_GT (largest, 1.0e-3f); // the reverb really spoke
        }
}

//==============================================================================

namespace
{
} // namespace

TEST (ProcessorReverb, SwitchedOffReverbFreezesItsTailAndResumesIt)
{
    // 480-sample blocks are 10 ms each at 48 kHz.
    const double rate = 48000.0;
    SonviraZivarAtylesProcessor p;
    testutil::setParam (p, "rv_on", 1.0f);
    testutil::setParam (p, "rv_type", 2.0f);
    testutil::setParam (p, "rv_size", 1.0f);
    testutil::setParam (p, "rv_mix", 1.0f);
    testutil::setParam (p, "out_mix", 1.0f);
    p.prepareToPlay (rate, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    juce::Random random (17);
    auto block = [&] (bool withInput)
    {
        buffer.clear();
        // Noise goes into channel 0 only; channel 1 stays silent.
        if (withInput)
            for (int i = 0; i < 480; ++i)
                buffer.setSample (0, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        p.processBlock (buffer, midi);
        // The block's result is channel 0's peak magnitude.
        return buffer.getMagnitude (0, 0, 480);
    };

    for (int b = 0; b < 50; ++b) // 0.5 s of noise builds a tail
        block (true);
    for (int b = 0; b < 10; ++b) // the chain's look-ahead drains
        block (false);
    const float tailBefore = block (false);
    ASSERT_GT (tailBefore, 1.0e-3f);

    // After the switch-off come 3 s of silent blocks whose output must be exactly zero, so nothing
    // of the tail is heard.
    testutil::setParam (p, "rv_on", 0.0f);
    float whileOff = 0.0f;
    for (int b = 0; b < 300; ++b) // 3 s: a running tail would have died away by far more
        whileOff = std::max (whileOff, block (false));
    EXPECT_EQ (whileOff, 0.0f);

    testutil::setParam (p, "rv_on", 1.0f);
    const float tailAfter = block (false);
    // Resuming at more than 0.3 of the earlier peak shows that the tail was held rather than left
    // to decay over those 3 s.
    EXPECT_GT (tailAfter, 0.3f * tailBefore);
}
