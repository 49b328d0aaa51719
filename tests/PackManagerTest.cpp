// The pack store on scratch folders: scan order, de-duplication by id and version, name
// order, load errors, generation counting, preset lookup and legacy names.
#include <gtest/gtest.h>

#include "presets/FactoryPresets.h"
#include "tests/PackTestSupport.h"
#include "tests/RawFileNames.h"

#include <sys/stat.h>
#include <thread>

namespace
{
using snv::PackManager;

// Builds a valid pack text with one preset named presetName, whose description records the version
// and whose mix parameter is 150; the version goes through JSON::toString, so strings like "1.10"
// stay text.
juce::String packFile (const juce::String& id, const juce::String& name, const juce::String& version,
                       const juce::String& presetName = "Lead")
{
    return packtest::packJson ("[ { \"name\": " + juce::JSON::toString (presetName) + ", \"description\": \"from "
                                   + version + "\", \"params\": { \"mix\": 150 } } ]",
                               "\"version\": " + juce::JSON::toString (version), id, name);
}

// Has a format, id and name but no presets array, which loading reports as "pack has no presets".
const juce::String brokenPack = "{ \"format\": \"sonvirapack\", \"id\": \"x\", \"name\": \"x\" }";

/** A system folder and a user folder under one scratch folder, and a manager scanning both. */
struct TwoFolders
{
    // Members initialise in declaration order, so scratch exists before the two folder paths, and
    // both paths exist before the manager, which searches system first and then user.
    packtest::ScratchFolder scratch;
    juce::File system = scratch.get().getChildFile ("system");
    juce::File user = scratch.get().getChildFile ("user");
    PackManager manager { juce::Array<juce::File> { system, user } };

    // The folders are created in the constructor body, after the manager is built; the manager
    // does not scan until it is asked to.
    TwoFolders()
    {
        system.createDirectory();
        user.createDirectory();
    }

    void write (const juce::File& folder, const juce::String& name, const juce::String& text)
    {
        folder.getChildFile (name).replaceWithText (text);
    }

    std::vector<juce::String> names() const
    {
        // Names are returned in the order getPacks gives them.
        std::vector<juce::String> result;
        for (const auto& pack : manager.getPacks())
            result.push_back (pack.name);
        return result;
    }
};
} // namespace

TEST (PackManager, FoldersAreTheFixedPacksPaths)
{
    // The system folder is an absolute path; the user folder is the same relative path under the
    // home directory.
    EXPECT_EQ (PackManager::getSystemPacksFolder().getFullPathName(), "/Library/Application Support/Sonvira/Packs");
    EXPECT_EQ (PackManager::getUserPacksFolder().getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()
                   + "/Library/Application Support/Sonvira/Packs");
}

TEST (PackManager, MissingFoldersPublishAnEmptyListOnce)
{
    packtest::ScratchFolder scratch;
    // One path that does not exist and one that is written below as a plain file, so neither is a
    // folder when the scan runs.
    PackManager manager ({ scratch.get().getChildFile ("none"), scratch.get().getChildFile ("file.txt") });
    scratch.write ("file.txt", "not a folder");

    // generation stays at 0 until the first scan publishes a list.
    EXPECT_EQ (manager.generation.load(), 0);
    manager.ensureScanned();
    EXPECT_EQ (manager.generation.load(), 1);
    EXPECT_TRUE (manager.getPacks().empty());
    EXPECT_TRUE (manager.getLoadErrors().isEmpty());

    manager.ensureScanned();
    EXPECT_EQ (manager.generation.load(), 1) << "only the first call scans";

    snv::PackPreset preset;
    juce::String packName;
    // With no packs loaded, lookups fail.
    EXPECT_FALSE (manager.findPreset ("com.x", "Lead", preset, packName));
    EXPECT_FALSE (scratch.get().getChildFile ("none").exists()) << "nothing is created";
}

TEST (PackManager, ScanOrderIgnoresCaseAndPassesOverHiddenAndOtherFiles)
{
    TwoFolders f;
    // Each of these files carries brokenPack, so any file that is scanned shows up as a load
    // error; only three do.
    f.write (f.user, "B.sonvirapack", brokenPack);
    f.write (f.user, "a.SONVIRAPACK", brokenPack);
    f.write (f.user, ".hidden.sonvirapack", brokenPack);
    f.write (f.user, "c.json", brokenPack);
    f.write (f.user, "d.sonvirapack.bak", brokenPack);
    f.user.getChildFile ("folder.sonvirapack").createDirectory();
    // A named pipe with the pack extension; like the directory above, it must be passed over
    // rather than read.
    ASSERT_EQ (::mkfifo (f.user.getChildFile ("pipe.sonvirapack").getFullPathName().toRawUTF8(), 0600), 0);
    f.write (f.system, "Z.sonvirapack", brokenPack);

    // rescan returns the number of packs loaded, which is zero here because every pack read fails.
    EXPECT_EQ (f.manager.rescan(), 0);
    // Errors come from the system folder first, then from the user files sorted without case, a
    // before B; the extension match also ignores case.
    EXPECT_EQ (f.manager.getLoadErrors(), (juce::StringArray { "Z.sonvirapack: pack has no presets",
                                                               "a.SONVIRAPACK: pack has no presets",
                                                               "B.sonvirapack: pack has no presets" }));
}

// A file name that is not UTF-8 once overran the heap inside the framework's string code at
// every scan. Such files are passed over without a trace, whatever their extension, and the
// packs beside them load in the usual order, scan after scan.
TEST (PackManager, NamesThatAreNotUtf8ArePassedOverAndThePacksBesideThemLoad)
{
    TwoFolders f;
    f.write (f.user, "b.sonvirapack", packFile ("com.b", "Bravo", "1.0"));
    f.write (f.user, "A.sonvirapack", packFile ("com.a", "Alpha", "1.0"));
    f.write (f.user, juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x98\x83.sonvirapack"), packFile ("com.c", "Charlie", "1.0"));
    f.write (f.system, "z.sonvirapack", packFile ("com.z", "Zulu", "1.0"));

    // The raw-name files hold a valid pack, so any one that loaded would add "Bad" to the names.
    const auto valid = packFile ("com.bad", "Bad", "1.0").toStdString();
    const rawnames::Files userFiles (f.user.getFullPathName().toStdString(), rawnames::notUtf8(), valid);
    const rawnames::Files systemFiles (f.system.getFullPathName().toStdString(), rawnames::notUtf8(), valid);
    ASSERT_TRUE (userFiles.created() && systemFiles.created()) << "cannot create files with raw-byte names here";

    // Fifty rescans repeat the check.
    for (int scan = 0; scan < 50; ++scan)
    {
        ASSERT_EQ (f.manager.rescan(), 4);
        EXPECT_EQ (f.names(), (std::vector<juce::String> { "Alpha", "Bravo", "Charlie", "Zulu" }));
        EXPECT_TRUE (f.manager.getLoadErrors().isEmpty());
    }
    // The valid multi-byte UTF-8 file name survives intact, and Charlie is third in name order.
    EXPECT_EQ (f.manager.getPacks()[2].file.getFileName(), juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xe2\x98\x83.sonvirapack"));
}

TEST (PackManager, WithinAFolderTheFileLaterInCaseInsensitiveOrderWins)
{
    TwoFolders f;
    // Byte order would read B before a; ignoring case, a comes first and B replaces it.
    f.write (f.user, "B.sonvirapack", packFile ("com.same", "Second", "1.0"));
    f.write (f.user, "a.sonvirapack", packFile ("com.same", "First", "1.0"));

    // Both files share one id, so only one pack is counted.
    EXPECT_EQ (f.manager.rescan(), 1);
    EXPECT_EQ (f.names(), std::vector<juce::String> { "Second" });
}

TEST (PackManager, SameIdInBothFoldersKeepsTheHigherVersion)
{
    struct Case { const char* systemVersion; const char* userVersion; const char* winner; };
    // Versions compare by numeric component: 1.10 beats 1.2, 2.0 beats 1.9 and 1.5 beats 1.4.9.
    // Equal versions, including 1.0.0 against 1, go to the user folder, which is scanned after
    // system.
    const Case cases[] {
        { "1.2", "1.10", "user" }, { "2.0", "1.9", "system" }, { "1.0", "1.0", "user" },
        { "1.0.0", "1", "user" }, { "1.5", "1.4.9", "system" },
    };

    for (const auto& c : cases)
    {
        TwoFolders f;
        f.write (f.system, "pack.sonvirapack", packFile ("com.same", "system", c.systemVersion));
        f.write (f.user, "pack.sonvirapack", packFile ("com.same", "user", c.userVersion));

        ASSERT_EQ (f.manager.rescan(), 1);
        const auto packs = f.manager.getPacks();
        // The winner is checked by name, by the folder its file lies in and by the description
        // that records its version.
        EXPECT_EQ (packs[0].name, c.winner) << c.systemVersion << " / " << c.userVersion;
        EXPECT_EQ (packs[0].file.getParentDirectory(), c.winner == std::string ("user") ? f.user : f.system);
        EXPECT_EQ (packs[0].presets[0].description, juce::String ("from ") + (c.winner == std::string ("user") ? c.userVersion : c.systemVersion));
        EXPECT_TRUE (f.manager.getLoadErrors().isEmpty());
    }
}

TEST (PackManager, IdsCompareExactly)
{
    TwoFolders f;
    // "com.Same" stays a pack of its own, while "  com.same " takes the place of "com.same" with
    // the higher version 2, which leaves two packs.
    f.write (f.user, "1.sonvirapack", packFile ("com.Same", "Upper", "1"));
    f.write (f.user, "2.sonvirapack", packFile ("com.same", "Lower", "1"));
    f.write (f.user, "3.sonvirapack", packFile ("  com.same ", "Trimmed", "2"));

    EXPECT_EQ (f.manager.rescan(), 2);
    EXPECT_EQ (f.names(), (std::vector<juce::String> { "Trimmed", "Upper" }));
}

TEST (PackManager, PacksAreInNaturalCaseInsensitiveNameOrder)
{
    TwoFolders f;
    // Names sort without case, and digit runs compare by numeric value: 9 before 10 before 100,
    // then beta, then Zulu, whatever the folder.
    f.write (f.system, "1.sonvirapack", packFile ("a", "Zulu", "1"));
    f.write (f.system, "2.sonvirapack", packFile ("b", "alpha 10", "1"));
    f.write (f.user, "3.sonvirapack", packFile ("c", "Alpha 9", "1"));
    f.write (f.user, "4.sonvirapack", packFile ("d", "beta", "1"));
    f.write (f.user, "5.sonvirapack", packFile ("e", "Alpha 100", "1"));

    EXPECT_EQ (f.manager.rescan(), 5);
    EXPECT_EQ (f.names(), (std::vector<juce::String> { "Alpha 9", "alpha 10", "Alpha 100", "beta", "Zulu" }));
}

TEST (PackManager, LoadErrorsFollowTheFolderAndGenerationCountsEveryPublication)
{
    TwoFolders f;
    f.write (f.user, "broken.sonvirapack", brokenPack);
    f.write (f.user, "good.sonvirapack", packFile ("com.good", "Good", "1"));

    // The broken file is reported by file name, while the good one still loads.
    EXPECT_EQ (f.manager.rescan(), 1);
    EXPECT_EQ (f.manager.generation.load(), 1);
    EXPECT_EQ (f.manager.getLoadErrors(), juce::StringArray ("broken.sonvirapack: pack has no presets"));

    EXPECT_EQ (f.manager.rescan(), 1);
    EXPECT_EQ (f.manager.generation.load(), 2) << "a rescan without changes still publishes";

    // getPacks returns a copy, which must outlive the rescan that empties the list.
    const auto before = f.manager.getPacks();
    f.user.getChildFile ("broken.sonvirapack").deleteFile();
    f.user.getChildFile ("good.sonvirapack").deleteFile();
    EXPECT_EQ (f.manager.rescan(), 0);
    EXPECT_EQ (f.manager.generation.load(), 3);
    EXPECT_TRUE (f.manager.getLoadErrors().isEmpty());
    EXPECT_TRUE (f.manager.getPacks().empty());
    ASSERT_EQ (before.size(), 1u);
    EXPECT_EQ (before[0].presets[0].name, "Lead") << "copies handed out earlier stay valid";

    // ensureScanned after an explicit rescan does not scan again, so generation holds at 3.
    f.manager.ensureScanned();
    EXPECT_EQ (f.manager.generation.load(), 3);
}

TEST (PackManager, RangeMapSetBeforeTheScanClampsValues)
{
    TwoFolders f;
    f.write (f.user, "p.sonvirapack", packFile ("com.p", "P", "1"));

    f.manager.rescan();
    // Without a spec, 150 is kept as written.
    EXPECT_EQ (f.manager.getPacks()[0].presets[0].params.at ("mix"), 150.0f);

    // A spec maps a parameter id to its minimum and maximum and takes effect at the next rescan,
    // which clamps 150 to 100 and records a warning on the pack.
    f.manager.setParameterSpec ({ { "mix", { 0.0f, 100.0f } } });
    f.manager.rescan();
    const auto pack = f.manager.getPacks()[0];
    EXPECT_EQ (pack.presets[0].params.at ("mix"), 100.0f);
    EXPECT_EQ (pack.warnings, juce::StringArray ("Lead: mix = 150 out of range, clamped to 100"));
}

TEST (PackManager, SearchFoldersCanBeReplaced)
{
    TwoFolders f;
    f.write (f.user, "p.sonvirapack", packFile ("com.p", "P", "1"));
    // Only the system folder is searched, so the user pack is not found until user is added back.
    f.manager.setSearchFolders ({ f.system });
    EXPECT_EQ (f.manager.rescan(), 0);
    f.manager.setSearchFolders ({ f.system, f.user });
    EXPECT_EQ (f.manager.rescan(), 1);
}

TEST (PackManager, FindPresetByPackIdAndExactOrLegacyName)
{
    TwoFolders f;
    // Pack A holds a current name and the two names the legacy hashes resolve to; pack B holds
    // none of them.
    f.write (f.user, "a.sonvirapack", packtest::packJson (R"([ { "name": "Lead", "description": "d", "params": { "mix": 1 } },
        { "name": "Studio Two ADT Double", "params": { "mix": 2 } }, { "name": "Headley Blues Scream" } ])", {}, "com.a", "Pack A"));
    f.write (f.user, "b.sonvirapack", packtest::packJson (R"([ { "name": "Other" } ])", {}, "com.b", "Pack B"));
    f.manager.rescan();

    snv::PackPreset preset;
    juce::String packName = "unchanged";

    // The pack id and preset name must match in case, the preset must be in that pack, and an
    // empty name matches nothing.
    EXPECT_FALSE (f.manager.findPreset ("com.a", "lead", preset, packName));
    EXPECT_FALSE (f.manager.findPreset ("COM.A", "Lead", preset, packName));
    EXPECT_FALSE (f.manager.findPreset ("com.b", "Lead", preset, packName));
    EXPECT_FALSE (f.manager.findPreset ("com.a", "", preset, packName));
    // Failed lookups leave both outputs untouched.
    EXPECT_EQ (packName, "unchanged");
    EXPECT_TRUE (preset.name.isEmpty());

    ASSERT_TRUE (f.manager.findPreset ("com.a", "Lead", preset, packName));
    EXPECT_EQ (preset.name, "Lead");
    EXPECT_EQ (preset.description, "d");
    EXPECT_EQ (preset.params.at ("mix"), 1.0f);
    EXPECT_EQ (packName, "Pack A");

    // "Y88BRC" and "u8mD7R" hash to the rows of these two current names.
    ASSERT_TRUE (f.manager.findPreset ("com.a", "Y88BRC", preset, packName));
    EXPECT_EQ (preset.name, "Studio Two ADT Double");
    EXPECT_EQ (preset.params.at ("mix"), 2.0f);
    ASSERT_TRUE (f.manager.findPreset ("com.a", "u8mD7R", preset, packName));
    EXPECT_EQ (preset.name, "Headley Blues Scream");
    // A legacy name finds its preset only inside a pack that holds it.
    EXPECT_FALSE (f.manager.findPreset ("com.b", "Y88BRC", preset, packName));
}

TEST (PackManager, GivenNameWinsOverLegacyNameByPresetOrder)
{
    TwoFolders f;
    // The first preset carries the current name that "rSqEwk" resolves to; the second is literally
    // named "rSqEwk".
    f.write (f.user, "a.sonvirapack", packtest::packJson (R"([ { "name": "Vegas Arena Lead", "description": "current" },
        { "name": "rSqEwk", "description": "old" } ])", {}, "com.a", "A"));
    f.manager.rescan();

    snv::PackPreset preset;
    juce::String packName;
    ASSERT_TRUE (f.manager.findPreset ("com.a", "rSqEwk", preset, packName));
    EXPECT_EQ (preset.description, "current") << "the first preset in pack order that matches either name";
}

namespace
{
std::uint32_t referenceFnv1a (const std::string& bytes)
{
    // 32-bit FNV-1a: start from the standard offset basis, then for each byte, read as unsigned,
    // xor it in and multiply by the FNV prime, wrapping modulo 2^32.
    std::uint32_t hash = 0x811c9dc5u;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 0x01000193u;
    return hash;
}
} // namespace

TEST (PackManager, LegacyNameTable)
{
    // Empty names, unknown names and current names all come back unchanged.
    EXPECT_EQ (snv::resolveLegacyPresetName (""), "");
    EXPECT_EQ (snv::resolveLegacyPresetName ("Lead Vocal"), "Lead Vocal");
    EXPECT_EQ (snv::resolveLegacyPresetName ("Studio Two ADT Double"), "Studio Two ADT Double");

    struct Case { const char* oldName; const char* current; };
    const Case cases[] { { "Y88BRC", "Studio Two ADT Double" }, { "u8mD7R", "Headley Blues Scream" },
                         { "rSqEwk", "Vegas Arena Lead" }, { "LkxA9O", "Mid-90s Megaphone" } };
    for (const auto& c : cases)
    {
        // Each old name's hash, computed independently, must be a row of kAliases, and the old
        // name must resolve to its current one.
        ASSERT_NE (std::find_if (snv::kAliases.begin(), snv::kAliases.end(),
                                 [&] (const auto& row) { return row.hash == referenceFnv1a (c.oldName); }),
                   snv::kAliases.end());
        EXPECT_EQ (snv::resolveLegacyPresetName (c.oldName), c.current);
    }

    // Rows 1 to 12 lead to factory preset names, the rest to names of packs only; hashes are unique.
    std::set<std::string> factoryNames;
    for (const auto& preset : snv::getFactoryPresets())
        factoryNames.insert (preset.name);

    std::set<std::uint32_t> hashes;
    for (size_t i = 0; i < snv::kAliases.size(); ++i)
    {
        // Rows at index 0 to 11 must name a factory preset; every later row must not.
        EXPECT_EQ (factoryNames.count (snv::kAliases[i].currentName), i < 12 ? 1u : 0u) << snv::kAliases[i].currentName;
        hashes.insert (snv::kAliases[i].hash);
    }
    // The table holds 32 distinct hashes.
    EXPECT_EQ (hashes.size(), 32u);
}

TEST (PackManager, SharedInstanceLivesWhileHeld)
{
    {
        juce::SharedResourcePointer<PackManager> first;
        // The test skips when some other holder has already scanned the shared store, because its
        // generation would no longer start at 0.
        if (first->generation.load() != 0)
            GTEST_SKIP() << "another holder keeps the shared store alive";

        juce::SharedResourcePointer<PackManager> second;
        EXPECT_EQ (&*first, &*second);
        // With no search folders, the scan reads nothing on disk.
        first->setSearchFolders ({});
        first->ensureScanned();
        // Both pointers share one store, so the scan through first shows through second.
        EXPECT_EQ (second->generation.load(), 1);
    }

    // Once every holder is gone the store is released, and a new holder gets a new store.
    juce::SharedResourcePointer<PackManager> fresh;
    EXPECT_EQ (fresh->generation.load(), 0) << "a holder after the last release gets a new, unscanned store";
}

TEST (PackManager, ReadersSeeWholeListsWhileRescanning)
{
    TwoFolders f;
    for (int i = 0; i < 8; ++i)
        f.write (f.user, "p" + juce::String (i) + ".sonvirapack", packFile ("com." + juce::String (i), "P" + juce::String (i), "1"));

    std::atomic<bool> done { false };
    std::atomic<int> badLists { 0 };
    std::thread reader ([&]
    {
        while (! done.load())
        {
            // generation is read before the list. Once it is above 0, the first full list has been
            // published, so any list read afterwards with fewer than 8 packs means a partial list
            // was seen.
            const auto generation = f.manager.generation.load();
            const auto packs = f.manager.getPacks();
            if (generation > 0 && packs.size() != 8u)
                ++badLists;
        }
    });

    for (int i = 0; i < 20; ++i)
        f.manager.rescan();

    done = true;
    reader.join();
    EXPECT_EQ (badLists.load(), 0);
    // Twenty rescans, each publishing once, on a store that had never scanned before.
    EXPECT_EQ (f.manager.generation.load(), 20);
}
