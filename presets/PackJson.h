#pragma once
// The two ways the pack code reads parsed JSON, shared by the reader and the signed text so
// that both see a pack's values alike.
#include <juce_core/juce_core.h>

#include <cmath>

namespace snv::packjson
{
/** The text of an object's property: the framework's var-to-String conversion, `fallback`
    when the property is absent (a null reads as the empty text), empty for a non-object. */
inline juce::String textProperty (const juce::var& object, const char* key, const juce::String& fallback = {})
{
    return object.getProperty (juce::Identifier (key), fallback).toString();
}

/** A pack parameter value as a double: a boolean, or a finite 32/64-bit integer or double.
    Anything else (strings, null, arrays, objects, infinities) is not a value. */
inline bool numericValue (const juce::var& v, double& out)
{
    if (v.isBool())
    {
        out = static_cast<bool> (v) ? 1.0 : 0.0;
        return true;
    }

    if (v.isInt() || v.isInt64() || v.isDouble())
    {
        out = static_cast<double> (v);
        return std::isfinite (out);
    }

    return false;
}
} // namespace snv::packjson
