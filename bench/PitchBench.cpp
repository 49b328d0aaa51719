/*
 * Measures pitch-tracking cost at 48 and 96 kHz on a looped synthetic voice. The detector and the
 * full corrector are pushed one sample at a time in 256-sample blocks and reported as a real-time
 * factor. A third benchmark times, by hand, only the single push in each analysis interval that
 * runs the analysis.
 */
#include "engine/PitchCorrector.h"
#include "engine/YinDetector.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int blockSize = 256;

/** One second of a sung-like tone (A3, ten harmonics, slight vibrato), played in a loop. */
std::vector<float> voiceSignal (double rate)
{
    std::vector<float> signal ((size_t) rate);
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // Vibrato at 5 Hz, up to 0.3 semitone either way: the peak is 220 * 2^(0.3/12) ≈ 223.8 Hz.
        const double freq = 220.0 * std::pow (2.0, 0.3 * std::sin (2.0 * 3.14159265358979 * 5.0 * (double) i / rate) / 12.0);
        phase += freq / rate;
        // Wrapping the phase to 0..1 keeps the sine arguments small over the whole second.
        phase -= std::floor (phase);
        double s = 0.0;
        for (int k = 1; k <= 10; ++k)
            s += std::sin (2.0 * 3.14159265358979 * k * phase) / k;
        signal[i] = (float) (0.25 * s);
    }
    return signal;
}

void setRealTimeFactor (benchmark::State& state, double rate)
{
    state.counters["rtf"] = benchmark::Counter (double (state.iterations()) * blockSize / rate, benchmark::Counter::kIsRate);
}

void PitchBench_Detector (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto signal = voiceSignal (rate);
    snv::YinDetector yin;
    yin.prepare (rate);
    size_t pos = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            benchmark::DoNotOptimize (yin.push (signal[pos]));
            // At the end of the one-second buffer the position wraps to 0, so the signal loops.
            pos = pos + 1 < signal.size() ? pos + 1 : 0;
        }
        benchmark::DoNotOptimize (yin.period);
    }
    setRealTimeFactor (state, rate);
}

void PitchBench_Corrector (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto signal = voiceSignal (rate);
    snv::PitchCorrector pc;
    pc.prepare (rate);
    pc.pitchOn = true;
    pc.formantOn = true;
    pc.formantShift = 2.0f;
    pc.setRetuneSpeed (20.0f);
    size_t pos = 0;
    // Summing the outputs into a value the optimiser must keep means process is not optimised
    // away.
    float sink = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            sink += pc.process (signal[pos]);
            pos = pos + 1 < signal.size() ? pos + 1 : 0;
        }
        benchmark::DoNotOptimize (sink);
    }
    setRealTimeFactor (state, rate);
}

/** Time of the one push in each hop that runs the analysis. */
void PitchBench_Analysis (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto signal = voiceSignal (rate);
    snv::YinDetector yin;
    yin.prepare (rate);
    // Calls between two analyses are cheap pushes; the interval says which call does the heavy
    // work.
    const int interval = yin.getAnalysisInterval();
    size_t pos = 0;
    const auto next = [&] { const float x = signal[pos]; pos = pos + 1 < signal.size() ? pos + 1 : 0; return x; };

    for (int i = 0; i < 4 * interval; ++i) // fill the frame with signal
        yin.push (next());

    for (auto _ : state)
    {
        // The interval - 1 untimed pushes bring the detector to the push that runs the next
        // analysis.
        for (int i = 0; i < interval - 1; ++i)
            yin.push (next());
        const float x = next();
        const auto start = std::chrono::steady_clock::now();
        const bool analysed = yin.push (x);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (analysed);
        // With UseManualTime, only this one push's duration counts as the iteration's time.
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }
    // maxLag * windowSize gives the scale of the difference products one analysis computes, for
    // reading the time against.
    state.counters["lagProducts"] = (double) yin.getMaxLag() * yin.getWindowSize();
}
} // namespace

BENCHMARK (PitchBench_Detector)->Arg (48000)->Arg (96000);
BENCHMARK (PitchBench_Corrector)->Arg (48000)->Arg (96000);
BENCHMARK (PitchBench_Analysis)->Arg (48000)->Arg (96000)->UseManualTime()->Unit (benchmark::kMicrosecond);
