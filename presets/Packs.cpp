// Artist packs: the canonical signed text and its HMAC-SHA256, the pack file reader, version
// comparison, the legacy preset names and the process-wide pack store.
#include "presets/Packs.h"
#include "presets/PackSigningKey.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include <sys/stat.h>

namespace snv
{
namespace
{
using juce::String;
using juce::var;

/** The pack metadata keys, in the order the signed text lists them. */
constexpr std::array<const char*, 8> metaKeys { "id", "name", "genre", "version", "author",
                                                "copyright", "description", "minPluginVersion" };

const char* const packExtension = ".sonvirapack";

String textProperty (const var& object, const char* key, const String& fallback = {})
{
    return object.getProperty (juce::Identifier (key), fallback).toString();
}

/** A pack parameter value as a double: a boolean, or a finite 32/64-bit integer or double.
    Anything else (strings, null, arrays, objects, infinities) is not a value. */
bool numericValue (const var& v, double& out)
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

/** "%.6g" in the classic C locale, whatever locale the process runs in. */
std::string formatSixSignificant (double value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return std::string (buffer, result.ptr);
}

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

    if (static_cast<juce::int64> (data.getSize()) > maxPackFileBytes)
        return false;

    text = String::createStringFromData (data.getData(), static_cast<int> (data.getSize()));
    return true;
}

PackLoadResult failure (const String& error)
{
    PackLoadResult result;
    result.error = error;
    return result;
}

/** 32-bit FNV-1a of the text's UTF-8 bytes. */
std::uint32_t fnv1a (const String& text)
{
    std::uint32_t hash = 2166136261u;
    for (auto* b = reinterpret_cast<const unsigned char*> (text.toRawUTF8()); *b != 0; ++b)
    {
        hash ^= *b;
        hash *= 16777619u;
    }
    return hash;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** The pack files directly inside a folder in scan order: by full path ignoring case, as the
    file system orders them on macOS (ties, which only a case-sensitive file system can have,
    by exact path so the order stays fixed). Hidden files are included; named pipes and other
    non-regular entries are not files and are left out, so the scan cannot block on them. */
juce::Array<juce::File> packFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;

    for (const auto& entry : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
        if (entry.getFileName().endsWithIgnoreCase (packExtension) && isRegularFile (entry))
            files.add (entry);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const auto& pa = a.getFullPathName();
        const auto& pb = b.getFullPathName();
        const auto order = pa.compareIgnoreCase (pb);
        return order != 0 ? order < 0 : pa.compare (pb) < 0;
    });

    return files;
}
} // namespace

//==============================================================================
const std::array<LegacyAlias, 32> kAliases { {
    { 0x4d0e1109u, "Studio Two ADT Double" },
    { 0xd0433050u, "Ninety-Eight Hard Tune" },
    { 0x7e28a9d1u, "New-Wave Plate Snarl" },
    { 0xe9530a48u, "Detroit Soul Room" },
    { 0x8783e7ecu, "Northwoods Stack" },
    { 0x6d451dbbu, "Memphis Slapback" },
    { 0x2bbfa271u, "Oxford Art-Rock Air" },
    { 0x28dd93beu, "Chicago Fuzz Stack" },
    { 0x30fbfd71u, "Nu-Metal Bark" },
    { 0x52d91ecfu, "Seattle Harmony Grit" },
    { 0xa11fed37u, "LA Psychedelic Wail" },
    { 0x2b9c1fbbu, "Mid-90s Megaphone" },
    { 0xf5421600u, "Headley Blues Scream" },
    { 0x3d317c46u, "Operatic Harmony Stack" },
    { 0x58f0a783u, "Jersey Arena Roar" },
    { 0xf981d7b9u, "Early-90s Grunge Double" },
    { 0x40f22fd1u, "2000s Arena Grit" },
    { 0xeded11d7u, "Northwest Baritone Room" },
    { 0xdaa5acc1u, "Akron Garage Fuzz" },
    { 0x99eff99eu, "Space-Rock Falsetto" },
    { 0xd6c710e2u, "Stockholm Glossy Double" },
    { 0xf9d0225eu, "Bedroom Whisper Intimacy" },
    { 0x30373d16u, "Neon Noir Lead" },
    { 0xea978913u, "2000s R&B Hard Tune" },
    { 0xe9cd91deu, "Dark Wet Trap Tune" },
    { 0xaf8a8229u, "Lower East Side Grit" },
    { 0x36812aedu, "Burning Room Grit" },
    { 0x07f49e8bu, "Red & White Garage Yelp" },
    { 0x9408f2edu, "Sheffield Dry Punch" },
    { 0x1c720fc9u, "Late-Night Croon" },
    { 0x6fb8a168u, "Art-Punk Slapback Shriek" },
    { 0xe0a84a96u, "Vegas Arena Lead" },
} };

String resolveLegacyPresetName (const String& name)
{
    if (name.isEmpty())
        return name;

    const auto hash = fnv1a (name);
    for (const auto& alias : kAliases)
        if (alias.hash == hash)
            return String::fromUTF8 (alias.currentName);

    return name;
}

//==============================================================================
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
String PackManager::canonicalString (const var& root)
{
    juce::MemoryOutputStream out;

    const auto writeLine = [&out] (const String& key, const String& value)
    {
        out << key << "=" << value << "\n";
    };

    out << "sonvirapack-v1\n";

    for (const auto* key : metaKeys)
        writeLine (key, textProperty (root, key));

    const auto presets = root.getProperty ("presets", var());
    if (const auto* elements = presets.getArray())
    {
        for (const auto& element : *elements)
        {
            writeLine ("preset", textProperty (element, "name"));
            writeLine ("desc", textProperty (element, "description"));

            const auto params = element.getProperty ("params", var());
            if (auto* object = params.getDynamicObject())
            {
                // std::string orders by unsigned bytes, shorter prefix first.
                std::map<std::string, double> counted;
                for (const auto& entry : object->getProperties())
                {
                    double value = 0.0;
                    if (numericValue (entry.value, value))
                        counted[entry.name.toString().toStdString()] = value;
                }

                for (const auto& [key, value] : counted)
                {
                    out.write (key.data(), key.size());
                    out << "=";
                    const auto number = formatSixSignificant (value);
                    out.write (number.data(), number.size());
                    out << "\n";
                }
            }
        }
    }

    return out.toUTF8();
}

String PackManager::computeSignature (const String& text)
{
    constexpr size_t blockSize = 64;
    std::array<juce::uint8, blockSize> key {};

    {
        const char* secret = packSigningKey();
        const auto length = std::strlen (secret);

        if (length > blockSize)
        {
            const auto digest = juce::SHA256 (secret, length).getRawData();
            std::memcpy (key.data(), digest.getData(), digest.getSize());
        }
        else
        {
            std::memcpy (key.data(), secret, length);
        }
    }

    juce::MemoryOutputStream inner (blockSize + text.getNumBytesAsUTF8());
    juce::MemoryOutputStream outer (blockSize + 32);

    for (auto byte : key)
    {
        inner.writeByte (static_cast<char> (byte ^ 0x36));
        outer.writeByte (static_cast<char> (byte ^ 0x5c));
    }

    key.fill (0);

    inner.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    outer << juce::SHA256 (inner.getData(), inner.getDataSize()).getRawData();

    const juce::SHA256 mac (outer.getData(), outer.getDataSize());
    return "hmac-sha256:" + mac.toHexString();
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

//==============================================================================
PackManager::PackManager()
    : PackManager (juce::Array<juce::File> { getSystemPacksFolder(), getUserPacksFolder() })
{
}

PackManager::PackManager (const juce::Array<juce::File>& folders)
    : searchFolders (folders)
{
}

PackManager::~PackManager() = default;

juce::File PackManager::getSystemPacksFolder()
{
    return juce::File ("/Library/Application Support/Sonvira/Packs");
}

juce::File PackManager::getUserPacksFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getChildFile ("Library/Application Support/Sonvira/Packs");
}

void PackManager::setParameterSpec (const ParamRangeMap& ranges)
{
    const juce::ScopedLock sl (lock);
    paramRanges = ranges;
}

void PackManager::setSearchFolders (const juce::Array<juce::File>& folders)
{
    const juce::ScopedLock sl (lock);
    searchFolders = folders;
}

void PackManager::ensureScanned()
{
    bool alreadyScanned = false;

    {
        const juce::ScopedLock sl (lock);
        alreadyScanned = scanned;
    }

    if (! alreadyScanned)
        rescan();
}

int PackManager::rescan()
{
    juce::Array<juce::File> folders;
    ParamRangeMap ranges;

    {
        const juce::ScopedLock sl (lock);
        folders = searchFolders;
        ranges = paramRanges;
    }

    std::vector<ArtistPack> collected;
    juce::StringArray errors;

    for (const auto& folder : folders)
    {
        if (! folder.isDirectory())
            continue;

        for (const auto& file : packFilesIn (folder))
        {
            if (file.getFileName().startsWithChar ('.'))
                continue;

            auto loaded = loadPackFile (file, ranges);

            if (! loaded.ok)
            {
                errors.add (file.getFileName() + ": " + loaded.error);
                continue;
            }

            const auto sameId = std::find_if (collected.begin(), collected.end(),
                                              [&] (const ArtistPack& p) { return p.id == loaded.pack.id; });

            if (sameId == collected.end())
                collected.push_back (std::move (loaded.pack));
            else if (compareVersions (loaded.pack.version, sameId->version) >= 0)
                *sameId = std::move (loaded.pack);
        }
    }

    // A natural comparison need not be a strict weak order for every set of names; a merge
    // sort stays within bounds whatever it returns (std::sort would not).
    std::stable_sort (collected.begin(), collected.end(), [] (const ArtistPack& a, const ArtistPack& b)
    {
        return a.name.compareNatural (b.name, false) < 0;
    });

    int count = 0;

    {
        const juce::ScopedLock sl (lock);
        packs = std::move (collected);
        loadErrors = errors;
        scanned = true;
        ++generation;
        count = static_cast<int> (packs.size());
    }

    return count;
}

std::vector<ArtistPack> PackManager::getPacks() const
{
    const juce::ScopedLock sl (lock);
    return packs;
}

juce::StringArray PackManager::getLoadErrors() const
{
    const juce::ScopedLock sl (lock);
    return loadErrors;
}

bool PackManager::findPreset (const String& packId, const String& presetName,
                              PackPreset& outPreset, String& outPackName) const
{
    const auto resolved = resolveLegacyPresetName (presetName);

    const juce::ScopedLock sl (lock);

    for (const auto& pack : packs)
    {
        if (pack.id != packId)
            continue;

        for (const auto& preset : pack.presets)
        {
            if (preset.name == presetName || preset.name == resolved)
            {
                outPreset = preset;
                outPackName = pack.name;
                return true;
            }
        }
    }

    return false;
}
} // namespace snv
