/*
 * Draws the editor's widgets in the palette's colours by overriding LookAndFeel_V4 hooks for
 * toggles, combo boxes, rotary knobs, slider text boxes and popup-menu placement. The constructor
 * sets colour ids that the stock drawing code reads, and the overrides draw inside the bounds and
 * angles the framework passes in. Helpers for arcs, pills and power switches sit in an anonymous
 * namespace. pillText and valueArcOrigin are static, so they can be called without an instance.
 */
#include "editor/LookAndFeel.h"

namespace snvui
{
void fillDropDownArrow (juce::Graphics& g, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;
    juce::Path arrow;
    // The arrow hangs from a top edge 15 to 7 px from the right, 2 px above mid-height, with its
    // tip 11 px from the right and 3 px below mid-height. In a 24 px box the top edge is at y = 10
    // and the tip at y = 15.
    arrow.addTriangle (w - 15.0f, h / 2.0f - 2.0f, w - 7.0f, h / 2.0f - 2.0f, w - 11.0f, h / 2.0f + 3.0f);
    g.setColour (Palette::dim);
    g.fillPath (arrow);
}

namespace
{
// Used both as the stroke width of knob arcs and as the inset of their radius from the knob's
// outer radius.
constexpr float trackThickness = 3.2f;
constexpr float cornerRadius = 4.0f;

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromAngle, float toAngle, float thickness)
{
    juce::Path arc;
    // JUCE arc angles run clockwise from 12 o'clock, so an angle of 0 points straight up.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawPill (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, bool on, juce::Colour c)
{
    g.setColour (on ? c.withAlpha (0.25f) : Palette::panelHi);
    g.fillRoundedRectangle (r, cornerRadius);

    const auto outline = on ? c : Palette::dim;
    g.setColour (outline);
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);

    g.setFont (uiFont (12.0f, true));
    g.drawText (SonviraLookAndFeel::pillText (text, on), r, juce::Justification::centred, true);
}

void drawPowerSwitch (juce::Graphics& g, juce::Rectangle<float> r, bool on, bool highlighted, juce::Colour c)
{
    // The switch is a circle on the smaller side, centred in the bounds: a 30 x 20 area gives a 20
    // px circle.
    const auto d = juce::jmin (r.getWidth(), r.getHeight());
    const auto square = juce::Rectangle<float> (d, d).withCentre (r.getCentre());
    const auto cx = square.getCentreX();
    const auto cy = square.getCentreY();

    g.setColour (on ? c.withAlpha (0.22f) : Palette::bg);
    g.fillEllipse (square);

    const auto ring = on ? c : Palette::dim.withAlpha (highlighted ? 0.9f : 0.6f);
    g.setColour (ring);
    g.drawEllipse (square.reduced (0.5f), 1.2f);

    // The power symbol: a ring open at 12 o'clock with a stem through the gap.
    const auto radius = 0.26f * d;
    // Drawing from 0.7 to 2π − 0.7 radians leaves a gap of 1.4 radians centred on 12 o'clock. The
    // stem then runs from 1.5 px above the ring's top down to just above the centre. With d = 20
    // the radius is 5.2.
    strokeArc (g, cx, cy, radius, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, 1.6f);
    g.drawLine (cx, cy - radius - 1.5f, cx, cy - 0.5f, 1.6f);
}
} // namespace

// Outline colours are made transparent so the stock drawing shows no borders. drawComboBox reads
// backgroundColourId through the box, so a colour set on a single box overrides the one set here.
SonviraLookAndFeel::SonviraLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, Palette::panelHi);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::ComboBox::arrowColourId, Palette::dim);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha (0.25f));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::Slider::textBoxTextColourId, Palette::text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::panelHi);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextEditor::backgroundColourId, Palette::panelHi);
    setColour (juce::TextEditor::textColourId, Palette::text);
}

juce::String SonviraLookAndFeel::pillText (const juce::String& buttonText, bool on)
{
    return buttonText + (on ? "  ON" : "  OFF");
}

void SonviraLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool /*shouldDrawButtonAsDown*/)
{
    // The inset keeps the 1 px outline, which is stroked centred on the edge, inside the button's
    // bounds.
    const auto r = button.getLocalBounds().toFloat().reduced (1.5f);
    const auto on = button.getToggleState();
    // tickColourId carries each button's own colour, used for its fill and outline when it is on.
    const auto c = button.findColour (juce::ToggleButton::tickColourId);

    // Whether the text is empty picks the shape: a pill when there is text, a power switch when
    // there is none.
    if (button.getButtonText().isNotEmpty())
        drawPill (g, r, button.getButtonText(), on, c);
    else
        drawPowerSwitch (g, r, on, shouldDrawButtonAsHighlighted, c);
}

juce::Component* SonviraLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Checked in order: an explicit parent first, then the target's top-level component. Only when
    // neither is set does the base implementation choose.
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        return target->getTopLevelComponent();

    return juce::LookAndFeel_V2::getParentComponentForMenuOptions (options);
}

void SonviraLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    // The half-pixel inset puts the 1 px outline on pixel centres. jmax keeps the width and height
    // from going negative for boxes under 1 px.
    const auto r = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f),
                                           juce::jmax (0.0f, (float) height - 1.0f));

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, cornerRadius);
    g.setColour (Palette::dim.withAlpha (0.35f));
    g.drawRoundedRectangle (r, cornerRadius, 1.0f);

    fillDropDownArrow (g, width, height);
}

juce::Font SonviraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Font height is 60% of the box height, capped at 14. A 20 px box gives 12, and a 30 px box
    // gives 14 rather than 18.
    return uiFont (juce::jmin (0.6f * (float) box.getHeight(), 14.0f), false);
}

float SonviraLookAndFeel::valueArcOrigin (juce::Slider& slider, float rotaryStartAngle, float rotaryEndAngle)
{
    // The comparisons are strict, so a range of -12..0 or 0..1 starts at the start angle. A range
    // of -24..24 with angles -2.5..2.5 maps 0 to proportion 0.5 and starts at angle 0. Any skew is
    // included through valueToProportionOfLength.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        return rotaryStartAngle
               + (rotaryEndAngle - rotaryStartAngle) * (float) slider.valueToProportionOfLength (0.0);

    return rotaryStartAngle;
}

void SonviraLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider& slider)
{
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (3.0f);
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const auto cx = bounds.getCentreX();
    const auto cy = bounds.getCentreY();
    const auto arcRadius = juce::jmax (0.0f, radius - trackThickness);

    g.setColour (Palette::bg.brighter (0.15f));
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, trackThickness);

    const auto zeroAngle = valueArcOrigin (slider, rotaryStartAngle, rotaryEndAngle);
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (fill);
    // Taking the lower and higher angle draws the arc from whichever end comes first, so values
    // below a bipolar zero fill from the value up to the origin.
    strokeArc (g, cx, cy, arcRadius, juce::jmin (valueAngle, zeroAngle), juce::jmax (valueAngle, zeroAngle),
               trackThickness);

    // The knob sits 8.32 px inside the outer radius, leaving room for the track arc. The radius is
    // clamped at 0 for very small sliders.
    const auto knob = juce::jmax (0.0f, radius - 8.32f);
    const auto knobCircle = juce::Rectangle<float> (cx - knob, cy - knob, 2.0f * knob, 2.0f * knob);
    g.setGradientFill (juce::ColourGradient (Palette::panelHi.brighter (0.25f), cx, cy - knob, Palette::bg, cx,
                                             cy + knob, false));
    g.fillEllipse (knobCircle);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (knobCircle, 1.0f);

    juce::Path pointer;
    // The pointer is built pointing straight up from the origin: 2.8 px wide, starting 2 px inside
    // the knob's top and reaching 55% of the knob radius toward the centre. It is then rotated by
    // valueAngle and moved to the centre.
    pointer.addRoundedRectangle (-1.4f, 2.0f - knob, 2.8f, 0.55f * knob, 1.4f);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (cx, cy));
    g.setColour (Palette::text);
    g.fillPath (pointer);
}

juce::Label* SonviraLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Only the font and colours of the label the base class builds are changed.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (uiFont (11.0f, false));
    label->setColour (juce::Label::textColourId, Palette::dim.brighter (0.3f));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    return label;
}
} // namespace snvui
