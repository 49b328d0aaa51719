/*
 * Implements the editor's reusable widgets. A Control looks up its parameter in the value tree and
 * becomes a combo box, a toggle or a rotary knob, bound through the matching attachment. A
 * ModulePanel builds its Controls from (id, label) pairs, binds its power switch and lays the
 * Controls out in a two-row grid. Meter, PitchReadout and PresetButton hold plain state that the
 * editor writes from its timer, and they draw only from that state in paint. A note-name helper
 * and cent formatting serve the pitch readout.
 */
#include "editor/Widgets.h"

#include <cmath>

namespace snvui
{
namespace
{
const juce::String centSign = juce::String::charToString (0x00a2);
const juce::String rightArrow = juce::String::charToString (0x2192);
const juce::String emDash = juce::String::charToString (0x2014);

// Corner radius and title-strip height used by ModulePanel::paint.
constexpr float panelCorner = 8.0f;
constexpr float panelHeaderHeight = 26.0f;

/** Whole cents with a "+" for zero and above, then the cent sign: "+20¢", "-5¢", "0¢". */
juce::String signedCents (float cents)
{
    // The sign is chosen before rounding, so -0.3 gives "0¢" with no sign while 0.3 gives "+0¢".
    return (cents >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (cents)) + centSign;
}

/** Cents between a note and the nearest whole note (halves away from zero). */
float deviationCents (float detectedNote)
{
    // 60.3 gives 30 cents, and 60.7 gives -30, measured from 61; 60.5 rounds up to 61 and gives
    // -50.
    return (detectedNote - std::round (detectedNote)) * 100.0f;
}
} // namespace

juce::String noteName (float noteNumber)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // A value that is no note at all (or far beyond any octave) has no name.
    if (! std::isfinite (noteNumber) || std::abs (noteNumber) > 1.0e6f)
        return {};

    // Takes the nearest note, then a pitch class kept in 0 to 11 even for negatives, and an octave
    // numbered so that 60 is C4: 61 gives C#4 and -1 gives B-2.
    const auto n = (int) std::round (noteNumber);
    const auto pitchClass = ((n % 12) + 12) % 12;
    const auto octave = (int) std::floor ((double) n / 12.0) - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}

//==============================================================================
Control::Control (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                  const juce::String& labelText, juce::Colour moduleColour)
    : label (labelText), colour (moduleColour)
{
    // getParameter gives null for an unknown id; then both casts fail and the control becomes an
    // unbound knob.
    auto* parameter = tree.getParameter (paramId);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
    {
        kind = Kind::Combo;
        // Item ids start at 1 because a combo box reserves 0 for no selection; the attachment maps
        // id 1 to the first choice.
        combo.addItemList (choice->choices, 1);
        addAndMakeVisible (combo);
        comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, paramId, combo);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
    {
        kind = Kind::Toggle;
        // The toggle carries the label as its own text, which is why paint draws no label for this
        // kind.
        toggle.setButtonText (label);
        toggle.setColour (juce::ToggleButton::tickColourId, colour);
        addAndMakeVisible (toggle);
        toggleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, paramId, toggle);
    }
    else
    {
        setUpRotary (tree, paramId, parameter);
    }
}

void Control::setUpRotary (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                           juce::RangedAudioParameter* parameter)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The value box sits below the knob, is editable and is 70 × 14 px.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 14);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    // No popup bubble appears while dragging; the value box shows the value instead.
    slider.setPopupDisplayEnabled (false, false, nullptr);
    addAndMakeVisible (slider);

    // An unknown identifier leaves an unbound knob with the framework's default range.
    if (parameter == nullptr)
        return;

    sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, paramId, slider);

    // Replace what the attachment installed: the reset goes to the real default, the value box
    // carries the unit, and typed text may carry it too.
    slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                      juce::ModifierKeys::altModifier);

    const auto unit = parameter->getLabel();
    slider.textFromValueFunction = [parameter, unit] (double value)
    {
        // The parameter formats its own value, and a non-empty unit is appended after a space:
        // "250" with unit "Hz" gives "250 Hz".
        const auto text = parameter->getText (parameter->convertTo0to1 ((float) value), 8);
        return unit.isEmpty() ? text : text + " " + unit;
    };
    slider.valueFromTextFunction = [parameter] (const juce::String& text)
    {
        // Only the text before the first space is parsed, so "250 Hz" reads as 250; text without a
        // space is parsed whole.
        const auto number = text.upToFirstOccurrenceOf (" ", false, false);
        return (double) parameter->convertFrom0to1 (parameter->getValueForText (number));
    };
    // Redraws the value box at once in the new format.
    slider.updateText();
}

void Control::paint (juce::Graphics& g)
{
    if (kind == Kind::Toggle)
        return; // the pill carries its own label

    g.setColour (Palette::dim);
    g.setFont (uiFont (11.0f, true));
    g.drawText (label.toUpperCase(), 0, 0, getWidth(), juce::jmin (getHeight(), labelHeight),
                juce::Justification::centred, true);
}

void Control::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto lh = juce::jmin (h, labelHeight);

    switch (kind)
    {
        // The toggle is 24 px high and centred, with 3 px side insets. The combo is 22 px high,
        // centred in the space under the label. The knob fills everything under the label.
        case Kind::Toggle: toggle.setBounds (3, (h - 24) / 2, w - 6, 24); break;
        case Kind::Combo:  combo.setBounds (2, lh + (h - lh - 22) / 2, w - 4, 22); break;
        case Kind::Rotary: slider.setBounds (0, lh, w, h - lh); break;
    }
}

//==============================================================================
ModulePanel::ModulePanel (juce::AudioProcessorValueTreeState& tree, const juce::String& titleText,
                          const juce::String& onOffParamId, juce::Colour moduleColour, ParamList params)
    : title (titleText), colour (moduleColour)
{
    power.setColour (juce::ToggleButton::tickColourId, colour);
    power.setTooltip ("Module on/off (bypass)");
    // Title, outline and veil follow the switch at once, however it was switched; hovering
    // over the switch repaints only the switch.
    power.onStateChange = [this, shownOn = false]() mutable
    {
        // shownOn starts false, matching a toggle's initial state, and lives inside the lambda, so
        // a repeat of the same state does nothing.
        if (power.getToggleState() != shownOn)
        {
            shownOn = power.getToggleState();
            repaint();
        }
    };
    addAndMakeVisible (power);
    // Without a switch parameter the power button stays unbound and off, so the panel paints as
    // switched off.
    if (tree.getParameter (onOffParamId) != nullptr)
        powerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, onOffParamId, power);

    for (const auto& [paramId, labelText] : params)
    {
        // Controls keep the order of the pairs, which is their order in the grid.
        controls.push_back (std::make_unique<Control> (tree, paramId, labelText, colour));
        addAndMakeVisible (*controls.back());
    }
}

void ModulePanel::paint (juce::Graphics& g)
{
    const auto on = power.getToggleState();
    const auto r = getLocalBounds().toFloat().reduced (3.0f);

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (r, panelCorner);
    // The outline and title take the module colour while on, and fade to faint white and dim while
    // off.
    g.setColour (on ? colour.withAlpha (0.55f) : juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (r, panelCorner, 1.0f);

    // The title strip is inset 10 px on each side and at most 26 px high. The title is moved 22 px
    // further right to clear the power switch, and the status badge sits at the strip's right end.
    const auto header = juce::Rectangle<float> (r.getX() + 10.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 20.0f),
                                                juce::jmin (r.getHeight(), panelHeaderHeight));

    g.setColour (on ? colour : Palette::dim);
    g.setFont (uiFont (13.0f, true));
    g.drawText (title, header.withTrimmedLeft (22.0f), juce::Justification::centredLeft, true);

    if (status.isNotEmpty())
    {
        g.setColour (Palette::warm);
        g.setFont (uiFont (11.0f, false));
        g.drawText (status, header, juce::Justification::centredRight, true);
    }

    // The veil lies under the controls: children paint after their parent.
    if (! on)
    {
        g.setColour (Palette::bg.withAlpha (0.35f));
        // The veil covers everything below the title strip.
        g.fillRoundedRectangle (r.withTrimmedTop (panelHeaderHeight), panelCorner);
    }
}

void ModulePanel::resized()
{
    const auto area = getLocalBounds().reduced (6);
    const auto hh = juce::jmin (area.getHeight(), headerHeight);

    power.setBounds (11, 7, juce::jmax (0, juce::jmin (area.getWidth(), 22) - 2), juce::jmax (0, hh - 2));

    const auto n = (int) controls.size();
    if (n == 0)
        return;

    const auto bodyTop = area.getY() + hh;
    const auto bodyHeight = area.getHeight() - hh;

    if (n == 1)
    {
        // A single control is centred at no more than 90 × 110 px.
        const auto w = juce::jmin (area.getWidth(), 90);
        const auto h = juce::jmin (bodyHeight, 110);
        controls.front()->setBounds (area.getX() + (area.getWidth() - w) / 2, bodyTop + (bodyHeight - h) / 2, w, h);
        return;
    }

    // Same count as the editor's panelColumns. With 7 controls there are 4 columns: indexes 0 to 3
    // sit on top, 4 to 6 below, and the last cell stays empty. 9 controls make 5 columns.
    const auto columns = juce::jmax (1, (n + 1) / 2);
    const auto rows = 2;
    const auto cellWidth = area.getWidth() / columns;
    const auto cellHeight = bodyHeight / rows;

    for (int i = 0; i < n; ++i)
    {
        const auto column = i % columns;
        const auto row = i / columns;
        // Each cell is shrunk by 2 px on every side; the remainder of the integer division stays
        // empty at the right and bottom.
        controls[(size_t) i]->setBounds (area.getX() + column * cellWidth + 2, bodyTop + row * cellHeight + 2,
                                         juce::jmax (0, cellWidth - 4), juce::jmax (0, cellHeight - 4));
    }
}

//==============================================================================
Meter::Meter (juce::String caption) : label (std::move (caption)) {}

float Meter::scaleValue (float linearPeak) noexcept
{
    // Maps -60 dB to +3 dB onto 0 to 1. A peak of 1.0 (0 dB) gives 60 / 63 ≈ 0.952, and 0.5 (about
    // -6 dB) gives about 0.857. Anything at or below 0.001 gives 0, and anything above +3 dB clips
    // to 1. Zero and negative peaks give 0 without taking a logarithm.
    const auto s = linearPeak > 0.0f ? (juce::jmax (20.0f * std::log10 (linearPeak), -60.0f) + 60.0f) / 63.0f : 0.0f;
    return juce::jlimit (0.0f, 1.0f, s);
}

void Meter::setLevel (float linearPeak)
{
    const auto s = scaleValue (linearPeak);
    // The bar jumps up at once but falls by at most fallPerTick per call.
    level = juce::jmax (level - fallPerTick, s);

    // A new peak at or above the marker resets the hold. Otherwise the marker waits peakHoldTicks
    // calls, then falls by peakFallPerTick per call, never below 0.
    if (s >= peak)
    {
        peak = s;
        hold = peakHoldTicks;
    }
    else if (hold > 0)
    {
        --hold;
    }
    else
    {
        peak = juce::jmax (0.0f, peak - peakFallPerTick);
    }

    // Repaints on every call, whether or not anything moved.
    repaint();
}

void Meter::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // The caption takes up to 28 px on the left, and the bar takes the rest, 3 px in from top and
    // bottom.
    const auto cw = juce::jmin (b.getWidth(), 28.0f);

    g.setColour (Palette::dim);
    g.setFont (uiFont (10.0f, true));
    g.drawText (label, juce::Rectangle<float> (b.getX(), b.getY(), cw, b.getHeight()),
                juce::Justification::centredLeft, true);

    const auto bar = juce::Rectangle<float> (b.getX() + cw, b.getY() + 3.0f, juce::jmax (0.0f, b.getWidth() - cw),
                                             juce::jmax (0.0f, b.getHeight() - 6.0f));
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (bar, 3.0f);

    // The gradient spans the whole bar rather than the fill, so each colour marks a level. Warm
    // sits at 0.82 of the width, about -8 dB on this scale, and hot at the right end.
    juce::ColourGradient gradient (Palette::accent, bar.getX(), bar.getY(), Palette::hot, bar.getRight(), bar.getY(),
                                   false);
    gradient.addColour (0.82, Palette::warm);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (bar.withWidth (juce::jmax (0.0f, level * bar.getWidth())), 3.0f);

    // The marker turns hot above 0.985, about +2 dB on this scale. It is 2 px wide and centred on
    // the peak position.
    g.setColour (peak > 0.985f ? Palette::hot : Palette::text);
    g.fillRect (bar.getX() + peak * bar.getWidth() - 1.0f, bar.getY(), 2.0f, bar.getHeight());
}

//==============================================================================
void PitchReadout::update (float newDetectedNote, float newTargetNote, float newCorrectionCents, bool newActive)
{
    // All four values are compared exactly, and an unchanged set causes no repaint.
    if (newDetectedNote == detectedNote && newTargetNote == targetNote && newCorrectionCents == correctionCents
        && newActive == active)
        return;

    detectedNote = newDetectedNote;
    targetNote = newTargetNote;
    correctionCents = newCorrectionCents;
    active = newActive;
    repaint();
}

juce::String PitchReadout::deviationText (float note)
{
    return signedCents (deviationCents (note));
}

juce::Colour PitchReadout::deviationColour (float note)
{
    // Within 10 cents of the nearest note the deviation draws in accent, otherwise in warm.
    return std::abs (deviationCents (note)) < 10.0f ? Palette::accent : Palette::warm;
}

juce::String PitchReadout::correctionText (bool isActive, float target, float cents)
{
    if (! isActive)
        return "correction off";

    // For target 69 and -12.4 cents this gives the arrow, "A4" and "-12¢".
    return rightArrow + " " + noteName (target) + "  " + signedCents (cents);
}

void PitchReadout::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (Palette::dim.withAlpha (0.3f));
    g.drawRoundedRectangle (b.reduced (0.5f), 6.0f, 1.0f);

    auto inner = b.reduced (10.0f, 4.0f);

    g.setColour (Palette::dim);
    g.setFont (uiFont (10.0f, true));
    g.drawText ("PITCH", inner.removeFromLeft (juce::jmin (inner.getWidth(), 40.0f)), juce::Justification::centredLeft,
                true);

    // Nothing detected; a value that is no number is treated the same way.
    if (! (detectedNote >= 0.0f) || ! std::isfinite (detectedNote))
    {
        g.setFont (uiFont (22.0f, true));
        g.drawText (emDash, inner, juce::Justification::centred, true);
        return;
    }

    // The left 45% holds the note name, up to 52 px, followed by its deviation in cents. The right
    // 55% holds the correction text, right-aligned.
    const auto nw = 0.45f * inner.getWidth();
    const auto namew = juce::jmin (nw, 52.0f);

    g.setColour (Palette::text);
    g.setFont (uiFont (24.0f, true));
    g.drawText (noteName (detectedNote), inner.withWidth (namew), juce::Justification::centredLeft, true);

    g.setColour (deviationColour (detectedNote));
    g.setFont (uiFont (12.0f, false));
    g.drawText (deviationText (detectedNote),
                juce::Rectangle<float> (inner.getX() + namew, inner.getY(), nw - namew, inner.getHeight()),
                juce::Justification::centredLeft, true);

    g.setColour (active ? Palette::accent : Palette::dim);
    g.setFont (uiFont (12.0f, true));
    g.drawText (correctionText (active, targetNote, correctionCents),
                juce::Rectangle<float> (inner.getX() + nw, inner.getY(), inner.getWidth() - nw, inner.getHeight()),
                juce::Justification::centredRight, true);
}

//==============================================================================
PresetButton::PresetButton (const juce::String& buttonName) : juce::Button (buttonName) {}

int PresetButton::badgeWidth (const juce::String& badge, int contentWidth)
{
    // Text width in the badge font plus 12 px of padding, capped at half the content width, so the
    // preset name keeps at least half.
    const auto textWidth = (int) std::ceil (compat::stringWidth (uiFont (9.5f, true), badge));
    return juce::jmin (textWidth + 12, contentWidth / 2);
}

void PresetButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // A pressed button draws the same as a hovered one.
    const auto highlighted = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;

    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (highlighted ? Palette::panelHi.brighter (0.08f) : Palette::panelHi);
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (Palette::dim.withAlpha (0.35f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    fillDropDownArrow (g, w, h);

    // The content runs from 10 px in from the left to 26 px in from the right.
    auto cw = juce::jmax (0, juce::jmax (0, w - 20) - 16);

    if (badgeText.isNotEmpty())
    {
        const auto bw = badgeWidth (badgeText, cw);
        // The badge is right-aligned at the content's end, 16 px high and vertically centred.
        const auto badge = juce::Rectangle<int> (10 + cw - bw, (h - 16) / 2, bw, 16);

        g.setColour (Palette::accent.withAlpha (0.16f));
        g.fillRoundedRectangle (badge.toFloat(), 3.0f);
        g.setColour (Palette::accent);
        g.setFont (uiFont (9.5f, true));
        g.drawFittedText (badgeText, badge, juce::Justification::centred, 1, 0.8f);

        cw -= bw;
        // The name loses the badge's width and a 6 px gap, or less when too little width is left.
        // Because the badge is at most half of cw, cw never goes negative.
        cw -= juce::jmin (6, cw);
    }

    g.setColour (Palette::text);
    g.setFont (uiFont (14.0f, false));
    // The name is fitted on one line and squeezed to no less than 85% width before it is cut.
    g.drawFittedText (presetText, juce::Rectangle<int> (10, 0, cw, h), juce::Justification::centredLeft, 1, 0.85f);
}
} // namespace snvui
