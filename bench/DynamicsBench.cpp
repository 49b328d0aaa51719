// Real-time factor of the two dynamics modules on a stereo chunk stream, as the processor runs
// them: 256-sample chunks, settings as a typical vocal preset leaves them, signal well into
// reduction so the gain computers do their full work.
#include <benchmark/benchmark.h>

#include "engine/Compressor.h"
#include "engine/DeEsser.h"
#include "engine/Dsp.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int chunk = 256;

/** A second of a voice-like test signal: a low fundamental with a bright, noisy top. */
std::vector<float> testSignal (double rate, double phase)
{
    std::vector<float> v ((size_t) rate);
    uint32_t noise = 12345u;
    for (size_t i = 0; i < v.size(); ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const double t = (double) i / rate;
        v[i] = (float) (0.4 * std::sin (snv::twoPi * 180.0 * t + phase)
                        + 0.15 * std::sin (snv::twoPi * 7200.0 * t) + 0.05 * ((double) (noise >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

struct StereoStream
{
    explicit StereoStream (double rate) : left (testSignal (rate, 0.0)), right (testSignal (rate, 0.7)),
                                          work (2, std::vector<float> ((size_t) chunk)) {}

    /** Copies the next chunk into the work buffer and returns its channel pointers. */
    float* const* next()
    {
        if (pos + chunk > left.size())
            pos = 0;
        std::copy (left.begin() + (long) pos, left.begin() + (long) (pos + chunk), work[0].begin());
        std::copy (right.begin() + (long) pos, right.begin() + (long) (pos + chunk), work[1].begin());
        pos += chunk;
        ptrs[0] = work[0].data();
        ptrs[1] = work[1].data();
        return ptrs;
    }

    std::vector<float> left, right;
    std::vector<std::vector<float>> work;
    float* ptrs[2] {};
    size_t pos = 0;
};

void setRtf (benchmark::State& state, double rate)
{
    state.counters["rtf"] = benchmark::Counter (double (state.iterations()) * chunk / rate, benchmark::Counter::kIsRate);
}

void BM_DynamicsCompressor (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int mode = (int) state.range (1);

    snv::Compressor c;
    c.prepare (rate);
    c.mode = mode;
    c.thresholdDb = -24.0f;
    c.ratio = mode == snv::Compressor::fet ? 8.0f : 4.0f;
    c.kneeDb = mode == snv::Compressor::fet ? 2.0f : (mode == snv::Compressor::opto ? 10.0f : 5.0f);
    c.makeupGain = snv::decibelsToGain (6.0f);
    c.attackCoeff = snv::onePoleCoefficient (0.005, rate);
    c.releaseCoeff = snv::onePoleCoefficient (0.1, rate);
    c.detectorCoeff = snv::onePoleCoefficient (mode == snv::Compressor::fet ? 0.0005 : 0.008, rate);

    StereoStream stream (rate);
    for (auto _ : state)
    {
        c.processBlock (stream.next(), 2, chunk);
        benchmark::DoNotOptimize (stream.work[0].data());
    }
    setRtf (state, rate);
}

void BM_DynamicsDeEsser (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    snv::DeEsser d;
    d.prepare (rate);
    d.setSettings (6500.0f, -30.0f, 8.0f);

    StereoStream stream (rate);
    for (auto _ : state)
    {
        d.processBlock (stream.next(), 2, chunk);
        benchmark::DoNotOptimize (stream.work[0].data());
    }
    setRtf (state, rate);
}
} // namespace

// Arguments: sample rate, then the compressor's character (0 Clean, 1 FET, 2 Opto).
BENCHMARK (BM_DynamicsCompressor)->ArgNames ({ "rate", "mode" })->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } });
BENCHMARK (BM_DynamicsDeEsser)->ArgName ("rate")->Arg (48000)->Arg (96000);
