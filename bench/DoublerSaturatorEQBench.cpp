/*
 * Measures the real-time factor of the doubler, the saturator and the EQ at 48 kHz on 256-sample
 * chunks. Each benchmark feeds the same fixed-seed noise on every pass and reports through
 * setRealTimeFactor. The doubler runs sample by sample, mono in and stereo out. The saturator and
 * the EQ each process a stereo pair in place after the input is copied back into it.
 */
#include <benchmark/benchmark.h>

#include "engine/Doubler.h"
#include "engine/Saturator.h"
#include "engine/VocalEQ.h"

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;
constexpr int chunk = 256; // the processor's chunk length

std::vector<float> benchNoise (size_t n)
{
    // The fixed seed means every run and every benchmark measure the same input, uniform in
    // -0.5..0.5.
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

void setRealTimeFactor (benchmark::State& state)
{
    // Reports seconds of audio processed, iterations * 256 / 48000, as a rate over the measured
    // time. For example, 375,000 iterations in one second make 2000 seconds of audio, an rtf of
    // 2000.
    state.counters["rtf"] = benchmark::Counter (double (state.iterations()) * chunk / benchRate, benchmark::Counter::kIsRate);
}

/** Mono in, stereo out, one sample at a time, as the processor calls it. */
void DoublerSaturatorEQBench_Doubler (benchmark::State& state)
{
    snv::Doubler doubler;
    doubler.prepare (benchRate);
    doubler.designLowPasses();
    // The benchmark argument, 1 or 2, sets the voice count; the detune stays fixed at 12.
    doubler.voices = (int) state.range (0);
    doubler.detune = 12.0f;

    const auto input = benchNoise (chunk);
    std::vector<float> left (chunk), right (chunk);
    for (auto _ : state)
    {
        for (int i = 0; i < chunk; ++i)
            doubler.process (input[(size_t) i], left[(size_t) i], right[(size_t) i]);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTimeFactor (state);
}
BENCHMARK (DoublerSaturatorEQBench_Doubler)->ArgName ("voices")->Arg (1)->Arg (2);

/** Stereo, in place, in chunks of 256. */
void DoublerSaturatorEQBench_Saturator (benchmark::State& state)
{
    snv::Saturator saturator;
    saturator.reset (benchRate);
    saturator.setSettings ((int) state.range (0), 18.0f, 0.8f);

    const auto source = benchNoise (chunk);
    std::vector<float> left (chunk), right (chunk);
    // The pointer array is built once; the vectors are never resized, so the pointers stay valid
    // across passes.
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin()); // fresh input each pass; the copy is a few
        std::copy (source.begin(), source.end(), right.begin()); // percent of the time measured
        saturator.processBlock (channels, 2, chunk);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTimeFactor (state);
}
// The argument is the saturator type passed to setSettings, 0 to 2.
BENCHMARK (DoublerSaturatorEQBench_Saturator)->ArgName ("type")->Arg (0)->Arg (1)->Arg (2);

/** Stereo, in place, in chunks of 256. */
void DoublerSaturatorEQBench_EQ (benchmark::State& state)
{
    snv::VocalEQ eq;
    eq.reset (benchRate);
    // The settings are fixed, so only the cost of processing is timed, not any change of settings.
    eq.setSettings (120.0f, 4.0f, 3000.0f, 3.0f, 1.2f, 10000.0f, 5.0f);

    const auto source = benchNoise (chunk);
    std::vector<float> left (chunk), right (chunk);
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        std::copy (source.begin(), source.end(), left.begin()); // fresh input each pass, so boosts
        std::copy (source.begin(), source.end(), right.begin()); // never compound
        eq.processBlock (channels, 2, chunk);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setRealTimeFactor (state);
}
BENCHMARK (DoublerSaturatorEQBench_EQ);
} // namespace
