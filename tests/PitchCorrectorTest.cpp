/*
 * Tests the pitch corrector by feeding it synthetic tones one sample at a time. Each test checks
 * the output samples or the published detectedNote, targetNote and correctionCents. A ten-harmonic
 * phase-accumulator voice supplies the input. A Hann-windowed DTFT peak search, separate from the
 * corrector's own detector, measures the output's pitch. Settings and apply copy a full parameter
 * set onto the corrector's public fields, and runSteadyTone always prepares before applying, so
 * each run starts from a cleared corrector. The last two tests go through the plugin processor and
 * check that its parameters and its reported latency reach the corrector.
 */
#include "engine/PitchCorrector.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using snv::PitchCorrector;

namespace
{
constexpr double pi = 3.14159265358979323846;

// MIDI 69 maps to 440 Hz, and each semitone is a factor of 2^(1/12). For example, 57.35 gives 220
// × 2^(0.35/12) ≈ 224.5 Hz.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
// Positive when f lies above the reference: 224.5 Hz against 220 Hz gives about +35 cents.
double centsBetween (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

/** A sung-like tone: ten harmonics falling at 6 dB per octave, driven by a phase accumulator
    so its frequency may change from sample to sample. */
struct HarmonicVoice
{
    // Sample rate in Hz; each call advances the phase by freq / rate.
    double rate;
    // Fraction of a cycle, kept in [0, 1) by the wrap in next.
    double phase = 0.0;

    float next (double freq)
    {
        // Advancing by the current frequency on each call lets a glide or a vibrato change pitch
        // without phase jumps.
        phase += freq / rate;
        // Wrapping keeps the phase small, so the sine arguments stay precise over long runs.
        phase -= std::floor (phase);
        double s = 0.0;
        // Harmonic k has amplitude 1/k, so each doubling of k halves it, which is the 6 dB per
        // octave fall.
        for (int k = 1; k <= 10; ++k)
            s += std::sin (twoPi * k * phase) / k;
        // The 1/k sum over ten harmonics is at most about 2.93 in size, so scaling by 0.25 keeps
        // the peak near 0.73, under full scale.
        return (float) (0.25 * s);
    }

    static constexpr double twoPi = 2.0 * pi;
};

/** Reference pitch estimator, independent of the product's detector: the peak of the
    Hann-windowed spectrum (evaluated as a continuous DTFT) near a guess, found by a fine scan
    and refined by golden-section search. */
double windowedMagnitude (const std::vector<float>& x, size_t start, size_t len, double freq, double rate)
{
    // One step of the complex exponential at freq. Multiplying the phasor by it each sample avoids
    // a sin and a cos per sample. len must be at least 2, since the Hann term divides by len − 1.
    const std::complex<double> step = std::polar (1.0, -2.0 * pi * freq / rate);
    std::complex<double> phasor = 1.0, acc = 0.0;
    for (size_t i = 0; i < len; ++i)
    {
        // The Hann window tapers the frame to zero at both ends, which reduces the edge leakage
        // that would bias the peak.
        const double hann = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (len - 1));
        acc += (double) x[start + i] * hann * phasor;
        phasor *= step;
    }
    // Only the magnitude matters, since the phase of the sum does not move the peak.
    return std::abs (acc);
}

double measureFundamental (const std::vector<float>& x, size_t start, size_t len, double rate, double guess)
{
    // 0.2 % of the guess, about 3.5 cents per step.
    const double scanStep = guess * 0.002;
    double best = guess, bestMagnitude = -1.0;
    // Coarse scan over ±6 % (about ±1 semitone) in roughly 60 points. The largest magnitude found
    // seeds the refinement.
    for (double f = guess * 0.94; f <= guess * 1.06; f += scanStep)
    {
        const double m = windowedMagnitude (x, start, len, f, rate);
        if (m > bestMagnitude)
        {
            bestMagnitude = m;
            best = f;
        }
    }

    // Golden-ratio conjugate, about 0.618: each step keeps that fraction of the bracket.
    const double golden = 0.5 * (std::sqrt (5.0) - 1.0);
    // The bracket spans one scan step either side of the best scan point and is assumed to hold a
    // single peak.
    double lo = best - scanStep, hi = best + scanStep;
    // Forty steps shrink the 0.4 % wide bracket by 0.618^40 ≈ 4e-9, far below a hundredth of a
    // cent.
    for (int i = 0; i < 40; ++i)
    {
        // a and b sit symmetrically inside the bracket. The side beyond whichever has the smaller
        // magnitude is dropped.
        const double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
        if (windowedMagnitude (x, start, len, a, rate) > windowedMagnitude (x, start, len, b, rate))
            hi = b;
        else
            lo = a;
    }
    // The estimate is the midpoint of the final bracket.
    return 0.5 * (lo + hi);
}

// The tests initialise this positionally in field order: pitchOn, formantOn, key, scale, speedMs,
// amount, formantShift. The defaults are both stages off, instant speed and amount 1.
struct Settings
{
    bool pitchOn = false, formantOn = false;
    int key = 0, scale = 0;
    float speedMs = 0.0f, amount = 1.0f, formantShift = 0.0f;
};

// The speed goes through setRetuneSpeed rather than a field; the processor test reads the
// resulting retuneCoeff.
void apply (PitchCorrector& pc, const Settings& s)
{
    pc.pitchOn = s.pitchOn;
    pc.formantOn = s.formantOn;
    pc.key = s.key;
    pc.scale = s.scale;
    pc.setRetuneSpeed (s.speedMs);
    pc.amount = s.amount;
    pc.formantShift = s.formantShift;
}

/** Runs a steady harmonic tone at a MIDI note through a fresh corrector and returns its output. */
std::vector<float> runSteadyTone (PitchCorrector& pc, double rate, const Settings& s, double note, double seconds)
{
    // Preparing first means the result depends only on these arguments, as
    // PreparationForgetsEverything checks. The settings are applied after it.
    pc.prepare (rate);
    apply (pc, s);
    HarmonicVoice voice { rate };
    // Length is seconds × rate, truncated: 0.3 s at 48 kHz gives 14400 samples.
    std::vector<float> out ((size_t) (seconds * rate));
    for (auto& y : out)
        y = pc.process (voice.next (midiToHz (note)));
    return out;
}
} // namespace

TEST (PitchCorrector, LatencyAndBufferSizeFollowTheRate)
{
    struct Case { double rate; int latency, bufferSize; };
    // Latency is 36 ms rounded up, so 0.036 × 44100 = 1587.6 gives 1588. The buffer size is a
    // power of two that doubles from the 48 kHz band to the 96 kHz band and again at 192 kHz.
    for (const auto& c : { Case { 44100.0, 1588, 16384 }, Case { 48000.0, 1728, 16384 }, Case { 88200.0, 3176, 32768 },
                           Case { 96000.0, 3456, 32768 }, Case { 192000.0, 6912, 65536 } })
    {
        PitchCorrector pc;
        pc.prepare (c.rate);
        EXPECT_EQ (pc.getLatency(), c.latency) << c.rate;
        // Cross-checks the table against the 36 ms formula for every rate.
        EXPECT_EQ (pc.getLatency(), (int) std::ceil (0.036 * c.rate));
        EXPECT_EQ (pc.getBufferSize(), c.bufferSize) << c.rate;
    }
}

TEST (PitchCorrector, RetuneSpeedMapsToASmoothingStep)
{
    // Zero and negative speeds give a coefficient of 1, an instant jump to the target.
    EXPECT_EQ (PitchCorrector::retuneCoefficient (0.0, 48000.0), 1.0f);
    EXPECT_EQ (PitchCorrector::retuneCoefficient (-3.0, 48000.0), 1.0f);
    // The expected values fit 1 − exp(−1 / (speed in s × rate)). Here 50 ms at 48 kHz is 2400
    // samples, so the result is 1/2400 = 0.000416667 less about 8.7e-8.
    EXPECT_NEAR (PitchCorrector::retuneCoefficient (50.0, 48000.0), 0.000416580, 1e-8);
    // 400 ms at 48 kHz is 19200 samples, giving 1/19200 ≈ 0.0000520833 less a small second-order
    // term.
    EXPECT_NEAR (PitchCorrector::retuneCoefficient (400.0, 48000.0), 0.0000520820, 1e-9);
}

TEST (PitchCorrector, BothOffIsExactlyTheDelayedInput)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        PitchCorrector pc;
        pc.prepare (rate);
        apply (pc, Settings { false, false, 3, 2, 0.0f, 1.0f, 4.0f }); // settings that would act if switched on

        HarmonicVoice voice { rate };
        std::mt19937 rng (3);
        std::normal_distribution<float> noise (0.0f, 0.05f);
        // The output must equal the input delayed by the latency bit for bit, so the floats below
        // are compared exactly.
        const int latency = pc.getLatency();
        const int total = (int) (0.5 * rate);
        std::vector<float> in ((size_t) total);
        // The voiced part glides from 180 Hz to 210 Hz, because i stops at total / 2. The noise
        // has a standard deviation of 0.05.
        for (int i = 0; i < total; ++i)
        {
            // A voiced stretch, then noise, then silence: every path of the analysis runs.
            in[(size_t) i] = i < total / 2 ? voice.next (180.0 + 60.0 * i / total) : (i < 3 * total / 4 ? noise (rng) : 0.0f);
            const float y = pc.process (in[(size_t) i]);
            // The delayed input counts as zero until latency samples have passed.
            const float expected = i >= latency ? in[(size_t) (i - latency)] : 0.0f;
            ASSERT_EQ (y, expected) << "sample " << i;
        }
    }
}

TEST (PitchCorrector, PreparationForgetsEverything)
{
    // A corrector that has worked at another rate then behaves exactly like a fresh one.
    const Settings settings { true, true, 0, 1, 20.0f, 0.8f, -2.0f };
    // used first runs at 96 kHz on another note, so any state carried over would show up in its
    // second run.
    PitchCorrector used, fresh;
    runSteadyTone (used, 96000.0, settings, 61.3, 0.3);
    const auto expected = runSteadyTone (fresh, 48000.0, settings, 57.35, 0.5);
    // Exact vector equality: every sample must match.
    EXPECT_EQ (runSteadyTone (used, 48000.0, settings, 57.35, 0.5), expected);
    EXPECT_EQ (used.detectedNote.load(), fresh.detectedNote.load());
    EXPECT_EQ (used.correctionCents.load(), fresh.correctionCents.load());
}

TEST (PitchCorrector, SwitchingOffConvergesToTheDelayedInput)
{
    const double rate = 48000.0;
    PitchCorrector pc;
    pc.prepare (rate);
    // Both stages are on, chromatic, with instant retune and a 3-semitone formant shift, so the
    // wet path differs clearly from the dry one.
    apply (pc, Settings { true, true, 0, 0, 0.0f, 1.0f, 3.0f });

    HarmonicVoice voice { rate };
    std::vector<float> in;
    const int latency = pc.getLatency();
    double maxDeviationOn = 0.0, maxDeviationLate = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        // At 0.5 s every setting returns to the defaults, which turns both stages off.
        if (i == 24000)
            apply (pc, Settings {});
        in.push_back (voice.next (midiToHz (57.35)));
        const float y = pc.process (in.back());
        const double deviation = std::abs (y - (i >= latency ? in[(size_t) (i - latency)] : 0.0f));
        // The deviation is measured from 0.25 s up to the switch, while both stages act.
        if (i > 12000 && i < 24000)
            maxDeviationOn = std::max (maxDeviationOn, deviation);
        if (i > 24000 + 15000) // 30 time constants of the wet glide
            maxDeviationLate = std::max (maxDeviationLate, deviation);
    }
    EXPECT_GT (maxDeviationOn, 0.1);
    // After 15000 samples (0.3125 s past the switch), the output must match the delayed input to
    // within 1e-5.
    EXPECT_LT (maxDeviationLate, 1e-5);
}

TEST (PitchCorrector, SilencePublishesNothingDetected)
{
    PitchCorrector pc;
    // Settings { true } turns on pitch correction only. The held tone must publish a positive
    // detected note.
    runSteadyTone (pc, 48000.0, Settings { true }, 57.35, 0.3);
    EXPECT_GT (pc.detectedNote.load(), 0.0f);

    // Preparation clears the published values.
    pc.prepare (48000.0);
    EXPECT_EQ (pc.detectedNote.load(), -1.0f);
    EXPECT_EQ (pc.targetNote.load(), -1.0f);
    EXPECT_EQ (pc.correctionCents.load(), 0.0f);

    // So does a voiced tone followed by silence, from the first analysis of a silent frame on.
    runSteadyTone (pc, 48000.0, Settings { true }, 57.35, 0.3);
    // 4800 samples is 0.1 s, or 25 analysis intervals of 192 samples at 48 kHz.
    for (int i = 0; i < 4800; ++i)
        pc.process (0.0f);
    EXPECT_EQ (pc.detectedNote.load(), -1.0f);
    EXPECT_EQ (pc.targetNote.load(), -1.0f);
    EXPECT_EQ (pc.correctionCents.load(), 0.0f);

    PitchCorrector fresh;
    fresh.prepare (48000.0);
    // A single interval of silence: the first analysis of a fresh corrector must leave the cleared
    // values as they are.
    for (int i = 0; i < fresh.getDetector().getAnalysisInterval(); ++i)
        fresh.process (0.0f);
    EXPECT_EQ (fresh.detectedNote.load(), -1.0f);
    EXPECT_EQ (fresh.targetNote.load(), -1.0f);
    EXPECT_EQ (fresh.correctionCents.load(), 0.0f);
}

TEST (PitchCorrector, TargetChoice)
{
    struct Case
    {
        const char* what;
        float m;
        int key, scale, lastTarget, expected;
    };
    // Indices into the corrector's scale list. The cases below expect indices past 8 to act as 8,
    // and negative ones as 0.
    constexpr int chromatic = 0, major = 1, minorPentatonic = 5, blues = 6, mixolydian = 8;

    // Each case gives m as a fractional MIDI note, the key as a pitch class 0–11, the scale, the
    // held target (−1 for none) and the expected result. Ties resolve downward. With 60 held,
    // 60.55 stays on 60 although 61 is 0.1 nearer, while 60.6, which is 0.2 nearer to 61,
    // switches.
    const Case cases[] = {
        { "nearest chromatic note", 60.4f, 0, chromatic, -1, 60 },
        { "halfway between two notes goes down", 60.5f, 0, chromatic, -1, 60 },
        { "just above halfway goes up", 60.51f, 0, chromatic, -1, 61 },
        { "C# in C major ties to C, not D", 61.0f, 0, major, -1, 60 },
        { "F# in C major ties to F, not G", 66.0f, 0, major, -1, 65 },
        { "C# belongs to D major", 61.2f, 2, major, -1, 61 },
        { "C is not in D major: C# is nearer than B", 60.4f, 2, major, -1, 61 },
        { "A# in A minor pentatonic goes to A", 70.0f, 9, minorPentatonic, -1, 69 },
        { "F# belongs to C blues", 66.2f, 0, blues, -1, 66 },
        { "Bb belongs to C mixolydian", 70.6f, 0, mixolydian, -1, 70 },
        { "hysteresis keeps the held note", 60.55f, 0, chromatic, 60, 60 },
        { "a clearly nearer note wins", 60.6f, 0, chromatic, 60, 61 },
        { "hysteresis also holds a note on the upper side", 60.45f, 0, chromatic, 61, 61 },
        { "hysteresis holds a tied note", 61.0f, 0, major, 62, 62 },
        { "a held note outside the scale is let go", 62.1f, 0, major, 61, 62 },
        { "a far previous note is let go", 64.0f, 0, chromatic, 60, 64 },
        { "scale 9 acts as mixolydian", 70.6f, 0, 9, -1, 70 },
        { "scale 42 acts as mixolydian", 70.6f, 0, 42, -1, 70 },
        { "a negative scale acts as chromatic", 61.2f, 0, -1, -1, 61 },
        { "an A at 440 Hz in A", 69.0f, 9, chromatic, -1, 69 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PitchCorrector::chooseTargetNote (c.m, c.key, c.scale, c.lastTarget), c.expected) << c.what;

    // The key note plus 0.2 must land on the key note for all 12 keys and for every scale index
    // below numScales.
    for (int key = 0; key < 12; ++key)
        for (int scale = 0; scale < PitchCorrector::numScales; ++scale)
        {
            // The key note itself is in every scale.
            EXPECT_EQ (PitchCorrector::chooseTargetNote ((float) (60 + key) + 0.2f, key, scale, -1), 60 + key);
        }
}

TEST (PitchCorrector, PublishesDetectedTargetAndCorrection)
{
    struct Case
    {
        const char* what;
        double note;
        Settings settings;
        int expectedTarget;
        double expectedCents;
    };
    // The expected cents are (target − detected) × 100 × amount, with the amount limited to 0–1.
    // In C major, 60.9 targets 60 and gives −90, or −45 at amount 0.5. 61.3 targets 62 and gives
    // +70, since 61 is not in the scale.
    const Case cases[] = {
        { "440 Hz in A chromatic", 69.0, { true, false, 9, 0 }, 69, 0.0 },
        { "35 cents sharp, chromatic", 57.35, { true, false, 0, 0 }, 57, -35.0 },
        { "C# in C major", 61.3, { true, false, 0, 1 }, 62, 70.0 },
        { "amount 0.5 halves the correction", 60.9, { true, false, 0, 1, 0.0f, 0.5f }, 60, -45.0 },
        { "an amount above 1 acts as 1", 60.9, { true, false, 0, 1, 0.0f, 1.7f }, 60, -90.0 },
        { "a negative amount acts as 0", 60.9, { true, false, 0, 1, 0.0f, -0.5f }, 60, 0.0 },
        { "correction off still publishes the notes", 60.9, { false, false, 0, 1 }, 60, 0.0 },
    };

    // Each case runs at three rates, with a fresh corrector and 0.3 s of tone.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            PitchCorrector pc;
            runSteadyTone (pc, rate, c.settings, c.note, 0.3);
            // 0.03 semitones allows 3 cents of detection error.
            EXPECT_NEAR (pc.detectedNote.load(), c.note, 0.03);
            EXPECT_EQ (pc.targetNote.load(), (float) c.expectedTarget);
            EXPECT_NEAR (pc.correctionCents.load(), c.expectedCents, 3.0);
        }
}

TEST (PitchCorrector, FormantShiftIsLimitedToSixSemitones)
{
    // Pitch correction is off and formant is on, with a steady A3 (220 Hz) for 0.4 s; only the
    // shift varies.
    const auto run = [] (float shift) {
        PitchCorrector pc;
        return runSteadyTone (pc, 48000.0, Settings { false, true, 0, 0, 0.0f, 1.0f, shift }, 57.0, 0.4);
    };
    // Equal outputs at ±9 and ±6 show the limit. The third check ensures that 6 is not itself a
    // no-op.
    EXPECT_EQ (run (9.0f), run (6.0f));
    EXPECT_EQ (run (-9.0f), run (-6.0f));
    EXPECT_NE (run (6.0f), run (0.0f));
}

TEST (PitchCorrector, CorrectionGlidesAtTheRetuneSpeed)
{
    // A 100 ms retune speed, expected to act as a first-order approach with that time constant.
    const double rate = 48000.0, tau = 0.1;
    PitchCorrector pc;
    pc.prepare (rate);
    apply (pc, Settings { true, false, 0, 0, (float) (tau * 1000.0), 1.0f });
    HarmonicVoice voice { rate };

    int firstVoiced = -1, checks = 0;
    for (int i = 0; i < (int) (0.5 * rate); ++i)
    {
        pc.process (voice.next (midiToHz (57.35)));
        // targetNote turns non-negative at the first voiced analysis, which starts the glide
        // clock.
        if (firstVoiced < 0 && pc.targetNote.load() >= 0.0f)
            firstVoiced = i;

        // Published at each analysis: the glide from 0 towards −35 cents, one time constant 100 ms.
        if (firstVoiced >= 0 && (i - firstVoiced) % 4800 == 0 && i > firstVoiced)
        {
            // After 0.1 s the expected correction is −35 × (1 − e^−1) ≈ −22.1 cents, and after 0.2
            // s about −30.3.
            const double expected = -35.0 * (1.0 - std::exp (-(i - firstVoiced) / (tau * rate)));
            EXPECT_NEAR (pc.correctionCents.load(), expected, 1.0) << "at " << (i - firstVoiced) / rate << " s";
            ++checks;
        }
    }
    // Four checks require the first voiced analysis within the first 0.1 s, since the loop lasts
    // 0.5 s.
    EXPECT_GE (checks, 4);
}

TEST (PitchCorrector, FormantShiftMovesTheSpectrumButNotThePitch)
{
    // MIDI 50 is about 146.8 Hz, so 24 harmonics reach about 3.5 kHz.
    const double rate = 48000.0, f0 = midiToHz (50.0);
    const auto centroid = [&] (const std::vector<float>& x) {
        // The last 16384 samples, about 0.34 s of the one-second run.
        const size_t len = 16384, start = x.size() - len;
        double weighted = 0.0, total = 0.0;
        // Centroid in harmonic-number units: the magnitude-weighted mean of k, which rises as
        // energy moves to higher harmonics.
        for (int k = 1; k <= 24; ++k)
        {
            const double magnitude = windowedMagnitude (x, start, len, k * f0, rate);
            weighted += k * magnitude;
            total += magnitude;
        }
        return weighted / total;
    };

    double centroids[3];
    const float shifts[3] = { -6.0f, 0.0f, 6.0f };
    for (int i = 0; i < 3; ++i)
    {
        PitchCorrector pc;
        const auto out = runSteadyTone (pc, rate, Settings { false, true, 0, 0, 0.0f, 1.0f, shifts[i] }, 50.0, 1.0);
        centroids[i] = centroid (out);
        const size_t len = 16384;
        // Every shift must keep the output's fundamental within 1 cent of f0.
        EXPECT_NEAR (centsBetween (measureFundamental (out, out.size() - len, len, rate, f0), f0), 0.0, 1.0) << shifts[i];
    }
    std::printf ("[ formant  ] harmonic centroid at -6, 0, +6 st: %.2f %.2f %.2f\n", centroids[0], centroids[1], centroids[2]);
    // A 6-semitone shift either way must move the centroid by more than 15 %.
    EXPECT_LT (centroids[0], 0.85 * centroids[1]);
    EXPECT_GT (centroids[2], 1.15 * centroids[1]);
}

// What the singer hears: a harmonic-rich tone held 35 cents sharp, chromatic, retune speed 0,
// amount 1. The output's fundamental is measured with a spectral-peak estimator.
TEST (PitchCorrector, HeldSharpToneLandsOnTheNote)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double note : { 45.0, 57.0, 64.0, 72.0 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, note " << note);
            PitchCorrector pc;
            // The input is held 35 cents sharp for 1 s.
            const auto out = runSteadyTone (pc, rate, Settings { true, false, 0, 0, 0.0f, 1.0f }, note + 0.35, 1.0);

            // Only the last 0.4 s is measured, which leaves the first 0.6 s for detection and the
            // latency.
            const size_t len = (size_t) (0.4 * rate);
            const double measured = measureFundamental (out, out.size() - len, len, rate, midiToHz (note));
            const double residual = centsBetween (measured, midiToHz (note));
            std::printf ("[ residual ] steady +35 ct, note %.0f at %.0f Hz: %+.2f cents\n", note, rate, residual);
            EXPECT_NEAR (residual, 0.0, 2.0);
        }
    }

    // The estimator itself reads the uncorrected input right.
    const double rate = 48000.0;
    HarmonicVoice voice { rate };
    std::vector<float> in (24000);
    for (auto& x : in)
        x = voice.next (midiToHz (57.35));
    // Sanity check of the estimator: 57.35 read against 220 Hz must give 35 cents within 0.2.
    EXPECT_NEAR (centsBetween (measureFundamental (in, 0, in.size(), rate, 220.0), 220.0), 35.0, 0.2);
}

TEST (PitchCorrector, SlowVibratoIsFlattenedOntoTheNote)
{
    // Vibrato of ±30 cents at 1 Hz for 3 s.
    const double rate = 48000.0, note = 57.0, depthCents = 30.0, vibratoHz = 1.0;
    PitchCorrector pc;
    pc.prepare (rate);
    apply (pc, Settings { true, false, 0, 0, 0.0f, 1.0f });

    HarmonicVoice voice { rate };
    const int total = (int) (3.0 * rate);
    std::vector<float> in ((size_t) total), out ((size_t) total);
    for (int i = 0; i < total; ++i)
    {
        // Instantaneous deviation in cents. The voice accumulates phase, so the pitch moves
        // without jumps.
        const double cents = depthCents * std::sin (2.0 * pi * vibratoHz * i / rate);
        in[(size_t) i] = voice.next (midiToHz (note + cents / 100.0));
        out[(size_t) i] = pc.process (in[(size_t) i]);
    }

    // Short windows (43 ms) from 1 s on; the output is compared with the note, the input
    // (shifted by the latency) shows how far the voice itself swings.
    const size_t len = 2048, hop = 1024, latency = (size_t) pc.getLatency();
    double worstOut = 0.0, sumSquares = 0.0, worstIn = 0.0;
    int windows = 0;
    for (size_t start = (size_t) rate; start + len <= (size_t) total; start += hop, ++windows)
    {
        const double outCents = centsBetween (measureFundamental (out, start, len, rate, midiToHz (note)), midiToHz (note));
        // start is at least 48000, which exceeds the latency, so start − latency cannot wrap below
        // zero.
        const double inCents = centsBetween (measureFundamental (in, start - latency, len, rate, midiToHz (note)), midiToHz (note));
        worstOut = std::max (worstOut, std::abs (outCents));
        worstIn = std::max (worstIn, std::abs (inCents));
        sumSquares += outCents * outCents;
    }
    const double rms = std::sqrt (sumSquares / windows);
    std::printf ("[ residual ] vibrato +-%.0f ct at %.1f Hz: input swings %.1f ct, output worst %.2f ct, rms %.2f ct\n",
                 depthCents, vibratoHz, worstIn, worstOut, rms);
    // The input must measure a swing of more than 25 cents, which confirms there was vibrato to
    // remove.
    EXPECT_GT (worstIn, 25.0);
    EXPECT_LT (worstOut, 5.0);
    // rms bounds the typical error across all windows, while worstOut bounds the peaks.
    EXPECT_LT (rms, 2.5);
}

TEST (PitchCorrectorProcessor, ReportsTheCorrectorsLatency)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SonviraZivarAtylesProcessor processor;
        processor.prepareToPlay (rate, 512);
        // The processor reports the corrector's 36 ms latency to the host.
        EXPECT_EQ (processor.getLatencySamples(), (int) std::ceil (0.036 * rate));
        EXPECT_EQ (processor.getLatencySamples(), processor.pitchCorrector.getLatency());
        // prepareToPlay passes the host rate through to the corrector.
        EXPECT_EQ (processor.pitchCorrector.getSampleRate(), rate);
    }
}

TEST (PitchCorrectorProcessor, FollowsTheParametersAndTracksTheVoice)
{
    SonviraZivarAtylesProcessor processor;
    // The parameters take normalised values, so the plain value is converted to 0–1 before it is
    // set.
    const auto set = [&] (const char* id, float value) {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    };
    set ("pc_on", 1.0f);
    set ("pc_key", 9.0f);
    set ("pc_scale", 1.0f);
    set ("pc_speed", 0.0f);
    set ("pc_amount", 0.75f);
    set ("fm_on", 1.0f);
    set ("fm_shift", -2.5f);
    // The parameters are set before prepareToPlay, and the checks below expect them on the
    // corrector right after it, before any block runs.
    processor.prepareToPlay (48000.0, 333);

    const auto& pc = processor.pitchCorrector;
    EXPECT_TRUE (pc.pitchOn);
    EXPECT_TRUE (pc.formantOn);
    EXPECT_EQ (pc.key, 9);
    EXPECT_EQ (pc.scale, 1);
    // Speed 0 gives the instant coefficient 1.
    EXPECT_EQ (pc.retuneCoeff, 1.0f);
    EXPECT_FLOAT_EQ (pc.amount, 0.75f);
    EXPECT_FLOAT_EQ (pc.formantShift, -2.5f);

    // A 440 Hz voice through blocks of an odd size reaches the detector.
    juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumInputChannels()), 333);
    juce::MidiBuffer midi;
    HarmonicVoice voice { 48000.0 };
    // 40 blocks of 333 samples make 13320 samples, about 0.28 s of a 440 Hz tone.
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = voice.next (440.0);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, x);
        }
        processor.processBlock (buffer, midi);
    }
    EXPECT_NEAR (pc.detectedNote.load(), 69.0f, 0.03f);
    // Key 9 with major: A is in A major, so the target is 69.
    EXPECT_EQ (pc.targetNote.load(), 69.0f);

    set ("pc_speed", 50.0f);
    set ("pc_on", 0.0f);
    // A single block is enough for the changed parameters to reach the corrector.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (pc.pitchOn);
    // The 50 ms speed maps to the same coefficient as in the retune test.
    EXPECT_NEAR (pc.retuneCoeff, 0.000416580f, 1e-8f);
}
