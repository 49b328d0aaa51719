#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/LookAndFeel.h"

#include <memory>
#include <utility>
#include <vector>

namespace snvui
{
/** A fractional note number as a note name with octave: 60 gives "C4", 61.5 gives "D4". */
juce::String noteName (float noteNumber);

/** One parameter on screen: a rotary slider for a float, a combo box for a choice, a labelled
    toggle for a bool, bound to the parameter tree. */
class Control : public juce::Component
{
public:
    enum class Kind
    {
        Rotary = 0,
        Combo = 1,
        Toggle = 2
    };

    Control (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& labelText,
             juce::Colour moduleColour);
    ~Control() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    Kind getKind() const noexcept { return kind; }
    const juce::String& getLabel() const noexcept { return label; }

    /** Label height above the widget. */
    static constexpr int labelHeight = 14;

private:
    void setUpRotary (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId,
                      juce::RangedAudioParameter* parameter);

    Kind kind = Kind::Rotary;
    juce::String label;
    juce::Colour colour;

public:
    // Reachable by the editor, which sets tooltips on them; only the one of `kind` is shown.
    juce::Slider slider;
    juce::ComboBox combo { juce::String() };
    juce::ToggleButton toggle;

private:
    // Declared after the widgets so they detach before the widgets go.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> toggleAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};

/** One module of the chain: a rounded panel with a power switch, a title, an optional status
    text and a two-row grid of controls. */
class ModulePanel : public juce::Component
{
public:
    using ParamList = std::vector<std::pair<juce::String, juce::String>>; // (identifier, label)

    ModulePanel (juce::AudioProcessorValueTreeState& tree, const juce::String& titleText,
                 const juce::String& onOffParamId, juce::Colour moduleColour, ParamList params);
    ~ModulePanel() override = default;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getTitle() const noexcept { return title; }
    juce::Colour getColour() const noexcept { return colour; }

    /** Header strip height inside the panel's 6-pixel margin. */
    static constexpr int headerHeight = 22;

private:
    juce::String title;

public:
    /** Drawn at the right of the header when not empty; the editor writes it and repaints. */
    juce::String status;

private:
    juce::Colour colour;

public:
    juce::ToggleButton power; // no text: drawn as the circular power switch

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;

public:
    std::vector<std::unique_ptr<Control>> controls; // one per (identifier, label), in order

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePanel)
};

/** A horizontal level meter over −60 … +3 dB with a falling bar and a peak-hold marker. */
class Meter : public juce::Component
{
public:
    explicit Meter (juce::String caption);
    ~Meter() override = default;

    /** One ballistics step for a linear peak magnitude (1 = full scale); repaints. */
    void setLevel (float linearPeak);

    void paint (juce::Graphics&) override;

    /** A linear peak on the meter scale 0 … 1: −60 dB and below at 0, +3 dB and above at 1. */
    static float scaleValue (float linearPeak) noexcept;

    const juce::String& getCaption() const noexcept { return label; }
    float getLevel() const noexcept { return level; }
    float getPeak() const noexcept { return peak; }
    int getHoldTicks() const noexcept { return hold; }

    static constexpr float fallPerTick = 0.025f;
    static constexpr float peakFallPerTick = 0.01f;
    static constexpr int peakHoldTicks = 40;

private:
    juce::String label;
    float level = 0.0f;
    float peak = 0.0f;
    int hold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Meter)
};

/** The detected note with its deviation in cents and the correction being applied. */
class PitchReadout : public juce::Component
{
public:
    PitchReadout() = default;
    ~PitchReadout() override = default;

    /** Stores the four values and repaints when any differs from what is shown. */
    void update (float newDetectedNote, float newTargetNote, float newCorrectionCents, bool newActive);

    void paint (juce::Graphics&) override;

    /** Cents between a fractional note and its nearest note, e.g. "+20¢", "-5¢", "0¢". */
    static juce::String deviationText (float detectedNote);
    /** The deviation colour: accent within 10 cents, warm from 10 cents off. */
    static juce::Colour deviationColour (float detectedNote);
    /** "→ A4  -12¢" while correcting, "correction off" otherwise. */
    static juce::String correctionText (bool active, float targetNote, float correctionCents);

    float getDetectedNote() const noexcept { return detectedNote; }
    float getTargetNote() const noexcept { return targetNote; }
    float getCorrectionCents() const noexcept { return correctionCents; }
    bool isActive() const noexcept { return active; }

private:
    float detectedNote = -1.0f;
    float targetNote = -1.0f;
    float correctionCents = 0.0f;
    bool active = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchReadout)
};

/** The button showing the current preset's name and, at its right, a badge. */
class PresetButton : public juce::Button
{
public:
    explicit PresetButton (const juce::String& buttonName);
    ~PresetButton() override = default;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Badge width for a content width: the text's width in the badge font plus 12, at most
        half the content. */
    static int badgeWidth (const juce::String& badge, int contentWidth);

    juce::String presetText; // written by the preset browser, which repaints on change
    juce::String badgeText;  // none when empty

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetButton)
};
} // namespace snvui
