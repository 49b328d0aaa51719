#include "tests/EndToEndHarness.h"

using namespace e2e;

// First start: the start-up window, then the main window with the muted-input strip; the strip
// is the only difference in height from a start with the input unmuted.
TEST (EndToEndApp, FirstStartShowsStartupWindowThenMainWindowWithMutedInput)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    int mainHeightMuted = 0;
    {
        AppProcess app (home);
        ASSERT_TRUE (app.started());

        bool sawStartupWindow = false;
        std::optional<WindowInfo> mainWindow;
        waitFor ([&]
        {
            for (const auto& w : findWindows ("Sonvira"))
            {
                if (w.bounds.getWidth() == 520 && w.bounds.getHeight() == 240)
                    sawStartupWindow = true;
                else
                    mainWindow = w;
            }
            return mainWindow.has_value();
        }, 20000, 5);

        EXPECT_TRUE (sawStartupWindow) << "the 520 x 240 start-up window was never on screen";
        ASSERT_TRUE (mainWindow.has_value());
        ASSERT_TRUE (waitFor ([] { return findWindows ("Sonvira").size() == 1; }, 5000)) << "the start-up window must be gone";
        juce::Thread::sleep (500);
        screenshot ("first-start.png");
        mainHeightMuted = mainWindow->bounds.getHeight();
        ASSERT_TRUE (app.quit());
    }

    auto settings = home.openSettings();
    ASSERT_TRUE (home.settingsFile().existsAsFile());
    settings->setValue ("shouldMuteInput", false);
    settings->saveIfNeeded();

    AppProcess app (home);
    const auto unmuted = waitForMainWindow();
    ASSERT_TRUE (unmuted.has_value());
    EXPECT_EQ (mainHeightMuted - unmuted->bounds.getHeight(), 30) << "the muted-input strip is 30 pixels high";
    EXPECT_TRUE (app.quit());
}

// Quitting stores the plug-in state and the device setup; a restart restores the state.
TEST (EndToEndApp, QuitWritesSettingsAndRestartRestoresParameters)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    {
        AppProcess app (home);
        ASSERT_TRUE (waitForMainWindow().has_value());
        ASSERT_TRUE (app.quit());
    }

    auto settings = home.openSettings();
    ASSERT_TRUE (settings->containsKey ("filterState"));
    ASSERT_TRUE (settings->containsKey ("audioSetup"));
    auto state = storedState (*settings);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "SonviraZivarAtyles");
    EXPECT_EQ (paramValue (*state, "in_src"), 2.0) << "the standalone listens to Input 2 by default";

    // Change a parameter in the stored state, as a session that ended with it would have.
    setParamValue (*state, "out_gain", -7.5);
    storeState (*settings, *state);
    settings.reset();

    {
        AppProcess app (home);
        ASSERT_TRUE (waitForMainWindow().has_value());
        ASSERT_TRUE (app.quit());
    }

    settings = home.openSettings();
    const auto restored = storedState (*settings);
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (paramValue (*restored, "out_gain"), -7.5, 1.0e-6);
}

// With the input unmuted, a tone on the interface's second input comes out of both outputs.
TEST (EndToEndApp, ToneOnInputTwoReachesBothOutputs)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    {
        auto settings = home.openSettings();
        settings->setValue ("shouldMuteInput", false);
        settings->saveIfNeeded();
    }

    AppProcess app (home);
    ASSERT_TRUE (waitForMainWindow().has_value());
    ASSERT_TRUE (waitFor ([] { return run ({ "jack_lsp" }).contains ("Sonvira:in_2"); }, 10000));

    juce::ChildProcess tone;
    ASSERT_TRUE (tone.start (juce::StringArray { "jack_simple_client" }, 0));
    ASSERT_TRUE (waitFor ([] { return run ({ "jack_lsp" }).contains ("jack_simple_client:output1"); }, 10000));
    run ({ "jack_disconnect", "system:capture_2", "Sonvira:in_2" });
    run ({ "jack_connect", "jack_simple_client:output1", "Sonvira:in_2" });

    const auto wav = artifactsDir().getChildFile ("tone-through-sonvira.wav");
    wav.deleteFile();
    run ({ "jack_rec", "-f", wav.getFullPathName(), "-d", "2", "-b", "16", "Sonvira:out_1", "Sonvira:out_2" }, 20000);
    tone.kill();
    EXPECT_TRUE (app.quit());

    const auto channels = readWav16 (wav);
    ASSERT_EQ (channels.size(), 2u);
    ASSERT_GT (channels[0].size(), 48000u);
    // Skip the first half second: the 36 ms look-ahead and the connection settle there.
    const std::vector<float> left (channels[0].begin() + 24000, channels[0].end());
    const std::vector<float> right (channels[1].begin() + 24000, channels[1].end());
    EXPECT_GT (rms (left), 0.05f);
    EXPECT_GT (rms (right), 0.05f);
    EXPECT_NEAR (rms (left), rms (right), 0.01f);
}

// The same tone on the first input stays out: the standalone listens to Input 2.
TEST (EndToEndApp, ToneOnInputOneIsNotTheDefaultSource)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    {
        auto settings = home.openSettings();
        settings->setValue ("shouldMuteInput", false);
        settings->saveIfNeeded();
    }

    AppProcess app (home);
    ASSERT_TRUE (waitForMainWindow().has_value());
    ASSERT_TRUE (waitFor ([] { return run ({ "jack_lsp" }).contains ("Sonvira:in_1"); }, 10000));

    juce::ChildProcess tone;
    ASSERT_TRUE (tone.start (juce::StringArray { "jack_simple_client" }, 0));
    ASSERT_TRUE (waitFor ([] { return run ({ "jack_lsp" }).contains ("jack_simple_client:output1"); }, 10000));
    run ({ "jack_connect", "jack_simple_client:output1", "Sonvira:in_1" });

    const auto wav = artifactsDir().getChildFile ("tone-on-input-one.wav");
    wav.deleteFile();
    run ({ "jack_rec", "-f", wav.getFullPathName(), "-d", "1", "-b", "16", "Sonvira:out_1", "Sonvira:out_2" }, 20000);
    tone.kill();
    EXPECT_TRUE (app.quit());

    const auto channels = readWav16 (wav);
    ASSERT_EQ (channels.size(), 2u);
    EXPECT_LT (rms (channels[0]), 0.001f);
    EXPECT_LT (rms (channels[1]), 0.001f);
}
