// The signed text of a pack and its HMAC-SHA256 signature.
#include <gtest/gtest.h>

#include "tests/PackTestSupport.h"

#include <cstdio>

namespace
{
using snv::PackManager;

// Parses the JSON text and returns its canonical string; a parse failure is reported as a test
// failure, but the canonical string of whatever root holds is still returned.
juce::String canonicalOf (const juce::String& json)
{
    juce::var root;
    const auto parsed = juce::JSON::parse (json, root);
    EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
    return PackManager::canonicalString (root);
}

// The expected text when nothing is known: the header line, then eight metadata keys in a fixed
// order, each with an empty value and a closing newline.
const juce::String emptyMetadata = "sonvirapack-v1\nid=\nname=\ngenre=\nversion=\nauthor=\ncopyright=\ndescription=\nminPluginVersion=\n";

/** The single parameter line that a params object { "p": <json> } produces, or "" for none. */
std::string parameterLine (const char* jsonValue)
{
    // Builds one preset whose params hold only "p". The metadata line reads "description=", not
    // "desc=", so the first "desc=\n" is the preset's, and everything after it is the parameter
    // line or nothing.
    const auto text = canonicalOf (juce::String ("{ \"presets\": [ { \"params\": { \"p\": ") + jsonValue + " } } ] }");
    return text.fromFirstOccurrenceOf ("desc=\n", false, false).toStdString();
}
} // namespace

TEST (PackCanonical, RootWithoutPresetArrayGivesHeaderAndEightMetadataLines)
{
    // A root that is not an object, or whose presets member is not an array, still yields the
    // header and all eight metadata lines.
    EXPECT_EQ (canonicalOf ("{}"), emptyMetadata);
    EXPECT_EQ (canonicalOf ("{ \"presets\": {} }"), emptyMetadata);
    EXPECT_EQ (canonicalOf ("{ \"presets\": \"none\" }"), emptyMetadata);
    EXPECT_EQ (PackManager::canonicalString (juce::var()), emptyMetadata);
    EXPECT_EQ (PackManager::canonicalString (juce::var (42)), emptyMetadata);
    EXPECT_EQ (canonicalOf ("[1, 2]"), emptyMetadata);
}

TEST (PackCanonical, MetadataIsWrittenInFixedOrderExactlyAsStored)
{
    // Keys come out of order, with spaces, an embedded newline, a number and a null; format,
    // formatVersion, signature and extra are not part of the text.
    const auto text = canonicalOf (R"({ "minPluginVersion": "1.6", "description": "line one\nline two",
        "copyright": "(c) X", "author": "A", "version": 2, "genre": null, "name": "  Padded  ",
        "id": " com.x ", "format": "sonvirapack", "formatVersion": 1, "signature": "zz", "extra": "e",
        "presets": [] })");

    // Values are copied without trimming, the number 2 becomes "2", null becomes empty, and the
    // description's newline is written raw.
    EXPECT_EQ (text, "sonvirapack-v1\nid= com.x \nname=  Padded  \ngenre=\nversion=2\nauthor=A\ncopyright=(c) X\n"
                     "description=line one\nline two\nminPluginVersion=1.6\n");
}

TEST (PackCanonical, EveryPresetElementContributesNameAndDescriptionLines)
{
    // Elements that are not objects still count as presets, with an empty name and description;
    // params that are not an object add no lines.
    const auto text = canonicalOf (R"({ "presets": [ 7, "str", null, [1],
        { "name": "", "description": " d ", "params": { "a": 1 } },
        { "name": " Lead ", "params": [1, 2] },
        { "description": "only", "params": "x" } ] })");

    EXPECT_EQ (text, emptyMetadata
                         + "preset=\ndesc=\n"
                           "preset=\ndesc=\n"
                           "preset=\ndesc=\n"
                           "preset=\ndesc=\n"
                           "preset=\ndesc= d \na=1\n"
                           "preset= Lead \ndesc=\n"
                           "preset=\ndesc=only\n");
}

TEST (PackCanonical, ParameterValuesAreFormattedWithSixSignificantDigits)
{
    struct Case { const char* json; const char* line; };
    // Expected lines follow printf "%.6g": 1000000 has seven digits and becomes 1e+06, 1234567
    // rounds to 1.23457e+06, 0.00001 switches to exponent form, and booleans give 1 and 0.
    const Case cases[] {
        { "true", "p=1\n" }, { "false", "p=0\n" }, { "0.25", "p=0.25\n" }, { "12", "p=12\n" },
        { "100000", "p=100000\n" }, { "1000000", "p=1e+06\n" }, { "1234567", "p=1.23457e+06\n" },
        { "0.0001", "p=0.0001\n" }, { "0.00001", "p=1e-05\n" }, { "-3.5", "p=-3.5\n" },
        { "-0.0", "p=-0\n" }, { "0.50", "p=0.5\n" }, { "5e-1", "p=0.5\n" }, { "0.1234564", "p=0.123456\n" },
        { "0.1234561", "p=0.123456\n" }, { "99999949", "p=9.99999e+07\n" }, { "9007199254740993", "p=9.0072e+15\n" },
        { "-2147483649", "p=-2.14748e+09\n" }, { "1e300", "p=1e+300\n" }, { "123456.5", "p=123456\n" },
        // Values that do not count produce no line.
        { "\"5\"", "" }, { "null", "" }, { "[1]", "" }, { "{ \"v\": 1 }", "" }, { "1e999", "" }, { "-1e999", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parameterLine (c.json), c.line) << c.json;
}

TEST (PackCanonical, FormattingAgreesWithPrintfInTheCLocale)
{
    // A fixed seed means the 2000 values are the same on every run.
    juce::Random random (1234);
    for (int i = 0; i < 2000; ++i)
    {
        // A value in −0.5…0.5 is scaled by 10^k, with k drawn from −12 to 12 (the upper bound 13
        // is excluded), so magnitudes span about 24 decades.
        const double value = (random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt ({ -12, 13 }));
        char expected[64];
        // The reference is printf's own %.6g formatting of the same double.
        std::snprintf (expected, sizeof (expected), "p=%.6g\n", value);

        // The root is built from objects directly, so the value reaches canonicalString as a
        // double without going through JSON text.
        juce::DynamicObject::Ptr params = new juce::DynamicObject();
        params->setProperty ("p", value);
        juce::DynamicObject::Ptr preset = new juce::DynamicObject();
        preset->setProperty ("params", juce::var (params.get()));
        juce::DynamicObject::Ptr root = new juce::DynamicObject();
        root->setProperty ("presets", juce::Array<juce::var> { juce::var (preset.get()) });

        const auto text = PackManager::canonicalString (juce::var (root.get()));
        // ASSERT stops at the first mismatch and prints the value.
        ASSERT_EQ (text.fromFirstOccurrenceOf ("desc=\n", false, false).toStdString(), expected) << value;
    }
}

TEST (PackCanonical, ParameterKeysSortByUnsignedBytesWithPrefixesFirst)
{
    // Worked order by unsigned byte: '0' (0x30) < 'B' < 'Z' < '_' (0x5F) < 'a' < 'b'. "a" precedes
    // "a_" because it is a prefix, "a_" precedes "ab" because '_' is below 'b', and é, whose UTF-8
    // bytes begin at 0xC3, sorts after every ASCII key.
    const auto text = canonicalOf (u8R"({ "presets": [ { "name": "P", "params":
        { "b": 1, "\u00e9": 2, "ab": 3, "B": 4, "a": 5, "a_": 6, "Z": 7, "_": 8, "0": 9 } } ] })");

    EXPECT_EQ (text, emptyMetadata + juce::String::fromUTF8 ("preset=P\ndesc=\n0=9\nB=4\nZ=7\n_=8\na=5\na_=6\nab=3\nb=1\n\xc3\xa9=2\n"));
}

TEST (PackCanonical, CoversOrderOfPresetsButNotOrderOfKeysOrUncoveredMembers)
{
    const auto a = canonicalOf (R"({ "id": "x", "formatVersion": 1, "presets": [ { "name": "A", "params": { "p": 1, "q": 2 } }, { "name": "B" } ] })");
    // The same as a, but with the key order changed, a different formatVersion and an extra preset
    // member "x", none of which reach the text.
    const auto keysSwapped = canonicalOf (R"({ "formatVersion": 2, "id": "x", "presets": [ { "params": { "q": 2, "p": 1 }, "name": "A", "x": 1 }, { "name": "B" } ] })");
    // Only the two presets change places.
    const auto presetsSwapped = canonicalOf (R"({ "id": "x", "presets": [ { "name": "B" }, { "name": "A", "params": { "p": 1, "q": 2 } } ] })");

    EXPECT_EQ (a, keysSwapped);
    EXPECT_NE (a, presetsSwapped);
    EXPECT_EQ (PackManager::computeSignature (a), PackManager::computeSignature (keysSwapped));
    EXPECT_NE (PackManager::computeSignature (a), PackManager::computeSignature (presetsSwapped));
}

TEST (PackCanonical, SignatureHasTheFixedForm)
{
    for (const auto* text : { "", "a", "sonvirapack-v1\nid=\n" })
    {
        // The form is "hmac-sha256:" (12 characters) followed by 64 lowercase hex digits for the
        // 32-byte SHA-256 digest, 76 characters in all; a second call on the same text must give
        // the same string.
        const auto signature = PackManager::computeSignature (text);
        EXPECT_EQ (signature.length(), 76);
        EXPECT_TRUE (signature.startsWith ("hmac-sha256:"));
        EXPECT_TRUE (signature.substring (12).containsOnly ("0123456789abcdef")) << signature;
        EXPECT_EQ (signature, PackManager::computeSignature (text));
    }

    // A one-character change in the text changes the signature.
    EXPECT_NE (PackManager::computeSignature ("name=Pack A\n"), PackManager::computeSignature ("name=Pack B\n"));
}

TEST (PackCanonical, SignatureMatchesAnIndependentHmacSha256)
{
    if (! packtest::haveReferenceHmac())
        GTEST_SKIP() << "python3 with hmac is not available";

    juce::String longText;
    // About 5000 lines, so the input spans many hash blocks.
    for (int i = 0; i < 5000; ++i)
        longText << "p" << i << "=" << (i * 0.37) << "\n";

    // Texts of 64 and 65 bytes sit on either side of SHA-256's 64-byte block size, and the
    // accented line brings multi-byte UTF-8 into the input.
    const std::vector<juce::String> texts {
        "",
        "x",
        juce::String::repeatedString ("k", 64),
        juce::String::repeatedString ("k", 65),
        canonicalOf (R"({ "id": "com.a", "name": "A", "presets": [ { "name": "P", "params": { "hpf_on": true, "hpf_freq": 90 } } ] })"),
        juce::String::fromUTF8 (u8"sonvirapack-v1\nname=Caf\u00e9 \u2013 \u00d1\n"),
        longText,
    };

    // Reference signatures come from the test support helper, independent of PackManager, one per
    // text in order.
    const auto expected = packtest::referenceSignatures (texts);
    ASSERT_EQ (expected.size(), texts.size());

    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ (PackManager::computeSignature (texts[i]).toStdString(), expected[i])
            << "text of " << texts[i].getNumBytesAsUTF8() << " bytes";
}
