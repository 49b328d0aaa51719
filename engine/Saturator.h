#pragma once

#include "engine/Dsp.h"

#include <array>

namespace snv
{
/** Waveshaper with three characters (0 Tube, 1 Tape, 2 Edge), first-order antiderivative
    anti-aliasing, level compensation, a 12 Hz DC blocker and a smoothed dry/wet mix.
    Runs in place on up to two channels; allocates nothing. */
class Saturator
{
public:
    enum Type { tube = 0, tape = 1, edge = 2 };

    /** Stores the type, derives drive, compensation, the Tape low-pass and the DC-blocker pole,
        and sets the mix target. Leaves the smoothed mix and every state alone. */
    void setSettings (int newType, float driveDb, float mix) noexcept;

    /** Processes the first min(numChannels, 2) channels in place, channel 0 first. */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The processor's preparation: takes the new rate and clears the run-time state of both
        channels (their low-passes go back to pass-through). Type, drive, compensation, the mix
        values and the DC pole stay until the next setSettings(). */
    void reset (double newSampleRate) noexcept;

    /** The shape s(v) of a type, in single precision. Unknown types behave as Tape. */
    static float shape (int type, float v) noexcept;

    /** The antiderivative F(v) of the shape, in double precision (up to a constant). */
    static double antiderivative (int type, double v) noexcept;

    int getType() const noexcept { return type; }
    float getDrive() const noexcept { return drive; }
    float getCompensation() const noexcept { return compensation; }
    float getMixCurrent() const noexcept { return mixCurrent; }
    float getMixTarget() const noexcept { return mixTarget; }
    float getDcCoefficient() const noexcept { return dcCoefficient; }
    double getSampleRate() const noexcept { return sampleRate; }

    struct ChannelState
    {
        float lastDriven = 0.0f;  // previous driven sample, the other end of the antiderivative step
        float dcLastIn = 0.0f;
        float dcLastOut = 0.0f;
        Biquad tapeLowPass;
    };

    const ChannelState& getChannelState (int channel) const noexcept { return channelState[(size_t) channel]; }

private:
    bool isTape() const noexcept { return type != tube && type != edge; }
    void processChannel (float* samples, ChannelState& state, int numSamples) noexcept;

    std::array<ChannelState, 2> channelState {};
    double sampleRate = 48000.0;
    int type = tube;
    float drive = 1.0f;
    float compensation = 1.0f;
    float mixCurrent = 1.0f;      // one smoother shared by both channels
    float mixTarget = 1.0f;
    float dcCoefficient = 0.999f;
};
} // namespace snv
