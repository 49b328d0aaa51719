#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace snv
{
/** Parameter id to the closed range of its real values; the pack reader clamps with it. */
using ParamRangeMap = std::map<juce::String, juce::Range<float>>;

/** Signature status of a pack. Unscoped so that it can live in an int field and still be
    written PackStatus::Verified. */
enum PackStatus : int
{
    Verified = 0,  ///< a signature is present and matches
    Unsigned = 1,  ///< no signature, or an empty one
    Modified = 2   ///< a signature is present and does not match; the pack still loads
};

/** One accepted preset of a pack. */
struct PackPreset
{
    juce::String name;                          ///< trimmed
    juce::String description;                   ///< as read
    std::map<juce::String, float> params;       ///< already clamped; only what the file names
};

/** One accepted pack. */
struct ArtistPack
{
    juce::String id;
    juce::String name;
    juce::String genre;
    juce::String version;                       ///< "1.0.0" when the file has none
    juce::String author;
    juce::String copyright;
    juce::String description;
    juce::String minPluginVersion;
    juce::File file;
    std::vector<PackPreset> presets;            ///< file order, never empty
    int status = PackStatus::Unsigned;
    bool needsNewerPlugin = false;
    juce::StringArray warnings;                 ///< non-fatal problems, in the order met

    /** "verified", "unsigned" or "modified", plus ", made for Sonvira <min>+" when the pack
        asks for a newer program. */
    juce::String statusText() const;
};

/** What the reader returns for one file. */
struct PackLoadResult
{
    bool ok = false;
    ArtistPack pack;                            ///< meaningful only when ok
    juce::String error;                         ///< the reason when not ok
};

/** This program's version, compared with a pack's "minPluginVersion". */
inline constexpr const char* programVersion = "1.5.3";

/** The largest pack file the reader accepts, in bytes. */
inline constexpr juce::int64 maxPackFileBytes = 4194304;

/** One row of the legacy-name table: the 32-bit FNV-1a hash of an old preset name and the
    name it is known by now. */
struct LegacyAlias
{
    std::uint32_t hash;
    const char* currentName;
};

extern const std::array<LegacyAlias, 32> kAliases;

/** Maps an old preset name to its current one; any other name comes back unchanged. */
juce::String resolveLegacyPresetName (const juce::String& name);

/** The installed artist packs of the process, shared through
    juce::SharedResourcePointer<snv::PackManager>. It scans the packs folders, keeps one pack
    per id (the highest version wins) in natural name order and publishes the list with the
    per-file load errors; `generation` tells pollers that the list changed. File work runs
    outside the lock, which is held only to copy lists in and out. */
class PackManager
{
public:
    /** Scans the system folder, then the user folder. */
    PackManager();

    /** Scans the given folders instead, in the given order. */
    explicit PackManager (const juce::Array<juce::File>& folders);

    ~PackManager();

    static juce::File getSystemPacksFolder();
    static juce::File getUserPacksFolder();

    /** The range map that the next rescan clamps with. */
    void setParameterSpec (const ParamRangeMap& ranges);
    void setSearchFolders (const juce::Array<juce::File>& folders);

    /** Rescans once: the first call scans, later ones do nothing. */
    void ensureScanned();

    /** Reads every pack file of the search folders and publishes the result; returns the
        number of published packs. */
    int rescan();

    std::vector<ArtistPack> getPacks() const;
    juce::StringArray getLoadErrors() const;

    /** The preset named presetName (or its current name, for a legacy name) of the installed
        pack packId. The outputs are untouched when there is none. */
    bool findPreset (const juce::String& packId, const juce::String& presetName,
                     PackPreset& outPreset, juce::String& outPackName) const;

    /** The text a pack signature covers, built from a parsed pack root. */
    static juce::String canonicalString (const juce::var& root);

    /** "hmac-sha256:" + 64 lower-case hex digits: HMAC-SHA256 of the text's UTF-8 bytes
        under the build's pack-signing key. */
    static juce::String computeSignature (const juce::String& text);

    /** Reads, validates and clamps one pack file. Never throws for bad content. */
    static PackLoadResult loadPackFile (const juce::File& file, const ParamRangeMap& ranges);

    /** -1, 0 or 1 as dotted version a is below, equal to or above b. */
    static int compareVersions (const juce::String& a, const juce::String& b);

private:
    juce::CriticalSection lock;
    ParamRangeMap paramRanges;
    juce::Array<juce::File> searchFolders;
    std::vector<ArtistPack> packs;
    juce::StringArray loadErrors;
    bool scanned = false;

public:
    /** Grows by one at every publication; read without the lock. */
    std::atomic<int> generation { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (PackManager)
};
} // namespace snv
