// The editor's preset and pack browser: the preset button and its info line, the preset and
// packs menus, the step buttons and the packs-folder actions. Everything runs on the message
// thread; menus are asynchronous and their callbacks check that the editor still exists.
#include "editor/PluginEditor.h"
#include "editor/FolderOpener.h"

#include <algorithm>
#include <limits>

void SonviraZivarAtylesEditor::openFolder (const juce::File& folder)
{
    // Shared by every editor and outliving them: the opener process is reaped even when this
    // editor closes first, and a failure is reported with the folder's path.
    snvui::FolderOpener::shared().open (folder);
}

void SonviraZivarAtylesEditor::refreshPresetBox()
{
    // Both counters first: a change landing while the box is refreshed moves a counter again,
    // and the timer refreshes once more on its next tick.
    lastPresetGeneration = processor.presetGeneration.load();
    lastPackGeneration = processor.packManager->generation.load();

    // A preset outside any pack gets no badge, and its description becomes the line. A pack preset
    // gets the upper-cased pack name as its badge. Its line is prefixed with the pack name, "pack"
    // and " [modified]" when the installed pack with the same id has Modified status. A missing
    // pack instead gets the badge NOT INSTALLED and the bare description.
    const auto info = processor.getCurrentPresetInfo();
    juce::String badge;
    juce::String line = info.description;

    if (info.isPack)
    {
        badge = info.packName.toUpperCase();

        if (! info.packMissing)
        {
            bool modified = false;
            for (const auto& pack : processor.packManager->getPacks())
                if (pack.id == info.packId && pack.status == static_cast<int> (snv::PackStatus::Modified))
                    modified = true;

            line = info.packName + " pack" + (modified ? " [modified]" : "") + ":  " + info.description;
        }
        else
        {
            badge = "NOT INSTALLED";
        }
    }

    // An empty name falls back to the text "Presets".
    const auto text = info.name.isEmpty() ? juce::String ("Presets") : info.name;

    // Repainted only when the name or badge changes, since the timer calls this whenever either
    // generation counter moves.
    if (text != presetButton.presetText || badge != presetButton.badgeText)
    {
        presetButton.presetText = text;
        presetButton.badgeText = badge;
        presetButton.repaint();
    }

    presetInfoLabel.setText (line, juce::dontSendNotification);
}

int SonviraZivarAtylesEditor::menuIdOfRow (size_t row)
{
    // Row 0 gets id 1 and row 89999 gets id 90000. Row 90000 jumps to 1 << 30 (1073741824) and row
    // 90005 to 1073741829, which leaves 90001 up to 1073741823 for the packs menu's ids.
    if (row < static_cast<size_t> (lastLowRowId))
        return static_cast<int> (row) + 1;

    const auto aboveLowRows = row - static_cast<size_t> (lastLowRowId);
    // The high band ends at the largest int, so any row beyond 90000 + 1073741823 gets 0, the id
    // buildPresetMenu stops at.
    if (aboveLowRows > static_cast<size_t> (std::numeric_limits<int>::max() - firstHighRowId))
        return 0;
    return firstHighRowId + static_cast<int> (aboveLowRows);
}

int SonviraZivarAtylesEditor::rowOfMenuId (int id)
{
    // The inverse of menuIdOfRow: 1073741829 maps back to row 90005. Ids of 0 or below, and every
    // id from 90001 up to just below 1 << 30, give -1.
    if (id >= 1 && id <= lastLowRowId)
        return id - 1;
    if (id >= firstHighRowId)
        return lastLowRowId + (id - firstHighRowId);
    return -1;
}

juce::PopupMenu SonviraZivarAtylesEditor::buildPresetMenu (BrowseList& list)
{
    // The list goes back to the caller and stays with the menu. A choice is therefore resolved
    // against the rows the menu was built from, even if the processor's list changes while the
    // menu is open.
    list = processor.getBrowseList();
    // A current index of -1, when no row matches, ticks nothing.
    const int current = processor.getCurrentBrowseIndex (list);

    juce::PopupMenu factory;
    bool factoryTicked = false;

    // One submenu per distinct group name, in the order the groups first appear. ticked marks the
    // group holding the current row, so its submenu shows a tick too.
    struct Group
    {
        juce::String name;
        juce::PopupMenu menu;
        bool ticked = false;
    };
    std::vector<Group> groups;

    for (size_t r = 0; r < list.size(); ++r)
    {
        const auto& row = list[r];
        const int id = menuIdOfRow (r);
        const bool ticked = static_cast<int> (r) == current;

        // The ids have run out, so this row and all later rows are left out of the menu.
        if (id == 0)
            break;

        if (row.isFactory)
        {
            factory.addItem (id, row.presetName, true, ticked);
            factoryTicked = factoryTicked || ticked;
            continue;
        }

        auto group = std::find_if (groups.begin(), groups.end(),
                                   [&row] (const Group& g) { return g.name == row.group; });
        if (group == groups.end())
            group = groups.insert (groups.end(), Group { row.group, {}, false });

        group->menu.addItem (id, row.presetName, true, ticked);
        group->ticked = group->ticked || ticked;
    }

    juce::PopupMenu menu;
    // The Factory submenu is always added, even when there are no factory rows.
    menu.addSubMenu ("Factory", factory, true, juce::Image(), factoryTicked);

    if (! groups.empty())
    {
        menu.addSectionHeader ("Artist Packs");
        for (auto& group : groups)
            menu.addSubMenu (group.name, group.menu, true, juce::Image(), group.ticked);
    }

    menu.addSeparator();
    // The packs menu's ids share this menu's id space; handleMenuResult sends any id that is not a
    // row to its switch.
    menu.addSubMenu ("Packs", buildPacksMenu(), true, juce::Image(), false);
    return menu;
}

juce::PopupMenu SonviraZivarAtylesEditor::buildPacksMenu()
{
    const auto packs = processor.packManager->getPacks();
    const auto errors = processor.packManager->getLoadErrors();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Installed Artist Packs");

    if (packs.empty())
        menu.addItem (noPacksId, "No packs installed", false, false);

    for (size_t i = 0; i < packs.size(); ++i)
    {
        const auto& pack = packs[i];
        // Pack lines are disabled and serve only as information; the third pack gets id 90103.
        menu.addItem (firstPackLineId + static_cast<int> (i),
                      pack.name + "   v" + pack.version + "   " + juce::String (pack.presets.size())
                          + " presets   (" + pack.statusText() + ")",
                      false, false);
    }

    for (int j = 0; j < errors.size(); ++j)
        menu.addItem (firstLoadErrorId + static_cast<int> (packs.size()) + j, "Could not read " + errors[j],
                      false, false);

    menu.addSeparator();
    menu.addItem (openPacksFolderId, "Open Packs Folder", true, false);

    // The system folder is offered only when it exists as a directory.
    if (snv::PackManager::getSystemPacksFolder().isDirectory())
        menu.addItem (openSystemPacksFolderId, "Open System Packs Folder", true, false);

    menu.addItem (rescanPacksId, "Rescan Packs", true, false);
    return menu;
}

void SonviraZivarAtylesEditor::handleMenuResult (int result, const BrowseList& list)
{
    // 0 is what an asynchronous menu reports when it is dismissed without a choice.
    if (result <= 0)
        return;

    const int row = rowOfMenuId (result);
    // The size check also routes the packs menu's choices: showPacksMenu passes an empty list, so
    // no id resolves to a row there.
    if (row >= 0 && static_cast<size_t> (row) < list.size())
    {
        processor.applyBrowseEntry (list[static_cast<size_t> (row)]);
        refreshPresetBox();
        return;
    }

    switch (result)
    {
        case openPacksFolderId:
        {
            const auto folder = snv::PackManager::getUserPacksFolder();
            // Created first so the folder can be opened even before any pack is installed; the
            // result of the call is not checked.
            folder.createDirectory();
            openFolder (folder);
            break;
        }
        case openSystemPacksFolderId:
            openFolder (snv::PackManager::getSystemPacksFolder());
            break;
        case rescanPacksId:
            processor.packManager->rescan();
            // Refreshed at once, so a pack that vanished or changed shows in the box without
            // waiting for the timer.
            refreshPresetBox();
            break;
        default:
            break;
    }
}

void SonviraZivarAtylesEditor::showPresetMenu()
{
    // Shared so the list lives on inside the menu callback after this function returns.
    auto list = std::make_shared<BrowseList>();
    auto menu = buildPresetMenu (*list);

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetButton)
                            .withParentComponent (this)
                            .withMinimumWidth (presetButton.getWidth()),
                        [safeThis = juce::Component::SafePointer<SonviraZivarAtylesEditor> (this), list] (int result)
                        {
                            // The SafePointer is null if the editor was deleted while the menu was
                            // open, and the choice is then dropped.
                            if (auto* editor = safeThis.getComponent())
                                editor->handleMenuResult (result, *list);
                        });
}

void SonviraZivarAtylesEditor::showPacksMenu()
{
    auto menu = buildPacksMenu();

    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&packsButton)
                            .withParentComponent (this),
                        [safeThis = juce::Component::SafePointer<SonviraZivarAtylesEditor> (this)] (int result)
                        {
                            if (auto* editor = safeThis.getComponent())
                                editor->handleMenuResult (result, {});
                        });
}

void SonviraZivarAtylesEditor::step (int direction)
{
    // Read anew on each click, so a step works from the processor's current list rather than from
    // any menu's list.
    const auto list = processor.getBrowseList();
    if (list.empty())
        return;

    const int current = processor.getCurrentBrowseIndex (list);
    const int n = static_cast<int> (list.size());
    // With no current row, next goes to the first row and previous goes to the last.
    const int base = current >= 0 ? current : (direction > 0 ? -1 : 0);
    // Wraps in both directions. With 5 rows, +1 from row 4 gives ((5 % 5) + 5) % 5 = 0, and -1
    // from row 0 gives ((-1 % 5) + 5) % 5 = 4; adding n keeps C++'s negative remainder in range.
    const int i = ((base + direction) % n + n) % n;

    processor.applyBrowseEntry (list[static_cast<size_t> (i)]);
    refreshPresetBox();
}
