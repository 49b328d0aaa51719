#pragma once

#include "engine/Dsp.h"

#include <array>
#include <cstdint>
#include <vector>

namespace snv
{
/** Mono in, double-tracked stereo out: one or two copies of the voice are read from a delay
    line whose delay wobbles under slow oscillators (so each copy drifts a little in time and
    pitch), low-passed, and mixed with the dry voice by width and level.

    The processor calls process() for every input sample whether the doubler is switched on or
    not, so switching it on at once plays copies of the audio that came before. The settings
    are plain fields the processor writes at the start of every block; nothing is reset when
    they change and a changed delay moves the read position at once. */
class Doubler
{
public:
    /** Sizes and clears the delay line and restarts the oscillators and filter memories;
        the settings stay. Message thread; the only place that allocates. */
    void prepare (double newSampleRate);

    /** Designs both copy low-passes for the prepared rate; their states are left alone. */
    void designLowPasses() noexcept;

    /** One sample in, a left and a right sample out. Must not run before prepare(). */
    void process (float x, float& left, float& right) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getRingSize() const noexcept { return ringSize; }

private:
    /** Everything process() needs that follows from the settings alone, worked out again only
        when a setting has changed (so once per block at most, not once per sample). */
    struct Derived
    {
        float detune = 0.0f, delayMs = 0.0f, rate = 0.0f, width = 0.0f, level = 0.0f;
        bool valid = false;
        double base1 = 0.0, base2 = 0.0, depth1 = 0.0, depth2 = 0.0;
        std::array<double, 4> increments {};
        float w = 0.0f, g = 0.0f, norm = 1.0f;
    };

    bool derivedIsCurrent() const noexcept;
    void deriveFromSettings() noexcept;

    double sampleRate = 48000.0;
    Derived derived;
    std::array<double, 4> lfoPhase {};   // cycles: voice 1 main, voice 2 main, voice 1 secondary, voice 2 secondary
    int ringSize = 16384;                // power of two
    int ringMask = 16383;
    int64_t writePos = 0;                // running position of the next input sample; slot = position & ringMask
    std::vector<float> ring;

public:
    // Settings, written by the processor every block (defaults equal the parameter defaults).
    int voices = 1;          // 1 or 2 copies
    float detune = 8.0f;     // peak pitch wobble of voice 1 in cents
    float delayMs = 22.0f;   // base delay of voice 1
    float rate = 0.6f;       // oscillator rate of voice 1 in Hz
    float width = 0.8f;      // 0 … 1
    float level = 0.7f;      // level of the copies against the dry voice, 0 … 1
    Biquad lowPass1;         // 9 kHz on voice 1
    Biquad lowPass2;         // 7.5 kHz on voice 2, so the two copies differ in colour
};
} // namespace snv
