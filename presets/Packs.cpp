// The process-wide pack store: folder scan, one pack per id, name order, load errors,
// preset lookup and the legacy preset names.
#include "presets/Packs.h"

#include <algorithm>
#include <memory>
#include <string>

#include <dirent.h>
#include <sys/stat.h>

namespace snv
{
namespace
{
using juce::String;

const char* const packExtension = ".sonvirapack";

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

/** Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no
    overlong forms, no surrogates, nothing above U+10FFFF. */
bool isWellFormedUtf8 (const unsigned char* bytes, std::size_t length) noexcept
{
    for (std::size_t i = 0; i < length;)
    {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra = 0;
        std::uint32_t codePoint = 0, smallest = 0;
        if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1f; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0f; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07; smallest = 0x10000; }
        else                            return false;

        if (length - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

/** Whether the entry, followed through symbolic links, is a regular file. Named pipes and
    other special files are not, so the scan cannot block on them. */
bool isRegularFile (const std::string& path)
{
    struct stat info;
    return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

/** The pack files directly inside a folder in scan order: by full path ignoring case, as the
    file system orders them on macOS (ties, which only a case-sensitive file system can have,
    by exact path so the order stays fixed). Hidden files are included.

    Users fill these folders, and a name that is not well-formed UTF-8 overruns the heap inside
    the framework's string code, so the folder is read here byte by byte and such names are
    passed over before any text is made of them. */
juce::Array<juce::File> packFilesIn (const juce::File& folder)
{
    juce::Array<juce::File> files;
    const std::string folderPath = folder.getFullPathName().toStdString();

    std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folderPath.c_str()), ::closedir);
    if (dir == nullptr)
        return files;

    while (const auto* entry = ::readdir (dir.get()))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".."
            || ! isWellFormedUtf8 (reinterpret_cast<const unsigned char*> (name.data()), name.size()))
            continue;

        const auto fileName = String::fromUTF8 (name.data(), static_cast<int> (name.size()));
        if (fileName.endsWithIgnoreCase (packExtension) && isRegularFile (folderPath + "/" + name))
            files.add (folder.getChildFile (fileName));
    }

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
