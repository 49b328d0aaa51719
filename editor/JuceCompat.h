#pragma once

// The few places where the editor needs something JUCE 7.0.5 spells differently from later
// releases. Everything version-dependent about fonts and text measuring lives here.

#include <juce_gui_basics/juce_gui_basics.h>

namespace snvui::compat
{
/** The default sans-serif typeface at a height with a style (juce::Font::plain / bold).
    Later JUCE versions build this from juce::FontOptions; 7.0.5 has the Font constructor. */
inline juce::Font makeFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

/** The bounds of a text laid out on one line at the origin, whitespace included: what later
    JUCE versions return from GlyphArrangement::getStringBounds. */
inline juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
}

/** The width of a text on one line in a font, as stringBounds measures it. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
    return stringBounds (font, text).getWidth();
}
} // namespace snvui::compat
