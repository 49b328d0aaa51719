#pragma once

#include <cstdint>

namespace snv
{
/** Pitch correction and formant shift. The scale tables live here because the parameter
    layout builds the "pc_scale" choices from them, so the choice index is the scale index. */
class PitchCorrector
{
public:
    static constexpr int numScales = 9;

    /** Name of scale `index` (clamped into 0 … 8). */
    static const char* scaleName (int index) noexcept;

    /** Semitone mask of scale `index` (clamped into 0 … 8): bit s marks the note s semitones
        above the key. */
    static uint16_t scaleMask (int index) noexcept;
};
} // namespace snv
