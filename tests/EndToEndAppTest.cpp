#include "tests/EndToEndHarness.h"
#include "tests/XDisplays.h"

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
        const auto settled = waitForMainWindow();
        ASSERT_TRUE (settled.has_value());
        screenshot ("first-start.png");
        mainHeightMuted = settled->bounds.getHeight();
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

/** The application running with its live input unmuted, a tone generator on the JACK server,
    and recordings of both outputs. */
class ToneSession
{
public:
    ToneSession()
    {
        auto settings = home.openSettings();
        settings->setValue ("shouldMuteInput", false);
        settings->saveIfNeeded();
        app = std::make_unique<AppProcess> (home);

        ready = waitForMainWindow().has_value()
             && waitFor ([] { return hasPort ("Sonvira:in_2"); }, 10000)
             && tone.start ({ "jack_simple_client" })
             && waitFor ([] { return hasPort ("jack_simple_client:output1"); }, 10000);
    }

    ~ToneSession() { EXPECT_TRUE (app->quit()); }

    bool isReady() const { return ready; }

    /** Connects the tone to an input port of the application; true once JACK shows it. */
    bool connectToneTo (const juce::String& port)
    {
        run ({ "jack_connect", "jack_simple_client:output1", port });
        return waitFor ([&] { return run ({ "jack_lsp", "-c", "jack_simple_client:output1" }).contains (port); }, 5000);
    }

    std::vector<std::vector<float>> recordOutputs (const juce::String& wavName, int seconds)
    {
        const auto wav = artifactsDir().getChildFile (wavName);
        wav.deleteFile();
        run ({ "jack_rec", "-f", wav.getFullPathName(), "-d", juce::String (seconds), "-b", "16",
               "Sonvira:out_1", "Sonvira:out_2" }, 20000 + seconds * 1000);
        return readWav16 (wav);
    }

private:
    static bool hasPort (const juce::String& port) { return run ({ "jack_lsp" }).contains (port); }

    SandboxHome home;
    std::unique_ptr<AppProcess> app;
    ScopedChild tone;
    bool ready = false;
};

/** The recording from half a second on: the 36 ms look-ahead and the connection settle first. */
std::vector<float> settled (const std::vector<float>& channel)
{
    return channel.size() > 24000 ? std::vector<float> (channel.begin() + 24000, channel.end()) : std::vector<float>();
}

// The standalone listens to Input 2 by default: a tone on the interface's first input stays
// out, the same tone on the second comes out of both outputs.
TEST (EndToEndApp, ToneOnInputTwoReachesBothOutputsAndInputOneStaysOut)
{
    SONVIRA_REQUIRE_E2E();
    ToneSession session;
    ASSERT_TRUE (session.isReady());

    ASSERT_TRUE (session.connectToneTo ("Sonvira:in_1"));
    const auto silent = session.recordOutputs ("tone-on-input-one.wav", 1);
    ASSERT_EQ (silent.size(), 2u);
    ASSERT_GT (silent[0].size(), 40000u) << "the recording must cover the whole second";
    EXPECT_LT (rms (silent[0]), 0.001f);
    EXPECT_LT (rms (silent[1]), 0.001f);

    ASSERT_TRUE (session.connectToneTo ("Sonvira:in_2"));
    const auto channels = session.recordOutputs ("tone-on-input-two.wav", 2);
    ASSERT_EQ (channels.size(), 2u);
    const auto left = settled (channels[0]), right = settled (channels[1]);
    EXPECT_GT (rms (left), 0.05f);
    EXPECT_GT (rms (right), 0.05f);
    EXPECT_NEAR (rms (left), rms (right), 0.01f);
}

namespace
{
/** Starts the application as `launch` says, with no X server on the display it would use, and
    checks that it exits at once with status 1 after one line naming that display, having
    written no settings. */
void checkRefusedWithoutDisplay (const AppLaunch& launch, const juce::String& displayName)
{
    SandboxHome home;
    AppProcess app (home, launch);
    ASSERT_TRUE (app.started());
    ASSERT_TRUE (app.waitForExit (5000)) << "still running without an X display";
    const auto output = app.output();
    EXPECT_EQ (app.exitCode(), 1) << output;
    EXPECT_TRUE (output.endsWithChar ('\n') && output.indexOfChar ('\n') == output.length() - 1)
        << "not exactly one line:\n" << output;
    EXPECT_TRUE (output.contains ("needs an X display")) << output;
    EXPECT_TRUE (output.contains ("\"" + displayName + "\"")) << output;
    EXPECT_FALSE (home.settingsFile().getParentDirectory().exists()) << "settings were written";
}
} // namespace

// These two need neither the X server nor the JACK server, only the application.
TEST (EndToEndApp, WithDisplayUnsetItSaysItNeedsOneAndExitsWithStatusOne)
{
    if (xdisplays::served (0))
        GTEST_SKIP() << "a server runs on display :0, which an unset DISPLAY means";
    AppLaunch launch;
    launch.unset.add ("DISPLAY");
    checkRefusedWithoutDisplay (launch, ":0.0");
}

TEST (EndToEndApp, OnADisplayWithNoServerItSaysItNeedsOneAndExitsWithStatusOne)
{
    const juce::String display (xdisplays::unserved());
    AppLaunch launch;
    launch.overrides.set ("DISPLAY", display);
    checkRefusedWithoutDisplay (launch, display);
}
