#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/LookAndFeel.h"
#include "editor/Widgets.h"
#include "engine/PluginProcessor.h"

#include <array>
#include <memory>
#include <vector>

/** The plug-in's one view: a header with the title, the preset browser, the pitch readout and
    the two level meters, and below it the twelve module panels, all at a fixed 1080 × 760.
    A 30 Hz timer moves the meters every tick and repaints the readout, the gain-reduction
    badges and the preset box only when what they show has changed. */
class SonviraZivarAtylesEditor : public juce::AudioProcessorEditor,
                                 private juce::Timer
{
public:
    static constexpr int editorWidth = 1080;
    static constexpr int editorHeight = 760;

    using BrowseList = std::vector<SonviraZivarAtylesProcessor::BrowseEntry>;

    explicit SonviraZivarAtylesEditor (SonviraZivarAtylesProcessor&);
    ~SonviraZivarAtylesEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 30 Hz poll: preset box, meters, pitch readout and gain-reduction badges. */
    void timerCallback() override;

    //==============================================================================
    // Preset and pack browser (PresetBrowser.cpp)

    /** Shows the processor's current preset on the preset button and the info line, and
        remembers both generation counters as seen before anything else was read. */
    void refreshPresetBox();

    /** The preset menu: a "Factory" submenu, one submenu per pack group, then "Packs".
        `list` receives the browse list whose rows the item ids (see menuIdOfRow) refer to. */
    juce::PopupMenu buildPresetMenu (BrowseList& list);

    /** Installed packs, load errors and the folder and rescan actions. */
    juce::PopupMenu buildPacksMenu();

    /** Acts on a menu choice; `list` is the browse list the menu was built from. */
    void handleMenuResult (int result, const BrowseList& list);

    void showPresetMenu();
    void showPacksMenu();

    /** Applies the previous (-1) or next (+1) row of the browse list, wrapping around. */
    void step (int direction);

    /** Badge texts for a gain reduction in dB: empty unless it is below -0.2 dB. */
    static juce::String compressorBadge (float gainReductionDb);
    static juce::String deEsserBadge (float gainReductionDb);

    /** Menu item id of browse row `row`: row + 1 below the packs menu's ids, and from there on
        in a band above every id the packs menu can give out (that would take a billion packs),
        so a preset row and a packs-menu item never share an id however long the list. 0 for a
        row past the last id an int can hold. */
    static int menuIdOfRow (size_t row);

    /** The browse row a menu item id stands for, or -1 when it is no row's id. */
    static int rowOfMenuId (int id);

    static constexpr int lastLowRowId = 90000;
    static constexpr int firstHighRowId = 1 << 30;

    // Menu item ids outside the browse rows.
    static constexpr int openPacksFolderId = 90001;
    static constexpr int openSystemPacksFolderId = 90002;
    static constexpr int rescanPacksId = 90003;
    static constexpr int noPacksId = 90100;
    static constexpr int firstPackLineId = 90101;
    static constexpr int firstLoadErrorId = 90500;

private:
    friend struct EditorTestAccess;

    snvui::ModulePanel* addPanel (int row, const juce::String& title, const juce::String& switchId,
                                  juce::Colour colour,
                                  std::vector<std::pair<juce::String, juce::String>> controls);
    void createPanels();
    void updateBadge (snvui::ModulePanel* panel, const juce::String& text);
    void openFolder (const juce::File& folder);

    SonviraZivarAtylesProcessor& processor;
    snvui::SonviraLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { this, 700 };
    snvui::PresetButton presetButton { "Presets" };
    juce::TextButton packsButton { "PACKS" };
    juce::TextButton prevButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::Label presetInfoLabel;
    snvui::PitchReadout pitchReadout;
    snvui::Meter inMeter { "IN" };
    snvui::Meter outMeter { "OUT" };
    std::vector<std::unique_ptr<snvui::ModulePanel>> panels;
    std::array<std::vector<snvui::ModulePanel*>, 3> rows;
    snvui::ModulePanel* compressorPanel = nullptr;
    snvui::ModulePanel* deEsserPanel = nullptr;
    int lastPresetGeneration = -1;
    int lastPackGeneration = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonviraZivarAtylesEditor)
};
