/*
 * Checks a three-section vocal equaliser (a low shelf, a peaking presence band and a high shelf,
 * as the analytic model below multiplies them) against the same formulas evaluated in double
 * precision. It also checks the range limits, channel handling and reset. Each test builds the
 * equaliser through makeEQ, which sets the rate before the settings, then feeds audio through
 * dsptest::run or processBlock and compares either bit-exactly or in decibels. The last test
 * drives the whole processor to show that the module sits in its chain.
 */
#include <gtest/gtest.h>

#include "ProcessorTestUtils.h"
#include "DspTestUtils.h"
#include "engine/VocalEQ.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using snv::VocalEQ;
using cd = std::complex<double>;

// Three rates so that the 0.49 × rate ceiling and every design are checked at each one.
const double rates[] = { 44100.0, 48000.0, 96000.0 };

using dsptest::noise;

// Gains are in decibels and frequencies in hertz, as analyticResponse reads them; the field order
// matches the argument order of setSettings, which makeEQ relies on.
struct Settings
{
    float lowFreq, lowGain, presFreq, presGain, presQ, airFreq, airGain;
};

VocalEQ makeEQ (double rate, const Settings& s)
{
    // reset comes before setSettings so the sections are designed at `rate`; the reset test shows
    // that reset alone keeps the old coefficients.
    VocalEQ eq;
    eq.reset (rate);
    eq.setSettings (s.lowFreq, s.lowGain, s.presFreq, s.presGain, s.presQ, s.airFreq, s.airGain);
    return eq;
}


/** The analytic response of the three cookbook sections, designed here in double from the
    published formulas, at frequency f. */
cd analyticResponse (double rate, const Settings& s, double f)
{
    // z1 = e^(−jω) with ω = 2πf / rate, so each section returns its transfer function on the unit
    // circle; a0 stays in the denominator, so the coefficients need no normalising.
    const cd z1 = std::polar (1.0, -snv::twoPi * f / rate), z2 = z1 * z1;
    const auto section = [&] (double b0, double b1, double b2, double a0, double a1, double a2)
    { return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2); };
    // Mirrors the clamp checked in CutoffsAndQAreHeldInRange: 3 Hz becomes 5 Hz, and 30000 Hz at
    // 44100 becomes 0.49 × 44100 = 21609 Hz.
    const auto limit = [rate] (double fc) { return fc < 5.0 ? 5.0 : std::min (fc, 0.49 * rate); };

    cd h = 1.0;
    {
        // A = 10^(gain / 40), so the shelf's plateau gain A² equals the setting: 6 dB gives A ≈
        // 1.413 and a plateau of about 2.
        const double A = std::pow (10.0, s.lowGain / 40.0), w0 = snv::twoPi * limit (s.lowFreq) / rate;
        // The expression reduces to √2 · √A · sin w0, which is 2√A · alpha with Q = 1/√2.
        const double c = std::cos (w0), k = 2.0 * std::sqrt (A) * std::sin (w0) / 2.0 * std::sqrt (2.0);
        h *= section (A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - k),
                      (A + 1) + (A - 1) * c + k, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k);
    }
    {
        const double A = std::pow (10.0, s.presGain / 40.0), w0 = snv::twoPi * limit (s.presFreq) / rate;
        // Q is floored at 0.2, as in the module; with alpha = sin w0 / (2Q), a Q of 0.3 gives
        // alpha ≈ 1.67 · sin w0.
        const double alpha = std::sin (w0) / (2.0 * std::max ((double) s.presQ, 0.2)), c = std::cos (w0);
        // At zero gain A = 1, so numerator and denominator coincide and the section is exactly 1.
        h *= section (1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
    }
    {
        // The high shelf is the low shelf with the sign of every cosine term flipped.
        const double A = std::pow (10.0, s.airGain / 40.0), w0 = snv::twoPi * limit (s.airFreq) / rate;
        const double c = std::cos (w0), k = 2.0 * std::sqrt (A) * std::sin (w0) / 2.0 * std::sqrt (2.0);
        h *= section (A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - k),
                      (A + 1) - (A - 1) * c + k, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k);
    }
    // The sections run in cascade, so their responses multiply.
    return h;
}

/** The measured response at f from the impulse response. */
cd measuredResponse (const std::vector<float>& impulseResponse, double rate, double f)
{
    // Evaluates the discrete-time Fourier transform of the truncated impulse response at any f;
    // the tail past the buffer must be negligible for the 0.02 dB tolerance to hold.
    cd sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -snv::twoPi * f * (double) n / rate);
    return sum;
}
} // namespace

// Zero gain must pass every sample through unchanged to the bit, at every rate and for both sets
// of extreme frequencies and Q, hence ASSERT_EQ rather than a tolerance.
TEST (VocalEQ, ZeroGainIsAnExactIdentity)
{
    const Settings flat[] = { { 120.0f, 0.0f, 3000.0f, 0.0f, 1.0f, 10000.0f, 0.0f },
                              { 40.0f, 0.0f, 8000.0f, 0.0f, 4.0f, 18000.0f, 0.0f } };
    for (double rate : rates)
        for (const auto& s : flat)
        {
            auto eq = makeEQ (rate, s);
            const auto input = noise (5000, 1);
            auto left = input, right = input;
            // Reversing the right copy gives the two channels different data, so any leak from one
            // channel into the other would show.
            std::reverse (right.begin(), right.end());
            // 173-sample blocks do not divide 5000, which leaves a short final block.
            dsptest::run (eq, left, right, 173);
            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_EQ (left[i], input[i]) << rate << " " << i;
                ASSERT_EQ (right[i], input[input.size() - 1 - i]) << rate << " " << i;
            }
        }
}

TEST (VocalEQ, MagnitudeMatchesTheCookbookSections)
{
    // The cases span cuts and boosts of up to 12 dB, a broad Q of 0.3 and a narrow Q of 4, and an
    // air shelf at 18 kHz, which stays under 0.49 × 44100.
    const Settings cases[] = { { 120.0f, 6.0f, 3000.0f, -9.0f, 2.0f, 10000.0f, 8.0f },
                               { 40.0f, -12.0f, 800.0f, 12.0f, 0.3f, 5000.0f, -12.0f },
                               { 500.0f, 12.0f, 8000.0f, 5.0f, 4.0f, 18000.0f, 12.0f } };
    const double frequencies[] = { 30.0, 80.0, 250.0, 1000.0, 2500.0, 5000.0, 9000.0, 14000.0, 19000.0 };

    for (double rate : rates)
        for (const auto& s : cases)
        {
            auto eq = makeEQ (rate, s);
            // Half a second of impulse response: 22050 samples at 44.1 kHz and 48000 at 96 kHz.
            std::vector<float> left ((size_t) rate / 2, 0.0f), right = left;
            left[0] = 1.0f;
            right[1] = 1.0f; // channel 1 shows the same response one sample later
            dsptest::run (eq, left, right, 256);
            // Dropping the first right sample aligns its impulse response with the left one, so
            // the same DFT applies to both.
            right.erase (right.begin());

            for (double f : frequencies)
            {
                // Both channels are compared against one analytic magnitude, in decibels, within
                // 0.02 dB.
                const double expected = 20.0 * std::log10 (std::abs (analyticResponse (rate, s, f)));
                EXPECT_NEAR (20.0 * std::log10 (std::abs (measuredResponse (left, rate, f))), expected, 0.02)
                    << rate << " Hz rate, " << f << " Hz, low " << s.lowFreq << " pres " << s.presFreq;
                EXPECT_NEAR (20.0 * std::log10 (std::abs (measuredResponse (right, rate, f))), expected, 0.02)
                    << rate << " Hz rate, " << f << " Hz (right)";
            }
        }
}

TEST (VocalEQ, CutoffsAndQAreHeldInRange)
{
    // EXPECT_FLOAT_EQ allows four units in the last place, so the clamped and the explicit designs
    // must agree up to rounding.
    const auto coefficientsEqual = [] (const snv::Biquad& a, const snv::Biquad& b)
    {
        EXPECT_FLOAT_EQ (a.b0, b.b0);
        EXPECT_FLOAT_EQ (a.b1, b.b1);
        EXPECT_FLOAT_EQ (a.b2, b.b2);
        EXPECT_FLOAT_EQ (a.a1, b.a1);
        EXPECT_FLOAT_EQ (a.a2, b.a2);
    };

    for (double rate : rates)
    {
        // For example 21609 Hz at 44.1 kHz and 47040 Hz at 96 kHz.
        const float top = (float) (0.49 * rate);
        // Below 5 Hz counts as 5 Hz, above 0.49 × rate as 0.49 × rate, Q below 0.2 as 0.2.
        const auto limited = makeEQ (rate, { 3.0f, 6.0f, 2.0f * top, 6.0f, 0.1f, 4.0f * top, 6.0f });
        const auto reference = makeEQ (rate, { 5.0f, 6.0f, top, 6.0f, 0.2f, top, 6.0f });
        // Negative and zero cutoffs, a 1 Hz cutoff and a negative Q must all land on the floor of
        // 5 Hz and Q 0.2.
        const auto negative = makeEQ (rate, { -100.0f, 6.0f, 0.0f, 6.0f, -1.0f, 1.0f, 6.0f });
        const auto atFloor = makeEQ (rate, { 5.0f, 6.0f, 5.0f, 6.0f, 0.2f, 5.0f, 6.0f });
        for (int ch = 0; ch < 2; ++ch)
        {
            coefficientsEqual (limited.getSections (ch).lowShelf, reference.getSections (ch).lowShelf);
            coefficientsEqual (limited.getSections (ch).presence, reference.getSections (ch).presence);
            coefficientsEqual (limited.getSections (ch).air, reference.getSections (ch).air);
            coefficientsEqual (negative.getSections (ch).lowShelf, atFloor.getSections (ch).lowShelf);
            coefficientsEqual (negative.getSections (ch).presence, atFloor.getSections (ch).presence);
            coefficientsEqual (negative.getSections (ch).air, atFloor.getSections (ch).air);
        }

        // The limited design is stable and finite at every rate.
        auto eq = limited;
        // Noise through the clamped design at the edges of the range must stay finite and below
        // 100 in magnitude.
        auto left = noise (4000, 2), right = noise (4000, 3);
        dsptest::run (eq, left, right, 101);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_TRUE (std::isfinite (left[i]) && std::abs (left[i]) < 100.0f) << rate << " " << i;
    }
}

TEST (VocalEQ, ChannelsAreIndependentAndAtMostTwo)
{
    const Settings s { 200.0f, 9.0f, 2000.0f, -6.0f, 1.5f, 9000.0f, 6.0f };
    const auto a = noise (1500, 4), b = noise (1500, 5), c = noise (1500, 6);

    // Two channels at once equal each channel run alone.
    auto stereo = makeEQ (48000.0, s);
    auto l = a, r = b, extra = c;
    // Three channel pointers are passed, yet the third buffer must come back unchanged: only
    // channels 0 and 1 are processed.
    float* three[] = { l.data(), r.data(), extra.data() };
    stereo.processBlock (three, 3, (int) l.size());
    EXPECT_EQ (extra, c);

    auto mono = makeEQ (48000.0, s);
    auto m = a;
    float* one[] = { m.data() };
    mono.processBlock (one, 1, (int) m.size());
    // A mono call must reproduce the stereo left output exactly, so channel 0's state never
    // depends on channel 1.
    EXPECT_EQ (m, l);
    EXPECT_EQ (mono.getSections (1).lowShelf.z1, 0.0f); // channel 1 untouched

    auto other = makeEQ (48000.0, s);
    auto m2 = b;
    float* onlyRight[] = { m2.data(), r.data() };
    std::vector<float> silence (1500, 0.0f);
    // Channel 0 now carries silence and channel 1 carries b; matching the stereo right output
    // shows that channel 1 ignores channel 0's content.
    onlyRight[0] = silence.data();
    onlyRight[1] = m2.data();
    other.processBlock (onlyRight, 2, (int) m2.size());
    EXPECT_EQ (m2, r);

    // Empty calls change nothing.
    auto untouched = a;
    float* u[] = { untouched.data() };
    // Zero channels or zero samples must leave the buffer alone.
    stereo.processBlock (u, 0, 100);
    stereo.processBlock (u, 1, 0);
    EXPECT_EQ (untouched, a);
}

TEST (VocalEQ, ResetClearsMemoriesAndKeepsCoefficients)
{
    const Settings s { 150.0f, 9.0f, 2500.0f, 6.0f, 1.0f, 12000.0f, 6.0f };
    auto eq = makeEQ (48000.0, s);
    auto l = noise (700, 7), r = noise (700, 8);
    dsptest::run (eq, l, r, 256);
    const float b0 = eq.getSections (1).presence.b0;

    // A new rate replaces the stored rate and clears every memory, but the coefficients stay as
    // they were designed at 48 kHz.
    eq.reset (96000.0);
    EXPECT_EQ (eq.getSampleRate(), 96000.0);
    EXPECT_EQ (eq.getSections (1).presence.b0, b0);
    for (int ch = 0; ch < 2; ++ch)
        for (const auto* section : { &eq.getSections (ch).lowShelf, &eq.getSections (ch).presence, &eq.getSections (ch).air })
        {
            EXPECT_EQ (section->z1, 0.0f);
            EXPECT_EQ (section->z2, 0.0f);
        }
}

//==============================================================================
TEST (VocalEQInProcessor, BothModulesWorkOnTheChain)
{
    // Both modules are wired into the work buffer: a flat equaliser changes nothing, a
    // presence boost and a driven saturator change both channels.
    const int length = 3000;
    // One input channel of test signal; each render builds a fresh processor, so no state carries
    // over between renders.
    const std::vector<std::vector<float>> input { testutil::testSignal (length, 9) };
    const auto render = [&] (const char* switchId, float presenceGain = 0.0f)
    {
        SonviraZivarAtylesProcessor p;
        testutil::setParam (p, "dbl_on", 1.0f);
        // The drive is set in every render, but only render ("sat_on") switches the saturator in,
        // so that switch is the only difference from plain.
        testutil::setParam (p, "sat_drive", 18.0f);
        testutil::setParam (p, "eq_pres_gain", presenceGain);
        if (switchId != nullptr)
            testutil::setParam (p, switchId, 1.0f);
        testutil::configure (p, 1, 2, 44100.0, 700);
        return testutil::run (p, input, length, 700);
    };

    const auto plain = render (nullptr);
    // A flat equaliser switched in must give output identical to the chain without it.
    EXPECT_EQ (render ("eq_on"), plain);
    const auto boosted = render ("eq_on", 12.0f);
    // The presence boost must reach both output channels.
    EXPECT_NE (boosted[0], plain[0]);
    EXPECT_NE (boosted[1], plain[1]);
    const auto saturated = render ("sat_on");
    EXPECT_NE (saturated[0], plain[0]);
    EXPECT_NE (saturated[1], plain[1]);
}
