// libFuzzer target for the pack reader and the folder scan. Each input is a pack file's bytes,
// optionally followed by nameMarker and the raw bytes of a file name (any bytes but '/' and
// NUL, which no file name can hold). The bytes land in a scratch folder under that name and,
// hard-linked, under the fixed name "fuzz.sonvirapack"; the folder is then scanned as a packs
// folder, and the fixed file is also read on its own with PackManager::loadPackFile,
// alternately with the full parameter range map and with an empty one. Accepted packs must
// keep the reader's promises, and the scan must list exactly the files it may read, in its
// order, with the reader's verdict on each; any broken promise aborts. Inputs the reader
// parses are parsed again for the canonical text and its signature.
#include <cstddef> // ParameterIds.h uses size_t

#include "engine/ParameterIds.h"
#include "presets/Packs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** What separates the pack bytes from the file name in an input. */
const std::string nameMarker { "\0@name:", 7 };
const std::string fixedName = "fuzz.sonvirapack";

void require (bool condition)
{
    if (! condition)
        std::abort();
}

const snv::ParamRangeMap& fullRanges()
{
    static const snv::ParamRangeMap ranges = []
    {
        // Ranges of the real layout's flavour: switches and choices from 0, dB around 0,
        // frequencies and times up to 20000.
        snv::ParamRangeMap map;
        int i = 0;
        for (const auto* id : snv::paramIds)
        {
            switch (i++ % 4)
            {
                case 0:  map[id] = { 0.0f, 1.0f }; break;
                case 1:  map[id] = { -60.0f, 24.0f }; break;
                case 2:  map[id] = { 20.0f, 20000.0f }; break;
                default: map[id] = { 0.0f, 8.0f }; break;
            }
        }
        return map;
    }();
    return ranges;
}

/** The folder the files of each input go to: in the run script's scratch folder (removed when
    the run ends), or in the temp folder when the target runs on its own. */
const std::string& scratchFolder()
{
    static const std::string folder = []
    {
        const auto* base = std::getenv ("SONVIRA_FUZZ_SCRATCH");
        const auto path = (base != nullptr ? std::string (base) : std::string ("/tmp"))
                        + "/sonvira-pack-fuzz-" + std::to_string (::getpid());
        ::mkdir (path.c_str(), 0700);
        return path;
    }();
    return folder;
}

/** Well-formed UTF-8 after the table of well-formed byte sequences in the Unicode standard,
    written apart from the scanner's own check so that the two can disagree. */
bool isWellFormedUtf8 (const std::string& bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto n = bytes.size();
    auto within = [] (unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };

    for (std::size_t i = 0; i < n;)
    {
        const auto c = s[i];
        std::size_t length = 0;
        unsigned lo = 0x80, hi = 0xbf;   // the range of the second byte

        if (c <= 0x7f)                    length = 1;
        else if (within (c, 0xc2, 0xdf))  length = 2;
        else if (c == 0xe0)             { length = 3; lo = 0xa0; }
        else if (within (c, 0xe1, 0xec) || within (c, 0xee, 0xef)) length = 3;
        else if (c == 0xed)             { length = 3; hi = 0x9f; }
        else if (c == 0xf0)             { length = 4; lo = 0x90; }
        else if (within (c, 0xf1, 0xf3))  length = 4;
        else if (c == 0xf4)             { length = 4; hi = 0x8f; }
        else                              return false;

        if (n - i < length)
            return false;
        if (length > 1 && ! within (s[i + 1], lo, hi))
            return false;
        for (std::size_t k = 2; k < length; ++k)
            if (! within (s[i + k], 0x80, 0xbf))
                return false;
        i += length;
    }
    return true;
}

bool endsWithPackExtension (const std::string& name)
{
    const std::string extension = ".sonvirapack";
    if (name.size() < extension.size())
        return false;
    for (std::size_t k = 0; k < extension.size(); ++k)
    {
        auto c = name[name.size() - extension.size() + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
        if (c != extension[k])
            return false;
    }
    return true;
}

/** Whether the scan may read a file of this name: well-formed, not hidden, a pack file. */
bool isScannable (const std::string& name)
{
    return isWellFormedUtf8 (name) && name[0] != '.' && endsWithPackExtension (name);
}

/** The file name an input asks for: the bytes after the marker, or the fixed name. */
std::string fileNameOf (const std::uint8_t* data, std::size_t& contentSize)
{
    const std::string_view input (reinterpret_cast<const char*> (data), contentSize);
    const auto at = input.rfind (nameMarker);
    if (at == std::string_view::npos)
        return fixedName;

    std::string name (input.substr (at + nameMarker.size(), 200));
    contentSize = at;
    std::replace (name.begin(), name.end(), '/', '_');
    std::replace (name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

bool writeFile (const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;)
    {
        const auto n = ::write (fd, data + done, size - done);
        ok = n > 0;
        done += ok ? static_cast<std::size_t> (n) : 0;
    }
    return ::close (fd) == 0 && ok;
}

void checkAccepted (const snv::PackLoadResult& result, const snv::ParamRangeMap& ranges)
{
    const auto& pack = result.pack;
    require (result.error.isEmpty());
    require (pack.id.isNotEmpty() && pack.id == pack.id.trim());
    require (pack.name.isNotEmpty() && pack.name == pack.name.trim());
    require (! pack.presets.empty());
    require (pack.status >= snv::PackStatus::Verified && pack.status <= snv::PackStatus::Modified);
    require (pack.statusText().isNotEmpty());

    std::set<juce::String> names;
    for (const auto& preset : pack.presets)
    {
        require (preset.name.isNotEmpty() && preset.name == preset.name.trim());
        require (names.insert (preset.name).second);

        for (const auto& [key, value] : preset.params)
        {
            if (ranges.empty())
                continue;
            const auto range = ranges.find (key);
            require (range != ranges.end());
            require (value >= range->second.getStart() && value <= range->second.getEnd());
        }
    }
}

/** The scan of a folder holding the same bytes under each of `names` lists each scannable
    name, in order, with the reader's verdict on those bytes: one pack (the same id in every
    file, so the file read last wins) or one load error per file. */
void checkScan (const std::vector<std::string>& names, const snv::PackLoadResult& direct,
                const snv::ParamRangeMap& ranges)
{
    std::vector<juce::String> scannable;
    for (const auto& name : names)
        if (isScannable (name))
            scannable.push_back (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
    std::sort (scannable.begin(), scannable.end(), [] (const juce::String& a, const juce::String& b)
    {
        const auto order = a.compareIgnoreCase (b);
        return order != 0 ? order < 0 : a.compare (b) < 0;
    });

    snv::PackManager manager (juce::Array<juce::File> { juce::File (juce::String (scratchFolder())) });
    manager.setParameterSpec (ranges);
    const int published = manager.rescan();
    const auto packs = manager.getPacks();
    const auto errors = manager.getLoadErrors();
    require (published == static_cast<int> (packs.size()));

    if (direct.ok)
    {
        require (packs.size() == 1 && errors.isEmpty());
        require (packs.front().file.getFileName() == scannable.back());
        require (packs.front().id == direct.pack.id && packs.front().presets.size() == direct.pack.presets.size());
    }
    else
    {
        require (packs.empty() && errors.size() == static_cast<int> (scannable.size()));
        for (std::size_t i = 0; i < scannable.size(); ++i)
            require (errors[static_cast<int> (i)] == scannable[i] + ": " + direct.error);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::size_t contentSize = size;
    const auto name = fileNameOf (data, contentSize);
    const auto& folder = scratchFolder();

    std::vector<std::string> names { fixedName };
    require (writeFile (folder + "/" + fixedName, data, contentSize));
    if (name != fixedName)
    {
        require (::link ((folder + "/" + fixedName).c_str(), (folder + "/" + name).c_str()) == 0);
        names.push_back (name);
    }

    static const snv::ParamRangeMap noRanges;
    const auto& ranges = (size % 2 == 0) ? fullRanges() : noRanges;
    const auto file = juce::File (juce::String (folder)).getChildFile (fixedName);
    const auto result = snv::PackManager::loadPackFile (file, ranges);

    if (result.ok)
        checkAccepted (result, ranges);
    else
        require (result.error.isNotEmpty());

    checkScan (names, result, ranges);

    // The reader only hands text to the parser when it is safe to, so a text that got past
    // the JSON stage can be parsed here directly.
    if (result.ok || ! result.error.startsWith ("not valid JSON ("))
    {
        juce::var root;
        if (juce::JSON::parse (file.loadFileAsString(), root).wasOk())
        {
            const auto text = snv::PackManager::canonicalString (root);
            require (text.startsWith ("sonvirapack-v1\n"));
            require (text.endsWithChar ('\n'));
            require (snv::PackManager::computeSignature (text).length() == 76);
        }
    }

    for (const auto& n : names)
        ::unlink ((folder + "/" + n).c_str());
    return 0;
}
