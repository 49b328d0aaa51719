#pragma once
// Helpers shared by the pack tests: scratch folders, pack files and an HMAC-SHA256 computed
// outside the program (python3's hmac module), so that signatures are never checked only
// against the code under test.
#include "presets/PackSigningKey.h"
#include "presets/Packs.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace packtest
{
/** A fresh folder under the temp directory, deleted with everything in it at the end. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("sonvira-pack-test", "", false))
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

/** True when python3 can compute the reference HMAC on this machine. */
inline bool haveReferenceHmac()
{
    std::string out;
    return runCommand ("python3 -c 'import hmac, hashlib' 2>/dev/null", out);
}

/** "hmac-sha256:" + hex HMAC-SHA256 of the UTF-8 text, keyed with the build's pack key,
    computed by python3. The key and the text travel in files, never on a command line. */
inline std::string referenceSignature (const juce::String& text)
{
    ScratchFolder scratch;
    const auto keyFile = scratch.get().getChildFile ("k");
    const auto textFile = scratch.get().getChildFile ("t");
    keyFile.replaceWithData (snv::packSigningKey(), std::strlen (snv::packSigningKey()));
    textFile.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const std::string command =
        "python3 -c 'import hmac, hashlib, sys; "
        "print(\"hmac-sha256:\" + hmac.new(open(sys.argv[1], \"rb\").read(), open(sys.argv[2], \"rb\").read(), "
        "hashlib.sha256).hexdigest(), end=\"\")' '"
        + keyFile.getFullPathName().toStdString() + "' '" + textFile.getFullPathName().toStdString() + "'";

    std::string out;
    if (! runCommand (command, out))
        return {};
    return out;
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
