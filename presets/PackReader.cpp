// The pack file reader: size limit, JSON, format checks, metadata, presets with their
// clamped values and warnings, signature status; and the dotted-version comparison.
#include "presets/PackJson.h"
#include "presets/Packs.h"

#include <limits>
#include <set>

namespace snv
{
namespace
{
using juce::String;
using juce::var;
using packjson::numericValue;
using packjson::textProperty;

/** The framework's var-to-int conversion, except that doubles and 64-bit integers outside the
    int range saturate instead of wrapping (a huge format version is still a newer one). */
int intValueOf (const var& v)
{
    if (v.isDouble() || v.isInt64())
    {
        const auto d = static_cast<double> (v);
        if (std::isnan (d))
            return 0;
        return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                               static_cast<double> (std::numeric_limits<int>::max()), d));
    }

    return static_cast<int> (v);
}

/** The framework's JSON parser recurses once per nesting level (a 4 MiB file of '[' would
    exhaust the stack), and after a '-' followed only by white space at the very end of the
    text it reads on past the terminating null into whatever follows the text in memory. Both
    are refused here before parsing; the text is walked the way the parser walks it, up to the
    end of the top-level value. Returns the reason, or an empty text when parsing is safe. */
String unsafeJsonReason (const String& text)
{
    constexpr int maxDepth = 512;

    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p != '{' && *p != '[')
        return {}; // the parser rejects or accepts it without descending

    int depth = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '"' || c == '\'')
        {
            bool closed = false;

            while (! closed && ! p.isEmpty())
            {
                const auto s = p.getAndAdvance();
                closed = (s == c);

                if (s == '\\' && ! p.isEmpty())
                    ++p;
            }

            if (! closed)
                return {}; // the parser stops at an unterminated string
            continue;
        }

        if (c == '{' || c == '[')
        {
            if (++depth > maxDepth)
                return "nesting deeper than " + String (maxDepth) + " levels";
            continue;
        }

        if (c == '}' || c == ']')
        {
            if (--depth <= 0)
                return {}; // the parser ignores everything after the top-level value
            continue;
        }

        if (c == '-')
        {
            // The parser takes the next character after any white space as the first digit.
            p = p.findEndOfWhitespace();
            if (p.isEmpty())
                return "Unexpected end of input after '-'";
            ++p;
            continue;
        }
    }

    return {};
}

/** The pack's text, read with the same decoding as File::loadFileAsString, but never more
    than one byte beyond the size limit (a file may grow after its size was checked). */
bool readPackText (const juce::File& file, String& text)
{
    juce::MemoryBlock data;

    {
        juce::FileInputStream in (file);
        if (in.openedOk())
            in.readIntoMemoryBlock (data, static_cast<ssize_t> (maxPackFileBytes + 1));
    }

    const auto size = data.getSize();
    if (static_cast<juce::int64> (size) > maxPackFileBytes)
        return false;

    // The decoder looks at the first character after a byte-order mark even when nothing
    // follows it: give it a zero byte to find there instead of the end of the block.
    data.ensureSize (size + 1, true);
    text = String::createStringFromData (data.getData(), static_cast<int> (size));
    return true;
}

PackLoadResult failure (const String& error)
{
    PackLoadResult result;
    result.error = error;
    return result;
}
} // namespace

String ArtistPack::statusText() const
{
    String text;

    switch (status)
    {
        case PackStatus::Verified: text = "verified"; break;
        case PackStatus::Unsigned: text = "unsigned"; break;
        case PackStatus::Modified: text = "modified"; break;
        default: break;
    }

    if (needsNewerPlugin)
        text << ", made for Sonvira " << minPluginVersion << "+";

    return text;
}

//==============================================================================
PackLoadResult PackManager::loadPackFile (const juce::File& file, const ParamRangeMap& ranges)
{
    if (file.getSize() > maxPackFileBytes)
        return failure ("file is too large to be a pack");

    String text;
    if (! readPackText (file, text))
        return failure ("file is too large to be a pack");

    if (const auto reason = unsafeJsonReason (text); reason.isNotEmpty())
        return failure ("not valid JSON (" + reason + ")");

    var root;
    if (const auto parsed = juce::JSON::parse (text, root); parsed.failed())
        return failure ("not valid JSON (" + parsed.getErrorMessage() + ")");

    if (root.getDynamicObject() == nullptr || textProperty (root, "format") != "sonvirapack")
        return failure ("not a Sonvira pack (missing \"format\": \"sonvirapack\")");

    PackLoadResult result;
    auto& pack = result.pack;

    if (intValueOf (root.getProperty ("formatVersion", 1)) >= 2)
        pack.warnings.add ("pack format is newer than this plugin; unknown fields ignored");

    pack.file = file;
    pack.id = textProperty (root, "id").trim();
    pack.name = textProperty (root, "name").trim();
    pack.genre = textProperty (root, "genre");
    pack.version = textProperty (root, "version", "1.0.0");
    pack.author = textProperty (root, "author");
    pack.copyright = textProperty (root, "copyright");
    pack.description = textProperty (root, "description");
    pack.minPluginVersion = textProperty (root, "minPluginVersion");

    if (pack.id.isEmpty() || pack.name.isEmpty())
        return failure ("pack has no id or name");

    pack.needsNewerPlugin = pack.minPluginVersion.isNotEmpty()
                            && compareVersions (pack.minPluginVersion, programVersion) == 1;

    const auto presets = root.getProperty ("presets", var());
    const auto* elements = presets.getArray();
    if (elements == nullptr || elements->isEmpty())
        return failure ("pack has no presets");

    std::set<String> acceptedNames; // exact comparison; a pack may hold thousands of presets

    for (const auto& element : *elements)
    {
        PackPreset preset;
        preset.name = textProperty (element, "name").trim();
        preset.description = textProperty (element, "description");

        if (preset.name.isEmpty())
        {
            pack.warnings.add ("skipped a preset with no name");
            continue;
        }

        if (! acceptedNames.insert (preset.name).second)
        {
            pack.warnings.add ("duplicate preset name skipped: " + preset.name);
            continue;
        }

        const auto params = element.getProperty ("params", var());
        if (auto* object = params.getDynamicObject())
        {
            for (const auto& entry : object->getProperties())
            {
                const auto key = entry.name.toString();
                double value = 0.0;

                if (! numericValue (entry.value, value))
                {
                    pack.warnings.add (preset.name + ": " + key + " is not a number, ignored");
                    continue;
                }

                const auto range = ranges.find (key);
                if (! ranges.empty() && range == ranges.end())
                {
                    pack.warnings.add (preset.name + ": unknown parameter " + key + " ignored");
                    continue;
                }

                auto x = static_cast<float> (value);

                if (range != ranges.end())
                {
                    const auto start = range->second.getStart();
                    const auto end = range->second.getEnd();

                    if (! (start <= x && x <= end))
                    {
                        const auto clamped = x < start ? start : end;
                        pack.warnings.add (preset.name + ": " + key + " = " + String (x)
                                           + " out of range, clamped to " + String (clamped));
                        x = clamped;
                    }
                }

                preset.params[key] = x;
            }
        }

        pack.presets.push_back (std::move (preset));
    }

    if (pack.presets.empty())
        return failure ("pack has no usable presets");

    const auto signature = textProperty (root, "signature");
    if (signature.isEmpty())
        pack.status = PackStatus::Unsigned;
    else
        pack.status = computeSignature (canonicalString (root)).equalsIgnoreCase (signature) ? PackStatus::Verified
                                                                                            : PackStatus::Modified;

    result.ok = true;
    return result;
}

int PackManager::compareVersions (const String& a, const String& b)
{
    const auto tokensA = juce::StringArray::fromTokens (a.trim(), ".", "");
    const auto tokensB = juce::StringArray::fromTokens (b.trim(), ".", "");

    for (int i = 0; i < juce::jmax (tokensA.size(), tokensB.size()); ++i)
    {
        const auto partA = i < tokensA.size() ? tokensA[i].getIntValue() : 0;
        const auto partB = i < tokensB.size() ? tokensB[i].getIntValue() : 0;

        if (partA != partB)
            return partA < partB ? -1 : 1;
    }

    return 0;
}
} // namespace snv
