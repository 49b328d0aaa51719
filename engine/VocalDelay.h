#pragma once

#include "engine/Dsp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace snv
{
/** Beats per "dly_sync" choice; choice 0 ("Off (ms)") uses the free time instead. */
constexpr std::array<double, 9> syncBeats { 0.0, 2.0, 1.0, 1.5, 2.0 / 3.0, 0.5, 0.75, 1.0 / 3.0, 0.25 };

/** The delay time in milliseconds for a "dly_sync" choice: the free time for choice 0 (or any
    choice outside the table), otherwise the note value at `tempo` bpm, the tempo held to
    [30, 300] (a tempo that is not a number counts as the slowest). */
float delayTimeMs (float freeTimeMs, int syncChoice, double tempo) noexcept;

/** A two-line echo: Tape (wow, flutter and a soft-saturating feedback path), Digital, or
    Ping-Pong. The read position glides towards a new time with a 120 ms time constant, so
    time changes bend the pitch of the echoes instead of clicking. Line A feeds channel 0's
    wet signal, line B channel 1's. */
class VocalDelay
{
public:
    enum Mode { tape = 0, digital = 1, pingPong = 2 };

    /** Takes the rate, sizes both lines to at least 3 s (a power of two) and clears all state.
        Allocates: message thread only. */
    void prepare (double newSampleRate);

    /** Mode 0 Tape, 2 Ping-Pong, anything else Digital. Out-of-range values are held: the time
        to [16, ringSize − 8] samples, feedback to [0, 0.95], mix to [0, 1], the cutoffs to
        [5 Hz, 0.49·rate]. The first settings after prepare take effect without a glide. */
    void setSettings (int newMode, float timeMs, float newFeedback, float newMix, float lowCutHz, float highCutHz) noexcept;

    /** Channel 0 and, when numChannels ≥ 2, channel 1, in place. */
    void processBlock (float* const* channels, int numChannels, int numSamples) noexcept;

    double getCurrentDelay() const noexcept { return currentDelay; }
    double getTargetDelay() const noexcept { return targetDelay; }
    int getRingSize() const noexcept { return ringSize; }
    float getFeedback() const noexcept { return feedback; }
    float getMix() const noexcept { return mix; }
    int64_t getWriteCount() const noexcept { return writeCount; }

private:
    double sampleRate = 48000.0;
    double currentDelay = -1.0; // below 0 until the first settings after prepare
    double targetDelay = 4800.0;
    double wowPhase = 0.0;
    double flutterPhase = 0.0;
    int ringSize = 0;
    int ringMask = 0;
    int mode = tape;
    int64_t writeCount = 0;
    float feedback = 0.2f;
    float mix = 0.2f;
    std::vector<float> ringA;
    std::vector<float> ringB;
    std::array<BandLimiter, 2> wetFilters {};
};
} // namespace snv
