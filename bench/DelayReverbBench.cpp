// Real-time factor (seconds of stereo audio per CPU second) of the delay and the reverb, in the
// processor's 256-sample chunks, at 48 and 96 kHz.
#include "engine/VocalDelay.h"
#include "engine/VocalReverb.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace
{
constexpr int chunk = 256;

struct StereoChunk
{
    std::vector<float> left = std::vector<float> (chunk), right = std::vector<float> (chunk);
    float* channels[2] = { left.data(), right.data() };

    void fill (juce::Random& random)
    {
        for (int i = 0; i < chunk; ++i)
        {
            left[(size_t) i] = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
            right[(size_t) i] = 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        }
    }
};

void reportRate (benchmark::State& state, double rate)
{
    state.counters["rtf"] = benchmark::Counter (double (state.iterations()) * chunk / rate, benchmark::Counter::kIsRate);
}

void BM_DelayReverbBench_Delay (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int mode = (int) state.range (1);
    snv::VocalDelay delay;
    delay.prepare (rate);
    delay.setSettings (mode, 375.0f, 0.6f, 0.4f, 200.0f, 5000.0f);

    juce::ScopedNoDenormals noDenormals; // as in the processor's block
    juce::Random random (1);
    StereoChunk audio;
    for (auto _ : state)
    {
        // Fresh input every chunk keeps the feedback from decaying to denormals.
        audio.fill (random);
        delay.processBlock (audio.channels, 2, chunk);
        benchmark::DoNotOptimize (audio.left.data());
    }
    reportRate (state, rate);
}

void BM_DelayReverbBench_Reverb (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    snv::VocalReverb reverb;
    reverb.prepare (rate, chunk);
    snv::VocalReverb::Settings settings;
    settings.type = 2;
    settings.size = 0.8f;
    settings.gate = state.range (1) != 0;
    reverb.setSettings (settings);

    juce::ScopedNoDenormals noDenormals;
    juce::Random random (2);
    StereoChunk audio;
    for (auto _ : state)
    {
        audio.fill (random);
        reverb.processBlock (audio.channels, 2, chunk);
        benchmark::DoNotOptimize (audio.left.data());
    }
    reportRate (state, rate);
}

void BM_DelayReverbBench_InputOnly (benchmark::State& state)
{
    // The cost of generating the input, to read the two figures above against.
    juce::Random random (3);
    StereoChunk audio;
    for (auto _ : state)
    {
        audio.fill (random);
        benchmark::DoNotOptimize (audio.left.data());
    }
    reportRate (state, (double) state.range (0));
}
} // namespace

// Arguments: sample rate, then the delay mode (0 Tape, 1 Digital, 2 Ping-Pong) or the gate (0/1).
BENCHMARK (BM_DelayReverbBench_Delay)->ArgNames ({ "rate", "mode" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } });
BENCHMARK (BM_DelayReverbBench_Reverb)->ArgNames ({ "rate", "gate" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1 } });
BENCHMARK (BM_DelayReverbBench_InputOnly)->ArgNames ({ "rate" })->Arg (48000);
