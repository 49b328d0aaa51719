// The pack file reader: rejected files, warnings, clamping, metadata, signature status,
// version comparison and the status text.
#include <gtest/gtest.h>

#include "tests/PackTestSupport.h"

namespace
{
using snv::PackManager;
using packtest::packJson;

// Ranges that load passes unless a test gives its own; a number outside its range is clamped with
// a warning, and a name not listed here is reported as unknown and dropped.
const snv::ParamRangeMap testRanges {
    { "hpf_on", { 0.0f, 1.0f } },
    { "hpf_freq", { 20.0f, 500.0f } },
    { "mix", { 0.0f, 100.0f } },
    { "gain", { -24.0f, 24.0f } },
};

// Writes the text to a fresh scratch folder and reads it back through loadPackFile; the folder
// exists only while this call runs, so every check works on the returned result.
snv::PackLoadResult load (const juce::String& json, const snv::ParamRangeMap& ranges = testRanges)
{
    packtest::ScratchFolder scratch;
    return PackManager::loadPackFile (scratch.write ("test.sonvirapack", json), ranges);
}

// Expected error for any text without the exact format member; the cases below show it also covers
// empty text, a top-level array, a missing file and a directory.
const char* const notAPack = "not a Sonvira pack (missing \"format\": \"sonvirapack\")";
} // namespace

TEST (PackReader, RejectedFilesAndTheirErrors)
{
    // Each rejected text is paired with its exact error; together they show the checks run format
    // first, then id and name, then whether presets exist, then whether any preset is usable.
    struct Case { const char* json; const char* error; };
    // The format must match exactly, with no case change or padding; an id of only spaces counts
    // as missing, so it is trimmed before the check; presets that are absent, empty or an object
    // give the same error, while an array holding only a number, a blank name and a nameless entry
    // gives the usable-presets error.
    const Case cases[] {
        { "[ { \"format\": \"sonvirapack\" } ]", notAPack },
        { "{ \"format\": \"SONVIRAPACK\", \"id\": \"a\", \"name\": \"b\", \"presets\": [ { \"name\": \"p\" } ] }", notAPack },
        { "{ \"format\": \" sonvirapack\", \"id\": \"a\", \"name\": \"b\", \"presets\": [ { \"name\": \"p\" } ] }", notAPack },
        { "{ \"id\": \"a\", \"name\": \"b\", \"presets\": [ { \"name\": \"p\" } ] }", notAPack },
        { "", notAPack },
        { "{ \"format\": \"sonvirapack\", \"id\": \"   \", \"name\": \"b\", \"presets\": [ { \"name\": \"p\" } ] }", "pack has no id or name" },
        { "{ \"format\": \"sonvirapack\", \"id\": \"a\", \"presets\": [ { \"name\": \"p\" } ] }", "pack has no id or name" },
        { "{ \"format\": \"sonvirapack\", \"id\": \"a\", \"name\": \"b\" }", "pack has no presets" },
        { "{ \"format\": \"sonvirapack\", \"id\": \"a\", \"name\": \"b\", \"presets\": [] }", "pack has no presets" },
        { "{ \"format\": \"sonvirapack\", \"id\": \"a\", \"name\": \"b\", \"presets\": { \"name\": \"p\" } }", "pack has no presets" },
        { "{ \"format\": \"sonvirapack\", \"id\": \"a\", \"name\": \"b\", \"presets\": [ 1, { \"name\": \" \" }, { \"description\": \"d\" } ] }", "pack has no usable presets" },
    };

    for (const auto& c : cases)
    {
        const auto result = load (c.json);
        // Streaming the JSON into the failure message names the case that failed.
        EXPECT_FALSE (result.ok) << c.json;
        EXPECT_EQ (result.error, c.error) << c.json;
    }
}

TEST (PackReader, ParserErrorsAreReportedAsInvalidJson)
{
    // A truncated member, a missing colon, single-quoted keys, an unclosed array and a lone minus
    // sign each make the parser fail.
    for (const auto* json : { "{ \"format\": ", "{ \"a\" 1 }", "{ 'a': 1 }", "[1, 2", "{ \"a\": - ", "[-" })
    {
        const auto result = load (json);
        EXPECT_FALSE (result.ok) << json;
        EXPECT_TRUE (result.error.startsWith ("not valid JSON (")) << result.error;
        EXPECT_TRUE (result.error.endsWith (")")) << result.error;
        // The wrapper text "not valid JSON (" plus ")" is 17 characters, so a longer error proves
        // the parser's own message between the brackets was kept and is not empty.
        EXPECT_GT (result.error.length(), 17) << "the parser's own message is kept";
    }
}

TEST (PackReader, DeeplyNestedTextIsRefusedInsteadOfExhaustingTheStack)
{
    // Two million unclosed brackets: a reader that recursed once per level could run out of stack,
    // so such depth must be refused and reported like any parse error.
    const auto deep = juce::String::repeatedString ("[", 2000000);
    const auto result = load (packJson ("[ { \"name\": \"p\", \"params\": { \"x\": " + deep + " } } ]"));
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.error.startsWith ("not valid JSON (")) << result.error;

    // Ordinary depths still parse, and brackets inside strings do not count.
    const auto fine = load (packJson ("[ { \"name\": \"[[[[{{{{\", \"params\": { \"x\": [[[[[[[[[[1]]]]]]]]]] } } ]"),
                            {});
    // An empty range map is passed, so the nested array under "x" only costs a not-a-number
    // warning and the load still succeeds.
    EXPECT_TRUE (fine.ok) << fine.error;
}

TEST (PackReader, SizeLimitIsInclusive)
{
    // Largest accepted file size in bytes; one byte more must be refused.
    constexpr int limit = 4194304;
    const auto body = packJson ("[ { \"name\": \"p\" } ]");

    packtest::ScratchFolder scratch;
    // Spaces after the closing brace pad each file to its target size without changing the parsed
    // pack; the asserts below confirm the sizes, since write stores this ASCII text at one byte
    // per character.
    const auto exact = scratch.write ("exact.sonvirapack", body + juce::String::repeatedString (" ", limit - body.length()));
    const auto over = scratch.write ("over.sonvirapack", body + juce::String::repeatedString (" ", limit + 1 - body.length()));
    ASSERT_EQ (exact.getSize(), limit);
    ASSERT_EQ (over.getSize(), limit + 1);

    const auto exactResult = PackManager::loadPackFile (exact, testRanges);
    EXPECT_TRUE (exactResult.ok) << exactResult.error;

    const auto overResult = PackManager::loadPackFile (over, testRanges);
    EXPECT_FALSE (overResult.ok);
    // An oversized file fails with its own error rather than a JSON error.
    EXPECT_EQ (overResult.error, "file is too large to be a pack");
}

TEST (PackReader, MissingFileReadsAsEmptyText)
{
    packtest::ScratchFolder scratch;
    // The child file is never created; reading it gives the same error as empty text instead of a
    // separate read error.
    const auto result = PackManager::loadPackFile (scratch.get().getChildFile ("gone.sonvirapack"), testRanges);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, notAPack);
}

TEST (PackReader, MetadataDefaultsTrimmingAndConversions)
{
    {
        // id and name carry spaces and a tab to show they are trimmed; with no version member the
        // version defaults to "1.0.0", and with no signature the status is Unsigned.
        const auto result = load (packJson ("[ { \"name\": \"p\" } ]", {}, "  com.x  ", "\tName "));
        ASSERT_TRUE (result.ok) << result.error;
        const auto& pack = result.pack;
        EXPECT_EQ (pack.id, "com.x");
        EXPECT_EQ (pack.name, "Name");
        EXPECT_EQ (pack.version, "1.0.0");
        EXPECT_EQ (pack.genre, "");
        EXPECT_EQ (pack.minPluginVersion, "");
        EXPECT_EQ (pack.status, snv::PackStatus::Unsigned);
        EXPECT_FALSE (pack.needsNewerPlugin);
        EXPECT_TRUE (pack.warnings.isEmpty());
    }
    {
        // A null version gives an empty string instead of the default, genre and minPluginVersion
        // keep their spaces, and numbers and booleans become text, so 7 reads "7" and true reads
        // "1".
        const auto result = load (packJson ("[ { \"name\": \"p\" } ]",
                                            "\"version\": null, \"genre\": \" Rock \", \"author\": 7, \"copyright\": true, "
                                            "\"description\": \"d\", \"minPluginVersion\": \" 1.0 \""));
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.pack.version, "");
        EXPECT_EQ (result.pack.genre, " Rock ");
        EXPECT_EQ (result.pack.author, "7");
        EXPECT_EQ (result.pack.copyright, "1");
        EXPECT_EQ (result.pack.description, "d");
        EXPECT_EQ (result.pack.minPluginVersion, " 1.0 ");
    }
    {
        const auto result = load (packJson ("[ { \"name\": \"p\" } ]", "\"version\": 2"));
        ASSERT_TRUE (result.ok);
        EXPECT_EQ (result.pack.version, "2");
    }
}

TEST (PackReader, FormatVersionWarning)
{
    struct Case { const char* member; int warnings; };
    // Only values above 1 warn: 2, 7.5, the string "2", 1e300 and a number too large for a 32-bit
    // int all warn, while 1, 0 and -3 do not, so a large value must not wrap into one that passes.
    const Case cases[] { { "\"formatVersion\": 1", 0 }, { "\"formatVersion\": 2", 1 }, { "\"formatVersion\": 7.5", 1 },
                         { "\"formatVersion\": 0", 0 }, { "\"formatVersion\": -3", 0 }, { "\"formatVersion\": \"2\"", 1 },
                         { "\"formatVersion\": 1e300", 1 }, { "\"formatVersion\": 8589934592", 1 } };

    for (const auto& c : cases)
    {
        const auto result = load (packJson ("[ { \"name\": \"p\" } ]", c.member));
        ASSERT_TRUE (result.ok) << c.member;
        ASSERT_EQ (result.pack.warnings.size(), c.warnings) << c.member;
        if (c.warnings == 1)
        {
            EXPECT_EQ (result.pack.warnings[0], "pack format is newer than this plugin; unknown fields ignored");
        }
    }
}

TEST (PackReader, PresetNamesAreTrimmedAndUnique)
{
    // Of seven entries, " Lead" is trimmed to Lead, "Lead " and the later "Lead" are duplicates
    // after trimming, "lead" is kept because names differ by case, the nameless object and the
    // bare string are skipped, and Pad is kept, leaving three presets.
    const auto result = load (packJson (R"([ { "name": " Lead", "description": " keep  " }, { "name": "Lead " },
        { "name": "lead" }, { "description": "no name" }, "text", { "name": "Lead" }, { "name": "Pad" } ])"));

    ASSERT_TRUE (result.ok) << result.error;
    const auto& presets = result.pack.presets;
    ASSERT_EQ (presets.size(), 3u);
    EXPECT_EQ (presets[0].name, "Lead");
    // Descriptions are not trimmed, unlike names.
    EXPECT_EQ (presets[0].description, " keep  ");
    EXPECT_EQ (presets[1].name, "lead");
    EXPECT_EQ (presets[2].name, "Pad");

    // Warnings follow file order, and the bare string entry reports as a preset with no name.
    EXPECT_EQ (result.pack.warnings, (juce::StringArray { "duplicate preset name skipped: Lead",
                                                          "skipped a preset with no name",
                                                          "skipped a preset with no name",
                                                          "duplicate preset name skipped: Lead" }));
}

TEST (PackReader, ParameterValuesAreCheckedClampedAndWarnedInFileOrder)
{
    // Preset P covers clamping, a boolean, a string later replaced by a repeated key, an unknown
    // name differing only in case, null, an array and an object; Q covers both range ends, a value
    // just over the top and a number too large to read.
    const auto result = load (packJson (R"([ { "name": "P", "params": {
        "mix": 100, "gain": 30, "hpf_on": true, "hpf_freq": "90", "Mix": 1, "other": 3, "zero": null,
        "list": [1], "mix2": { "a": 1 }, "hpf_freq": -1 } },
        { "name": "Q", "params": { "mix": 100.5, "gain": -24, "hpf_on": false, "hpf_freq": 1e999 } },
        { "name": "Empty" }, { "name": "NotObject", "params": [ 1, 2 ] } ])"));

    ASSERT_TRUE (result.ok) << result.error;
    const auto& presets = result.pack.presets;
    ASSERT_EQ (presets.size(), 4u);

    // A repeated key keeps the first position and the last value.
    EXPECT_EQ (presets[0].params, (std::map<juce::String, float> { { "mix", 100.0f }, { "gain", 24.0f }, { "hpf_on", 1.0f },
                                                                   { "hpf_freq", 20.0f } }));
    // 100.5 is clamped to 100, -24 sits on the lower end and is kept, and 1e999 is dropped as not
    // a number.
    EXPECT_EQ (presets[1].params, (std::map<juce::String, float> { { "mix", 100.0f }, { "gain", -24.0f }, { "hpf_on", 0.0f } }));
    // A missing params member and params given as an array both leave an empty map and add no
    // warning.
    EXPECT_TRUE (presets[2].params.empty());
    EXPECT_TRUE (presets[3].params.empty());

    // The hpf_freq clamp comes before Mix because the repeated key kept its first position; null,
    // array and object values report as not a number even under names absent from the ranges, so
    // the type check comes before the name lookup.
    EXPECT_EQ (result.pack.warnings, (juce::StringArray {
        "P: gain = 30 out of range, clamped to 24",
        "P: hpf_freq = -1 out of range, clamped to 20",
        "P: unknown parameter Mix ignored",
        "P: unknown parameter other ignored",
        "P: zero is not a number, ignored",
        "P: list is not a number, ignored",
        "P: mix2 is not a number, ignored",
        "Q: mix = 100.5 out of range, clamped to 100",
        "Q: hpf_freq is not a number, ignored",
    }));
}

TEST (PackReader, EmptyRangeMapStoresEveryNumberUnchecked)
{
    // With no ranges every name is accepted, nothing is clamped and a boolean becomes 1; only the
    // string value still yields a warning.
    const auto result = load (packJson (R"([ { "name": "P", "params": { "anything": 12345.5, "flag": true, "neg": -1e6, "s": "1" } } ])"), {});
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.pack.presets[0].params,
               (std::map<juce::String, float> { { "anything", 12345.5f }, { "flag", 1.0f }, { "neg", -1e6f } }));
    EXPECT_EQ (result.pack.warnings, juce::StringArray ("P: s is not a number, ignored"));
}

TEST (PackReader, NeedsNewerProgramFromMinimumVersion)
{
    struct Case { const char* member; bool needsNewer; };
    // The cases place the running version at or above 1.5.3 and below 1.5.4; a numeric 2 reads as
    // "2", and an empty, blank or absent minimum never asks for a newer version.
    const Case cases[] { { "\"minPluginVersion\": \"1.5.3\"", false }, { "\"minPluginVersion\": \"1.4\"", false },
                         { "\"minPluginVersion\": \"1.5.4\"", true }, { "\"minPluginVersion\": \"2\"", true },
                         { "\"minPluginVersion\": 2", true }, { "\"minPluginVersion\": \"\"", false },
                         { "\"minPluginVersion\": \"   \"", false }, { "\"genre\": \"x\"", false } };

    for (const auto& c : cases)
    {
        const auto result = load (packJson ("[ { \"name\": \"p\" } ]", c.member));
        ASSERT_TRUE (result.ok) << c.member;
        EXPECT_EQ (result.pack.needsNewerPlugin, c.needsNewer) << c.member;
    }
}

TEST (PackReader, SignatureStatus)
{
    // The reference HMAC comes from python3, so without it the test is skipped rather than failed.
    if (! packtest::haveReferenceHmac())
        GTEST_SKIP() << "python3 with hmac is not available";

    const auto content = packJson (R"([ { "name": "Lead", "params": { "mix": 50, "gain": 3.5 } } ])", "\"version\": \"1.2\"");
    juce::var root;
    ASSERT_TRUE (juce::JSON::parse (content, root).wasOk());
    // The expected signature is computed by python3 over canonicalString of the parsed root, so
    // verification is checked against an HMAC made outside the code under test.
    const auto signature = juce::String (packtest::referenceSignatures ({ PackManager::canonicalString (root) }).at (0));

    // Drops the final "}" of the text and appends a signature member before a new closing brace,
    // which relies on the text ending in "}" as packJson's output does.
    const auto withSignature = [&] (const juce::String& s, const juce::String& json)
    {
        return json.dropLastCharacters (1) + ", \"signature\": " + juce::JSON::toString (s) + " }";
    };

    struct Case { juce::String json; int status; };
    // An absent or empty signature reads as Unsigned and hex case is ignored, but a trailing space
    // or a changed value gives Modified; the signed text had no signature member, so that member
    // is outside what the signature covers.
    const Case cases[] {
        { content, snv::PackStatus::Unsigned },
        { withSignature ("", content), snv::PackStatus::Unsigned },
        { withSignature (signature, content), snv::PackStatus::Verified },
        { withSignature (signature.toUpperCase(), content), snv::PackStatus::Verified },
        { withSignature (signature + " ", content), snv::PackStatus::Modified },
        { withSignature (signature, content.replace ("\"mix\": 50", "\"mix\": 51")), snv::PackStatus::Modified },
        // Formatting, key order and uncovered members do not matter; clamping happens after signing.
        { withSignature (signature, content.replace ("\"mix\": 50, \"gain\": 3.5", "\"gain\": 0.35e1, \"mix\": 50.000")
                                        .replace ("\"format\"", "\"formatVersion\": 1, \"format\"")), snv::PackStatus::Verified },
    };

    for (const auto& c : cases)
    {
        const auto result = load (c.json);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_EQ (result.pack.status, c.status) << c.json;
    }
}

TEST (PackReader, VersionComparison)
{
    struct Case { const char* a; const char* b; int expected; };
    // Components compare as numbers, so "1.10" beats "1.9" and "1.05" equals "1.5"; missing or
    // empty components count as 0, text after the digits such as "-beta" is ignored, a component
    // without digits reads as 0, a leading minus makes it negative, and outer spaces are ignored.
    const Case cases[] {
        { "1.5", "1.5.0", 0 }, { "1.10", "1.9", 1 }, { "1.9", "1.10", -1 }, { " 2.0 ", "2", 0 },
        { "1.5.3-beta", "1.5.3", 0 }, { "beta", "1", -1 }, { "", "", 0 }, { "", "0.0", 0 }, { "", "0.1", -1 },
        { "1..2", "1.0.2", 0 }, { "1.", "1", 0 }, { "2.0", "1.99.99", 1 }, { "1.2", "1.10", -1 },
        { "-1", "0", -1 }, { "1.05", "1.5", 0 }, { "1.5.4", "1.5.3", 1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PackManager::compareVersions (c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result, so each case is also checked in reverse
        // order.
        EXPECT_EQ (PackManager::compareVersions (c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (PackReader, StatusText)
{
    // One pack is reused, so each case sets status, the newer flag and the minimum version before
    // reading the text.
    snv::ArtistPack pack;
    struct Case { int status; bool newer; const char* min; const char* text; };
    // The minimum version shows only when needsNewerPlugin is set and is inserted untrimmed, so "
    // 1.6 " yields doubled spaces; an unknown status such as 7 gives empty text.
    const Case cases[] {
        { snv::PackStatus::Verified, false, "2.0", "verified" },
        { snv::PackStatus::Unsigned, false, "", "unsigned" },
        { snv::PackStatus::Modified, true, "2.0", "modified, made for Sonvira 2.0+" },
        { snv::PackStatus::Verified, true, " 1.6 ", "verified, made for Sonvira  1.6 +" },
        { 7, false, "", "" },
    };

    for (const auto& c : cases)
    {
        pack.status = c.status;
        pack.needsNewerPlugin = c.newer;
        pack.minPluginVersion = c.min;
        EXPECT_EQ (pack.statusText(), c.text);
    }
}

TEST (PackReader, Utf8ByteOrderMarkAndNonAsciiText)
{
    const auto json = packJson (R"([ { "name": "Caf\u00e9 \u2013 Lead" } ])", {}, "com.x", juce::String::fromUTF8 ("Pl\xc3\xa4ne"));
    // These are the UTF-8 byte order mark, which the reader must skip before parsing; writeBytes
    // stores them exactly.
    const std::string bytes = "\xef\xbb\xbf" + json.toStdString();

    packtest::ScratchFolder scratch;
    const auto file = scratch.writeBytes ("bom.sonvirapack", bytes.data(), bytes.size());
    const auto result = PackManager::loadPackFile (file, testRanges);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (result.pack.name, juce::String::fromUTF8 ("Pl\xc3\xa4ne"));
    EXPECT_EQ (result.pack.presets[0].name, juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x93 Lead"));
    // The loaded pack records the file it was read from.
    EXPECT_EQ (result.pack.file, file);
}

TEST (PackReader, EntriesThatAreNotPackFilesFailCleanly)
{
    packtest::ScratchFolder scratch;
    // A directory with the pack extension reads as empty text and so gives the not-a-pack error.
    const auto folder = scratch.get().getChildFile ("folder.sonvirapack");
    folder.createDirectory();
    EXPECT_EQ (PackManager::loadPackFile (folder, testRanges).error, notAPack);

    const char withNul[] = "{ \"format\": \"sonvirapack\"\0, \"id\": \"a\" }";
    // Subtracting one leaves out the literal's terminator, so only the NUL in the middle is
    // stored, and the load must fail.
    const auto nulFile = scratch.writeBytes ("nul.sonvirapack", withNul, sizeof (withNul) - 1);
    EXPECT_FALSE (PackManager::loadPackFile (nulFile, testRanges).ok);

    // Text after the top-level value is not read, so a stray '-' there is harmless.
    const auto trailing = load (packJson ("[ { \"name\": \"p\" } ]") + " -");
    EXPECT_TRUE (trailing.ok) << trailing.error;
}

TEST (PackReader, SeedAndRegressionInputsLoadWithoutHarm)
{
    // Seed and regression inputs come from the source tree; more than ten are required so an empty
    // or misplaced corpus fails instead of passing without checks.
    const juce::File source (SONVIRA_SOURCE_DIR);
    const auto inputs = source.getChildFile ("fuzz/corpus/packs").findChildFiles (juce::File::findFiles, false);
    ASSERT_GT (inputs.size(), 10);

    int accepted = 0;
    for (const auto& input : inputs)
    {
        // Each input is loaded twice: with testRanges, and with an empty range map marked by
        // nullptr.
        for (const auto* ranges : { &testRanges, static_cast<const snv::ParamRangeMap*> (nullptr) })
        {
            const auto result = PackManager::loadPackFile (input, ranges != nullptr ? *ranges : snv::ParamRangeMap());
            SCOPED_TRACE (input.getFileName().toStdString());
            if (! result.ok)
            {
                // Every rejection must give a reason.
                EXPECT_TRUE (result.error.isNotEmpty());
                continue;
            }

            ++accepted;
            EXPECT_FALSE (result.pack.presets.empty());
            EXPECT_TRUE (result.pack.id.isNotEmpty());
            for (const auto& preset : result.pack.presets)
                for (const auto& [key, value] : preset.params)
                    if (ranges != nullptr)
                    {
                        // juce::Range::contains excludes the end, so a value clamped to the top is
                        // checked separately; at throws for a name missing from testRanges, so a
                        // stored unknown name also fails the test.
                        EXPECT_TRUE (testRanges.at (key).contains (value) || testRanges.at (key).getEnd() == value);
                    }
        }
    }
    // At least one corpus input must load, so the checks above run on real packs.
    EXPECT_GT (accepted, 0);
}
