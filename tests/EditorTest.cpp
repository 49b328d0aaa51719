// The editor frame: layout at its one size, the twelve panels bound to every parameter, the
// 30 Hz refresh and what it repaints, the gain-reduction badges and the editor's lifetime.
#include "tests/EditorTestSupport.h"

#include <map>
#include <set>

namespace
{
using Access = EditorTestAccess;

// Each test gets a fresh processor and an editor made for it. Declaring the editor after the
// processor makes it built after the processor and destroyed before it.
class EditorTest : public ::testing::Test
{
protected:
    SonviraZivarAtylesProcessor processor;
    EditorPtr editor = makeEditor (processor);

    // Takes the value in the parameter's own range and converts it to 0..1 before notifying the
    // host. The ASSERT leaves only this helper, not the calling test.
    void setParameter (const juce::String& id, float realValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }
};

TEST_F (EditorTest, HasItsOneFixedSize)
{
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorTest, ShowsTheCurrentPresetBeforeTheFirstTick)
{
    // The constructor must already show program 0 and copy both generation counters, so the first
    // tick finds nothing new to repaint.
    EXPECT_EQ (Access::presetButton (*editor).presetText, processor.getProgramName (0));
    EXPECT_TRUE (Access::presetButton (*editor).badgeText.isEmpty());
    EXPECT_EQ (Access::presetInfoLabel (*editor).getText(), processor.getCurrentPresetInfo().description);
    EXPECT_EQ (Access::lastPresetGeneration (*editor), processor.presetGeneration.load());
    EXPECT_EQ (Access::lastPackGeneration (*editor), processor.packManager->generation.load());

    // A preset applied while no editor existed shows in a new editor at once.
    editor.reset();
    // The preset is applied while no editor exists, so only the new editor's constructor can pick
    // up program 5.
    processor.applyPreset (5);
    editor = makeEditor (processor);
    EXPECT_EQ (Access::presetButton (*editor).presetText, processor.getProgramName (5));
}

TEST_F (EditorTest, HeaderWidgetsSitWhereTheLayoutPutsThem)
{
    // Each rectangle is x, y, width, height in editor coordinates, and each widget must be a
    // direct child of the editor.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected {
        { &Access::packsButton (*editor), { 20, 64, 58, 18 } },
        { &Access::prevButton (*editor), { 286, 12, 28, 32 } },
        { &Access::presetButton (*editor), { 318, 12, 236, 32 } },
        { &Access::nextButton (*editor), { 558, 12, 28, 32 } },
        { &Access::presetInfoLabel (*editor), { 286, 48, 300, 32 } },
        { &Access::pitchReadout (*editor), { 600, 12, 250, 68 } },
        { &Access::inMeter (*editor), { 864, 16, 200, 26 } },
        { &Access::outMeter (*editor), { 864, 50, 200, 26 } },
    };

    for (const auto& [component, bounds] : expected)
    {
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
        EXPECT_TRUE (component->isVisible());
        EXPECT_EQ (component->getParentComponent(), editor.get());
    }
}

TEST_F (EditorTest, PanelsFillTheThreeRowsByWeight)
{
    struct Expected
    {
        const char* title;
        int row, x, width;
    };
    // Within a row each x is the previous x plus its width. For example 10 + 143 = 153 and 153 +
    // 143 = 296. Every row ends at 1070: 696 + 374, 693 + 377 and 946 + 124.
    const Expected table[] {
        { "INPUT", 0, 10, 143 },       { "HIGH-PASS", 0, 153, 143 }, { "PITCH CORRECT", 0, 296, 257 },
        { "FORMANT", 0, 553, 143 },    { "DOUBLER / ADT", 0, 696, 374 },
        { "SATURATION", 1, 10, 198 },  { "COMPRESSOR", 1, 208, 287 }, { "DE-ESSER", 1, 495, 198 },
        { "EQ", 1, 693, 377 },
        { "DELAY", 2, 10, 419 },       { "REVERB", 2, 429, 517 },     { "OUTPUT", 2, 946, 124 },
    };
    const int rowY[] { 92, 306, 520 };

    const auto& panels = Access::panels (*editor);
    ASSERT_EQ (panels.size(), std::size (table));

    for (size_t i = 0; i < panels.size(); ++i)
    {
        const auto& e = table[i];
        EXPECT_EQ (panels[i]->getTitle(), e.title);
        EXPECT_EQ (panels[i]->getBounds(), juce::Rectangle<int> (e.x, rowY[e.row], e.width, 214)) << e.title;
    }

    const auto& rows = Access::rows (*editor);
    EXPECT_EQ (rows[0].size(), 5u);
    EXPECT_EQ (rows[1].size(), 4u);
    EXPECT_EQ (rows[2].size(), 3u);
    // The rows hold raw pointers to the same panels the panels vector owns, in the same order.
    EXPECT_EQ (rows[0].front(), panels[0].get());
    EXPECT_EQ (rows[2].back(), panels[11].get());
    EXPECT_EQ (Access::compressorPanel (*editor)->getTitle(), "COMPRESSOR");
    EXPECT_EQ (Access::deEsserPanel (*editor)->getTitle(), "DE-ESSER");

    // The rows end 2 pixels above the footer strip.
    EXPECT_EQ (panels[11]->getBottom(), 734);
}

/** Every widget that shows a parameter, with the value it shows. */
std::vector<double> widgetStates (SonviraZivarAtylesEditor& editor)
{
    // For each panel the vector holds one power state, then three values per control (slider,
    // combo id, toggle). An index therefore names one widget, as long as the panel and control
    // order stays the same between calls.
    std::vector<double> states;
    for (const auto& panel : Access::panels (editor))
    {
        states.push_back (panel->power.getToggleState() ? 1.0 : 0.0);
        for (const auto& control : panel->controls)
        {
            states.push_back (control->slider.getValue());
            states.push_back (control->combo.getSelectedId());
            states.push_back (control->toggle.getToggleState() ? 1.0 : 0.0);
        }
    }
    return states;
}

TEST_F (EditorTest, EveryParameterDrivesExactlyOneWidgetOfItsOwn)
{
    std::set<size_t> widgetsUsed;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 63);

    for (auto* p : parameters)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (parameter, nullptr);

        const auto before = widgetStates (*editor);
        // Moves the normalized value to the far end: below 0.5 goes to 1, otherwise to 0. This
        // changes what any switch, choice or knob shows.
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
        const auto after = widgetStates (*editor);

        std::vector<size_t> changed;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                changed.push_back (i);

        ASSERT_EQ (changed.size(), 1u) << parameter->getParameterID();
        EXPECT_TRUE (widgetsUsed.insert (changed.front()).second) << parameter->getParameterID();
    }

    int controls = 0;
    for (const auto& panel : Access::panels (*editor))
        controls += static_cast<int> (panel->controls.size());
    EXPECT_EQ (controls, 51);
}

// Every knob's value box is the look-and-feel's: 11-pixel type in the dimmed text colour.
TEST_F (EditorTest, KnobValueBoxesUseTheEditorsLook)
{
    int boxes = 0;
    for (const auto& panel : Access::panels (*editor))
        for (const auto& control : panel->controls)
            for (auto* child : control->getKind() == snvui::Control::Kind::Rotary ? control->slider.getChildren()
                                                                                  : juce::Array<juce::Component*>())
                if (auto* box = dynamic_cast<juce::Label*> (child))
                {
                    ++boxes;
                    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 11.0f) << box->getText();
                    EXPECT_EQ (box->findColour (juce::Label::textColourId), snvui::Palette::dim.brighter (0.3f));
                }
    EXPECT_EQ (boxes, 41); // 51 controls less 9 choice boxes and the gate switch
}

TEST_F (EditorTest, InputSourceCarriesItsTooltipOnAllThreeWidgets)
{
    // The first control of the first panel, INPUT, is the input source.
    auto& source = *Access::panels (*editor).front()->controls.front();
    const auto tip = source.combo.getTooltip();
    EXPECT_TRUE (tip.startsWith ("Input Source: which interface input feeds the plug-in."));
    EXPECT_TRUE (tip.endsWith ("saved with the session, not changed by presets."));
    // The slider and toggle carry the same tip as the combo, so whichever widget the control shows
    // has it.
    EXPECT_EQ (source.slider.getTooltip(), tip);
    EXPECT_EQ (source.toggle.getTooltip(), tip);
}

TEST (EditorBadges, ShowOnlyBelowAFifthOfADecibel)
{
    struct Case
    {
        float db;
        const char* compressor;
        const char* deEsser;
    };
    // -0.2 shows nothing and -0.21 shows, so the threshold is strict. The text rounds to one
    // decimal: -0.21 gives -0.2 and -12.46 gives -12.5. Positive values show nothing, and only the
    // compressor text has the "GR " prefix.
    const Case cases[] {
        { 0.0f, "", "" },
        { -0.2f, "", "" },
        { -0.21f, "GR -0.2 dB", "-0.2 dB" },
        { -3.0f, "GR -3.0 dB", "-3.0 dB" },
        { -12.46f, "GR -12.5 dB", "-12.5 dB" },
        { 1.0f, "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SonviraZivarAtylesEditor::compressorBadge (c.db), c.compressor) << c.db;
        EXPECT_EQ (SonviraZivarAtylesEditor::deEsserBadge (c.db), c.deEsser) << c.db;
    }
}

TEST_F (EditorTest, TimerRepaintsOnlyWhatChanged)
{
    // Each counter is read with take, which the test treats as the count since the previous take.
    auto& readout = RepaintCounter::attachTo (Access::pitchReadout (*editor));
    auto& inMeter = RepaintCounter::attachTo (Access::inMeter (*editor));
    auto& outMeter = RepaintCounter::attachTo (Access::outMeter (*editor));
    auto& compressor = RepaintCounter::attachTo (*Access::compressorPanel (*editor));
    auto& deEsser = RepaintCounter::attachTo (*Access::deEsserPanel (*editor));
    auto& presetButton = RepaintCounter::attachTo (Access::presetButton (*editor));

    for (auto* counter : { &readout, &inMeter, &outMeter, &compressor, &deEsser, &presetButton })
        counter->take(); // installing a counter repaints once

    auto tick = [this] { Access::tick (*editor); };

    // A quiet tick moves only the meters.
    tick();
    tick();
    EXPECT_EQ (inMeter.take(), 2);
    EXPECT_EQ (outMeter.take(), 2);
    EXPECT_EQ (readout.take(), 0);
    EXPECT_EQ (compressor.take(), 0);
    EXPECT_EQ (deEsser.take(), 0);
    EXPECT_EQ (presetButton.take(), 0);

    // A new pitch repaints the readout once, not again while it stands.
    processor.pitchCorrector.detectedNote.store (69.2f);
    processor.pitchCorrector.targetNote.store (69.0f);
    tick();
    tick();
    EXPECT_EQ (readout.take(), 1);

    // Switching correction alone counts as a change.
    setParameter ("pc_on", 1.0f);
    tick();
    tick();
    EXPECT_EQ (readout.take(), 1);

    // Each badge repaints its own panel once when its text changes.
    processor.compressor.gainReduction.store (-3.0f);
    tick();
    tick();
    EXPECT_EQ (compressor.take(), 1);
    EXPECT_EQ (deEsser.take(), 0);
    EXPECT_EQ (Access::compressorPanel (*editor)->status, "GR -3.0 dB");

    processor.deEsser.gainReduction.store (-4.04f);
    // -3.01 formats as "GR -3.0 dB", the same text as before, so the compressor panel is left
    // alone. -4.04 gives "-4.0 dB".
    processor.compressor.gainReduction.store (-3.01f); // same text: no repaint
    tick();
    EXPECT_EQ (compressor.take(), 0);
    EXPECT_EQ (deEsser.take(), 1);
    EXPECT_EQ (Access::deEsserPanel (*editor)->status, "-4.0 dB");

    // -0.2 is not below the threshold and 0.0 is silent, so both badges clear, and each panel
    // repaints once as its text empties.
    processor.compressor.gainReduction.store (-0.2f);
    processor.deEsser.gainReduction.store (0.0f);
    tick();
    EXPECT_EQ (compressor.take(), 1);
    EXPECT_EQ (deEsser.take(), 1);
    EXPECT_TRUE (Access::compressorPanel (*editor)->status.isEmpty());
    EXPECT_TRUE (Access::deEsserPanel (*editor)->status.isEmpty());

    // A preset applied elsewhere shows within one tick; re-applying the same preset moves the
    // counter but changes no text, so the button stays as it is.
    processor.applyPreset (3);
    tick();
    EXPECT_EQ (presetButton.take(), 1);
    EXPECT_EQ (Access::presetButton (*editor).presetText, processor.getProgramName (3));
    processor.applyPreset (3);
    tick();
    EXPECT_EQ (presetButton.take(), 0);
    EXPECT_EQ (Access::lastPresetGeneration (*editor), processor.presetGeneration.load());

    // A rescan that changes nothing still moves the pack counter, which the box follows.
    processor.packManager->rescan();
    tick();
    EXPECT_EQ (Access::lastPackGeneration (*editor), processor.packManager->generation.load());
    EXPECT_EQ (presetButton.take(), 0);
}

TEST_F (EditorTest, MetersTakeThePeaksAndResetThem)
{
    // The tick reads both peaks and stores zero back, so each tick sees only the peaks since the
    // previous one. A peak of 1.0 gives an out level of 60/63.
    processor.inputPeak.store (0.5f);
    processor.outputPeak.store (1.0f);
    Access::tick (*editor);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);
    EXPECT_NEAR (Access::outMeter (*editor).getLevel(), 60.0f / 63.0f, 1e-6f);

    // No audio between two ticks: the second passes 0 and the bar falls.
    const float level = Access::outMeter (*editor).getLevel();
    Access::tick (*editor);
    // With no new peak the bar falls by 0.025 of full scale per tick instead of dropping at once.
    EXPECT_NEAR (Access::outMeter (*editor).getLevel(), level - 0.025f, 1e-6f);
}

TEST_F (EditorTest, PaintsWithoutTouchingChildBounds)
{
    std::map<juce::Component*, juce::Rectangle<int>> before;
    for (auto* child : editor->getChildren())
        before[child] = child->getBounds();

    // The image matches the editor's size and starts cleared.
    juce::Image image (juce::Image::ARGB, 1080, 760, true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, true);

    for (auto* child : editor->getChildren())
        EXPECT_EQ (child->getBounds(), before[child]);

    // The header band and the title are drawn.
    EXPECT_NE (image.getPixelAt (540, 5), image.getPixelAt (540, 750));
}

TEST_F (EditorTest, DeletingTheEditorWithAMenuOpenIsHarmless)
{
    // Without any display the menus cannot open, so the test skips.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "a popup menu needs a display";

    // Both menus are opened and the editor deleted while they are up. Dismissing them afterwards
    // must apply no preset, which is checked by the unchanged generation.
    const int generation = processor.presetGeneration.load();
    editor->showPresetMenu();
    editor->showPacksMenu();
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    // Delivers the queued messages so the dismissal callbacks run before the checks.
    dispatchPendingMessages();
    // The processor no longer holds the deleted editor.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (processor.presetGeneration.load(), generation);
}
} // namespace
