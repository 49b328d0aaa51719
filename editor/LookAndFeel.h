#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/JuceCompat.h"

namespace snvui
{
/** The editor's eight colours. */
struct Palette
{
    static inline const juce::Colour bg { 0xff0f1218 };       // window, tracks, veils
    static inline const juce::Colour panel { 0xff181d26 };    // module panels, popup menus
    static inline const juce::Colour panelHi { 0xff212836 };  // boxes, buttons, pills when off
    static inline const juce::Colour text { 0xffdfe6f0 };     // primary text, knob pointer
    static inline const juce::Colour dim { 0xff7d8799 };      // labels, arrows, things that are off
    static inline const juce::Colour accent { 0xff35d0ba };   // highlights, in-tune, meter low end
    static inline const juce::Colour warm { 0xffffb547 };     // status text, off-tune, meter middle
    static inline const juce::Colour hot { 0xffff5d73 };      // meter top end and clip marker
};

/** The editor's one typeface: the default sans-serif at a height, bold or plain. */
inline juce::Font uiFont (float height, bool bold)
{
    return compat::makeFont (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** The downward arrow at the right of a combo box or the preset button, in dim. */
void fillDropDownArrow (juce::Graphics&, int width, int height);

/** Draws every widget of the editor and every menu opened from it. Install it on the editor;
    it must outlive every component that draws through it. */
class SonviraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SonviraLookAndFeel();
    ~SonviraLookAndFeel() override = default;

    /** A labelled toggle draws as a pill; one without text as a circular power switch. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** Keeps menus inside the plug-in window: the options' parent, else the target's top level. */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** The text a labelled toggle shows: its own text, then "  ON" or "  OFF". */
    static juce::String pillText (const juce::String& buttonText, bool on);

    /** The angle from which a knob's value arc starts: the angle of 0 when the slider's range
        straddles 0, otherwise the start angle. */
    static float valueArcOrigin (juce::Slider&, float rotaryStartAngle, float rotaryEndAngle);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonviraLookAndFeel)
};
} // namespace snvui
