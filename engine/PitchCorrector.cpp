#include "engine/PitchCorrector.h"

#include <algorithm>

namespace snv
{
namespace
{
struct ScaleEntry
{
    const char* name;
    uint16_t mask;
};

constexpr ScaleEntry scaleTable[PitchCorrector::numScales] = {
    { "Chromatic", 0xFFF },        { "Major", 0xAB5 },           { "Natural Minor", 0x5AD },
    { "Harmonic Minor", 0x9AD },   { "Major Pentatonic", 0x295 }, { "Minor Pentatonic", 0x4A9 },
    { "Blues", 0x4E9 },            { "Dorian", 0x6AD },           { "Mixolydian", 0x6B5 },
};

int clampScale (int index) noexcept { return std::clamp (index, 0, PitchCorrector::numScales - 1); }
} // namespace

const char* PitchCorrector::scaleName (int index) noexcept { return scaleTable[clampScale (index)].name; }

uint16_t PitchCorrector::scaleMask (int index) noexcept { return scaleTable[clampScale (index)].mask; }
} // namespace snv
