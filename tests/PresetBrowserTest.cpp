// The preset and pack browser: what the preset box shows, the two menus with their ids, ticks
// and enabled flags, menu choices, stepping with wrap-around and the packs-folder actions.
#include "tests/PackTestSupport.h"
#include "tests/EditorTestSupport.h"

#include <cstdlib>
#include <map>

namespace
{
using Access = EditorTestAccess;
using Editor = SonviraZivarAtylesEditor;

/** One menu line as the user sees it. */
struct Line
{
    juce::String text;
    int id = 0;
    // The flags are copied from the JUCE menu item. subMenu records only whether the item opens a
    // submenu, not what that submenu holds.
    bool enabled = false, ticked = false, header = false, separator = false, subMenu = false;
};

// Flattens only the top level of a menu. The iterator is built without its recursive flag, so a
// submenu shows up as one Line with subMenu set, and its items are not visited. Lines come out in
// the order the items were added.
std::vector<Line> linesOf (const juce::PopupMenu& menu)
{
    std::vector<Line> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader,
                           item.isSeparator, item.subMenu != nullptr });
    }
    return lines;
}

// Returns the submenu of the first top-level item whose text matches exactly and that has a
// submenu; a plain item with the same name is passed over. Returns null when no such item exists.
const juce::PopupMenu* subMenuNamed (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}

// Walks into submenus (recursive iterator) and counts only ticked leaf items. A ticked submenu
// entry, which marks the group holding the current preset, is not counted, so a single current
// preset gives 1.
int tickedItemsIn (const juce::PopupMenu& menu)
{
    int ticked = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked && it.getItem().subMenu == nullptr)
            ++ticked;
    return ticked;
}

// Builds a pack file body with numPresets presets named "<name> 1" to "<name> N". Each is
// described "Preset i of <name>" and sets out_gain to -i, so Beta's third preset sets -3, which a
// later test reads back. Strings are pasted in unescaped, so names must not contain quotes. The
// signature key is written only when signature is non-empty.
juce::String packJson (const juce::String& id, const juce::String& name, const juce::String& version,
                       int numPresets, const juce::String& signature = {})
{
    juce::StringArray presets;
    for (int i = 0; i < numPresets; ++i)
        presets.add ("{ \"name\": \"" + name + " " + juce::String (i + 1) + "\", \"description\": \"Preset "
                     + juce::String (i + 1) + " of " + name + "\", \"params\": { \"out_gain\": -"
                     + juce::String (i + 1) + " } }");

    return "{ \"format\": \"sonvirapack\", \"id\": \"" + id + "\", \"name\": \"" + name + "\", \"version\": \""
           + version + "\", \"presets\": [ " + presets.joinIntoString (", ") + " ]"
           + (signature.isEmpty() ? juce::String() : ", \"signature\": \"" + signature + "\"") + " }";
}

// Has the prefix-plus-64-hex-digit shape of a signature but does not match the pack, so a pack
// carrying it is listed as "(modified)", as Beta is.
const juce::String kWrongSignature = "hmac-sha256:" + juce::String::repeatedString ("0", 64);

/** A processor whose pack manager scans one temporary folder, and its editor. */
class PresetBrowserTest : public ::testing::Test
{
protected:
    // Member initialisers have already built the folder path, the processor and the editor before
    // this body runs. The folder is then created and made the only search folder before a rescan,
    // so no pack installed on the machine reaches the menus.
    PresetBrowserTest()
    {
        folder.createDirectory();
        processor.packManager->setSearchFolders (juce::Array<juce::File> { folder });
        processor.packManager->rescan();
    }

    // The editor is released first, while the processor and the pack files it may refer to still
    // exist. Only after that is the folder removed.
    ~PresetBrowserTest() override
    {
        editor.reset();
        folder.deleteRecursively();
    }

    void writePack (const juce::String& fileName, const juce::String& json)
    {
        // ASSERT_TRUE in a void helper returns only from this helper, not from the test. The
        // caller carries on, and the test is marked failed.
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (json));
    }

    /** Two packs, Alpha (3 presets, unsigned) and Beta (5 presets, modified), and a file that
        fails to load. */
    void installTwoPacksAndABrokenOne()
    {
        // Beta is written before Alpha, yet the menus list Alpha first, so menu order does not
        // follow the order the files were written.
        writePack ("beta.sonvirapack", packJson ("com.test.beta", "Beta Tones", "2.0", 5, kWrongSignature));
        writePack ("alpha.sonvirapack", packJson ("com.test.alpha", "Alpha Voices", "1.2.0", 3));
        // This pack has no version and an empty presets array. The scan reports it as "pack has no
        // presets", and it adds no rows.
        writePack ("broken.sonvirapack", "{ \"format\": \"sonvirapack\", \"id\": \"x\", \"name\": \"X\", \"presets\": [] }");
        // Rescans through the same handler the "Rescan Packs" item uses. An empty list is enough,
        // because rescanning reads no rows.
        editor->handleMenuResult (Editor::rescanPacksId, {});
    }

    int currentRow()
    {
        // Builds a fresh browse list and returns the current preset's row in it, or -1 when no row
        // matches.
        return processor.getCurrentBrowseIndex (processor.getBrowseList());
    }

    // Read the editor's preset button and info label through EditorTestAccess, as the user would
    // see them.
    juce::String buttonText() { return Access::presetButton (*editor).presetText; }
    juce::String badgeText() { return Access::presetButton (*editor).badgeText; }
    juce::String infoLine() { return Access::presetInfoLabel (*editor).getText(); }

    // Members are built in declaration order: folder, then processor, then an editor made from
    // that processor.
    juce::File folder = packtest::uniqueTempFolder ("sonvira-browser-test");
    SonviraZivarAtylesProcessor processor;
    EditorPtr editor = makeEditor (processor);
};

TEST_F (PresetBrowserTest, MenusWithNoPacksInstalled)
{
    Editor::BrowseList list;
    const auto menu = editor->buildPresetMenu (list);
    // With no packs, the list is just the 20 factory presets.
    ASSERT_EQ (list.size(), 20u);

    const auto top = linesOf (menu);
    ASSERT_EQ (top.size(), 3u);
    EXPECT_EQ (top[0].text, "Factory");
    // Factory is ticked because the current preset, Init, belongs to it.
    EXPECT_TRUE (top[0].subMenu && top[0].enabled && top[0].ticked);
    EXPECT_TRUE (top[1].separator);
    EXPECT_EQ (top[2].text, "Packs");
    EXPECT_TRUE (top[2].subMenu && top[2].enabled && ! top[2].ticked);

    const auto factory = linesOf (*subMenuNamed (menu, "Factory"));
    ASSERT_EQ (factory.size(), 20u);
    for (int r = 0; r < 20; ++r)
    {
        EXPECT_EQ (factory[(size_t) r].id, r + 1);
        EXPECT_EQ (factory[(size_t) r].text, processor.getProgramName (r));
        EXPECT_TRUE (factory[(size_t) r].enabled);
        EXPECT_EQ (factory[(size_t) r].ticked, r == 0); // a new processor stands on "Init"
    }

    // Whether the "Open System Packs Folder" item appears depends on the machine, so the expected
    // list is built to match it.
    const bool systemFolder = snv::PackManager::getSystemPacksFolder().isDirectory();
    const auto packs = linesOf (editor->buildPacksMenu());
    std::vector<std::pair<int, juce::String>> expected {
        { 0, "Installed Artist Packs" }, { Editor::noPacksId, "No packs installed" }, { 0, "" },
        { Editor::openPacksFolderId, "Open Packs Folder" } };
    if (systemFolder)
        expected.push_back ({ Editor::openSystemPacksFolderId, "Open System Packs Folder" });
    expected.push_back ({ Editor::rescanPacksId, "Rescan Packs" });

    ASSERT_EQ (packs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (packs[i].id, expected[i].first);
        EXPECT_EQ (packs[i].text, expected[i].second);
        if (expected[i].first != 0)
        {
            // Only ids below noPacksId are expected to be enabled. The check depends on the folder
            // and rescan actions having ids below noPacksId, and on the "No packs installed" line
            // being at or above it.
            EXPECT_EQ (packs[i].enabled, expected[i].first < Editor::noPacksId) << i;
        }
    }
    EXPECT_TRUE (packs[0].header);
    EXPECT_TRUE (packs[2].separator);

    // The "Packs" submenu is the packs menu, item for item.
    const auto nested = linesOf (*subMenuNamed (menu, "Packs"));
    // Only ids are compared here, because text and flags were already checked on the packs menu
    // itself.
    ASSERT_EQ (nested.size(), packs.size());
    for (size_t i = 0; i < packs.size(); ++i)
        EXPECT_EQ (nested[i].id, packs[i].id);
}

TEST_F (PresetBrowserTest, MenusWithTwoPacksOneModifiedAndALoadError)
{
    installTwoPacksAndABrokenOne();

    Editor::BrowseList list;
    auto menu = editor->buildPresetMenu (list);
    // 28 = 20 factory + 3 Alpha + 5 Beta. The broken file adds no rows.
    ASSERT_EQ (list.size(), 28u);

    const auto top = linesOf (menu);
    ASSERT_EQ (top.size(), 6u);
    EXPECT_EQ (top[0].text, "Factory");
    EXPECT_TRUE (top[1].header);
    EXPECT_EQ (top[1].text, "Artist Packs");
    EXPECT_EQ (top[2].text, "Alpha Voices");
    EXPECT_EQ (top[3].text, "Beta Tones");
    EXPECT_FALSE (top[2].ticked || top[3].ticked);
    EXPECT_TRUE (top[4].separator);
    EXPECT_EQ (top[5].text, "Packs");

    const auto alpha = linesOf (*subMenuNamed (menu, "Alpha Voices"));
    const auto beta = linesOf (*subMenuNamed (menu, "Beta Tones"));
    ASSERT_EQ (alpha.size(), 3u);
    ASSERT_EQ (beta.size(), 5u);
    // Pack rows carry on the numbering after the factory ids 1 to 20, with id = row + 1. Alpha
    // gets 21 to 23 and Beta gets 24 to 28.
    EXPECT_EQ (alpha.front().id, 21);
    EXPECT_EQ (alpha.back().id, 23);
    EXPECT_EQ (alpha.front().text, "Alpha Voices 1");
    EXPECT_EQ (beta.front().id, 24);
    EXPECT_EQ (beta.back().id, 28);

    const auto packs = linesOf (editor->buildPacksMenu());
    ASSERT_GE (packs.size(), 7u);
    // The pack lines take 90101 and 90102, and the load-error line takes 90502. All three are
    // disabled; the dismissal test checks that the handler ignores these ids anyway.
    EXPECT_EQ (packs[1].id, 90101);
    EXPECT_EQ (packs[1].text, "Alpha Voices   v1.2.0   3 presets   (unsigned)");
    EXPECT_EQ (packs[2].id, 90102);
    EXPECT_EQ (packs[2].text, "Beta Tones   v2.0   5 presets   (modified)");
    EXPECT_EQ (packs[3].id, 90502);
    EXPECT_EQ (packs[3].text, "Could not read broken.sonvirapack: pack has no presets");
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_FALSE (packs[i].enabled);
    EXPECT_TRUE (packs[4].separator);
    EXPECT_EQ (packs.back().id, Editor::rescanPacksId);

    // Choosing a preset of the modified pack: the button, its badge and the info line say so,
    // and exactly that item and its submenu are ticked.
    editor->handleMenuResult (26, list);
    EXPECT_EQ (buttonText(), "Beta Tones 3");
    // The badge is the pack name in capitals.
    EXPECT_EQ (badgeText(), "BETA TONES");
    EXPECT_EQ (infoLine(), "Beta Tones pack [modified]:  Preset 3 of Beta Tones");
    EXPECT_EQ (processor.apvts.getRawParameterValue ("out_gain")->load(), -3.0f);

    menu = editor->buildPresetMenu (list);
    // The recursive count proves that no factory or Alpha item is still ticked.
    EXPECT_EQ (tickedItemsIn (menu), 1);
    const auto topAfter = linesOf (menu);
    EXPECT_FALSE (topAfter[0].ticked);
    EXPECT_FALSE (topAfter[2].ticked);
    EXPECT_TRUE (topAfter[3].ticked);
    EXPECT_TRUE (linesOf (*subMenuNamed (menu, "Beta Tones"))[2].ticked);

    // An unsigned pack has no marker.
    editor->handleMenuResult (21, list);
    EXPECT_EQ (infoLine(), "Alpha Voices pack:  Preset 1 of Alpha Voices");
}

TEST_F (PresetBrowserTest, PacksWithOneNameShareASubmenuAndOnePresetStillCountsAsPresets)
{
    writePack ("a.sonvirapack", packJson ("com.test.one", "Twin", "1.0", 2));
    writePack ("b.sonvirapack", packJson ("com.test.two", "Twin", "1.0", 1));
    editor->handleMenuResult (Editor::rescanPacksId, {});

    Editor::BrowseList list;
    const auto menu = editor->buildPresetMenu (list);
    const auto top = linesOf (menu);
    ASSERT_EQ (top.size(), 5u); // Factory, header, Twin, separator, Packs
    EXPECT_EQ (top[2].text, "Twin");
    // Both packs are named Twin, so they share one submenu holding 2 + 1 = 3 presets.
    EXPECT_EQ (linesOf (*subMenuNamed (menu, "Twin")).size(), 3u);

    const auto packs = linesOf (editor->buildPacksMenu());
    // The scan order of the two files is not fixed, so either line may be the one-preset pack. Its
    // count reads "1 presets", with no singular form.
    EXPECT_TRUE (packs[1].text.contains ("   1 presets   (") || packs[2].text.contains ("   1 presets   ("));
}

TEST_F (PresetBrowserTest, DismissedMenusAndUnknownIdsChangeNothing)
{
    installTwoPacksAndABrokenOne();
    Editor::BrowseList list;
    editor->buildPresetMenu (list);

    const int generation = processor.presetGeneration.load();
    const int packGeneration = processor.packManager->generation.load();
    // 0 is a dismissed menu and 29 is one past the last row id (28 rows). The other values name no
    // row and no action in these menus.
    for (int result : { 0, -1, 29, 90000, 90100, 90101, 90502, 99999 })
        editor->handleMenuResult (result, list);

    EXPECT_EQ (processor.presetGeneration.load(), generation);
    EXPECT_EQ (processor.packManager->generation.load(), packGeneration);
    // Nothing was applied, so the new processor still stands on Init, row 0.
    EXPECT_EQ (currentRow(), 0);

    // A packs-menu choice reaches the handler with an empty list: rows are out of its reach.
    editor->handleMenuResult (5, {});
    // Id 5 would be row 4 of the preset list, but the empty list holds no row for it to apply.
    EXPECT_EQ (processor.presetGeneration.load(), generation);
}

// A browse list longer than 90,000 rows once gave its rows the ids of "Open Packs Folder" and
// "Rescan Packs", so "Rescan Packs" applied a preset. Rows past 90,000 now take ids above the
// packs menu's: every enabled item of the menu has an id of its own, and each acts as itself.
TEST_F (PresetBrowserTest, AListReachingTheFixedIdsKeepsRowsAndFixedItemsApart)
{
    // 90,100 pack presets push the list past 90,000 rows, so rows reach ids beyond the packs
    // menu's fixed ids.
    constexpr int numPresets = 90100;
    juce::MemoryOutputStream json;
    json << "{ \"format\": \"sonvirapack\", \"id\": \"com.test.huge\", \"name\": \"Huge\", \"presets\": [ ";
    for (int i = 1; i <= numPresets; ++i)
        json << (i > 1 ? "," : "") << "{\"name\":\"P" << i << "\",\"params\":{}}";
    json << " ] }";
    // The file must stay under the pack size limit; otherwise the scan would reject it and no ids
    // would be tested.
    ASSERT_LT ((juce::int64) json.getDataSize(), snv::maxPackFileBytes);
    writePack ("huge.sonvirapack", json.toString());
    editor->handleMenuResult (Editor::rescanPacksId, {});

    Editor::BrowseList list;
    const auto menu = editor->buildPresetMenu (list);
    ASSERT_EQ (list.size(), 20u + (size_t) numPresets);

    std::map<int, juce::String> enabledItems;
    // Walks every leaf item in every submenu. Each enabled id must be added to the map exactly
    // once.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isEnabled && item.subMenu == nullptr && item.itemID != 0)
        {
            EXPECT_TRUE (enabledItems.emplace (item.itemID, item.text).second) << "two items share the id " << item.itemID;
        }
    }
    // "Open Packs Folder" and "Rescan Packs" are always present; "Open System Packs Folder"
    // appears only when that folder exists.
    const size_t fixedItems = snv::PackManager::getSystemPacksFolder().isDirectory() ? 3 : 2;
    // Every row plus the fixed actions, each with a distinct id. A shared id would leave fewer map
    // entries than this.
    EXPECT_EQ (enabledItems.size(), list.size() + fixedItems);
    EXPECT_EQ (enabledItems[Editor::openPacksFolderId], "Open Packs Folder");
    EXPECT_EQ (enabledItems[Editor::rescanPacksId], "Rescan Packs");

    // Checks the first row, the rows on both sides of the 90,000 boundary, and the last row.
    for (const size_t row : { (size_t) 0, (size_t) 89999, (size_t) 90000, (size_t) 90001, (size_t) 90002, list.size() - 1 })
    {
        const int id = Editor::menuIdOfRow (row);
        EXPECT_EQ (enabledItems[id], list[row].presetName) << "row " << row;
        // rowOfMenuId must undo menuIdOfRow for each of these rows, including those above the
        // boundary.
        EXPECT_EQ (Editor::rowOfMenuId (id), (int) row);
    }
    EXPECT_EQ (Editor::menuIdOfRow (89999), 90000) << "rows below the packs menu keep the id row + 1";

    // "Rescan Packs" rescans and applies nothing; the row that once shared its id applies.
    const int presetGeneration = processor.presetGeneration.load();
    const int packGeneration = processor.packManager->generation.load();
    // The real list is passed, so this shows that the id is read as the action and not as a row.
    editor->handleMenuResult (Editor::rescanPacksId, list);
    EXPECT_EQ (processor.presetGeneration.load(), presetGeneration);
    // A rescan advances the manager's generation by exactly one.
    EXPECT_EQ (processor.packManager->generation.load(), packGeneration + 1);
    EXPECT_EQ (currentRow(), 0);

    // Row 90002 now has an id of its own, and choosing it applies that row.
    editor->handleMenuResult (Editor::menuIdOfRow (90002), list);
    EXPECT_EQ (processor.presetGeneration.load(), presetGeneration + 1);
    EXPECT_EQ (buttonText(), list[90002].presetName);
    EXPECT_EQ (currentRow(), 90002);
}

TEST_F (PresetBrowserTest, RescanShowsNewPacksAndDropsVanishedOnes)
{
    writePack ("alpha.sonvirapack", packJson ("com.test.alpha", "Alpha Voices", "1.0", 3));
    const int packGeneration = processor.packManager->generation.load();
    editor->handleMenuResult (Editor::rescanPacksId, {});
    // The rescan handled by the editor also brings the editor's recorded pack generation level
    // with the manager's.
    EXPECT_EQ (processor.packManager->generation.load(), packGeneration + 1);
    EXPECT_EQ (Access::lastPackGeneration (*editor), packGeneration + 1);
    // 20 factory rows + 3 Alpha rows.
    EXPECT_EQ (processor.getBrowseList().size(), 23u);

    folder.getChildFile ("alpha.sonvirapack").deleteFile();
    editor->handleMenuResult (Editor::rescanPacksId, {});
    // After the file is deleted and the folder rescanned, the list drops back to the factory
    // presets.
    EXPECT_EQ (processor.getBrowseList().size(), 20u);
}

TEST_F (PresetBrowserTest, StepWrapsAroundTheWholeList)
{
    // With only factory presets, stepping back from row 0 wraps to the last row, 19.
    editor->step (-1);
    EXPECT_EQ (currentRow(), 19);
    editor->step (+1);
    EXPECT_EQ (currentRow(), 0);
    editor->step (+1);
    EXPECT_EQ (currentRow(), 1);
    EXPECT_EQ (buttonText(), processor.getProgramName (1));

    installTwoPacksAndABrokenOne();
    // After the install the list has 28 rows, so two steps back from row 1 go 1 → 0 → 27.
    editor->step (-1);
    editor->step (-1);
    EXPECT_EQ (currentRow(), 27); // last preset of the last pack
    EXPECT_EQ (buttonText(), "Beta Tones 5");
    editor->step (+1);
    // Stepping forward from the last row wraps to row 0.
    EXPECT_EQ (currentRow(), 0);
    EXPECT_EQ (buttonText(), "Init");
    // A factory preset shows no badge.
    EXPECT_TRUE (badgeText().isEmpty());
}

TEST_F (PresetBrowserTest, StepWithNoCurrentRow)
{
    installTwoPacksAndABrokenOne();
    Editor::BrowseList list;
    editor->buildPresetMenu (list);

    // The current preset's pack is rescanned away: nothing in the list is current.
    auto applyBetaThenRemoveIt = [&]
    {
        // Id 25 is row 24, Beta's second preset.
        editor->handleMenuResult (25, list);
        ASSERT_EQ (buttonText(), "Beta Tones 2");
        // Renaming the file hides the pack from the next scan without deleting it, so it can be
        // restored later.
        folder.getChildFile ("beta.sonvirapack").moveFileTo (folder.getChildFile ("beta.off"));
        editor->handleMenuResult (Editor::rescanPacksId, {});
        ASSERT_EQ (currentRow(), -1);
    };

    applyBetaThenRemoveIt();
    // With no current row, a step forward lands on row 0.
    editor->step (+1);
    EXPECT_EQ (currentRow(), 0);
    EXPECT_EQ (buttonText(), "Init");

    folder.getChildFile ("beta.off").moveFileTo (folder.getChildFile ("beta.sonvirapack"));
    editor->handleMenuResult (Editor::rescanPacksId, {});
    // The list is rebuilt after Beta comes back, so id 25 names Beta 2 again when the lambda runs.
    editor->buildPresetMenu (list);
    applyBetaThenRemoveIt();
    // With no current row, a step back lands on the last row. With Beta gone, the list has 20 + 3
    // rows.
    editor->step (-1);
    EXPECT_EQ (currentRow(), 22); // the last row: Alpha's last preset now
    EXPECT_EQ (buttonText(), "Alpha Voices 3");
}

/** A state naming a preset and pack, framed the way the processor saves it. */
juce::MemoryBlock stateBlob (int program, const juce::String& packId, const juce::String& packName,
                             const juce::String& packPreset)
{
    // The root tag and attribute names are the ones setStateInformation reads. packPresetDesc is
    // left empty.
    juce::XmlElement root ("SonviraZivarAtyles");
    root.setAttribute ("program", program);
    root.setAttribute ("packId", packId);
    root.setAttribute ("packName", packName);
    root.setAttribute ("packPreset", packPreset);
    root.setAttribute ("packPresetDesc", "");
    juce::MemoryBlock blob;
    // copyXmlToBinary wraps the XML in JUCE's binary framing, which getXmlFromBinary expects.
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

TEST_F (PresetBrowserTest, MissingPackPresetShowsNotInstalledAndTicksNothing)
{
    const auto blob = stateBlob (0, "com.gone.pack", "Gone Pack", "Lost Voice");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // The state was restored on the processor directly, so the editor is ticked by hand to take it
    // up before the checks.
    Access::tick (*editor);

    EXPECT_EQ (buttonText(), "Lost Voice (pack not installed)");
    EXPECT_EQ (badgeText(), "NOT INSTALLED");
    EXPECT_EQ (infoLine(), "This preset is from the Gone Pack pack, which is not installed on this Mac. "
                           "Its settings were kept.");

    Editor::BrowseList list;
    // No row matches a pack that is not installed, so nothing is ticked.
    EXPECT_EQ (tickedItemsIn (editor->buildPresetMenu (list)), 0);

    // Stepping with no current row goes to row 0, and the badge for the missing pack is cleared.
    editor->step (+1);
    EXPECT_EQ (currentRow(), 0);
    EXPECT_TRUE (badgeText().isEmpty());
}

TEST_F (PresetBrowserTest, PresetWithNoNameShowsPresets)
{
    // Program 99 names no factory preset and every pack field is empty, so the record names no
    // preset at all.
    const auto blob = stateBlob (99, "", "", "");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    Access::tick (*editor);

    EXPECT_EQ (buttonText(), "Presets");
    EXPECT_TRUE (badgeText().isEmpty());
    EXPECT_TRUE (infoLine().isEmpty());
    EXPECT_EQ (currentRow(), -1);

    editor->step (-1);
    // With no current row, stepping back goes to the last row, 19.
    EXPECT_EQ (currentRow(), 19);
}

/** Runs the test with HOME in a fresh folder whose name a shell would misread, and with an
    xdg-open on the PATH that records the arguments it was given. */
class PacksFolderTest : public PresetBrowserTest
{
protected:
    PacksFolderTest()
    {
        // HOME and PATH are saved here so that the destructor can restore them.
        for (const char* name : { "HOME", "PATH" })
            if (const char* value = std::getenv (name))
                saved.emplace_back (name, value);
        // If this path passed through a shell unquoted, the quote and the $(...) would make it
        // create "pwned" in the working directory. The test checks that this never happens.
        home = folder.getChildFile ("it's $(touch pwned) home");
        bin = folder.getChildFile ("bin");
        home.createDirectory();
        bin.createDirectory();

        const auto opener = bin.getChildFile ("xdg-open");
        // The fake opener writes its argument count and its first argument, one per line, to a
        // temporary file and then renames it, so the log never appears half written.
        opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + log.getFullPathName() + ".tmp\"\n"
                                "mv \"" + log.getFullPathName() + ".tmp\" \"" + log.getFullPathName() + "\"\n",
                                false, false, "\n");
        opener.setExecutePermission (true);

        // With HOME here, the user packs folder lands inside the odd-named folder. The bin folder
        // is put first on PATH, so the fake xdg-open is found before any real one.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("PATH", (bin.getFullPathName() + ":/usr/bin:/bin").toRawUTF8(), 1);
    }

    ~PacksFolderTest() override
    {
        // Restores only the variables that were saved in the constructor.
        for (const auto& [name, value] : saved)
            setenv (name.c_str(), value.c_str(), 1);
    }

    /** The lines the fake xdg-open wrote, once it has run. */
    juce::StringArray waitForOpener()
    {
        // The shell creates the file before it writes the line: wait for the whole line.
        for (int i = 0; i < 200 && ! log.loadFileAsString().endsWithChar ('\n'); ++i)
            juce::Thread::sleep (10);
        // Polling allows up to 200 × 10 ms, about two seconds. trimEnd drops the final newline, so
        // fromLines returns only the written lines.
        return juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
    }

    std::vector<std::pair<std::string, std::string>> saved;
    // The log sits in the test folder, outside HOME, so the base destructor's removal of the
    // folder deletes it.
    juce::File home, bin, log { folder.getChildFile ("opened.txt") };
};

TEST_F (PacksFolderTest, OpenPacksFolderCreatesItAndHandsItOverAsOneArgument)
{
    const auto userFolder = snv::PackManager::getUserPacksFolder();
    // The user packs folder follows HOME, so it lies inside the odd-named folder and does not
    // exist yet.
    ASSERT_TRUE (userFolder.isAChildOf (home));
    ASSERT_FALSE (userFolder.exists());

    const int generation = processor.presetGeneration.load();
    editor->handleMenuResult (Editor::openPacksFolderId, {});

    // The handler creates the folder before handing it over.
    EXPECT_TRUE (userFolder.isDirectory());
    const auto lines = waitForOpener();
    ASSERT_EQ (lines.size(), 2);
    // The opener received one argument, so the path was not split at its spaces.
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], userFolder.getFullPathName());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    // Opening a folder applies no preset.
    EXPECT_EQ (processor.presetGeneration.load(), generation);
}
} // namespace
