/*
 * Measures how fast the processor handles stereo blocks at three block sizes and two sample rates,
 * with the listed module switches left as they are or set to 1. Each iteration refills both
 * channels from one test signal and processes a single block. The "rtf" counter reports seconds of
 * audio processed per second of measured time.
 */
#include <benchmark/benchmark.h>

#include "tests/ProcessorTestUtils.h"

namespace
{
/** processBlock with every module on, as the real-time factor: seconds of audio per CPU second. */
void BM_ProcessBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const double rate = (double) state.range (1);
    const bool everyModuleOn = state.range (2) != 0;

    SonviraZivarAtylesProcessor processor;
    if (everyModuleOn)
        for (const char* id : { "hpf_on", "pc_on", "fm_on", "dbl_on", "sat_on", "cmp_on", "ds_on", "eq_on", "dly_on",
                                "rv_on", "rv_gate" })
            testutil::setParam (processor, id, 1.0f);
    testutil::configure (processor, 2, 2, rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto signal = testutil::testSignal (blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // The block is processed in place, so both channels are refilled each time; otherwise
        // every iteration would process the previous iteration's output.
        buffer.copyFrom (0, 0, signal.data(), blockSize);
        buffer.copyFrom (1, 0, signal.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Each iteration covers blockSize / rate seconds of audio, for example 256 / 48000 = 5.33 ms.
    // kIsRate divides the total by the measured time, so an rtf of 100 means a hundred times
    // faster than real time.
    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "block", "rate", "allOn" })
    ->Args ({ 64, 48000, 0 })->Args ({ 256, 48000, 0 })->Args ({ 512, 48000, 0 })
    ->Args ({ 64, 48000, 1 })->Args ({ 256, 48000, 1 })->Args ({ 512, 48000, 1 })
    ->Args ({ 256, 96000, 1 });
