// Quitting from outside the window: Ctrl-C in the terminal (SIGINT), `kill` or a desktop
// logout (SIGTERM) and the terminal closing (SIGHUP) save the session as the close button does,
// and the process exits cleanly. Under `nohup`, SIGHUP is left ignored.
#include "tests/EndToEndHarness.h"

using namespace e2e;

namespace
{
/** Changes the preset in a running application, quits it with `signalNumber`, and checks that
    the change was saved and comes back after a restart. */
void checkSignalSavesSession (int signalNumber)
{
    SandboxHome home;
    {
        AppProcess app (home);
        const auto window = waitForReadyMainWindow();
        ASSERT_TRUE (window.has_value());
        applyNextPreset (*window);

        ASSERT_TRUE (app.signal (signalNumber));
        ASSERT_TRUE (app.waitForExit (15000)) << "the application did not quit";
        EXPECT_EQ (app.exitCode(), 0) << app.output();
    }

    ASSERT_TRUE (home.settingsFile().existsAsFile()) << "nothing was written on the way out";
    expectNextPresetStored (home, "after the signal");

    {
        AppProcess app (home);
        ASSERT_TRUE (waitForMainWindow().has_value());
        ASSERT_TRUE (app.quit());
        EXPECT_EQ (app.exitCode(), 0);
    }
    expectNextPresetStored (home, "after a restart and a quit with the close button");
}
} // namespace

TEST (EndToEndQuitSignal, SigtermSavesTheSessionAndRestartRestoresIt)
{
    SONVIRA_REQUIRE_E2E();
    checkSignalSavesSession (SIGTERM);
}

TEST (EndToEndQuitSignal, SigintSavesTheSessionAndRestartRestoresIt)
{
    SONVIRA_REQUIRE_E2E();
    checkSignalSavesSession (SIGINT);
}

TEST (EndToEndQuitSignal, SighupSavesTheSessionAndRestartRestoresIt)
{
    SONVIRA_REQUIRE_E2E();
    checkSignalSavesSession (SIGHUP);
}

// Started with `nohup`, the application was asked to outlive its terminal: SIGHUP leaves it
// running, and it quits and saves as usual afterwards.
TEST (EndToEndQuitSignal, UnderNohupSighupIsIgnored)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    AppLaunch launch;
    launch.hangupIgnored = true;
    AppProcess app (home, launch);
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());
    applyNextPreset (*window);

    ASSERT_TRUE (app.signal (SIGHUP));
    ASSERT_FALSE (app.waitForExit (1000)) << "SIGHUP ended it with status " << app.exitCode() << "\n" << app.output();

    ASSERT_TRUE (app.quit());
    EXPECT_EQ (app.exitCode(), 0) << app.output();
    expectNextPresetStored (home, "after a SIGHUP under nohup and a quit with the close button");
}

// A user who presses Ctrl-C again, or a session that sends SIGTERM twice, while the
// application is already shutting down must not lose the state either.
TEST (EndToEndQuitSignal, RepeatedSignalsWhileQuittingStillSaveTheSession)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    AppProcess app (home);
    const auto window = waitForReadyMainWindow();
    ASSERT_TRUE (window.has_value());
    applyNextPreset (*window);

    ASSERT_TRUE (app.signal (SIGTERM));
    bool exited = false;
    for (int i = 0; i < 300 && ! exited; ++i)
    {
        app.signal ((i % 2) == 0 ? SIGINT : SIGTERM);
        exited = app.waitForExit (10);
    }
    ASSERT_TRUE (exited || app.waitForExit (15000)) << "the application did not quit";
    EXPECT_EQ (app.exitCode(), 0) << app.output();
    expectNextPresetStored (home, "after repeated signals");
}
