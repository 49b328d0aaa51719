#pragma once

// File names that are not well-formed UTF-8, as users' disks hold them (copied from other
// systems, cut short by old tools), written with raw bytes. The framework cannot name such
// files, so they are created and removed here through POSIX calls.
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace rawnames
{
/** Stray, cut-short and overlong sequences, surrogates and code points past U+10FFFF, each
    bare, as .txt and as pack files (also in capitals), and a long run of broken pairs. */
inline std::vector<std::string> notUtf8()
{
    std::vector<std::string> names;
    for (const std::string stem : { "x\xf0", "\xe0" "a", "\xf0" "abc", "\xc0\xc0\xc0", "\xff", "\xed\xa0\x80 surrogate",
                                    "\xc0\xaf overlong", "\xf4\x90\x80\x80 too high", "tail\xe2\x82" })
        for (const std::string extension : { "", ".txt", ".sonvirapack", ".SONVIRAPACK" })
            names.push_back (stem + extension);

    std::string pairs;
    for (int i = 0; i < 60; ++i)
        pairs += "\xe0" "a";
    names.push_back (pairs);
    names.push_back (pairs.substr (0, 108) + ".sonvirapack");
    return names;
}

/** Files with the given raw names in a folder, each holding `content`; removed again when
    this goes, which must be before the folder is deleted through the framework. */
class Files
{
public:
    Files (const std::string& folder, const std::vector<std::string>& names, const std::string& content)
    {
        for (const auto& name : names)
        {
            paths.push_back (folder + "/" + name);
            std::unique_ptr<FILE, int (*) (FILE*)> out (std::fopen (paths.back().c_str(), "wb"), std::fclose);
            allCreated = allCreated && out != nullptr
                      && std::fwrite (content.data(), 1, content.size(), out.get()) == content.size();
        }
    }

    ~Files()
    {
        for (const auto& path : paths)
            ::unlink (path.c_str());
    }

    bool created() const { return allCreated; }

private:
    std::vector<std::string> paths;
    bool allCreated = true;
    Files (const Files&) = delete;
    Files& operator= (const Files&) = delete;
};
} // namespace rawnames
