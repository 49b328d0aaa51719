#pragma once
// Helpers shared by the pack tests: scratch folders, pack files and an HMAC-SHA256 computed
// outside the program (python3's hmac module), so that signatures are never checked only
// against the code under test.
#include "presets/PackSigningKey.h"
#include "presets/Packs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace packtest
{
/** A folder name under the temp directory that no other test process can pick too (the suite
    runs in parallel processes). */
inline juce::File uniqueTempFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
}

/** A fresh folder under the temp directory, deleted with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (uniqueTempFolder ("sonvira-pack-test"))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    }

private:
    juce::File folder;
};

inline bool runCommand (const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen (command.c_str(), "r");
    if (pipe == nullptr)
        return false;

    char buffer[256];
    while (auto n = std::fread (buffer, 1, sizeof (buffer), pipe))
        output.append (buffer, n);

    return ::pclose (pipe) == 0;
}

inline std::string python()
{
    return juce::File ("/usr/bin/python3").existsAsFile() ? "/usr/bin/python3" : "python3";
}

/** True when python3 can compute the reference HMAC on this machine. */
inline bool haveReferenceHmac()
{
    std::string out;
    return runCommand (python() + " -c 'import hmac, hashlib' 2>/dev/null", out);
}

/** For each UTF-8 text, "hmac-sha256:" + the hex HMAC-SHA256 keyed with the build's pack key,
    computed by python3 in one run. The key and the texts travel in files, never on a command
    line. Returns an empty list when python3 fails. */
inline std::vector<std::string> referenceSignatures (const std::vector<juce::String>& texts)
{
    ScratchFolder scratch;
    ::chmod (scratch.get().getFullPathName().toRawUTF8(), 0700); // the key is only ours to read
    const auto keyFile = scratch.get().getChildFile ("key");
    keyFile.replaceWithData (snv::packSigningKey(), std::strlen (snv::packSigningKey()));

    std::string command = python() + " -c 'import hmac, hashlib, sys\n"
                          "key = open(sys.argv[1], \"rb\").read()\n"
                          "for name in sys.argv[2:]:\n"
                          "    print(\"hmac-sha256:\" + hmac.new(key, open(name, \"rb\").read(), hashlib.sha256).hexdigest())' '"
                          + keyFile.getFullPathName().toStdString() + "'";

    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto file = scratch.get().getChildFile ("text" + juce::String (i));
        juce::FileOutputStream out (file);
        out.write (texts[i].toRawUTF8(), texts[i].getNumBytesAsUTF8());
        command += " '" + file.getFullPathName().toStdString() + "'";
    }

    std::string out;
    if (! runCommand (command, out))
        return {};

    std::vector<std::string> lines;
    for (const auto& line : juce::StringArray::fromLines (juce::String (out)))
        if (line.isNotEmpty())
            lines.push_back (line.toStdString());
    return lines;
}

/** JSON text of a pack root from its parts; `presets` is the JSON text of the array. */
inline juce::String packJson (const juce::String& presets, const juce::String& extraRootMembers = {},
                              const juce::String& id = "com.example.pack", const juce::String& name = "Example Pack")
{
    return "{ \"format\": \"sonvirapack\", \"id\": " + juce::JSON::toString (id) + ", \"name\": "
           + juce::JSON::toString (name) + (extraRootMembers.isEmpty() ? juce::String() : ", " + extraRootMembers)
           + ", \"presets\": " + presets + " }";
}
} // namespace packtest
