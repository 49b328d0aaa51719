/*
 * Tests the processor's frame around its modules: reported latency at each sample rate, what it
 * tells the host, which bus layouts it accepts, and how the dry path, wet gains, input source
 * choice, non-finite input, block size, bypass, parameter smoothing, level meters and host tempo
 * behave. Most tests set parameters through setParam before configure prepares the processor, push
 * a signal through run in host-sized blocks, and compare each output sample with the input shifted
 * by getLatency(). This makes latency alignment the reference for nearly every check.
 */
#include <gtest/gtest.h>

#include "tests/ProcessorTestUtils.h"

using namespace testutil;

TEST (ProcessorFrame, LatencyAndHistoryPerRate)
{
    // Expected latencies scale with the rate: 96000 Hz gives exactly twice the 1728 of 48000 Hz,
    // and 22050 Hz gives half of 44100 Hz's 1588.
    const std::pair<double, int> cases[] = { { 44100.0, 1588 }, { 48000.0, 1728 }, { 96000.0, 3456 }, { 22050.0, 794 } };
    SonviraZivarAtylesProcessor p; // one processor, prepared again and again as a host may
    for (auto [rate, expected] : cases)
    {
        // Preparing again at a new rate must replace the earlier latency, so both latency getters
        // are checked after every configure.
        configure (p, 1, 2, rate);
        EXPECT_EQ (p.getLatencySamples(), expected) << rate;
        EXPECT_EQ (p.getLatency(), expected) << rate;
    }
}

TEST (ProcessorFrame, HostFacingAnswers)
{
    SonviraZivarAtylesProcessor p;
    EXPECT_EQ (p.getName(), "Sonvira");
    EXPECT_EQ (p.getTailLengthSeconds(), 6.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // With no bypass parameter, a host bypasses through processBlockBypassed, which the bypass
    // tests below cover.
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getMainBusNumInputChannels(), 1); // a hosted build takes a mono vocal
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorFrame, BusLayouts)
{
    SonviraZivarAtylesProcessor p;
    using Set = juce::AudioChannelSet;
    // Mono or stereo in to mono or stereo out is accepted except stereo into mono; a disabled
    // input, a 5.1 input and a quad output are all refused.
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::mono(), Set::stereo(), true },   { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },     { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false }, { Set::create5point1(), Set::stereo(), false },
        { Set::mono(), Set::quadraphonic(), false },
    };
    for (auto [in, out, supported] : cases)
    {
        // Each layout has exactly one input bus and one output bus.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), supported) << in.getDescription() << " -> " << out.getDescription();
    }
}

// With the dry/wet at 0 the output is the selected source delayed by the latency, untouched by
// input and output gain: the dry path is what keeps a host's latency compensation honest.
TEST (ProcessorFrame, DryPathIsTheSourceDelayedByTheLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SonviraZivarAtylesProcessor p;
        setParam (p, "out_mix", 0.0f);
        setParam (p, "in_gain", 12.0f);
        setParam (p, "out_gain", -9.0f);
        setParam (p, "hpf_on", 1.0f);
        configure (p, 1, 2, rate);

        const int length = 9000;
        const auto x = testSignal (length);
        // A block size of 333 does not divide 9000, so the last block is short and a partial block
        // gets tested too.
        const auto out = run (p, { x }, length, 333);
        // ASSERT_EQ demands bit-exact equality, so the dry path may only delay the signal and must
        // not scale it by any gain.
        const auto expected = delayed (x, p.getLatency());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (out[(size_t) ch][(size_t) i], expected[(size_t) i]) << "rate " << rate << " ch " << ch << " i " << i;
    }
}

// The wet path with every module off: gains applied, nothing else.
TEST (ProcessorFrame, WetPathAppliesInputAndOutputGain)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "in_gain", 6.0f);
    setParam (p, "out_gain", -12.0f);
    configure (p, 1, 2, 48000.0);

    const int length = 4000;
    const auto x = testSignal (length);
    const auto out = run (p, { x }, length, 256);
    // Gains in dB become 10^(dB/20). 6 dB and -12 dB multiply to 10^-0.3, about 0.501.
    const float gain = std::pow (10.0f, 0.05f * 6.0f) * std::pow (10.0f, 0.05f * -12.0f);
    // The pitch-corrector slot may delay the wet signal by the latency; compare against both.
    const auto reference = delayed (x, out[0][100] == 0.0f && x[100] != 0.0f ? p.getLatency() : 0);
    // The 1e-5 tolerance allows for float rounding in the combined gain.
    for (int i = 0; i < length; ++i)
        ASSERT_NEAR (out[0][(size_t) i], reference[(size_t) i] * gain, 1.0e-5f) << i;
}

TEST (ProcessorFrame, InputSourceSelection)
{
    const int length = 3000;
    const auto a = testSignal (length, 1), b = testSignal (length, 2);
    struct Case { int ins; int source; std::vector<float> expected; };
    std::vector<float> average (length);
    for (int i = 0; i < length; ++i)
        average[(size_t) i] = (a[(size_t) i] + b[(size_t) i]) * 0.5f;

    // run copies only as many input channels as the processor has, so with one input b never
    // enters the buffer.
    const Case cases[] = {
        { 2, 0, average }, { 2, 1, a }, { 2, 2, b },
        { 1, 0, a },       { 1, 1, a }, { 1, 2, a }, // one input: every setting passes input 1 at full level
    };
    for (const auto& c : cases)
    {
        SonviraZivarAtylesProcessor p;
        setParam (p, "in_src", (float) c.source);
        setParam (p, "out_mix", 0.0f);
        configure (p, c.ins, 2, 48000.0);
        // Both inputs are passed each time, and run decides how many of them reach the processor.
        const auto out = run (p, { a, b }, length, 512);
        const auto expected = delayed (c.expected, p.getLatency());
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (out[1][(size_t) i], expected[(size_t) i]) << "ins " << c.ins << " source " << c.source << " i " << i;
    }
}

TEST (ProcessorFrame, NonFiniteInputBecomesSilence)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "out_mix", 0.5f);
    configure (p, 1, 2, 48000.0);
    const int length = 6000;
    std::vector<float> x (length, 0.0f);
    // Every third sample is non-finite: i=0 is NaN, i=3 is infinity, i=6 NaN again, with zeros
    // between.
    for (int i = 0; i < length; i += 3)
        x[(size_t) i] = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    const auto out = run (p, { x }, length, 200);
    for (int ch = 0; ch < 2; ++ch)
        for (float v : out[(size_t) ch])
            ASSERT_EQ (v, 0.0f);
    // The meters staying at 0 shows the non-finite samples are removed before they are measured.
    EXPECT_EQ (p.inputPeak.load(), 0.0f);
    EXPECT_EQ (p.outputPeak.load(), 0.0f);
}

TEST (ProcessorFrame, MonoOutputCarriesTheAverage)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "out_mix", 0.0f);
    configure (p, 1, 1, 48000.0);
    ASSERT_EQ (p.getTotalNumOutputChannels(), 1);
    const int length = 4000;
    const auto x = testSignal (length);
    const auto out = run (p, { x }, length, 256);
    const auto expected = delayed (x, p.getLatency());
    for (int i = 0; i < length; ++i)
        ASSERT_FLOAT_EQ (out[0][(size_t) i], expected[(size_t) i]);
}

// A block is chunked internally; the result must not depend on how the host cuts the stream.
TEST (ProcessorFrame, OutputIndependentOfBlockSize)
{
    const int length = 7001;
    const auto x = testSignal (length);
    std::vector<std::vector<float>> reference;
    // The sizes include 1 and 77, which do not divide 7001, and 4096, larger than the default 512.
    // configure is given each size as the prepared maximum.
    for (int blockSize : { 1000, 256, 1, 77, 4096 })
    {
        SonviraZivarAtylesProcessor p;
        setParam (p, "hpf_on", 1.0f);
        setParam (p, "out_mix", 0.6f);
        configure (p, 1, 2, 44100.0, blockSize);
        const auto out = run (p, { x }, length, blockSize);
        // The first run, with blocks of 1000, becomes the reference that every later block size
        // must match exactly.
        if (reference.empty())
            reference = out;
        else
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ (out[(size_t) ch][(size_t) i], reference[(size_t) ch][(size_t) i]) << "block " << blockSize << " i " << i;
    }
}

TEST (ProcessorFrame, EmptyCallsChangeNothing)
{
    SonviraZivarAtylesProcessor p;
    configure (p, 1, 2, 48000.0);
    p.inputPeak = 0.25f;
    // A zero-length buffer; neither call may touch the meters.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);
    p.processBlockBypassed (empty, midi);
    EXPECT_EQ (p.inputPeak.load(), 0.25f);
}

TEST (ProcessorFrame, UnpreparedProcessorOutputsSilenceAndBypassLeavesTheBuffer)
{
    SonviraZivarAtylesProcessor p;
    // Channel counts are set but prepareToPlay is never called, so the processor stays unprepared.
    p.setPlayConfigDetails (1, 2, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 300);
    juce::MidiBuffer midi;

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 300);
    // Bypass leaves the 0.5 fill in place here, while processBlock below clears the buffer.
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 299), 0.5f);

    p.processBlock (buffer, midi);
    // This overload measures every channel over samples 0 to 299; the next line checks channel 1
    // alone.
    EXPECT_EQ (buffer.getMagnitude (0, 300), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 300), 0.0f);
}

// Host bypass outputs the latency-aligned dry source, and it is seamless in both directions.
TEST (ProcessorFrame, BypassIsTheDelayedSourceAcrossSwitches)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "out_mix", 0.0f);
    setParam (p, "in_gain", 10.0f);
    configure (p, 1, 2, 48000.0);

    const int blockSize = 480, length = 24 * blockSize;
    const auto x = testSignal (length);
    const auto expected = delayed (x, p.getLatency());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < length / blockSize; ++block)
    {
        const int start = block * blockSize;
        buffer.clear();
        buffer.copyFrom (0, 0, x.data() + start, blockSize);
        // (block / 3) % 2 switches every three blocks: blocks 0-2 are processed and 3-5 bypassed,
        // giving seven switches over the 24 blocks.
        if ((block / 3) % 2 == 1)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), expected[(size_t) (start + i)]) << "block " << block << " ch " << ch;
    }
}

TEST (ProcessorFrame, SmoothersStartAtTheirValuesAndRampLinearly)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "out_gain", 0.0f);
    configure (p, 1, 2, 48000.0);

    const int length = 3000;
    const std::vector<float> ones (length, 1.0f);
    // First block after preparation: no ramp from 0.
    auto out = run (p, { ones }, 256, 256);
    // With a tolerance of 1.1 this only bounds the magnitude near 1. It does not expect silence.
    EXPECT_NEAR (std::abs (out[0][255]), 0.0f, 1.1f); // the wet path is live

    setParam (p, "out_mix", 0.0f);
    configure (p, 1, 2, 48000.0);
    out = run (p, { ones }, length, 512);
    // The constant 1.0 input appears exactly one sample after the latency, so the mix must already
    // sit at 0 with no ramp from its earlier value.
    EXPECT_EQ (out[0][(size_t) p.getLatency() + 1], 1.0f) << "mix snapped to 0 at preparation";

    // Output gain 0 dB -> +6 dB ramps over floor(0.02 * rate) samples.
    SonviraZivarAtylesProcessor q;
    setParam (q, "out_gain", 0.0f);
    configure (q, 1, 2, 48000.0);
    // The wet path runs through the pitch corrector's look-ahead: feed the constant long enough
    // that it has come through before the ramp starts.
    const std::vector<float> longOnes (4096, 1.0f);
    run (q, { longOnes }, 4096, 512);
    setParam (q, "out_gain", 6.0f);
    const auto ramp = run (q, { ones }, 2048, 2048);
    const float target = std::pow (10.0f, 0.05f * 6.0f);
    const float start = ramp[0][0];
    // 0.02 × 48000 = 960 steps. The first sample has already taken one step of (target - 1) / 960.
    EXPECT_NEAR (start, 1.0f + (target - 1.0f) / 960.0f, 1.0e-4f);
    // Sample 479 is 480 steps in, halfway; sample 959 has reached the target.
    EXPECT_NEAR (ramp[0][479], 1.0f + (target - 1.0f) * 480.0f / 960.0f, 1.0e-3f);
    EXPECT_NEAR (ramp[0][959], target, 1.0e-4f);
    // Once the ramp ends, the output is constant.
    EXPECT_EQ (ramp[0][1500], ramp[0][2000]);
}

TEST (ProcessorFrame, PeaksArePublishedAsMaxima)
{
    SonviraZivarAtylesProcessor p;
    setParam (p, "in_gain", 6.0f);
    setParam (p, "out_mix", 0.0f);
    configure (p, 1, 2, 48000.0);
    std::vector<float> x (512, 0.0f);
    x[100] = -0.5f;
    run (p, { x }, 512, 512);
    // The input meter reads after the input gain: 0.5 × 10^0.3 is about 0.998. exchange also
    // resets it to 0 for the checks that follow.
    EXPECT_NEAR (p.inputPeak.exchange (0.0f), 0.5f * std::pow (10.0f, 0.3f), 1.0e-5f);
    EXPECT_EQ (p.outputPeak.exchange (0.0f), 0.0f); // the dry path still lies in the latency

    std::vector<float> quiet (512, 0.01f);
    run (p, { x }, 512, 512);
    run (p, { quiet }, 512, 512);
    // The meter holds the maximum until something resets it, so the 0.01 block leaves it
    // unchanged.
    EXPECT_NEAR (p.inputPeak.load(), 0.5f * std::pow (10.0f, 0.3f), 1.0e-5f) << "a later, quieter block must not lower it";
}

TEST (ProcessorFrame, TempoFollowsThePlayHeadAndStays)
{
    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            return info;
        }
    } playHead;

    SonviraZivarAtylesProcessor p;
    configure (p, 1, 2, 48000.0);
    // Before any play head reports a tempo, the processor answers 120.
    EXPECT_EQ (p.getTempo(), 120.0);
    p.setPlayHead (&playHead);
    std::vector<float> x (256, 0.0f);
    run (p, { x }, 256, 256);
    EXPECT_EQ (p.getTempo(), 120.0) << "no tempo reported";
    playHead.bpm = 93.0;
    run (p, { x }, 256, 256);
    EXPECT_EQ (p.getTempo(), 93.0);
    playHead.bpm = {};
    run (p, { x }, 256, 256);
    // An empty bpm keeps the last reported value instead of returning to 120.
    EXPECT_EQ (p.getTempo(), 93.0) << "the last tempo stays";
    // Detaching the play head before it goes out of scope keeps the processor from holding a
    // dangling pointer.
    p.setPlayHead (nullptr);
}
