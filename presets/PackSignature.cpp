// The canonical text that a pack signature covers, and the HMAC-SHA256 over it.
#include "presets/PackJson.h"
#include "presets/PackSigningKey.h"
#include "presets/Packs.h"

#include <juce_cryptography/juce_cryptography.h>

#include <charconv>
#include <cstring>
#include <string>

namespace snv
{
namespace
{
using juce::String;
using juce::var;
using packjson::numericValue;
using packjson::textProperty;

/** The pack metadata keys, in the order the signed text lists them. */
constexpr std::array<const char*, 8> metaKeys { "id", "name", "genre", "version", "author",
                                                "copyright", "description", "minPluginVersion" };

/** "%.6g" in the classic C locale, whatever locale the process runs in. */
std::string formatSixSignificant (double value)
{
    // General format with precision 6 matches "%.6g" (trailing zeros dropped, exponent from 1e6
    // up), so 1.5 gives "1.5" and 1234567 gives "1.23457e+06"; 64 bytes is ample for any double.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return std::string (buffer, result.ptr);
}
} // namespace

// Every element of "presets" is listed here, including nameless or duplicate ones that the reader
// skips, so the signature covers the pack as written, not as loaded.
String PackManager::canonicalString (const var& root)
{
    juce::MemoryOutputStream out;

    const auto writeLine = [&out] (const String& key, const String& value)
    {
        out << key << "=" << value << "\n";
    };

    out << "sonvirapack-v1\n";

    // Absent metadata still writes "key=" with an empty value, so each pack yields all eight lines
    // in fixed order.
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
                    // Uses the reader's numericValue test, so a value the reader ignores is left
                    // out of the signed text as well.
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

    // The stream holds UTF-8 bytes, and the keys were written as raw bytes, so the text
    // round-trips unchanged.
    return out.toUTF8();
}

String PackManager::computeSignature (const String& text)
{
    constexpr size_t blockSize = 64;
    std::array<juce::uint8, blockSize> key {};

    {
        const char* secret = packSigningKey();
        const auto length = std::strlen (secret);

        // A key longer than the 64-byte SHA-256 block is replaced by its 32-byte digest; a key of
        // 64 bytes or less is used as is, zero-padded to the block.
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

    // Once both padded copies are in the streams, the key buffer is no longer needed.
    key.fill (0);

    inner.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // The inner digest goes in as its 32 raw bytes, not hex.
    outer << juce::SHA256 (inner.getData(), inner.getDataSize()).getRawData();

    const juce::SHA256 mac (outer.getData(), outer.getDataSize());
    return "hmac-sha256:" + mac.toHexString();
}
} // namespace snv
