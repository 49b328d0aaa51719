#pragma once

#include "engine/Dsp.h"

#include <optional>
#include <vector>

namespace snv
{
/** YIN pitch estimator for a streaming mono voice. The input is low-passed and decimated so
    that one analysis costs about the same at any sample rate; the newest frame is analysed
    every 4 ms. The owner pushes every input sample and reads `period` and `voiced` after a
    push that reports a fresh analysis. */
class YinDetector
{
public:
    static constexpr float levelGate = 0.0025f;       // frame rms below this (about −52 dBFS) is unvoiced
    static constexpr float threshold = 0.15f;         // absolute threshold on the normalised difference
    static constexpr float fallbackLimit = 0.3f;      // the global minimum is accepted up to this value
    static constexpr double hopSeconds = 0.004;

    const float minFreq = 80.0f;
    const float maxFreq = 1000.0f;

    /** Derives every size from the rate, sizes and zeroes the buffers, designs the anti-alias
        filter and clears the result. Allocates: message thread only. */
    void prepare (double sampleRate);

    /** Feeds one input sample; true when this call ran an analysis. Never allocates. */
    bool push (float x) noexcept;

    /** The lag search on a normalised difference function (entries 0 … maxLag + 1): absolute
        threshold with descent to the local minimum, else the global minimum up to the fallback
        limit, then parabolic refinement. Empty when the frame is unvoiced. */
    static std::optional<float> chooseLag (const float* cmndf, int minLag, int maxLag) noexcept;

    int getDecimation() const noexcept { return decimation; }
    double getDecimatedRate() const noexcept { return decimatedRate; }
    int getMaxLag() const noexcept { return maxLag; }
    int getMinLag() const noexcept { return minLag; }
    int getWindowSize() const noexcept { return windowSize; }
    int getRingSize() const noexcept { return ringSize; }
    int getHopSize() const noexcept { return hopSize; }

    /** Input samples between two analyses. */
    int getAnalysisInterval() const noexcept { return decimation * hopSize; }

    // Result of the last analysis. The period (input-rate samples) keeps its last voiced
    // value while the detector reports unvoiced; 0 right after preparation.
    float period = 0.0f;
    bool voiced = false;

private:
    void analyse() noexcept;

    double sampleRate = 48000.0;
    double decimatedRate = 24000.0;
    int decimation = 2;
    int maxLag = 0;
    int minLag = 0;
    int windowSize = 0;
    int ringSize = 0;
    int hopSize = 1;
    int writeIndex = 0;
    int decimationCount = 0;
    int hopCount = 0;
    std::vector<float> ring;   // mirrored: each sample is stored twice, ringSize apart, so the
                               // newest ringSize samples are always one contiguous run
    std::vector<float> cmndf;  // normalised difference of the last analysis, index = lag
    Biquad preFilter[2];
};
} // namespace snv
