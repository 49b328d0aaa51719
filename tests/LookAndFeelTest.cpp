// The editor's look-and-feel: palette, colour table, fonts, menu parents and what the
// drawing overrides put on screen, checked on pixels of rendered images.
#include <gtest/gtest.h>

#include "tests/ColourMatch.h"

#include "editor/LookAndFeel.h"

#include <cmath>

using snvui::Palette;
using snvui::SonviraLookAndFeel;

namespace
{
// Single-precision pi, used for every rotary angle below; the rotary slider is drawn from 1.2π to
// 2.8π, a 1.6π sweep that leaves a gap around 6 o'clock (π).
constexpr float pi = juce::MathConstants<float>::pi;


TEST (Palette, HoldsTheEightColours)
{
    // Each palette colour is paired with its exact 32-bit ARGB value, so comparing getARGB checks
    // alpha as well as the three colour channels.
    const std::pair<juce::Colour, juce::uint32> cases[] = {
        { Palette::bg, 0xff0f1218 },     { Palette::panel, 0xff181d26 }, { Palette::panelHi, 0xff212836 },
        { Palette::text, 0xffdfe6f0 },   { Palette::dim, 0xff7d8799 },   { Palette::accent, 0xff35d0ba },
        { Palette::warm, 0xffffb547 },   { Palette::hot, 0xffff5d73 },
    };
    for (const auto& [colour, argb] : cases)
        EXPECT_EQ (colour.getARGB(), argb);
}

TEST (UiFont, IsTheDefaultSansAtAHeight)
{
    // A bold request must come back bold at the exact height, not italic, and in the framework's
    // default sans-serif face.
    const auto bold = snvui::uiFont (12.0f, true);
    EXPECT_FLOAT_EQ (bold.getHeight(), 12.0f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_FALSE (bold.isItalic());
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // Fractional heights are kept as given, and a plain request carries neither bold nor
    // underline.
    const auto plain = snvui::uiFont (9.5f, false);
    EXPECT_FLOAT_EQ (plain.getHeight(), 9.5f);
    EXPECT_FALSE (plain.isBold());
    EXPECT_FALSE (plain.isUnderlined());
}

TEST (SonviraLookAndFeel, SetsTheSixteenColours)
{
    SonviraLookAndFeel lookAndFeel;
    const juce::Colour clear = juce::Colours::transparentBlack;
    // Colour ids the look-and-feel overrides, each paired with what findColour must return;
    // outlines and slider text box fills are set to transparent black.
    const std::pair<int, juce::Colour> cases[] = {
        { juce::ComboBox::backgroundColourId, Palette::panelHi },
        { juce::ComboBox::textColourId, Palette::text },
        { juce::ComboBox::outlineColourId, clear },
        { juce::ComboBox::arrowColourId, Palette::dim },
        { juce::PopupMenu::backgroundColourId, Palette::panel },
        { juce::PopupMenu::textColourId, Palette::text },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.withAlpha (0.25f) },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::Slider::textBoxTextColourId, Palette::text },
        { juce::Slider::textBoxOutlineColourId, clear },
        { juce::Slider::textBoxBackgroundColourId, clear },
        { juce::Label::textColourId, Palette::text },
        { juce::TextButton::buttonColourId, Palette::panelHi },
        { juce::TextButton::textColourOffId, Palette::text },
        { juce::TextEditor::backgroundColourId, Palette::panelHi },
        { juce::TextEditor::textColourId, Palette::text },
    };
    // Printing the id in hex on failure names the colour id that was wrong.
    for (const auto& [id, colour] : cases)
        EXPECT_EQ (lookAndFeel.findColour (id), colour) << std::hex << id;

    // Everything else stays the framework's dark scheme.
    juce::LookAndFeel_V4 framework;
    // An id outside the table must match a plain LookAndFeel_V4, which shows that only the listed
    // ids are overridden.
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId),
               framework.findColour (juce::ResizableWindow::backgroundColourId));
}

TEST (SonviraLookAndFeel, ComboBoxFontFollowsTheBoxHeightUpTo14)
{
    SonviraLookAndFeel lookAndFeel;
    // Pairs of box height and expected font height, which fit 0.6 × height capped at 14: 22 gives
    // 13.2, 23 gives 13.8, 24 would give 14.4 and is capped, 40 is capped too, and 10 gives 6.0
    // because there is no lower bound.
    const std::pair<int, float> cases[] = { { 22, 13.2f }, { 23, 13.8f }, { 24, 14.0f }, { 40, 14.0f }, { 10, 6.0f } };
    for (const auto& [height, fontHeight] : cases)
    {
        juce::ComboBox box;
        box.setBounds (0, 0, 100, height);
        const auto font = lookAndFeel.getComboBoxFont (box);
        // A tolerance of 1e-5 allows for float rounding in the height.
        EXPECT_NEAR (font.getHeight(), fontHeight, 1.0e-5f) << height;
        EXPECT_FALSE (font.isBold());
    }
}

TEST (SonviraLookAndFeel, SliderValueBoxIsRestyled)
{
    SonviraLookAndFeel lookAndFeel;
    juce::Slider slider;
    // createSliderTextBox hands back a new Label that the caller owns, so the unique_ptr deletes
    // it when the test ends.
    std::unique_ptr<juce::Label> box (lookAndFeel.createSliderTextBox (slider));
    ASSERT_NE (box, nullptr);
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 11.0f);
    EXPECT_FALSE (box->getFont().isBold());
    // The value text is the dim palette colour brightened by 0.3, while the label's background and
    // outline are transparent.
    EXPECT_EQ (box->findColour (juce::Label::textColourId), Palette::dim.brighter (0.3f));
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
}

TEST (SonviraLookAndFeel, MenusOpenInsideThePluginWindow)
{
    SonviraLookAndFeel lookAndFeel;
    // Three nested components: window holds parent, which holds target; addChildComponent leaves
    // them invisible, which does not affect the lookup.
    juce::Component window, parent, target;
    window.addChildComponent (parent);
    parent.addChildComponent (target);

    const auto withParent = juce::PopupMenu::Options().withTargetComponent (&target).withParentComponent (&parent);
    // An explicit parent component in the options is returned as it is.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (withParent), &parent);

    const auto targetOnly = juce::PopupMenu::Options().withTargetComponent (&target);
    // With only a target, the menu's parent is the target's outermost ancestor, here window, so
    // the menu opens inside the enclosing window.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (targetOnly), &window);

    // With neither a target nor a parent, no component is returned.
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST (SonviraLookAndFeel, PillTextCarriesTheState)
{
    // Two spaces separate the label from the state word.
    EXPECT_EQ (SonviraLookAndFeel::pillText ("Gate", true), "Gate  ON");
    EXPECT_EQ (SonviraLookAndFeel::pillText ("Gate", false), "Gate  OFF");
}

//==============================================================================
/** Renders a rotary slider of 100 x 100 at a value and returns the pixel on the arc's centre
    line at an angle (clockwise from 12 o'clock). The arc has radius 47 − 3.2 about (50, 50). */
struct RotaryRender
{
    // The image starts cleared to transparent, so pixels the arc never touches read as transparent
    // black.
    juce::Image image { juce::Image::ARGB, 100, 100, true };

    RotaryRender (double minimum, double maximum, double value)
    {
        // Each render uses a fresh look-and-feel and slider, and passes the value to
        // drawRotarySlider as its proportion of the range, with start and end angles of 1.2π and
        // 2.8π.
        SonviraLookAndFeel lookAndFeel;
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setRange (minimum, maximum);
        slider.setValue (value, juce::dontSendNotification);
        // The fill colour is one not in the palette, so a filled arc pixel cannot be mistaken for
        // the track.
        slider.setColour (juce::Slider::rotarySliderFillColourId, fill);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 100, 100, (float) slider.valueToProportionOfLength (value), 1.2f * pi,
                                      2.8f * pi, slider);
    }

    juce::Colour onArc (float angle) const
    {
        // This finds the point on the arc's centre line. Because image y runs downward, x grows
        // with sin(angle) and y shrinks with cos(angle), which makes angle 0 (or 2π) 12 o'clock,
        // with angles growing clockwise; floor picks the pixel that contains the point.
        const auto r = 47.0f - 3.2f;
        return image.getPixelAt ((int) std::floor (50.0f + r * std::sin (angle)),
                                 (int) std::floor (50.0f - r * std::cos (angle)));
    }

    static inline const juce::Colour fill { 0xffff00ff };
};

TEST (SonviraLookAndFeel, RotaryValueArcStartsAtZeroWhenTheRangeStraddlesIt)
{
    // The unfilled track is the background colour brightened by 0.15.
    const auto track = Palette::bg.brighter (0.15f);
    const auto fill = RotaryRender::fill;
    const struct
    {
        double minimum, maximum, value;
        float angle;
        juce::Colour expected;
    } cases[] = {
        // −24 … +24: zero at 12 o'clock
        { -24, 24, 12, 2.2f * pi, fill },    { -24, 24, 12, 1.8f * pi, track },
        { -24, 24, -12, 1.8f * pi, fill },   { -24, 24, -12, 2.2f * pi, track },
        { -24, 24, 0, 1.9f * pi, track },    { -24, 24, 0, 2.1f * pi, track },
        // a range starting or ending at 0 draws from the start angle
        { 0, 30, 15, 1.4f * pi, fill },      { 0, 30, 15, 2.2f * pi, track },
        { -60, 0, -30, 1.4f * pi, fill },    { -60, 0, -30, 2.2f * pi, track },
        { 0, 30, 30, 2.7f * pi, fill },
        // the gap at 6 o'clock holds no track
        { -24, 24, 24, 1.0f * pi, juce::Colours::transparentBlack },
    };

    // Worked case: −24…24 at 12 is proportion 0.75, so the value sits at 1.2π + 0.75 × 1.6π = 2.4π
    // and the fill runs from 2π to 2.4π, covering 2.2π but not 1.8π; at value 0, both sides of 2π
    // show track.
    for (const auto& c : cases)
    {
        // The trace labels each failure with its range, value and angle in units of pi.
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum) + " at " + juce::String (c.value)
                      + ", angle/pi " + juce::String (c.angle / pi));
        // near compares the rendered pixel with the expected colour, within a tolerance of 8 as
        // the ColourMatch helper defines it.
        EXPECT_TRUE (near (RotaryRender (c.minimum, c.maximum, c.value).onArc (c.angle), c.expected, 8));
    }
}

TEST (SonviraLookAndFeel, RotaryArcOriginAngle)
{
    juce::Slider slider;
    // Worked origins: in −24…24, zero sits at proportion 0.5, giving 1.2π + 0.5 × 1.6π = 2π; in
    // −6…18, zero sits at 0.25, giving 1.6π. Ranges that start or end at 0, and 5…60, which never
    // reaches 0, all start at the start angle 1.2π.
    const std::tuple<double, double, float> cases[] = {
        { -24.0, 24.0, 2.0f * pi }, { -6.0, 18.0, 1.6f * pi }, { 0.0, 30.0, 1.2f * pi }, { -60.0, 0.0, 1.2f * pi }, { 5.0, 60.0, 1.2f * pi },
    };
    for (const auto& [minimum, maximum, angle] : cases)
    {
        slider.setRange (minimum, maximum);
        EXPECT_NEAR (SonviraLookAndFeel::valueArcOrigin (slider, 1.2f * pi, 2.8f * pi), angle, 1.0e-5f);
    }
}

// This test passes if drawing into zero-size and tiny bounds neither crashes nor asserts; no pixel
// is checked.
TEST (SonviraLookAndFeel, TinyBoundsDrawNothingBroken)
{
    SonviraLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    juce::Slider slider;
    for (int size : { 0, 1, 4, 8 })
        lookAndFeel.drawRotarySlider (g, 0, 0, size, size, 0.5f, 1.2f * pi, 2.8f * pi, slider);

    juce::ComboBox box;
    // A combo box drawn with a width and height of 0.
    lookAndFeel.drawComboBox (g, 0, 0, false, 0, 0, 0, 0, box);

    juce::ToggleButton pill ("Gate"), power;
    // The labelled toggle and the unlabelled one are each drawn at 0 × 0 and at 2 × 2.
    for (auto* button : { &pill, &power })
        for (int size : { 0, 2 })
        {
            button->setBounds (0, 0, size, size);
            lookAndFeel.drawToggleButton (g, *button, true, true);
        }
}

//==============================================================================
/** A toggle drawn by the look-and-feel into an image of its size. */
juce::Image drawToggle (juce::ToggleButton& button, bool highlighted, bool down)
{
    // Each call uses a new look-and-feel, and the image matches the button's current bounds and
    // starts transparent, so only what drawToggleButton paints shows.
    SonviraLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawToggleButton (g, button, highlighted, down);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Exact ARGB equality over every pixel of a; it is only called with two images of the same
    // button, so both share a size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (SonviraLookAndFeel, PillFillsWithTheModuleColourWhenOn)
{
    // A module colour outside the palette, set as the button's tick colour, which the drawing uses
    // for the on state.
    const juce::Colour module { 0xff4aa3ff };
    juce::ToggleButton pill ("Gate");
    pill.setColour (juce::ToggleButton::tickColourId, module);
    // At 90 × 24, (6, 12) sits inside the pill at mid-height and (45, 1) sits on the top outline
    // halfway across.
    pill.setBounds (0, 0, 90, 24);

    pill.setToggleState (false, juce::dontSendNotification);
    // Off, the inside is exactly panelHi and the outline is dim within a tolerance of 10.
    EXPECT_TRUE (near (drawToggle (pill, false, false).getPixelAt (6, 12), Palette::panelHi, 0));
    EXPECT_TRUE (near (drawToggle (pill, false, false).getPixelAt (45, 1), Palette::dim, 10)); // outline

    pill.setToggleState (true, juce::dontSendNotification);
    // On, the inside takes the module colour at alpha 0.25 and the outline takes the full module
    // colour.
    EXPECT_TRUE (near (drawToggle (pill, false, false).getPixelAt (6, 12), module.withAlpha (0.25f), 4));
    EXPECT_TRUE (near (drawToggle (pill, false, false).getPixelAt (45, 1), module, 10));

    // Mouse over and pressing change nothing on a pill.
    EXPECT_TRUE (sameImage (drawToggle (pill, false, false), drawToggle (pill, true, true)));
}

TEST (SonviraLookAndFeel, PowerSwitchRingBrightensUnderTheMouseOnlyWhenOff)
{
    const juce::Colour module { 0xff4aa3ff };
    juce::ToggleButton power;
    power.setColour (juce::ToggleButton::tickColourId, module);
    // At 20 × 20 the switch's centre is (10, 10).
    power.setBounds (0, 0, 20, 20);

    // The ring's left edge: square 17 x 17 at 1.5, ring reduced by 0.5, stroked 1.2 wide.
    const auto ringX = 2, ringY = 10;
    power.setToggleState (false, juce::dontSendNotification);
    // Worked: the 17 × 17 square at 1.5 spans 1.5 to 18.5 and is reduced by 0.5 to 2 to 18, so the
    // 1.2-wide stroke centred on x = 2 covers part of pixel column 2 at the vertical middle, y =
    // 10.
    const auto idle = drawToggle (power, false, false).getPixelAt (ringX, ringY);
    const auto hover = drawToggle (power, true, false).getPixelAt (ringX, ringY);
    // dim over the dark fill: the stronger the ring's alpha, the brighter the pixel
    EXPECT_GT (hover.getRed(), idle.getRed() + 10) << hover.toString() << " " << idle.toString();
    // Off, the inside below the symbol is exactly the background colour.
    EXPECT_TRUE (near (drawToggle (power, false, false).getPixelAt (10, 16), Palette::bg, 0)); // inside, below the symbol

    power.setToggleState (true, juce::dontSendNotification);
    // When the switch is on, hover and press change nothing, unlike the off state above.
    EXPECT_TRUE (sameImage (drawToggle (power, false, false), drawToggle (power, true, true)));
    // On, the same inside pixel takes the module colour at alpha 0.22.
    EXPECT_TRUE (near (drawToggle (power, false, false).getPixelAt (10, 16), module.withAlpha (0.22f), 4));

    // The symbol's stem runs down from above the arc to the centre, in the ring colour.
    const auto stem = drawToggle (power, false, false).getPixelAt (10, 7);
    // Alpha is forced to 255 so that only red, green and blue are compared, within a tolerance of
    // 40.
    EXPECT_TRUE (near (stem.withAlpha ((juce::uint8) 255), module, 40)) << stem.toString();
}

TEST (SonviraLookAndFeel, ComboBoxDrawsItsBackgroundAndArrow)
{
    SonviraLookAndFeel lookAndFeel;
    juce::ComboBox box;
    // The box is given this look-and-feel so that colour lookups through the box reach the
    // overridden combo box colours; it is detached again before both go out of scope.
    box.setLookAndFeel (&lookAndFeel);
    box.setBounds (0, 0, 120, 22);
    juce::Image image (juce::Image::ARGB, 120, 22, true);
    {
        juce::Graphics g (image);
        // Width and height are passed as the box's bounds, 120 × 22.
        lookAndFeel.drawComboBox (g, 120, 22, false, 0, 0, 0, 0, box);
    }
    // (40, 11) lies in the body, away from the arrow, and must be exactly panelHi.
    EXPECT_TRUE (near (image.getPixelAt (40, 11), Palette::panelHi, 0));
    EXPECT_TRUE (near (image.getPixelAt (109, 10), Palette::dim, 10)); // inside the arrow
    // Nine pixels left of the arrow sample, the background is panelHi again, so the arrow stays
    // near the right edge.
    EXPECT_TRUE (near (image.getPixelAt (100, 10), Palette::panelHi, 0)); // left of it
    box.setLookAndFeel (nullptr);
}
} // namespace
