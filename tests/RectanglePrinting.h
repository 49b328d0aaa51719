#pragma once

// Lets GoogleTest print rectangles as "x y width height" instead of their bytes.
#include <juce_graphics/juce_graphics.h>

#include <ostream>

namespace juce
{
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce
