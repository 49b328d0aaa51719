// The whole processor with every module switched on at the ends of every parameter range, for a
// minute of hot, varied input at each device rate: the output must stay finite, bounded and
// alive (an unstable module would blow up to infinities that the output guard turns to silence).
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
enum class Extreme { lowest, highest };

/** Every switch on, every other parameter at one end of its range. The dry/wet stays fully wet
    so the chain itself is what is heard. */
void setExtreme (SonviraZivarAtylesProcessor& p, Extreme end)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        float normalised = end == Extreme::highest ? 1.0f : 0.0f;
        if (id.endsWith ("_on") || id == "out_mix")
            normalised = 1.0f;
        ranged->setValueNotifyingHost (normalised);
    }
}

/** Full-scale test material: noise, a sweeping tone with a hot harmonic, clicks and gaps. */
class Source
{
public:
    explicit Source (double rate) : rate (rate) {}

    float next()
    {
        const double t = (double) n++ / rate;
        const double cycle = std::fmod (t, 5.0);
        if (cycle > 3.0 && cycle < 3.8) // a gap: tails, gates and releases
            return 0.0f;

        phase += snv::twoPi * (80.0 + 4000.0 * 0.5 * (1.0 + std::sin (snv::twoPi * 0.13 * t))) / rate;
        float x = (float) (0.6 * std::sin (phase) + 0.3 * std::sin (3.0 * phase));
        x += 0.3f * (random.nextFloat() * 2.0f - 1.0f);
        if (n % 9973 == 0)
            x = 1.0f;
        return juce::jlimit (-1.0f, 1.0f, x);
    }

private:
    double rate;
    int64_t n = 0;
    double phase = 0.0;
    juce::Random random { 1234 };
};
} // namespace

TEST (ChainStress, EverythingOnAtExtremeSettingsForAMinuteStaysFiniteBoundedAndAlive)
{
    constexpr int blockSize = 479; // not a multiple of the 256-sample chunks
    constexpr double segmentSeconds = 10.0;
    constexpr int segments = 6;    // highest, lowest, highest, … : settings flip between blocks
    // Far above what the gains can stack (input, makeup, equaliser and output boosts plus the
    // delay's resonance at 0.95 feedback: about +110 dB), far below a runaway loop.
    constexpr float bound = 1.0e6f;

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        SonviraZivarAtylesProcessor p;
        setExtreme (p, Extreme::highest);
        p.prepareToPlay (rate, blockSize);

        Source source (rate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocksPerSegment = (int) (segmentSeconds * rate / blockSize);
        std::vector<float> segmentPeaks;

        for (int segment = 0; segment < segments; ++segment)
        {
            SCOPED_TRACE (segment);
            setExtreme (p, segment % 2 == 0 ? Extreme::highest : Extreme::lowest);

            float peak = 0.0f;
            double lastSecondEnergy = 0.0;
            bool allFinite = true;
            for (int b = 0; b < blocksPerSegment; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float x = source.next();
                    buffer.setSample (0, i, x);
                    buffer.setSample (1, i, -x);
                }
                p.processBlock (buffer, midi);

                const bool inLastSecond = b >= blocksPerSegment - (int) (rate / blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float y = buffer.getSample (ch, i);
                        allFinite = allFinite && std::isfinite (y);
                        peak = std::max (peak, std::abs (y));
                        if (inLastSecond)
                            lastSecondEnergy += (double) y * y;
                    }
            }

            EXPECT_TRUE (allFinite);
            EXPECT_LT (peak, bound);
            EXPECT_GT (lastSecondEnergy, 1.0e-6) << "the chain fell silent";
            EXPECT_TRUE (std::isfinite (p.outputPeak.exchange (0.0f)));
            segmentPeaks.push_back (peak);
        }

        // Same settings, same kind of input: a stable chain peaks alike every time round.
        EXPECT_LT (segmentPeaks[4], 2.0f * segmentPeaks[0]);
        EXPECT_LT (segmentPeaks[2], 2.0f * segmentPeaks[0]);
    }
}
