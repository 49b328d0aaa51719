// The editor in the running application, driven as a user drives it: the preset menu, the
// step buttons and the packs menu's rescan, checked on screen and in the state saved on quit;
// and a start with files in the packs folder that the framework cannot name.
#include "tests/EndToEndHarness.h"
#include "tests/RawFileNames.h"

#include <string>

using namespace e2e;

namespace
{
constexpr int editorWidth = 1080, editorHeight = 760;

/** The editor's top-left corner on screen: it fills the main window's width inside a 1-pixel
    border and ends at its bottom border, under the title bar and the muted-input strip. */
juce::Point<int> editorOrigin (const WindowInfo& window)
{
    const auto& b = window.bounds;
    return { b.getX() + (b.getWidth() - editorWidth) / 2, b.getBottom() - (b.getWidth() - editorWidth) / 2 - editorHeight };
}

void clickInEditor (const WindowInfo& window, juce::Point<int> at)
{
    const auto p = editorOrigin (window) + at;
    run ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" });
    juce::Thread::sleep (700);
}

void keys (const juce::StringArray& names)
{
    for (const auto& key : names)
    {
        run ({ "xdotool", "key", key });
        juce::Thread::sleep (250);
    }
    juce::Thread::sleep (500);
}

/** The preset button as it looks on screen now. */
juce::Image presetButtonImage (const WindowInfo& window, const juce::String& name)
{
    // The mouse rests on the footer first, so no button is drawn highlighted.
    const auto rest = editorOrigin (window) + juce::Point<int> (540, 748);
    run ({ "xdotool", "mousemove", "--sync", juce::String (rest.x), juce::String (rest.y) });
    juce::Thread::sleep (300);

    if (! screenshot (name))
        return {};
    const auto shot = juce::ImageFileFormat::loadFrom (artifactsDir().getChildFile (name));
    if (! shot.isValid())
        return {};
    const auto origin = editorOrigin (window);
    // Inside its rounded outline, whose anti-aliased corners blend with whatever lay under them.
    return shot.getClippedImage (juce::Rectangle<int> (origin.x + 318, origin.y + 12, 236, 32).reduced (3)).createCopy();
}

int differingPixels (const juce::Image& a, const juce::Image& b);

/** The preset button once it looks as `expected` says (a loaded machine repaints late), or as
    it looks after five seconds of waiting. */
template <typename Expectation>
juce::Image presetButtonImageOnce (const WindowInfo& window, const juce::String& name, Expectation&& expected)
{
    juce::Image image;
    waitFor ([&]
    {
        image = presetButtonImage (window, name);
        return expected (image);
    }, 5000, 200);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

const juce::Point<int> presetButtonCentre { 318 + 118, 12 + 16 };
const juce::Point<int> prevButtonCentre { 286 + 14, 12 + 16 };
const juce::Point<int> nextButtonCentre { 558 + 14, 12 + 16 };
const juce::Point<int> packsButtonCentre { 20 + 29, 64 + 9 };
} // namespace

TEST (EndToEndEditor, PresetMenuStepButtonsAndRescan)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    AppProcess app (home);
    ASSERT_TRUE (app.started());
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());

    const auto atStart = presetButtonImage (*window, "editor-first-start.png");
    ASSERT_TRUE (atStart.isValid());

    // Preset menu: "Factory" is the first item; its third preset is factory preset 2.
    clickInEditor (*window, presetButtonCentre);
    screenshot ("editor-preset-menu.png");
    keys ({ "Down", "Right", "Down", "Down", "Return" });
    const auto differsFrom = [] (const juce::Image& before) { return [before] (const juce::Image& now) { return differingPixels (before, now) > 50; }; };
    const auto sameAs = [] (const juce::Image& before) { return [before] (const juce::Image& now) { return differingPixels (before, now) == 0; }; };

    const auto chosen = presetButtonImageOnce (*window, "editor-preset-chosen.png", differsFrom (atStart));
    EXPECT_GT (differingPixels (atStart, chosen), 50) << "the preset button still shows the first preset";

    clickInEditor (*window, nextButtonCentre); // preset 3
    const auto next = presetButtonImageOnce (*window, "editor-after-next.png", differsFrom (chosen));
    EXPECT_GT (differingPixels (chosen, next), 50);

    clickInEditor (*window, prevButtonCentre); // back to preset 2
    const auto back = presetButtonImageOnce (*window, "editor-after-prev.png", sameAs (chosen));
    EXPECT_EQ (differingPixels (chosen, back), 0) << "\"<\" after \">\" shows the same preset again";

    clickInEditor (*window, prevButtonCentre); // preset 1
    const auto first = presetButtonImageOnce (*window, "editor-after-prev-twice.png", differsFrom (back));
    EXPECT_GT (differingPixels (back, first), 50);
    clickInEditor (*window, prevButtonCentre); // preset 0, "Init"
    const auto init = presetButtonImageOnce (*window, "editor-back-at-init.png", sameAs (atStart));
    EXPECT_EQ (differingPixels (atStart, init), 0);

    // A pack arrives in the user's packs folder; PACKS, then its last item, "Rescan Packs".
    const auto packs = home.path().getChildFile ("Library/Application Support/Sonvira/Packs");
    ASSERT_TRUE (packs.createDirectory());
    ASSERT_TRUE (packs.getChildFile ("e2e.sonvirapack").replaceWithText (
        "{ \"format\": \"sonvirapack\", \"id\": \"com.e2e.pack\", \"name\": \"E2E Pack\", \"version\": \"1.0\", "
        "\"presets\": [ { \"name\": \"E2E One\", \"params\": { \"out_gain\": -2 } }, "
        "{ \"name\": \"E2E Two\", \"params\": { \"out_gain\": -4 } } ] }"));

    clickInEditor (*window, packsButtonCentre);
    screenshot ("editor-packs-menu.png");
    keys ({ "Up", "Return" });

    // "<" from the first row wraps to the last: the new pack's last preset.
    clickInEditor (*window, prevButtonCentre);
    const auto packPreset = presetButtonImageOnce (*window, "editor-pack-preset.png", differsFrom (init));
    EXPECT_GT (differingPixels (init, packPreset), 50);

    ASSERT_TRUE (app.quit());

    auto settings = home.openSettings();
    const auto state = storedState (*settings);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("packId"), "com.e2e.pack");
    EXPECT_EQ (state->getStringAttribute ("packPreset"), "E2E Two");
    EXPECT_NEAR (paramValue (*state, "out_gain"), -4.0, 1.0e-6);
    EXPECT_EQ (state->getIntAttribute ("program"), 0) << "the last factory preset applied was Init";
}

// File names that are not UTF-8 in the user's packs folder once crashed every start. The
// application starts three times out of three, and the pack beside them is listed: "<" from
// the first row wraps to its preset.
TEST (EndToEndEditor, NamesThatAreNotUtf8InThePacksFolderDoNotStopTheStart)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    const auto packs = home.path().getChildFile ("Library/Application Support/Sonvira/Packs");
    ASSERT_TRUE (packs.createDirectory());
    ASSERT_TRUE (packs.getChildFile ("beside.sonvirapack").replaceWithText (
        "{ \"format\": \"sonvirapack\", \"id\": \"com.e2e.beside\", \"name\": \"Beside\", "
        "\"presets\": [ { \"name\": \"Beside Them\", \"params\": { \"out_gain\": -3 } } ] }"));

    const rawnames::Files rawFiles (packs.getFullPathName().toStdString(), rawnames::notUtf8(), "{}");
    ASSERT_TRUE (rawFiles.created());

    for (int start = 1; start <= 3; ++start)
    {
        SCOPED_TRACE ("start " + std::to_string (start));
        {
            auto settings = home.openSettings();
            settings->removeValue ("filterState"); // every start begins at the first row, "Init"
            settings->saveIfNeeded();
        }

        AppProcess app (home);
        const auto window = waitForReadyMainWindow();
        ASSERT_TRUE (window.has_value());
        clickInEditor (*window, prevButtonCentre);
        ASSERT_TRUE (app.quit());

        auto settings = home.openSettings();
        const auto state = storedState (*settings);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("packId"), "com.e2e.beside");
        EXPECT_EQ (state->getStringAttribute ("packPreset"), "Beside Them");
    }
}
