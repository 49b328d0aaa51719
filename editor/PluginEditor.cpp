/*
 * Builds the plug-in's fixed-size editor. It has a painted header band and footer, with the preset
 * controls, pitch readout and two meters placed in the header, and twelve module panels in three
 * rows below. The constructor installs the look-and-feel, creates the panels through addPanel
 * (which records each one in its row, left to right), wires the buttons to the preset browser and
 * starts a 30 Hz timer. resized gives each panel in a row a width weighted by its control count,
 * the same count ModulePanel lays its grid out by. timerCallback polls the processor's atomic
 * values and pushes them into the widgets, refreshing the preset box and the badges only when what
 * they show changes.
 */
#include "editor/PluginEditor.h"

namespace
{
using snvui::Palette;

const juce::String kCopyright { juce::String::fromUTF8 ("\xc2\xa9 2026 Sonvira. All rights reserved.") };
const juce::String kDisclaimer { "Presets are inspired by classic production techniques and eras. "
                                 "Not affiliated with, endorsed by, or a model of any artist's voice." };

const juce::String kInputSourceTip {
    "Input Source: which interface input feeds the plug-in. Both (L+R) mixes inputs 1 and 2 at half "
    "level; Input 1 or Input 2 uses just that input at full level (e.g. a mic on input 2 of a "
    "Scarlett Solo). A setup setting: saved with the session, not changed by presets."
};

// Heights of the painted header and footer bands; paint and resized both cut them off the bounds,
// so the painted bands and the placed children line up.
constexpr int headerHeight = 92;
constexpr int footerHeight = 24;

/** Columns a panel lays its n controls out in; the grid weighs panels by the same count. */
int panelColumns (size_t numControls)
{
    // Half the controls rounded up, at least one: 7 controls give 4 columns, 2 give 1, and 1 or 0
    // give 1.
    return juce::jmax (1, (static_cast<int> (numControls) + 1) / 2);
}
} // namespace

//==============================================================================
SonviraZivarAtylesEditor::SonviraZivarAtylesEditor (SonviraZivarAtylesProcessor& p)
    : juce::AudioProcessorEditor (&p), processor (p)
{
    // Installed before any panel exists; the destructor removes it again before the member that
    // holds it is destroyed.
    setLookAndFeel (&lookAndFeel);
    createPanels();
    // The knobs made their value boxes before they had a parent, with the framework's default
    // look; telling the tree about ours rebuilds them in the editor's small dim type.
    sendLookAndFeelChange();

    presetButton.setTooltip ("Preset browser: Factory presets and installed Artist Packs");
    // The lambdas capture this; the buttons are members, so the callbacks cannot outlive the
    // editor.
    presetButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetButton);

    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (+1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    packsButton.setColour (juce::TextButton::buttonColourId, Palette::panelHi.withAlpha (0.6f));
    packsButton.setColour (juce::TextButton::textColourOffId, Palette::dim.brighter (0.3f));
    addAndMakeVisible (packsButton);
    packsButton.setTooltip ("Installed Artist Packs, Open Packs Folder, Rescan");
    packsButton.onClick = [this] { showPacksMenu(); };

    presetInfoLabel.setFont (snvui::uiFont (11.5f, false));
    presetInfoLabel.setColour (juce::Label::textColourId, Palette::dim.brighter (0.2f));
    presetInfoLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (presetInfoLabel);

    addAndMakeVisible (pitchReadout);
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);

    // Comes after every child has been added, because the size change triggers resized, which
    // places them all.
    setSize (editorWidth, editorHeight);
    // Fills the preset box and records both generation counters, so the first timer tick refreshes
    // again only if something changed meanwhile.
    refreshPresetBox();
    startTimerHz (30);
}

SonviraZivarAtylesEditor::~SonviraZivarAtylesEditor()
{
    // Stopped first so no tick reaches the meters or panels while the editor is being torn down.
    stopTimer();
    // No child may still draw through the look-and-feel while the members go.
    setLookAndFeel (nullptr);
}

// The panel is owned by panels and its raw pointer goes to rows[row], so call order fixes the
// left-to-right order within a row. row must be 0, 1 or 2 because rows holds three rows. The
// returned pointer stays valid as long as the editor.
snvui::ModulePanel* SonviraZivarAtylesEditor::addPanel (int row, const juce::String& title,
                                                        const juce::String& switchId, juce::Colour colour,
                                                        std::vector<std::pair<juce::String, juce::String>> controls)
{
    panels.push_back (std::make_unique<snvui::ModulePanel> (processor.apvts, title, switchId, colour,
                                                            std::move (controls)));
    auto* panel = panels.back().get();
    addAndMakeVisible (panel);
    rows[static_cast<size_t> (row)].push_back (panel);
    return panel;
}

void SonviraZivarAtylesEditor::createPanels()
{
    const juce::Colour slate { 0xff8fa3bf }, teal { 0xff35d0ba }, violet { 0xffa58bff },
                       amber { 0xffffb547 }, coral { 0xffff7a59 }, blue { 0xff5fb3ff }, green { 0xff6ee08a };

    // Row 0 gets five panels, row 1 four and row 2 three. Each pair is a parameter id and the
    // label shown; the third argument is the id of the parameter bound to the panel's power
    // switch.
    auto* input = addPanel (0, "INPUT", "in_on", slate, { { "in_src", "Source" }, { "in_gain", "Gain" } });

    // The source control may show as a knob, a choice box or a switch; the tip goes on all three.
    if (! input->controls.empty())
    {
        // front() is the in_src control, since a panel keeps the pairs in the order given.
        auto& source = *input->controls.front();
        source.slider.setTooltip (kInputSourceTip);
        source.combo.setTooltip (kInputSourceTip);
        source.toggle.setTooltip (kInputSourceTip);
    }

    addPanel (0, "HIGH-PASS", "hpf_on", slate, { { "hpf_freq", "Freq" } });
    addPanel (0, "PITCH CORRECT", "pc_on", teal,
              { { "pc_key", "Key" }, { "pc_scale", "Scale" }, { "pc_speed", "Retune" }, { "pc_amount", "Amount" } });
    addPanel (0, "FORMANT", "fm_on", teal, { { "fm_shift", "Shift" } });
    addPanel (0, "DOUBLER / ADT", "dbl_on", violet,
              { { "dbl_voices", "Voices" }, { "dbl_detune", "Detune" }, { "dbl_delay", "Delay" },
                { "dbl_rate", "Wobble" }, { "dbl_width", "Width" }, { "dbl_mix", "Level" } });

    addPanel (1, "SATURATION", "sat_on", amber, { { "sat_type", "Type" }, { "sat_drive", "Drive" }, { "sat_mix", "Mix" } });
    // Kept so timerCallback can write the gain-reduction badges onto these two panels.
    compressorPanel = addPanel (1, "COMPRESSOR", "cmp_on", coral,
                                { { "cmp_mode", "Mode" }, { "cmp_thresh", "Thresh" }, { "cmp_ratio", "Ratio" },
                                  { "cmp_attack", "Attack" }, { "cmp_release", "Release" }, { "cmp_makeup", "Makeup" } });
    deEsserPanel = addPanel (1, "DE-ESSER", "ds_on", coral,
                             { { "ds_freq", "Freq" }, { "ds_thresh", "Thresh" }, { "ds_range", "Range" } });
    addPanel (1, "EQ", "eq_on", blue,
              { { "eq_low_freq", "Low F" }, { "eq_low_gain", "Low" }, { "eq_pres_freq", "Pres F" },
                { "eq_pres_gain", "Presence" }, { "eq_pres_q", "Pres Q" }, { "eq_air_freq", "Air F" },
                { "eq_air_gain", "Air" } });

    addPanel (2, "DELAY", "dly_on", green,
              { { "dly_mode", "Mode" }, { "dly_sync", "Sync" }, { "dly_time", "Time" }, { "dly_fb", "Feedback" },
                { "dly_mix", "Level" }, { "dly_lowcut", "Low Cut" }, { "dly_highcut", "High Cut" } });
    addPanel (2, "REVERB", "rv_on", green,
              { { "rv_type", "Type" }, { "rv_size", "Size" }, { "rv_predelay", "Pre-Delay" }, { "rv_damp", "Damp" },
                { "rv_gate", "Gate" }, { "rv_width", "Width" }, { "rv_mix", "Level" },
                { "rv_gate_thresh", "Gate Thr" }, { "rv_gate_hold", "Gate Hold" } });
    addPanel (2, "OUTPUT", "out_on", slate, { { "out_gain", "Gain" }, { "out_mix", "Dry/Wet" } });
}

//==============================================================================
void SonviraZivarAtylesEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    g.fillAll (Palette::bg);

    // The header band is clamped to the component's height. The gradient runs vertically from a
    // slightly brighter panel colour at the top to the background at the band's bottom edge.
    const auto band = bounds.withHeight (juce::jmin (bounds.getHeight(), headerHeight));
    g.setGradientFill (juce::ColourGradient (Palette::panel.brighter (0.05f), 0.0f, 0.0f,
                                             Palette::bg, 0.0f, static_cast<float> (band.getHeight()), false));
    g.fillRect (band);

    const juce::String title { "SONVIRA" };
    const auto titleFont = snvui::uiFont (24.0f, true);
    g.setColour (Palette::accent);
    g.setFont (titleFont);
    // The box is sized from the measured width of the title in this font plus 4 px.
    g.drawText (title, juce::Rectangle<float> (18.0f, 14.0f, snvui::compat::stringWidth (titleFont, title) + 4.0f, 30.0f),
                juce::Justification::centredLeft, true);

    g.setColour (Palette::dim);
    g.setFont (snvui::uiFont (10.5f, false));
    g.drawText ("vocal styles  -  mono-to-stereo vocal chain  -  v" + juce::String (snv::programVersion),
                juce::Rectangle<int> (20, 44, 360, 14), juce::Justification::centredLeft, true);

    auto footer = bounds.withTop (bounds.getBottom() - juce::jmin (bounds.getHeight(), footerHeight))
                        .reduced (16, 0);
    g.setColour (Palette::dim.withAlpha (0.8f));
    g.setFont (snvui::uiFont (10.0f, false));
    g.drawText (kCopyright, footer.removeFromLeft (270), juce::Justification::centredLeft, true);
    g.drawFittedText (kDisclaimer, footer, juce::Justification::centredRight, 1, 0.9f);
}

void SonviraZivarAtylesEditor::resized()
{
    // Placed at fixed coordinates in the header, below the painted version line that spans y 44 to
    // 58.
    packsButton.setBounds (20, 64, 58, 18);

    auto area = getLocalBounds();
    // At 1080 × 760 the header's inner area is 1048 × 68 px, and 778 px wide once the title column
    // is gone.
    auto inner = area.removeFromTop (headerHeight).reduced (16, 12);
    inner.removeFromLeft (270); // the painted title column

    // The right 200 px hold the two meters, each taking half the height less 4 px above and below,
    // which is 26 px tall at the fixed size.
    auto meters = inner.removeFromRight (200);
    inMeter.setBounds (meters.removeFromTop (meters.getHeight() / 2).reduced (0, 4));
    outMeter.setBounds (meters.reduced (0, 4));

    inner.removeFromRight (14);
    pitchReadout.setBounds (inner.removeFromRight (250));
    inner.removeFromRight (14);

    // What is left, 300 px at the fixed size, holds a 32 px preset row: the step buttons at 28 px
    // each with 4 px gaps and the preset button's 236 px between them. The info line sits below a
    // 4 px gap.
    auto presetRow = inner.removeFromTop (32);
    prevButton.setBounds (presetRow.removeFromLeft (28));
    presetRow.removeFromLeft (4);
    nextButton.setBounds (presetRow.removeFromRight (28));
    presetRow.removeFromRight (4);
    presetButton.setBounds (presetRow);
    inner.removeFromTop (4);
    presetInfoLabel.setBounds (inner);

    // The panel grid is everything between header and footer, 1060 × 644 px after the 10 px side
    // insets. Each row is 214 px high, and the 2 px lost to the division stay empty at the bottom.
    area.removeFromBottom (footerHeight);
    const auto grid = area.reduced (10, 0);
    const int rowHeight = grid.getHeight() / 3;

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        auto strip = grid.withY (grid.getY() + static_cast<int> (r) * rowHeight).withHeight (rowHeight);

        // Each panel weighs 4 × its columns + 1. In row 0 the weights are 5, 5, 9, 5 and 13,
        // summing to 37, so the first four panels get 143, 143, 257 and 143 px of the 1060.
        int weightSum = 0;
        for (auto* panel : row)
            weightSum += 4 * panelColumns (panel->controls.size()) + 1;

        for (size_t i = 0; i < row.size(); ++i)
        {
            const int weight = 4 * panelColumns (row[i]->controls.size()) + 1;
            // The last panel takes whatever the strip has left, 374 px in the row 0 example, so
            // rounding leaves no gap at the right edge.
            const bool last = i + 1 == row.size();
            const int width = last || weightSum == 0 ? strip.getWidth() : weight * grid.getWidth() / weightSum;
            row[i]->setBounds (strip.removeFromLeft (width));
        }
    }
}

//==============================================================================
juce::String SonviraZivarAtylesEditor::compressorBadge (float gainReductionDb)
{
    // Shown only for reductions deeper than 0.2 dB, with one decimal: -3.46 gives "GR -3.5 dB",
    // while -0.1 or 0 give an empty string, which ModulePanel::paint does not draw.
    return gainReductionDb < -0.2f ? "GR " + juce::String (gainReductionDb, 1) + " dB" : juce::String();
}

juce::String SonviraZivarAtylesEditor::deEsserBadge (float gainReductionDb)
{
    // Same threshold as the compressor badge but without the GR prefix: -6.0 gives "-6.0 dB".
    return gainReductionDb < -0.2f ? juce::String (gainReductionDb, 1) + " dB" : juce::String();
}

void SonviraZivarAtylesEditor::updateBadge (snvui::ModulePanel* panel, const juce::String& text)
{
    // A null panel is ignored and an unchanged text causes no repaint, so the 30 Hz poll repaints
    // a panel only when its badge text changes.
    if (panel != nullptr && panel->status != text)
    {
        panel->status = text;
        panel->repaint();
    }
}

void SonviraZivarAtylesEditor::timerCallback()
{
    // A change in either counter means the current preset or the installed packs changed;
    // refreshPresetBox then stores both counters again.
    if (processor.presetGeneration.load() != lastPresetGeneration
        || processor.packManager->generation.load() != lastPackGeneration)
        refreshPresetBox();

    // exchange reads each peak and leaves 0.0 in its place, so the next tick reads only what the
    // processor stores after this one.
    inMeter.setLevel (processor.inputPeak.exchange (0.0f));
    outMeter.setLevel (processor.outputPeak.exchange (0.0f));

    const auto& pitch = processor.pitchCorrector;
    // The readout repaints only when one of these four values differs; the correction parameter
    // counts as on above 0.5.
    pitchReadout.update (pitch.detectedNote.load(), pitch.targetNote.load(), pitch.correctionCents.load(),
                         processor.pcOnParam->load() > 0.5f);

    const float compressorReduction = processor.compressor.gainReduction.load();
    const float deEsserReduction = processor.deEsser.gainReduction.load();
    updateBadge (compressorPanel, compressorBadge (compressorReduction));
    updateBadge (deEsserPanel, deEsserBadge (deEsserReduction));
}
