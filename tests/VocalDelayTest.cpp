#include "engine/PluginProcessor.h"
#include "tests/ProcessorTestUtils.h"
#include "engine/VocalDelay.h"
#include "tests/DspTestUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using snv::VocalDelay;

constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };

using dsptest::Stereo;
using dsptest::run;

/** Cutoffs that the delay holds to 5 Hz and 0.49·rate: the widest wet band it has. */
void setWide (VocalDelay& d, int mode, float timeMs, float feedback, float mix)
{
    d.setSettings (mode, timeMs, feedback, mix, 0.0f, 1.0e6f);
}

size_t peakIndex (const std::vector<float>& x, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < to; ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

/** The widest wet band (high-pass at 5 Hz, low-pass at 0.49·rate, Q 0.6), passed `passes`
    times, on a unit impulse: what one echo of an impulse looks like after that many trips. */
std::vector<float> wetImpulseResponse (double rate, int passes, size_t length)
{
    std::vector<float> h (length, 0.0f);
    h[0] = 1.0f;
    for (int p = 0; p < passes; ++p)
    {
        snv::Biquad hp, lp;
        hp.setHighPass (rate, 5.0, 0.6);
        lp.setLowPass (rate, 0.49 * rate, 0.6);
        for (auto& x : h)
            x = lp.process (hp.process (x));
    }
    return h;
}

float peak (const std::vector<float>& x, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}
} // namespace

//==============================================================================
TEST (VocalDelaySync, EveryChoiceAtDefaultAndHeldTempos)
{
    // Milliseconds at 120 bpm; 20 bpm is taken as 30 (four times longer), 400 bpm as 300.
    const double at120[] = { 0.0, 1000.0, 500.0, 750.0, 1000.0 / 3.0, 250.0, 375.0, 500.0 / 3.0, 125.0 };

    for (int choice = 1; choice <= 8; ++choice)
    {
        SCOPED_TRACE (choice);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 120.0), at120[choice], 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 20.0), at120[choice] * 4.0, 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 30.0), at120[choice] * 4.0, 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 400.0), at120[choice] * 0.4, 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 300.0), at120[choice] * 0.4, 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, 90.0), at120[choice] * 120.0 / 90.0, 1.0e-3);
        EXPECT_NEAR (snv::delayTimeMs (77.0f, choice, std::nan ("")), at120[choice] * 4.0, 1.0e-3);
    }

    // "Off (ms)" and anything outside the table keep the free time, whatever the tempo.
    for (int choice : { 0, -1, 9, 42 })
        EXPECT_EQ (snv::delayTimeMs (77.0f, choice, 20.0), 77.0f) << choice;
}

TEST (VocalDelay, RingSizesAndHeldSettings)
{
    const struct { double rate; int ring; } sizes[] = { { 44100.0, 262144 }, { 48000.0, 262144 },
                                                        { 88200.0, 524288 }, { 96000.0, 524288 } };
    for (const auto& c : sizes)
    {
        VocalDelay d;
        d.prepare (c.rate);
        EXPECT_EQ (d.getRingSize(), c.ring) << c.rate;

        const struct { float timeMs, fb, mix; double delay; float heldFb, heldMix; } cases[] = {
            { 0.0f, 1.5f, 2.0f, 16.0, 0.95f, 1.0f },
            { 0.1f, -0.3f, -1.0f, 16.0, 0.0f, 0.0f },
            { 250.0f, 0.5f, 0.3f, 0.25 * c.rate, 0.5f, 0.3f },
            { 1.0e6f, 0.95f, 1.0f, c.ring - 8.0, 0.95f, 1.0f },
        };
        for (const auto& s : cases)
        {
            d.setSettings (1, s.timeMs, s.fb, s.mix, 200.0f, 5000.0f);
            EXPECT_NEAR (d.getTargetDelay(), s.delay, 1.0e-6) << c.rate << " " << s.timeMs;
            EXPECT_EQ (d.getFeedback(), s.heldFb);
            EXPECT_EQ (d.getMix(), s.heldMix);
        }
    }
}

TEST (VocalDelay, SyncedHalfNoteAtSlowestTempoFitsTheLine)
{
    VocalDelay d;
    d.prepare (48000.0);
    d.setSettings (1, snv::delayTimeMs (120.0f, 1, 30.0), 0.0f, 1.0f, 0.0f, 1.0e6f);
    EXPECT_NEAR (d.getTargetDelay(), 192000.0, 0.01);
}

TEST (VocalDelay, EchoArrivesAfterTheDelayTimeAtEveryRateAndBlockSize)
{
    for (double rate : rates)
        for (int blockSize : { 1, 97, 256, 1000 })
            for (float timeMs : { 250.0f, snv::delayTimeMs (0.0f, 4, 120.0), 0.1f })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, block " << blockSize << ", " << timeMs << " ms");
                VocalDelay d;
                d.prepare (rate);
                setWide (d, VocalDelay::digital, timeMs, 0.0f, 1.0f);

                const auto expected = (size_t) std::max (16.0, std::round (timeMs * 0.001 * rate));
                Stereo s (expected + 400);
                s.left[0] = 1.0f;
                s.right[0] = -1.0f;
                run (d, s, blockSize);

                // Dry impulse untouched, then nothing until the echo.
                EXPECT_EQ (s.left[0], 1.0f);
                EXPECT_LT (peak (s.left, 1, expected - 1), 1.0e-6f);
                EXPECT_EQ (peakIndex (s.left, 1, s.left.size()), expected);
                EXPECT_EQ (peakIndex (s.right, 1, s.right.size()), expected);
                const auto h = wetImpulseResponse (rate, 1, 300);
                for (size_t j = 0; j < h.size(); ++j)
                {
                    // Up to a hair of fraction left by float milliseconds, the read lands on the sample.
                    ASSERT_NEAR (s.left[expected + j], h[j], 1.0e-3) << j;
                    ASSERT_NEAR (s.right[expected + j], -h[j], 1.0e-3) << j;
                }
            }
}

TEST (VocalDelay, FirstSettingsJumpLaterChangesGlideWith120msTimeConstant)
{
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        VocalDelay d;
        d.prepare (rate);
        setWide (d, VocalDelay::digital, 100.0f, 0.3f, 0.5f);
        EXPECT_DOUBLE_EQ (d.getCurrentDelay(), 0.1 * rate);

        Stereo s ((size_t) (0.12 * rate));
        run (d, s, 128);
        EXPECT_NEAR (d.getCurrentDelay(), 0.1 * rate, 1.0e-6); // no glide after the first settings

        setWide (d, VocalDelay::digital, 400.0f, 0.3f, 0.5f);
        EXPECT_NEAR (d.getCurrentDelay(), 0.1 * rate, 1.0e-6); // moves only while processing
        run (d, s, 77);
        const double travelled = (d.getCurrentDelay() - 0.1 * rate) / (0.3 * rate);
        EXPECT_NEAR (travelled, 1.0 - std::exp (-1.0), 1.0e-4);

        // A new prepare forgets the old time: the next settings jump again.
        d.prepare (rate);
        setWide (d, VocalDelay::digital, 700.0f, 0.3f, 0.5f);
        EXPECT_DOUBLE_EQ (d.getCurrentDelay(), 0.7 * rate);
    }
}

TEST (VocalDelay, GlideBendsTheEchoTimeContinuously)
{
    // An impulse written while the time glides from 100 ms to 400 ms is read back somewhere in
    // between: after the old time, before the new one.
    VocalDelay d;
    d.prepare (48000.0);
    setWide (d, VocalDelay::digital, 100.0f, 0.0f, 1.0f);
    Stereo warm (4800);
    run (d, warm, 256);

    setWide (d, VocalDelay::digital, 400.0f, 0.0f, 1.0f);
    Stereo s (48000);
    s.left[0] = 1.0f;
    run (d, s, 256);
    const size_t echo = peakIndex (s.left, 1, s.left.size());
    EXPECT_GT (echo, 4800u + 100u);
    EXPECT_LT (echo, 19200u - 100u);
}

TEST (VocalDelay, PingPongAlternatesStartingOnTheLeftAtHalfLevel)
{
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        VocalDelay d;
        d.prepare (rate);
        const float fb = 0.5f;
        setWide (d, VocalDelay::pingPong, 100.0f, fb, 1.0f);
        const auto D = (size_t) std::round (0.1 * rate);

        Stereo s (5 * D);
        s.left[0] = 1.0f;
        run (d, s, 113);

        // Echo k: the impulse at half level (line A takes the average of both inputs), times
        // fb^(k−1), filtered k times; the other channel hears only the faint low tail that the
        // 5 Hz low cut leaves of earlier echoes.
        float level = 0.5f;
        for (size_t k = 1; k <= 4; ++k)
        {
            SCOPED_TRACE (testing::Message() << "echo " << k);
            const auto& heard = (k % 2 == 1) ? s.left : s.right;
            const auto& silent = (k % 2 == 1) ? s.right : s.left;
            const auto h = wetImpulseResponse (rate, (int) k, 200);
            for (size_t j = 0; j < h.size(); ++j)
                ASSERT_NEAR (heard[k * D + j], level * h[j], 2.0e-4) << j;
            EXPECT_LT (peak (heard, k * D - 50, k * D), 1.0e-3f * level);
            EXPECT_LT (peak (silent, k * D - 50, k * D + 200), 1.0e-3f * level);
            level *= fb;
        }
    }
}

TEST (VocalDelay, TapeFeedbackIsSoftLimitedWhereDigitalIsNot)
{
    auto tailPeak = [] (int mode)
    {
        VocalDelay d;
        d.prepare (48000.0);
        setWide (d, mode, 50.0f, 0.95f, 1.0f);
        Stereo s (48000);
        for (size_t i = 0; i < 2400; ++i) // a hot 1 kHz burst, 20 dB over full scale
            s.left[i] = s.right[i] = 10.0f * (float) std::sin (snv::twoPi * 1000.0 * (double) i / 48000.0);
        run (d, s, 256);
        // After the burst has left the line once, only the feedback term recirculates.
        return std::max (peak (s.left, 2 * 2400 + 200, s.left.size()), peak (s.right, 2 * 2400 + 200, s.right.size()));
    };

    const float tape = tailPeak (VocalDelay::tape);
    const float digital = tailPeak (VocalDelay::digital);
    // The term written is below 1/1.2; reading a squared-off wave back through the moving
    // interpolation and the wet filters overshoots it by about a tenth.
    EXPECT_LT (tape, 1.0f);
    EXPECT_GT (tape, 0.3f);
    EXPECT_GT (digital, 5.0f);
}

TEST (VocalDelay, TapeWobblesTheEchoTimeDigitalDoesNot)
{
    // A steady 1 kHz tone through the wet path only: Digital returns the tone unchanged in
    // pitch, Tape modulates its phase by up to ±0.68 ms (several cycles at 1 kHz).
    auto maxPhaseError = [] (int mode)
    {
        const double rate = 48000.0, f = 1000.0;
        VocalDelay d;
        d.prepare (rate);
        d.setSettings (mode, 100.0f, 0.0f, 1.0f, 0.0f, 1.0e6f);
        const size_t n = 96000;
        Stereo s (n);
        for (size_t i = 0; i < n; ++i)
            s.left[i] = s.right[i] = (float) std::sin (snv::twoPi * f * (double) i / rate);
        std::vector<float> dry = s.left;
        run (d, s, 256);

        // wet(i) should be dry(i − 4800) for Digital.
        double err = 0.0;
        for (size_t i = 10000; i < n; ++i)
            err = std::max (err, (double) std::abs ((s.left[i] - dry[i]) - dry[i - 4800]));
        return err;
    };

    EXPECT_LT (maxPhaseError (VocalDelay::digital), 0.01);
    EXPECT_GT (maxPhaseError (VocalDelay::tape), 0.5);
}

TEST (VocalDelay, OneChannelFeedsBothLinesFromChannelZero)
{
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        VocalDelay mono, stereo;
        for (auto* d : { &mono, &stereo })
        {
            d->prepare (48000.0);
            d->setSettings (mode, 30.0f, 0.7f, 0.8f, 150.0f, 6000.0f);
        }

        juce::Random random (7);
        Stereo a (20000), b (20000);
        for (size_t i = 0; i < 20000; ++i)
            a.left[i] = b.left[i] = b.right[i] = random.nextFloat() * 2.0f - 1.0f;
        a.right.assign (a.right.size(), 123.0f); // must stay untouched

        run (mono, a, 97, 1);
        run (stereo, b, 97, 2);

        EXPECT_EQ (a.left, b.left);
        EXPECT_TRUE (std::all_of (a.right.begin(), a.right.end(), [] (float x) { return x == 123.0f; }));
    }
}

TEST (VocalDelay, EmptyCallChangesNothing)
{
    VocalDelay d;
    d.prepare (48000.0);
    setWide (d, VocalDelay::tape, 100.0f, 0.5f, 0.5f);
    float x = 0.25f;
    float* channels[] = { &x, &x };
    d.processBlock (channels, 2, 0);
    d.processBlock (channels, 2, -5);
    EXPECT_EQ (d.getWriteCount(), 0);
    EXPECT_EQ (x, 0.25f);
}

//==============================================================================
namespace
{
class FixedTempoHead : public juce::AudioPlayHead
{
public:
    juce::Optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};


/** Delay alone in the chain, fully wet at the output, with the widest wet band. */
void delayOnly (SonviraZivarAtylesProcessor& p)
{
    testutil::setParam (p, "dly_on", 1.0f);
    testutil::setParam (p, "dly_mode", 1.0f);
    testutil::setParam (p, "dly_fb", 0.0f);
    testutil::setParam (p, "dly_mix", 1.0f);
    testutil::setParam (p, "dly_lowcut", 20.0f);
    testutil::setParam (p, "dly_highcut", 20000.0f);
    testutil::setParam (p, "out_mix", 1.0f);
}

/** Output of the processor for an impulse at sample 0, `seconds` long, in blocks of 480. */
std::vector<float> impulseResponse (SonviraZivarAtylesProcessor& p, double rate, double seconds)
{
    const int n = (int) (seconds * rate), block = 480;
    std::vector<float> out ((size_t) n);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < n; start += block)
    {
        buffer.clear();
        if (start == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        p.processBlock (buffer, midi);
        for (int i = 0; i < block && start + i < n; ++i)
            out[(size_t) (start + i)] = buffer.getSample (0, i);
    }
    return out;
}

/** Distance in samples between the first output peak (the direct sound) and the next one. */
long echoSpacing (const std::vector<float>& out)
{
    const size_t direct = peakIndex (out, 0, out.size());
    size_t from = direct + 200;
    const size_t echo = peakIndex (out, from, out.size());
    return (long) echo - (long) direct;
}
} // namespace

TEST (ProcessorDelay, SyncedTimeFollowsTheHostTempoHeldToItsRange)
{
    const struct { int sync; juce::Optional<double> bpm; double ms; } cases[] = {
        { 2, {}, 500.0 },        // no tempo reported: 120 bpm
        { 2, 20.0, 2000.0 },     // held to 30 bpm
        { 2, 400.0, 200.0 },     // held to 300 bpm
        { 8, 90.0, 1000.0 / 6.0 },
        { 0, 60.0, 120.0 },      // "Off (ms)": the free time, tempo ignored
    };
    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << ", " << c.ms << " ms");
        SonviraZivarAtylesProcessor p;
        FixedTempoHead head;
        head.bpm = c.bpm;
        p.setPlayHead (&head);
        delayOnly (p);
        testutil::setParam (p, "dly_sync", (float) c.sync);
        testutil::setParam (p, "dly_time", 120.0f);
        p.prepareToPlay (rate, 480);

        // The tempo arrives with the first block; let the time glide there before measuring.
        juce::AudioBuffer<float> silence (2, 480);
        juce::MidiBuffer midi;
        for (int b = 0; b < 100; ++b)
        {
            silence.clear();
            p.processBlock (silence, midi);
        }

        const auto out = impulseResponse (p, rate, c.ms * 0.001 + 0.2);
        EXPECT_NEAR ((double) echoSpacing (out), c.ms * 0.001 * rate, 2.0);
        p.setPlayHead (nullptr);
    }
}

TEST (ProcessorDelay, SwitchedOffDelayHoldsItsEchoesUntilSwitchedOn)
{
    const double rate = 48000.0;
    SonviraZivarAtylesProcessor p;
    delayOnly (p);
    testutil::setParam (p, "dly_time", 500.0f);
    p.prepareToPlay (rate, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    auto block = [&] (bool impulse)
    {
        buffer.clear();
        if (impulse)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        p.processBlock (buffer, midi);
        return buffer.getMagnitude (0, 0, 480);
    };

    // 100 ms on: the impulse passes the chain's look-ahead and enters the line, and the
    // 500 ms echo is still to come.
    block (true);
    for (int b = 1; b < 10; ++b)
        block (false);
    testutil::setParam (p, "dly_on", 0.0f);
    float whileOff = 0.0f;
    for (int b = 0; b < 200; ++b)       // 2 s off: far past the echo time
        whileOff = std::max (whileOff, block (false));
    testutil::setParam (p, "dly_on", 1.0f);
    float afterOn = 0.0f;
    for (int b = 0; b < 60; ++b)
        afterOn = std::max (afterOn, block (false));

    EXPECT_LT (whileOff, 1.0e-6f);
    EXPECT_GT (afterOn, 0.5f); // the held echo is heard once the delay runs again
}
