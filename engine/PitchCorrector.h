#pragma once

#include "engine/YinDetector.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace snv
{
/** Pitch correction and formant shift by grain resynthesis. The voice is tracked with a YIN
    detector; Hann-windowed grains are taken from the input at analysis marks one period apart
    and overlap-added at centres period / pitchRatio apart, which sets the output pitch, while
    resampling inside each grain by the formant ratio moves the formants. The output is always
    delayed by `getLatency()` samples, and a smoothed wet amount crossfades between the
    resynthesis and the equally delayed dry input, so switching never jumps in time.

    The scale tables live here because the parameter layout builds the "pc_scale" choices from
    them, so the choice index is the scale index. */
class PitchCorrector
{
public:
    static constexpr int numScales = 9;
    static constexpr int numMarks = 512;
    static constexpr double latencySeconds = 0.036;

    /** Name of scale `index` (clamped into 0 … 8). */
    static const char* scaleName (int index) noexcept;

    /** Semitone mask of scale `index` (clamped into 0 … 8): bit s marks the note s semitones
        above the key. */
    static uint16_t scaleMask (int index) noexcept;

    /** The note to correct a detected MIDI note `m` to: the nearest note of the key and scale
        (equal distances go to the lower note), unless the previous target `lastTarget` (−1 for
        none) is still in the scale and the new note is not closer by at least 0.12 semitones. */
    static int chooseTargetNote (float m, int key, int scale, int lastTarget) noexcept;

    /** ceil(0.036 × rate): the look-ahead that keeps the grains causal. */
    static int latencyForRate (double rate) noexcept;

    /** The retune smoothing step for a retune speed in milliseconds (1: follow at once). */
    static float retuneCoefficient (double speedMs, double sampleRate) noexcept;

    /** Sizes and clears every buffer, mark and smoothing state and publishes −1, −1 and 0.
        Allocates: message thread only. The settings survive. */
    void prepare (double sampleRate);

    /** One sample in, one sample out, delayed by the latency. Never allocates or locks. */
    float process (float x) noexcept;

    int getLatency() const noexcept { return latency; }
    int getBufferSize() const noexcept { return bufferSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    const YinDetector& getDetector() const noexcept { return detector; }

    // Published for the editor, written by the audio thread (and by prepare).
    std::atomic<float> detectedNote { -1.0f };   // fractional MIDI note, −1 when unvoiced
    std::atomic<float> targetNote { -1.0f };     // chosen scale note, −1 when unvoiced
    std::atomic<float> correctionCents { 0.0f }; // smoothed correction, 0 when off or unvoiced

    // Settings, written by the processor at the start of every block (audio thread).
    bool pitchOn = false;
    bool formantOn = false;
    int key = 0;              // 0 = C … 11 = B
    int scale = 0;            // index into scaleMask
    float amount = 1.0f;      // 0 … 1
    float formantShift = 0.0f; // semitones, used within ±6
    float retuneCoeff = 1.0f;  // per-sample smoothing step of the correction

    /** Sets `retuneCoeff` from a retune speed in milliseconds at the prepared rate. */
    void setRetuneSpeed (float speedMs) noexcept { retuneCoeff = retuneCoefficient (speedMs, sampleRate); }

private:
    struct Mark
    {
        double position = 0.0; // sample position of the mark, the centre of its grain
        float period = 0.0f;   // mark spacing in force when it was recorded
    };

    void updateCorrection() noexcept;
    void placeGrain (const Mark& mark, double centre) noexcept;
    void publish (float detected, float target, float cents) noexcept;

    double sampleRate = 48000.0;
    YinDetector detector;
    int latency = 0;
    int bufferSize = 0;
    int64_t bufferMask = 0;
    std::vector<float> input;       // the voice, indexed by sample position AND bufferMask
    std::vector<float> outAccum;    // windowed grain samples
    std::vector<float> weightAccum; // window weights of the same grains
    std::vector<Mark> marks;        // ring of analysis marks
    int64_t writePos = 0;
    int64_t markRead = 0;
    int64_t markWrite = 0;
    double nextMarkPos = 0.0;
    double synthPos = 0.0;
    float unvoicedPeriod = 240.0f;
    float maxPeriod = 600.0f;
    float period = 240.0f;
    float targetCorrection = 0.0f; // semitones
    float correction = 0.0f;       // smoothed, semitones
    float pitchRatio = 1.0f;
    float formantRatio = 1.0f;
    float wet = 0.0f;
    const float formantSmoothing = 0.0005f;
    const float wetSmoothing = 0.002f;
    int lastTarget = -1;
    bool voiced = false;
};
} // namespace snv
