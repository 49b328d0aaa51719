// The editor's widgets against a real processor's parameter tree: kinds, value-box texts and
// typed text, resets, panel layout, meter ballistics, note names and the pitch readout's texts.
#include <gtest/gtest.h>

#include "tests/ColourMatch.h"

#include "editor/Widgets.h"
#include "engine/PluginProcessor.h"

#include <cmath>
#include <limits>

using snvui::Control;
using snvui::Meter;
using snvui::ModulePanel;
using snvui::PitchReadout;

namespace
{
// Built from code points so the expected readout texts match character for character.
const juce::String cent = juce::String::charToString (0x00a2);
const juce::String arrow = juce::String::charToString (0x2192);
// Passed to every control; the tests check that it reaches the slider fill and the toggle tick.
const juce::Colour reverbColour { 0xff8a7dff };


// Gives each test a real processor, so controls and panels bind to its actual parameter tree, plus
// a look-and-feel for the tests that paint; those tests detach it again before their component
// goes out of scope.
class WidgetsTest : public ::testing::Test
{
protected:
    // Reads the parameter's real, unnormalised value, e.g. 80 for an 80 Hz cutoff.
    float rawValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Converts a real value to the 0…1 range and sets it as a host would; the tests read the
    // widget straight afterwards, so the binding must update it within this call.
    void setRealValue (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** The value box the slider shows under the knob. */
    static juce::Label* valueBox (juce::Slider& slider)
    {
        // The first Label child is taken as the slider's text box; the result is nullptr if the
        // slider has none.
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    }

    // A synthetic mouse event at the component's centre with the given modifiers and click count;
    // one timestamp serves as both the event time and the mouse-down time.
    juce::MouseEvent clickOn (juce::Component& c, juce::ModifierKeys mods, int clicks)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> centre { c.getWidth() / 2.0f, c.getHeight() / 2.0f };
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, centre, now, clicks, false };
    }

    SonviraZivarAtylesProcessor processor;
    snvui::SonviraLookAndFeel lookAndFeel;
};

//==============================================================================
TEST_F (WidgetsTest, ControlKindFollowsTheParameter)
{
    Control knob (processor.apvts, "hpf_freq", "Freq", reverbColour);
    // A continuous parameter gives a rotary knob with only the slider shown.
    EXPECT_EQ (knob.getKind(), Control::Kind::Rotary);
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_FALSE (knob.combo.isVisible());
    EXPECT_FALSE (knob.toggle.isVisible());
    EXPECT_EQ (knob.slider.findColour (juce::Slider::rotarySliderFillColourId), reverbColour);

    // A choice parameter gives a combo whose item IDs are the choice index plus one: 12 keys, from
    // ID 1 "C" to ID 12 "B".
    Control box (processor.apvts, "pc_key", "Key", reverbColour);
    EXPECT_EQ (box.getKind(), Control::Kind::Combo);
    EXPECT_TRUE (box.combo.isVisible());
    EXPECT_FALSE (box.slider.isVisible());
    ASSERT_EQ (box.combo.getNumItems(), 12);
    EXPECT_EQ (box.combo.getItemId (0), 1);
    EXPECT_EQ (box.combo.getItemText (0), "C");
    EXPECT_EQ (box.combo.getItemId (11), 12);
    EXPECT_EQ (box.combo.getItemText (11), "B");

    // A boolean parameter gives a toggle whose button text is the control's label.
    Control pill (processor.apvts, "rv_gate", "Gate", reverbColour);
    EXPECT_EQ (pill.getKind(), Control::Kind::Toggle);
    EXPECT_TRUE (pill.toggle.isVisible());
    EXPECT_EQ (pill.toggle.getButtonText(), "Gate");
    EXPECT_EQ (pill.toggle.findColour (juce::ToggleButton::tickColourId), reverbColour);
}

TEST_F (WidgetsTest, ComboAndToggleAreBoundBothWays)
{
    Control box (processor.apvts, "rv_type", "Type", reverbColour);
    // ID 3 is choice index 2; setting index 1 from the parameter side selects ID 2.
    box.combo.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (rawValue ("rv_type"), 2.0f);
    setRealValue ("rv_type", 1.0f);
    EXPECT_EQ (box.combo.getSelectedId(), 2);

    Control pill (processor.apvts, "rv_gate", "Gate", reverbColour);
    // A raw value above 0.5 counts as on.
    pill.toggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (rawValue ("rv_gate"), 0.5f);
    setRealValue ("rv_gate", 0.0f);
    EXPECT_FALSE (pill.toggle.getToggleState());
}

TEST_F (WidgetsTest, UnknownIdentifierGivesAnUnboundKnob)
{
    // An unknown ID falls back to an unbound rotary knob with a 0 to 10 range.
    Control knob (processor.apvts, "no_such_param", "Nothing", reverbColour);
    EXPECT_EQ (knob.getKind(), Control::Kind::Rotary);
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_EQ (knob.slider.getMinimum(), 0.0);
    EXPECT_EQ (knob.slider.getMaximum(), 10.0);
    knob.slider.setValue (3.0); // moves nothing else
}

// One value-box expectation: the parameter ID, the real value to set and the text the box must
// show.
struct ValueBoxCase
{
    const char* id;
    float value;
    const char* shown;
};

TEST_F (WidgetsTest, ValueBoxShowsTheParameterTextAndUnit)
{
    // Percent parameters store 0…1 and show 0…100; the number of decimals and the unit follow each
    // parameter.
    const ValueBoxCase cases[] = {
        { "pc_amount", 0.5f, "50 %" },     // percent
        { "dly_fb", 0.95f, "95 %" },       // percent with a maximum below 1
        { "in_gain", -6.5f, "-6.5 dB" },   // float with one decimal
        { "dbl_rate", 1.25f, "1.25 Hz" },  // float with two decimals
        { "cmp_ratio", 4.0f, "4.0 :1" },   // unit without letters
        { "eq_pres_q", 2.5f, "2.50" },     // no unit: no trailing blank
        { "hpf_freq", 80.0f, "80 Hz" },
        { "eq_air_freq", 12345.0f, "12345 Hz" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Control control (processor.apvts, c.id, "x", reverbColour);
        // The look-and-feel is attached before the value is set and detached at the end of each
        // case.
        control.setLookAndFeel (&lookAndFeel);
        setRealValue (c.id, c.value);

        auto* box = valueBox (control.slider);
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (box->getText(), c.shown);
        // The box must stay editable so that text can be typed into it.
        EXPECT_TRUE (box->isEditable());
        control.setLookAndFeel (nullptr);
    }
}

TEST_F (WidgetsTest, ValueBoxShowsTheDefaultAtOnce)
{
    // No value is set here, so the box must already show the 80 Hz default.
    Control control (processor.apvts, "hpf_freq", "Freq", reverbColour);
    auto* box = valueBox (control.slider);
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->getText().endsWith (" Hz")) << box->getText();
    EXPECT_EQ (box->getText().getFloatValue(), 80.0f);
}

struct TypedCase
{
    const char* id;
    const char* typed;
    float expected;
};

TEST_F (WidgetsTest, TypedTextSetsTheParameter)
{
    // Typed text is read up to the first blank, parsed as a number, scaled for percent parameters
    // (75 becomes 0.75) and clamped into range, so 250 becomes 1.
    const TypedCase cases[] = {
        { "pc_amount", "75 %", 0.75f },   // with the unit
        { "pc_amount", "75", 0.75f },     // without it
        { "pc_amount", "250", 1.0f },     // out of range: kept in range
        { "hpf_freq", "200 Hz", 200.0f },
        { "in_gain", "-6.5 dB", -6.5f },
        { "in_gain", "-6.5dB", -6.5f },   // the number's own parser stops at the unit
        { "eq_pres_q", "2.5", 2.5f },     // unit-less
        { "eq_pres_q", "0.7 wide", 0.7f }, // anything after the first blank is ignored
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + c.typed);
        Control control (processor.apvts, c.id, "x", reverbColour);
        auto* box = valueBox (control.slider);
        ASSERT_NE (box, nullptr);

        // sendNotificationSync makes the box hand the text to the slider within this call.
        box->setText (c.typed, juce::sendNotificationSync);
        // The tolerance is relative, 1e-4 × max(1, |expected|): 200 Hz allows 0.02 and 0.75 allows
        // 1e-4.
        EXPECT_NEAR (rawValue (c.id), c.expected, 1.0e-4f * std::max (1.0f, std::abs (c.expected)));
        EXPECT_NEAR (control.slider.getValue(), c.expected, 1.0e-4 * std::max (1.0f, std::abs (c.expected)));
    }
}

TEST_F (WidgetsTest, DoubleClickAndAltClickResetToTheDefault)
{
    struct ResetCase
    {
        const char* id;
        float moved;
        float defaultValue;
    };
    // For each case the parameter is moved, then reset to its default: 80 Hz, −18 dB and 0.2.
    const ResetCase cases[] = { { "hpf_freq", 300.0f, 80.0f }, { "cmp_thresh", -40.0f, -18.0f }, { "dly_fb", 0.8f, 0.2f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Control control (processor.apvts, c.id, "x", reverbColour);
        // Gives the slider a real size so the click centre lies inside it.
        control.setBounds (0, 0, 80, 100);
        auto& slider = control.slider;
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
        // The double-click reset value is the parameter's default.
        EXPECT_EQ (slider.getDoubleClickReturnValue(), (double) c.defaultValue);

        setRealValue (c.id, c.moved);
        ASSERT_NEAR (rawValue (c.id), c.moved, 1.0e-3f);
        // A left-button double-click returns the parameter to its default.
        slider.mouseDoubleClick (clickOn (slider, juce::ModifierKeys::leftButtonModifier, 2));
        EXPECT_NEAR (rawValue (c.id), c.defaultValue, 1.0e-4f);

        setRealValue (c.id, c.moved);
        const auto altClick = clickOn (slider, juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                   | juce::ModifierKeys::leftButtonModifier), 1);
        // Alt with the left button on mouse-down resets as well; mouseUp completes the gesture.
        slider.mouseDown (altClick);
        slider.mouseUp (altClick);
        EXPECT_NEAR (rawValue (c.id), c.defaultValue, 1.0e-4f);
    }
}

TEST_F (WidgetsTest, SliderHasNoPopupDisplayAndABoxBelow)
{
    Control control (processor.apvts, "dly_time", "Time", reverbColour);
    // Rotary drag in both directions, an editable 70 × 14 box below the knob, and no popup bubble
    // while dragging.
    EXPECT_EQ (control.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (control.slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (control.slider.getTextBoxWidth(), 70);
    EXPECT_EQ (control.slider.getTextBoxHeight(), 14);
    EXPECT_TRUE (control.slider.isTextBoxEditable());
    EXPECT_EQ (control.slider.getCurrentPopupDisplay(), nullptr);
}

//==============================================================================
struct ControlLayoutCase
{
    // The control's size and the bounds its single visible widget must get.
    const char* id;
    int w, h;
    juce::Rectangle<int> widget;
};

TEST_F (WidgetsTest, ControlPlacesItsWidget)
{
    // A knob takes everything below a label of up to 14 pixels, so at a height of 10 it gets y 10
    // and height 0; a combo is 22 high and 4 narrower, centred below the label; a toggle is 24
    // high and 6 narrower, centred in the full height.
    const ControlLayoutCase cases[] = {
        { "hpf_freq", 90, 110, { 0, 14, 90, 96 } },
        { "hpf_freq", 90, 10, { 0, 10, 90, 0 } },
        { "pc_key", 90, 60, { 2, 26, 86, 22 } },   // 14 + (60 - 14 - 22) / 2
        { "rv_gate", 90, 60, { 3, 18, 84, 24 } },  // (60 - 24) / 2
        { "rv_gate", 4, 10, { 3, -7, 0, 24 } },    // never a negative width
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.w) + "x" + juce::String (c.h));
        Control control (processor.apvts, c.id, "x", reverbColour);
        control.setBounds (0, 0, c.w, c.h);
        // Picks whichever widget the control's kind made visible.
        const auto& widget = control.getKind() == Control::Kind::Rotary ? static_cast<juce::Component&> (control.slider)
                             : control.getKind() == Control::Kind::Combo ? static_cast<juce::Component&> (control.combo)
                                                                         : static_cast<juce::Component&> (control.toggle);
        EXPECT_EQ (widget.getBounds(), c.widget);
    }
}

struct PanelLayoutCase
{
    int w, h;
    // Pairs of parameter ID and label; the label is compared with getLabel.
    ModulePanel::ParamList params;
    std::vector<juce::Rectangle<int>> expected;
};

TEST_F (WidgetsTest, PanelLaysOutOneTwoAndSevenControls)
{
    // Seven reverb parameters, the largest case.
    const ModulePanel::ParamList reverb { { "rv_type", "Type" },         { "rv_size", "Size" },
                                          { "rv_predelay", "Pre-Delay" }, { "rv_damp", "Damp" },
                                          { "rv_width", "Width" },        { "rv_mix", "Mix" },
                                          { "rv_gate", "Gate" } };
    // For 400 × 200 the inset area is 388 × 188 and the body is 166 high from y 28: 388 / 4 = 97
    // and 166 / 2 = 83, so the columns start at 6, 103, 200 and 297, and each cell is shrunk by 2
    // on every side.
    const PanelLayoutCase cases[] = {
        // area (6, 6, 188, 148), body from y 28, 126 high: one control at most 90 x 110, centred.
        { 200, 160, { { "rv_size", "Size" } }, { { 55, 36, 90, 110 } } },
        // a small panel: the single control shrinks to the body
        { 60, 80, { { "rv_size", "Size" } }, { { 6, 28, 48, 46 } } },
        // two: one column of two stacked cells 188 x 63, shrunk by 2
        { 200, 160, { { "rv_size", "Size" }, { "rv_mix", "Mix" } }, { { 8, 30, 184, 59 }, { 8, 93, 184, 59 } } },
        // seven: four columns of 97 and two rows of 83, the last cell empty
        { 400, 200, reverb,
          { { 8, 30, 93, 79 }, { 105, 30, 93, 79 }, { 202, 30, 93, 79 }, { 299, 30, 93, 79 },
            { 8, 113, 93, 79 }, { 105, 113, 93, 79 }, { 202, 113, 93, 79 } } },
        // smaller than the margins: nothing negative
        { 10, 10, { { "rv_size", "Size" }, { "rv_mix", "Mix" } }, { { 8, 8, 0, 0 }, { 8, 8, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h) + " with " + juce::String ((int) c.params.size()));
        ModulePanel panel (processor.apvts, "REVERB", "rv_on", reverbColour, c.params);
        panel.setBounds (0, 0, c.w, c.h);

        // One control per listed parameter, in list order, each labelled by its pair's second
        // element.
        ASSERT_EQ (panel.controls.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ (panel.controls[i]->getBounds(), c.expected[i]) << "control " << i;
            EXPECT_EQ (panel.controls[i]->getLabel(), c.params[i].second);
            EXPECT_TRUE (panel.controls[i]->isVisible());
        }
    }
}

TEST_F (WidgetsTest, PanelPowerSwitchIsBoundAndPlaced)
{
    // With no controls, only the header's switch and status matter.
    ModulePanel panel (processor.apvts, "REVERB", "rv_on", reverbColour, {});
    panel.setBounds (0, 0, 200, 160);

    // At 200 × 160 the switch is a 20-pixel square at (11, 7) with no text of its own.
    EXPECT_EQ (panel.power.getBounds(), juce::Rectangle<int> (11, 7, 20, 20));
    EXPECT_TRUE (panel.power.getButtonText().isEmpty());
    EXPECT_EQ (panel.power.getTooltip(), "Module on/off (bypass)");
    // The status starts empty, so nothing is drawn at the header's right.
    EXPECT_TRUE (panel.status.isEmpty());

    // The switch and rv_on follow each other in both directions.
    panel.power.setToggleState (true, juce::sendNotificationSync);
    EXPECT_GT (rawValue ("rv_on"), 0.5f);
    setRealValue ("rv_on", 0.0f);
    EXPECT_FALSE (panel.power.getToggleState());

    panel.setBounds (0, 0, 20, 12); // tiny: the switch shrinks to nothing, never below
    // In a 20 × 12 panel the switch keeps its origin and shrinks to 6 × 0 rather than going
    // negative.
    EXPECT_EQ (panel.power.getBounds(), juce::Rectangle<int> (11, 7, 6, 0));
}

TEST_F (WidgetsTest, SwitchedOffPanelVeilsItsBody)
{
    // Seven controls leave the last cell empty, so its pixels show the panel itself.
    ModulePanel panel (processor.apvts, "REVERB", "rv_on", reverbColour,
                       { { "rv_type", "Type" }, { "rv_size", "Size" }, { "rv_predelay", "Pre" }, { "rv_damp", "Damp" },
                         { "rv_width", "Width" }, { "rv_mix", "Mix" }, { "rv_gate", "Gate" } });
    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds (0, 0, 400, 200);

    // dontSendNotification leaves rv_on alone; only the button state drives the painting here.
    auto render = [&panel] (bool on)
    {
        panel.power.setToggleState (on, juce::dontSendNotification);
        return panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    };

    const auto onImage = render (true);
    const auto offImage = render (false);
    // This point lies in the eighth grid cell, x 299 to 392 and y 113 to 192 in the seven-control
    // layout, which holds no control.
    const auto emptyCell = juce::Point<int> (340, 150);

    EXPECT_EQ (onImage.getPixelAt (emptyCell.x, emptyCell.y), snvui::Palette::panel);
    // When switched off, the body is overlaid with the background colour at alpha 0.35; a
    // tolerance of 2 allows for rounding.
    EXPECT_TRUE (near (offImage.getPixelAt (emptyCell.x, emptyCell.y),
                       snvui::Palette::panel.overlaidWith (snvui::Palette::bg.withAlpha (0.35f)), 2));

    // The outline at the middle of the left edge: the module colour when on, faint white when off.
    const auto onEdge = onImage.getPixelAt (3, 100);
    const auto offEdge = offImage.getPixelAt (3, 100);
    // The outline at x 3 sits inside the 6-pixel inset; when on, its blue channel must exceed the
    // switched-off value by more than 40.
    EXPECT_GT (onEdge.getBlue(), offEdge.getBlue() + 40) << onEdge.toString() << " " << offEdge.toString();
    panel.setLookAndFeel (nullptr);
}


/** Pixels in a rectangle of an image close to a colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    // Counts the pixels in the half-open area whose colour is within `tolerance` of `colour`, as
    // judged by near.
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}

TEST_F (WidgetsTest, KnobsAndBoxesPaintTheirLabelTogglesDoNot)
{
    const struct
    {
        const char* id;
        // Whether the control draws its label.
        bool labelled;
    } cases[] = { { "rv_size", true }, { "rv_type", true }, { "rv_gate", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        Control control (processor.apvts, c.id, "Size", reverbColour);
        control.setLookAndFeel (&lookAndFeel);
        control.setBounds (0, 0, 90, 60);

        // Only the control's own painting: its label sits in the top 14 pixels.
        juce::Image image (juce::Image::ARGB, 90, 60, true);
        {
            juce::Graphics g (image);
            // paint is called on the control alone, so children such as the slider and the toggle
            // are not drawn.
            control.paint (g);
        }
        // More than five pixels in the dim label colour within the top 14 rows count as a drawn
        // label.
        const auto dimPixels = countNear (image, { 0, 0, 90, 14 }, snvui::Palette::dim, 2);
        // For a toggle, the control's own paint must leave every one of the 90 × 60 pixels
        // transparent black.
        if (c.labelled)
            EXPECT_GT (dimPixels, 5);
        else
            EXPECT_EQ (countNear (image, { 0, 0, 90, 60 }, juce::Colours::transparentBlack, 0), 90 * 60);
        control.setLookAndFeel (nullptr);
    }
}

TEST_F (WidgetsTest, PanelStatusShowsAtTheRightOfTheHeaderOnlyWhenSet)
{
    ModulePanel panel (processor.apvts, "COMPRESSOR", "cmp_on", reverbColour, { { "cmp_thresh", "Thresh" } });
    panel.setLookAndFeel (&lookAndFeel);
    panel.setBounds (0, 0, 300, 160);
    // The header strip at the right of a 300-wide panel, where the status is drawn.
    const juce::Rectangle<int> headerRight { 200, 3, 87, 26 };

    auto warmPixels = [&]
    {
        return countNear (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f), headerRight,
                          snvui::Palette::warm, 40);
    };

    // With no status, no pixel in the strip is near the warm colour; a tolerance of 40 catches
    // anti-aliased text edges once a status is set.
    EXPECT_EQ (warmPixels(), 0);
    panel.status = "GR -3.0 dB";
    EXPECT_GT (warmPixels(), 5);
    panel.setLookAndFeel (nullptr);
}

//==============================================================================
struct ScaleCase
{
    float peak;
    float scale;
};

// A linear peak is turned into decibels, clamped to −60…+3 dB and scaled as (dB + 60) / 63, so
// 0.01 (−40 dB) gives 20/63 ≈ 0.317. Zero, negative values, NaN and −∞ give 0, and +∞ gives 1.
TEST (MeterScale, MapsLinearPeaksOntoMinus60ToPlus3Decibels)
{
    const float inf = std::numeric_limits<float>::infinity();
    const ScaleCase cases[] = {
        { 0.0f, 0.0f },
        { -0.5f, 0.0f },
        { -inf, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 1.0e-6f, 0.0f },          // −120 dB: floored at −60
        { 0.001f, 0.0f },           // −60 dB
        { 0.01f, 20.0f / 63.0f },   // −40 dB
        { 0.5f, (60.0f + 20.0f * std::log10 (0.5f)) / 63.0f },
        { 1.0f, 60.0f / 63.0f },    // 0 dB full scale
        { 1.4126f, 1.0f },          // just above +3 dB
        { 10.0f, 1.0f },
        { inf, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Meter::scaleValue (c.peak), c.scale, 1.0e-6f) << "peak " << c.peak;

    // 1.4125 is about 2.9998 dB, a hair under the +3 dB top, so it scales to about 0.999996.
    const auto justUnder = Meter::scaleValue (1.4125f);
    EXPECT_LT (justUnder, 1.0f);
    EXPECT_GT (justUnder, 0.9999f);
}

TEST (MeterBallistics, BarFallsAndMarkerHoldsThenFalls)
{
    // The caption is given at construction, and the bar and the marker both start at 0.
    Meter meter ("IN");
    EXPECT_EQ (meter.getCaption(), "IN");
    EXPECT_EQ (meter.getLevel(), 0.0f);
    EXPECT_EQ (meter.getPeak(), 0.0f);

    // scaleValue(2) is 1, so the bar and the marker both land at the top and the hold starts at 40
    // ticks.
    meter.setLevel (2.0f); // one tick above the top of the scale
    EXPECT_EQ (meter.getLevel(), 1.0f);
    EXPECT_EQ (meter.getPeak(), 1.0f);
    EXPECT_EQ (meter.getHoldTicks(), 40);

    // tick, bar, marker, hold ticks left: the bar falls 0.025 a tick; the marker holds 40 ticks
    // after the tick that reached it, then falls 0.01 a tick.
    struct Row
    {
        int tick;
        float level, peak;
        int hold;
    };
    // Tick 90 is 50 ticks past the hold, so the marker reads 1 − 50 × 0.01 = 0.5; it reaches 0 at
    // tick 140.
    const Row rows[] = {
        { 1, 0.975f, 1.0f, 39 },  { 2, 0.95f, 1.0f, 38 },  { 20, 0.5f, 1.0f, 20 }, { 39, 0.025f, 1.0f, 1 },
        { 40, 0.0f, 1.0f, 0 },    { 41, 0.0f, 0.99f, 0 },  { 42, 0.0f, 0.98f, 0 }, { 90, 0.0f, 0.50f, 0 },
        { 140, 0.0f, 0.0f, 0 },
    };

    int tick = 0;
    int firstSilentTick = -1;
    for (const auto& row : rows)
    {
        // Each setLevel call is one tick, and the silent ticks drive the falls.
        while (tick < row.tick)
        {
            meter.setLevel (0.0f);
            ++tick;
            // Records the first tick on which the bar reads exactly 0.
            if (firstSilentTick < 0 && meter.getLevel() == 0.0f)
                firstSilentTick = tick;
        }
        SCOPED_TRACE ("tick " + std::to_string (tick));
        EXPECT_NEAR (meter.getLevel(), row.level, 1.0e-4f);
        EXPECT_NEAR (meter.getPeak(), row.peak, 1.0e-4f);
        if (row.tick <= 40)
        {
            EXPECT_EQ (meter.getHoldTicks(), row.hold);
        }
    }

    // 40 ticks in exact arithmetic; single precision may leave a sliver for one more.
    EXPECT_GE (firstSilentTick, 40);
    EXPECT_LE (firstSilentTick, 41);
}

TEST (MeterBallistics, LouderTickRestartsTheHoldAndTheBarFollowsRises)
{
    Meter meter ("OUT");
    meter.setLevel (0.1f);
    // A rise is taken at once: after a single tick the bar equals the scaled level.
    const auto low = Meter::scaleValue (0.1f);
    EXPECT_EQ (meter.getLevel(), low);

    for (int i = 0; i < 10; ++i)
        meter.setLevel (0.01f); // quieter: marker holds
    EXPECT_EQ (meter.getPeak(), low);
    // Ten quieter ticks take the hold from 40 down to 30 while the marker stays put.
    EXPECT_EQ (meter.getHoldTicks(), 30);

    meter.setLevel (1.0f); // louder: bar jumps, marker and hold restart
    EXPECT_EQ (meter.getLevel(), 60.0f / 63.0f);
    EXPECT_EQ (meter.getPeak(), 60.0f / 63.0f);
    EXPECT_EQ (meter.getHoldTicks(), 40);

    // A tick equal to the marker also restarts the hold, so a level that is not below the marker
    // counts as reaching it.
    meter.setLevel (1.0f); // the same value reaches the marker again
    EXPECT_EQ (meter.getHoldTicks(), 40);
}

TEST (MeterPaint, PeakMarkerTurnsHotInTheTopOfTheScale)
{
    snvui::SonviraLookAndFeel lookAndFeel;
    Meter meter ("IN");
    meter.setLookAndFeel (&lookAndFeel);
    meter.setBounds (0, 0, 228, 26); // bar from x 28, 200 wide

    auto markerColour = [&meter]
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
        // The marker's pixel is at x = 28 + peak × 200, kept within the bar.
        const auto x = juce::jlimit (28, 227, (int) std::floor (28.0f + meter.getPeak() * 200.0f));
        return image.getPixelAt (x, 13);
    };

    // 1.0 scales to 60/63 ≈ 0.952, below the hot zone, so the marker at x 218 is drawn in the text
    // colour.
    meter.setLevel (1.0f);
    EXPECT_EQ (markerColour(), snvui::Palette::text);
    // 1.4 scales to about 0.9988, which puts the marker at x 227.
    meter.setLevel (1.4f); // about +2.9 dB: above 0.985
    EXPECT_EQ (markerColour(), snvui::Palette::hot);

    // The bar's left end is the accent colour whatever the level.
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    const auto left = image.getPixelAt (32, 13);
    // At x 32, near the bar's left end, the green channel must be within 6 of the accent colour.
    EXPECT_NEAR (left.getGreen(), snvui::Palette::accent.getGreen(), 6);
    meter.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (NoteName, NamesRoundedNotesWithOctave)
{
    // Notes round to the nearest integer with halves going away from zero (59.5 becomes 60, −0.5
    // becomes −1); the octave is floor(n / 12) − 1, so −1 is B-2, −13 is B-3 and 60 is C4.
    const struct
    {
        float note;
        const char* name;
    } cases[] = {
        { 60.0f, "C4" },  { 69.0f, "A4" },   { 61.5f, "D4" },   { 0.0f, "C-1" },   { -1.0f, "B-2" },
        { 127.0f, "G9" }, { 59.5f, "C4" },   { 59.49f, "B3" },  { -0.5f, "B-2" },  { -0.49f, "C-1" },
        { -12.0f, "C-2" }, { -13.0f, "B-3" }, { 11.0f, "B-1" },  { 12.0f, "C0" },   { 70.0f, "A#4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (snvui::noteName (c.note), c.name) << c.note;
}

TEST (NoteName, NoNameForValuesThatAreNoNote)
{
    // NaN, infinity and values too large to be a note all give an empty string.
    EXPECT_EQ (snvui::noteName (std::numeric_limits<float>::quiet_NaN()), "");
    EXPECT_EQ (snvui::noteName (std::numeric_limits<float>::infinity()), "");
    EXPECT_EQ (snvui::noteName (1.0e30f), "");
}

TEST (PitchReadoutText, DeviationInCentsWithColour)
{
    using snvui::Palette;
    // The deviation is the distance to the nearest note in cents, rounded. A non-negative
    // deviation gets "+", so +0.3 prints "+0" while −0.3 prints "0". Deviations from −9 to +0.3
    // here are accent, and 11 cents or more either way are warm.
    const struct
    {
        float note;
        juce::String text;
        juce::Colour colour;
    } cases[] = {
        { 69.2f, "+20" + cent, Palette::warm },
        { 68.95f, "-5" + cent, Palette::accent },
        { 69.0f, "+0" + cent, Palette::accent },
        { 69.003f, "+0" + cent, Palette::accent },  // +0.3 cents
        { 68.997f, "0" + cent, Palette::accent },   // −0.3 cents: no sign
        { 60.11f, "+11" + cent, Palette::warm },
        { 59.91f, "-9" + cent, Palette::accent },
        { 69.5f, "-50" + cent, Palette::warm },     // halves round up to the next note
        { 69.49f, "+49" + cent, Palette::warm },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PitchReadout::deviationText (c.note), c.text) << c.note;
        EXPECT_EQ (PitchReadout::deviationColour (c.note), c.colour) << c.note;
    }
}

TEST (PitchReadoutText, CorrectionText)
{
    // The correction text is an arrow, the target's note name, two blanks and the cents rounded
    // with the same sign rule, so 3.6 gives "+4" and −0.4 gives "0". When inactive the text is
    // "correction off" whatever the target.
    const struct
    {
        bool active;
        float target, cents;
        juce::String text;
    } cases[] = {
        { true, 69.0f, -12.4f, arrow + " A4  -12" + cent },
        { true, 60.0f, 0.0f, arrow + " C4  +0" + cent },
        { true, 61.0f, 3.6f, arrow + " C#4  +4" + cent },
        { true, 61.0f, -0.4f, arrow + " C#4  0" + cent },
        { false, 69.0f, -12.4f, "correction off" },
        { false, -1.0f, 0.0f, "correction off" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PitchReadout::correctionText (c.active, c.target, c.cents), c.text);
}

TEST (PitchReadoutUpdate, StoresValuesAndPaintsEveryState)
{
    snvui::SonviraLookAndFeel lookAndFeel;
    PitchReadout readout;
    readout.setLookAndFeel (&lookAndFeel);
    readout.setBounds (0, 0, 250, 68);
    // Before any update the readout shows no note (−1), no correction and is inactive.
    EXPECT_EQ (readout.getDetectedNote(), -1.0f);
    EXPECT_EQ (readout.getTargetNote(), -1.0f);
    EXPECT_EQ (readout.getCorrectionCents(), 0.0f);
    EXPECT_FALSE (readout.isActive());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The states include no detection (−1), an inactive readout, NaN everywhere and an
    // out-of-range note; each one is painted through a snapshot.
    const struct
    {
        float detected, target, cents;
        bool active;
    } states[] = { { -1.0f, 69.0f, 0.0f, true }, { 69.2f, 69.0f, -20.0f, true }, { 68.95f, 69.0f, 5.0f, false },
                   { nan, nan, nan, true }, { 1.0e30f, 0.0f, 0.0f, true } };

    for (const auto& s : states)
    {
        readout.update (s.detected, s.target, s.cents, s.active);
        EXPECT_EQ (readout.isActive(), s.active);
        // NaN never compares equal to itself, so only the other detected values are checked.
        if (! std::isnan (s.detected))
        {
            EXPECT_EQ (readout.getDetectedNote(), s.detected);
        }
        readout.createComponentSnapshot (readout.getLocalBounds(), true, 1.0f);
    }
    readout.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (PresetButtonBadge, TakesTextWidthPlusTwelveAtMostHalfTheContent)
{
    // The badge's width must match the width of its text measured in this bold 9.5-point font.
    const auto font = snvui::uiFont (9.5f, true);
    const auto shortWidth = (int) std::ceil (snvui::compat::stringWidth (font, "ARIA"));
    ASSERT_GT (shortWidth, 10);

    // The width is the text width plus 12, capped at half the content width: 200 allows at most
    // 100, 21 allows 10 by integer halving, and 0 allows 0.
    EXPECT_EQ (snvui::PresetButton::badgeWidth ("ARIA", 200), shortWidth + 12);
    EXPECT_EQ (snvui::PresetButton::badgeWidth ("A VERY LONG PACK NAME THAT GOES ON AND ON", 200), 100);
    EXPECT_EQ (snvui::PresetButton::badgeWidth ("ARIA", 21), 10);
    EXPECT_EQ (snvui::PresetButton::badgeWidth ("ARIA", 0), 0);
}

TEST (PresetButtonPaint, BadgeSitsAtTheRightOfTheContent)
{
    snvui::SonviraLookAndFeel lookAndFeel;
    snvui::PresetButton button ("Presets");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 236, 32);
    // presetText and badgeText are drawn fields separate from the button's own text, which stays
    // "Presets".
    button.presetText = "Airy Pop Lead";

    // Content runs from x 10 to x 210 (200 wide); a badge ends at its right edge.
    auto badgeFill = [&button] { return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f).getPixelAt (208, 16); };
    const auto expectedBadge = snvui::Palette::panelHi.overlaidWith (snvui::Palette::accent.withAlpha (0.16f));

    // x 208 lies just inside the content's right edge at 210; without badge text that point shows
    // the plain panelHi fill.
    EXPECT_EQ (badgeFill(), snvui::Palette::panelHi);
    button.badgeText = "NOT INSTALLED";
    EXPECT_TRUE (near (badgeFill(), expectedBadge, 2));
    EXPECT_TRUE (button.getButtonText() == "Presets");
    button.setLookAndFeel (nullptr);
}

TEST (PresetButtonPaint, PressedLooksLikeHighlighted)
{
    snvui::PresetButton button ("Presets");
    button.setBounds (0, 0, 236, 32);
    button.presetText = "Airy Pop Lead";
    button.badgeText = "ARIA";

    // paintButton is called directly with no look-and-feel attached, and the hover and pressed
    // states are passed in as flags.
    auto draw = [&button] (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 236, 32, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };

    const auto normal = draw (false, false);
    const auto over = draw (true, false);
    const auto pressed = draw (false, true);
    // The normal fill is exactly panelHi, and hovering brightens it by 0.08.
    EXPECT_TRUE (near (normal.getPixelAt (100, 4), snvui::Palette::panelHi, 0));
    EXPECT_TRUE (near (over.getPixelAt (100, 4), snvui::Palette::panelHi.brighter (0.08f), 1));
    // The pressed image must match the hovered one pixel for pixel.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 236; ++x)
            ASSERT_EQ (over.getPixelAt (x, y), pressed.getPixelAt (x, y)) << x << "," << y;

    // The arrow sits 7 to 15 pixels in from the right, as on a combo box.
    EXPECT_TRUE (near (normal.getPixelAt (225, 15), snvui::Palette::dim, 10));
}
} // namespace
