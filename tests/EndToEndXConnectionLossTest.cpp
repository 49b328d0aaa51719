// The X server going away under a running application (a desktop session that crashes): the
// session is saved, the process ends at once with an error status and no framework assertion,
// and the next start restores what was saved.
#include "tests/EndToEndHarness.h"
#include "tests/XDisplays.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace
{
/** An Xvfb of the test's own, on a display nothing else uses, that the test can kill. */
class OwnXServer
{
public:
    OwnXServer()
    {
        // Above the displays the test command and other tests pick.
        for (int number = 110; number < 160 && pid <= 0; ++number)
            if (! xdisplays::served (number) && ! lockFile (number).exists())
                start (number);
    }

    ~OwnXServer() { kill(); }

    bool running() const { return pid > 0; }
    const juce::String& name() const { return displayName; }

    /** Kills the server the way a crash ends it, with no chance to say goodbye to its clients,
        then removes the lock and socket it leaves behind. */
    void kill()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        // Only while the lock still names this server: a new server may have taken it over.
        if (lockFile (number).loadFileAsString().trim() == juce::String (pid))
        {
            juce::File ("/tmp/.X11-unix/X" + juce::String (number)).deleteFile();
            lockFile (number).deleteFile();
        }
        pid = -1;
    }

private:
    static juce::File lockFile (int n) { return juce::File ("/tmp/.X" + juce::String (n) + "-lock"); }

    void start (int n)
    {
        const auto displayArg = ":" + std::to_string (n);
        std::string program = "Xvfb";
        std::vector<std::string> args { program, displayArg, "-screen", "0", "1280x900x24", "-nolisten", "tcp" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        pid_t child = -1;
        const bool spawned = posix_spawnp (&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        if (! spawned)
            return;

        // Up once it answers (xprop says little; xdpyinfo says more than run() can take in);
        // gone when another server had the number after all.
        const bool up = waitFor ([&]
        {
            if (waitpid (child, nullptr, WNOHANG) == child)
            {
                child = -1;
                return true;
            }
            return run ({ "xprop", "-display", displayArg, "-root", "WM_NAME" }, 3000).startsWith ("WM_NAME");
        }, 10000, 100);

        if (child > 0 && ! up)
        {
            ::kill (child, SIGTERM); // a server that ends by itself takes its lock and socket along
            waitpid (child, nullptr, 0);
            return;
        }
        if (child > 0)
        {
            pid = child;
            number = n;
            displayName = displayArg;
        }
    }

    pid_t pid = -1;
    int number = -1;
    juce::String displayName;
};

/** Points the test's own DISPLAY (which the harness's xdotool calls use) somewhere else for a
    while. */
class DisplayForTest
{
public:
    explicit DisplayForTest (const juce::String& display)
    {
        if (const char* current = std::getenv ("DISPLAY"))
            previous = current;
        setenv ("DISPLAY", display.toRawUTF8(), 1);
    }

    ~DisplayForTest()
    {
        if (previous.has_value())
            setenv ("DISPLAY", previous->c_str(), 1);
        else
            unsetenv ("DISPLAY");
    }

private:
    std::optional<std::string> previous;
};
} // namespace

TEST (EndToEndXConnectionLoss, LosingTheXServerSavesTheSessionAndExitsWithStatusOne)
{
    SONVIRA_REQUIRE_E2E();
    SandboxHome home;
    {
        OwnXServer server;
        ASSERT_TRUE (server.running()) << "no Xvfb of the test's own could start";
        DisplayForTest display (server.name());

        AppLaunch launch;
        launch.overrides.set ("DISPLAY", server.name());
        AppProcess app (home, launch);
        const auto window = waitForReadyMainWindow();
        ASSERT_TRUE (window.has_value()) << app.output();
        applyNextPreset (*window);
        // A click the application has not yet read from the connection goes with the server.
        juce::Thread::sleep (1500);

        server.kill();
        const auto lost = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (app.waitForExit (5000)) << "still running after its X server went away\n" << app.output();
        const auto exitMs = juce::Time::getMillisecondCounter() - lost;

        const auto output = app.output();
        EXPECT_EQ (app.exitCode(), 1) << output;
        EXPECT_FALSE (output.contains ("JUCE Assertion")) << output;
        EXPECT_TRUE (output.contains ("lost its connection to the X display")) << output;
        RecordProperty ("exitMilliseconds", (int) exitMs);

        // The window's position is stored too, as a quit stores it.
        auto settings = home.openSettings();
        EXPECT_EQ (settings->getIntValue ("windowX", -1), window->bounds.getX());
        EXPECT_EQ (settings->getIntValue ("windowY", -1), window->bounds.getY());
    }
    expectNextPresetStored (home, "after the X server went away");

    // The test command's own display again.
    {
        AppProcess app (home);
        ASSERT_TRUE (waitForMainWindow().has_value()) << app.output();
        ASSERT_TRUE (app.quit());
        EXPECT_EQ (app.exitCode(), 0) << app.output();
    }
    expectNextPresetStored (home, "after a restart on another display and a quit with the close button");
}
