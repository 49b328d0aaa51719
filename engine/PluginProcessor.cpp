/*
 * Runs the vocal chain for a host or the standalone: it caches every parameter's raw value,
 * prepares all the modules, and processes each block in chunks of chunkSize samples. On every
 * sample, the chosen input is stored in a dry ring, gained, and passed through the optional
 * high-pass, the pitch corrector and the doubler into a two-channel work buffer. The enabled
 * stereo modules then run on that buffer in place, and a last pass blends it with the dry signal
 * delayed by the pitch corrector's latency. Until prepareToPlay has run, processBlock outputs
 * silence.
 */
#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h" // the one editor header the engine sees: createEditor makes it

#include <cmath>

namespace
{
using snv::Param;

// Turns NaN or infinity into 0, so one bad sample goes out as silence instead of being passed on.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

/** One-pole coefficient for a time in seconds; a time of 0 or less responds at once. */
inline float timeCoefficient (double seconds, double rate) noexcept
{
    // Example: an attack of 0 ms gives 1, so the follower jumps straight to its target.
    return seconds <= 0.0 ? 1.0f : snv::onePoleCoefficient (seconds, rate);
}
} // namespace

juce::AudioProcessor::BusesProperties SonviraZivarAtylesProcessor::busesForThisBuild()
{
    // The standalone feeds the chain from either of the interface's first two inputs; a host
    // gives the plug-in a mono vocal track.
    const auto input = isStandaloneBuild() ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    return BusesProperties()
        .withInput ("Input", input, true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

SonviraZivarAtylesProcessor::SonviraZivarAtylesProcessor()
    : juce::AudioProcessor (busesForThisBuild()),
      apvts (*this, nullptr, "SonviraZivarAtyles", createLayout (isStandaloneBuild())),
      pcOnParam (apvts.getRawParameterValue ("pc_on"))
{
    // Filled in paramIds order, so entry i holds the value of the parameter whose Param value is
    // i.
    for (int i = 0; i < snv::numParams; ++i)
    {
        rawParams[(size_t) i] = apvts.getRawParameterValue (snv::paramIds[(size_t) i]);
        // Catches, in debug builds, an id in paramIds that the layout never added.
        jassert (rawParams[(size_t) i] != nullptr);
    }

    joinPackManager();
}

SonviraZivarAtylesProcessor::~SonviraZivarAtylesProcessor() = default;

const juce::String SonviraZivarAtylesProcessor::getName() const { return "Sonvira"; }
double SonviraZivarAtylesProcessor::getTailLengthSeconds() const { return 6.0; }
bool SonviraZivarAtylesProcessor::acceptsMidi() const { return false; }
bool SonviraZivarAtylesProcessor::producesMidi() const { return false; }
bool SonviraZivarAtylesProcessor::isMidiEffect() const { return false; }
bool SonviraZivarAtylesProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* SonviraZivarAtylesProcessor::createEditor()
{
    return new SonviraZivarAtylesEditor (*this);
}

// Programs, presets and the browse list: ProcessorPresets.cpp. Saved state: ProcessorState.cpp.

bool SonviraZivarAtylesProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    // Mono or stereo input; stereo output with either, and mono output only with mono input, so
    // stereo in with mono out is refused.
    if (in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
        return false;
    if (out == juce::AudioChannelSet::stereo())
        return true;
    return out == juce::AudioChannelSet::mono() && in == juce::AudioChannelSet::mono();
}

int SonviraZivarAtylesProcessor::latencyForRate (double rate) noexcept
{
    // Shared with the pitch corrector, so the latency reported to the host and the latency it
    // applies are computed the same way.
    return snv::PitchCorrector::latencyForRate (rate);
}

//==============================================================================
void SonviraZivarAtylesProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // Every module takes the rate, sizes what it needs and starts from silence.
    pitchCorrector.prepare (sampleRate);
    doubler.prepare (sampleRate);
    saturator.reset (sampleRate);
    compressor.prepare (sampleRate);
    deEsser.prepare (sampleRate);
    eq.reset (sampleRate);
    delay.prepare (sampleRate);
    // The reverb is also given the chunk size, which is the most frames processBlock hands any
    // module at once.
    reverb.prepare (sampleRate, chunkSize);

    // Clears the high-pass state only; its coefficients come from designInputHighPass at the end
    // of this method, once the new rate is stored.
    hpf.reset();

    // Two channels of chunkSize frames, reusing memory when it already fits; both work channels
    // are always filled, even for a mono bus.
    workBuffer.setSize (2, chunkSize, false, false, true);

    latency = pitchCorrector.getLatency();
    // Latency plus a chunk plus a margin, rounded up to a power of two so that & dryMask wraps
    // positions, including the negative ones read before latency samples have been written.
    const int ringLength = snv::nextPowerOfTwo (latency + chunkSize + 4);
    dryRing.assign ((size_t) ringLength, 0.0f);
    dryBlock.assign ((size_t) chunkSize, 0.0f);
    bypassScratch.assign ((size_t) chunkSize, 0.0f);
    dryMask = ringLength - 1;
    dryWritePos = 0;

    // The gains ramp over 20 ms and the mix over 30 ms; setting current and target together starts
    // each one at its parameter value with no ramp.
    inGainSmoothed.reset (sampleRate, 0.02);
    outGainSmoothed.reset (sampleRate, 0.02);
    mixSmoothed.reset (sampleRate, 0.03);
    const auto targets = smootherTargets();
    inGainSmoothed.setCurrentAndTargetValue (targets.inputGain);
    outGainSmoothed.setCurrentAndTargetValue (targets.outputGain);
    mixSmoothed.setCurrentAndTargetValue (targets.mix);

    // The dry path goes through a ring delayed by the same latency, so the dry/wet blend stays
    // time-aligned.
    setLatencySamples (latency);
    updateModuleSettings();
}

void SonviraZivarAtylesProcessor::releaseResources() {}

//==============================================================================
void SonviraZivarAtylesProcessor::updateModuleSettings() noexcept
{
    designInputHighPass();

    pitchCorrector.pitchOn = isOn (Param::pc_on);
    pitchCorrector.formantOn = isOn (Param::fm_on);
    pitchCorrector.key = choiceIndex (Param::pc_key);
    pitchCorrector.scale = choiceIndex (Param::pc_scale);
    pitchCorrector.setRetuneSpeed (raw (Param::pc_speed));
    pitchCorrector.amount = raw (Param::pc_amount);
    pitchCorrector.formantShift = raw (Param::fm_shift);

    // The voices choice, 0 or 1, becomes 1 or 2 voices.
    doubler.voices = choiceIndex (Param::dbl_voices) + 1;
    doubler.detune = raw (Param::dbl_detune);
    doubler.delayMs = raw (Param::dbl_delay);
    doubler.rate = raw (Param::dbl_rate);
    doubler.width = raw (Param::dbl_width);
    doubler.level = raw (Param::dbl_mix);
    doubler.designLowPasses();

    saturator.setSettings (choiceIndex (Param::sat_type), raw (Param::sat_drive), raw (Param::sat_mix));
    updateCompressorSettings();
    deEsser.setSettings (raw (Param::ds_freq), raw (Param::ds_thresh), raw (Param::ds_range));
    eq.setSettings (raw (Param::eq_low_freq), raw (Param::eq_low_gain),
                    raw (Param::eq_pres_freq), raw (Param::eq_pres_gain), raw (Param::eq_pres_q),
                    raw (Param::eq_air_freq), raw (Param::eq_air_gain));
    updateDelaySettings();
    updateReverbSettings();

    updateSmootherTargets();
}

/** Each compressor character brings its own knee, ratio floor, time ranges and detector. */
void SonviraZivarAtylesProcessor::updateCompressorSettings() noexcept
{
    auto& c = compressor;
    c.mode = choiceIndex (Param::cmp_mode);
    c.thresholdDb = raw (Param::cmp_thresh);
    c.ratio = std::max (raw (Param::cmp_ratio), 1.0f);
    c.makeupGain = snv::decibelsToGain (raw (Param::cmp_makeup));

    const float attackMs = raw (Param::cmp_attack);
    const float releaseMs = raw (Param::cmp_release);
    float attackUsedMs = attackMs, releaseUsedMs = releaseMs;
    double detectorSeconds = 0.008;

    // Example with attack 5 ms, release 100 ms and ratio 3: FET uses 1 ms, 50 ms and ratio 4 with
    // a 0.5 ms detector; Opto keeps 5 ms (an attack of 2 ms would be raised to 5); Clean uses the
    // values as set, with a 5 dB knee.
    switch (c.mode)
    {
        case snv::Compressor::fet:
            c.kneeDb = 2.0f;
            c.ratio = std::max (c.ratio, 4.0f);
            attackUsedMs = std::max (0.2f * attackMs, 0.02f);
            releaseUsedMs = std::max (0.5f * releaseMs, 30.0f);
            detectorSeconds = 0.0005;
            break;
        case snv::Compressor::opto:
            c.kneeDb = 10.0f;
            attackUsedMs = std::max (attackMs, 5.0f);
            break;
        default:
            c.kneeDb = 5.0f;
            break;
    }

    c.attackCoeff = timeCoefficient (0.001 * attackUsedMs, c.sampleRate);
    c.releaseCoeff = timeCoefficient (0.001 * releaseUsedMs, c.sampleRate);
    c.detectorCoeff = snv::onePoleCoefficient (detectorSeconds, c.sampleRate);
}

void SonviraZivarAtylesProcessor::updateDelaySettings() noexcept
{
    // bpm is the last tempo the play head reported; without one it keeps its earlier value.
    const float time = snv::delayTimeMs (raw (Param::dly_time), choiceIndex (Param::dly_sync), bpm);
    delay.setSettings (choiceIndex (Param::dly_mode), time, raw (Param::dly_fb), raw (Param::dly_mix),
                       raw (Param::dly_lowcut), raw (Param::dly_highcut));
}

void SonviraZivarAtylesProcessor::updateReverbSettings() noexcept
{
    snv::VocalReverb::Settings s;
    s.type = choiceIndex (Param::rv_type);
    s.size = raw (Param::rv_size);
    s.predelay = raw (Param::rv_predelay);
    s.damp = raw (Param::rv_damp);
    s.width = raw (Param::rv_width);
    s.mix = raw (Param::rv_mix);
    s.gate = isOn (Param::rv_gate);
    s.gateThresh = raw (Param::rv_gate_thresh);
    s.gateHold = raw (Param::rv_gate_hold);
    reverb.setSettings (s);
}

void SonviraZivarAtylesProcessor::designInputHighPass() noexcept
{
    const double f = raw (Param::hpf_freq);
    // The cutoff is kept between 5 Hz and 0.49 × the rate, below Nyquist, before the filter is
    // designed.
    const double cutoff = f < 5.0 ? 5.0 : std::min (f, 0.49 * sampleRate);
    // Q 0.7071: alpha = sin(w0) / 1.4142.
    hpf.setHighPass (sampleRate, cutoff, 0.7071);
}

SonviraZivarAtylesProcessor::SmootherTargets SonviraZivarAtylesProcessor::smootherTargets() const noexcept
{
    // With a stage switched off its gain and the mix head for unity and fully wet.
    const bool inOn = isOn (Param::in_on);
    const bool outOn = isOn (Param::out_on);
    // Example: with out_on off, the output gain is 1 and the mix is 1, so the chain's output
    // passes with no gain and no dry blend.
    return { inOn ? snv::decibelsToGain (raw (Param::in_gain)) : 1.0f,
             outOn ? snv::decibelsToGain (raw (Param::out_gain)) : 1.0f,
             outOn ? raw (Param::out_mix) : 1.0f };
}

void SonviraZivarAtylesProcessor::updateSmootherTargets() noexcept
{
    const auto targets = smootherTargets();
    inGainSmoothed.setTargetValue (targets.inputGain);
    outGainSmoothed.setTargetValue (targets.outputGain);
    mixSmoothed.setTargetValue (targets.mix);
}

void SonviraZivarAtylesProcessor::updateTempoFromPlayHead() noexcept
{
    // Any missing link (no play head, no position or no tempo) leaves bpm unchanged.
    if (auto* playHead = getPlayHead())
        if (const auto position = playHead->getPosition())
            if (const auto tempo = position->getBpm())
                bpm = *tempo;
}

//==============================================================================
float SonviraZivarAtylesProcessor::InputSelection::sample (int s) const noexcept
{
    float x = 0.0f;
    switch (source)
    {
        // Source 1 reads the first channel; source 2 reads the second and falls back to the first
        // on a one-channel bus; any other value averages both channels when two exist.
        case 1:
            x = input1 != nullptr ? input1[s] : 0.0f;
            break;
        case 2:
            x = input2 != nullptr ? input2[s] : (input1 != nullptr ? input1[s] : 0.0f);
            break;
        default:
            x = input1 != nullptr ? input1[s] : 0.0f;
            if (input2 != nullptr)
                x = (x + input2[s]) * 0.5f;
            break;
    }
    return finiteOrZero (x);
}

SonviraZivarAtylesProcessor::InputSelection
    SonviraZivarAtylesProcessor::selectInputs (const juce::AudioBuffer<float>& buffer, int source) const noexcept
{
    // Counts the processor's input channels, so a mono input bus leaves input2 null.
    const int ins = getTotalNumInputChannels();
    InputSelection selection;
    selection.input1 = ins >= 1 ? buffer.getReadPointer (0) : nullptr;
    selection.input2 = ins >= 2 ? buffer.getReadPointer (1) : nullptr;
    selection.source = source;
    return selection;
}

void SonviraZivarAtylesProcessor::publishPeak (std::atomic<float>& published, float blockPeak) noexcept
{
    // The published value only ever rises here: a block peak below the stored one leaves it as it
    // is.
    const float stored = published.load();
    published.exchange (std::max (stored, blockPeak));
}

void SonviraZivarAtylesProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int outs = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    if (outs == 0 || n == 0)
        return;

    // Never prepared: there is no history to read and no chain to run, so send silence rather
    // than touch buffers that do not exist yet.
    if (dryRing.empty())
    {
        buffer.clear();
        return;
    }

    updateTempoFromPlayHead();
    // Settings change at block boundaries; the smoothers then ramp the gains and the mix per
    // sample.
    updateModuleSettings();

    // The switches and the source are read once for the whole block.
    const bool hpfOn = isOn (Param::hpf_on);
    const bool dblOn = isOn (Param::dbl_on);
    const bool satOn = isOn (Param::sat_on);
    const bool compressorOn = isOn (Param::cmp_on);
    const bool deEsserOn = isOn (Param::ds_on);
    const bool eqOn = isOn (Param::eq_on);
    const bool delayOn = isOn (Param::dly_on);
    const bool reverbOn = isOn (Param::rv_on);
    const auto inputs = selectInputs (buffer, choiceIndex (Param::in_src));

    float* out0 = buffer.getWritePointer (0);
    // A mono output gets the average of the two work channels below.
    float* out1 = outs >= 2 ? buffer.getWritePointer (1) : nullptr;
    float* work0 = workBuffer.getWritePointer (0);
    float* work1 = workBuffer.getWritePointer (1);
    float* const* work = workBuffer.getArrayOfWritePointers();

    float inPeak = 0.0f, outPeak = 0.0f;

    // Chunks of at most chunkSize keep each module call within workBuffer and within the reverb's
    // prepared size.
    for (int start = 0; start < n; start += chunkSize)
    {
        const int len = std::min (chunkSize, n - start);

        for (int i = 0; i < len; ++i)
        {
            const float x = inputs.sample (start + i);

            dryRing[(size_t) (dryWritePos & dryMask)] = x;
            // Written before it is read, then read latency samples back: this is the dry sample
            // that lines up with the pitch corrector's output for this input.
            dryBlock[(size_t) i] = dryRing[(size_t) ((dryWritePos - latency) & dryMask)];
            ++dryWritePos;

            // Input gain applies only to the processed path; the dry ring holds the input before
            // gain.
            const float e = x * inGainSmoothed.getNextValue();
            inPeak = std::max (inPeak, std::abs (e));

            // The high-pass always runs, so its state is current when hpf_on puts it into the
            // path.
            const float h = hpf.process (e);
            const float p = pitchCorrector.process (hpfOn ? h : e);

            // The doubler runs on every sample, so switching it on plays copies of what came before.
            float l = 0.0f, r = 0.0f;
            doubler.process (p, l, r);

            work0[i] = dblOn ? l : p;
            work1[i] = dblOn ? r : p;
        }

        // Stereo modules in chain order. One that is off is skipped and keeps its state frozen;
        // the compressor's and de-esser's meters then drop to 0.
        if (satOn)
            saturator.processBlock (work, 2, len);

        if (compressorOn)
            compressor.processBlock (work, 2, len);
        else
            compressor.gainReduction.exchange (0.0f);

        if (deEsserOn)
            deEsser.processBlock (work, 2, len);
        else
            deEsser.gainReduction.exchange (0.0f);

        if (eqOn)
            eq.processBlock (work, 2, len);

        if (delayOn)
            delay.processBlock (work, 2, len);

        if (reverbOn)
            reverb.processBlock (work, 2, len);

        for (int i = 0; i < len; ++i)
        {
            const float go = outGainSmoothed.getNextValue();
            const float m = mixSmoothed.getNextValue();
            const float d = dryBlock[(size_t) i];
            // Output gain affects only the wet side: d 0.2, wet × gain 0.6 and mix 0.5 give 0.2 +
            // 0.5 × 0.4 = 0.4.
            const float L = finiteOrZero (d + m * (go * work0[i] - d));
            const float R = finiteOrZero (d + m * (go * work1[i] - d));

            if (out1 == nullptr)
            {
                out0[start + i] = (L + R) * 0.5f;
            }
            else
            {
                out0[start + i] = L;
                out1[start + i] = R;
            }
            outPeak = std::max (outPeak, std::max (std::abs (L), std::abs (R)));
        }
    }

    for (int ch = 2; ch < outs; ++ch)
        buffer.clear (ch, 0, n);

    // Peaks are measured after the input gain and after the final blend.
    publishPeak (inputPeak, inPeak);
    publishPeak (outputPeak, outPeak);
}

// Runs the full chain so that every module, every smoother and the dry ring keep advancing, then
// outputs only the dry input delayed by the latency, so turning bypass on or off keeps the same
// timing.
void SonviraZivarAtylesProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int outs = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    if (outs == 0 || n == 0 || dryRing.empty())
        return;

    const int source = choiceIndex (Param::in_src);

    for (int start = 0; start < n; start += chunkSize)
    {
        const int len = std::min (chunkSize, n - start);
        const auto inputs = selectInputs (buffer, source);

        // The dry sample that processBlock pairs with each output sample of this chunk: from
        // the history while it reaches back before the chunk, else from the chunk's own input.
        for (int k = 0; k < len; ++k)
            bypassScratch[(size_t) k] = k < latency
                                            ? dryRing[(size_t) ((dryWritePos + k - latency) & dryMask)]
                                            : inputs.sample (start + k - latency);

        // The scratch is filled first because processBlock overwrites these samples in place and
        // advances dryWritePos. With latency 100, k = 30 reads the ring at dryWritePos − 70 and k
        // = 150 reads input sample start + 50.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
        processBlock (chunk, midi);

        // The same dry samples go to every output channel.
        for (int ch = 0; ch < outs; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch, start), bypassScratch.data(), len);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SonviraZivarAtylesProcessor();
}
