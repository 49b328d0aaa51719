#pragma once

// Runs the real application against the X server and JACK server that the test command
// started (DISPLAY, JACK_DEFAULT_SERVER), each run with its own temporary HOME so the
// settings file starts empty.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <optional>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace e2e
{
inline bool enabled() { return std::getenv ("SONVIRA_E2E") != nullptr && std::getenv ("DISPLAY") != nullptr; }

#define SONVIRA_REQUIRE_E2E()                                                                     \
    if (! e2e::enabled())                                                                         \
        GTEST_SKIP() << "needs the X server and JACK server that scripts/run-tests.sh starts";

inline juce::File artifactsDir()
{
    const char* dir = std::getenv ("SONVIRA_ARTIFACTS");
    juce::File f = dir != nullptr ? juce::File (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory);
    f.createDirectory();
    return f;
}

/** Runs a command (no shell) and returns its output (these commands print little), or an
    empty string when it fails to start or outlives the timeout, in which case it is killed. */
inline juce::String run (const juce::StringArray& args, int timeoutMs = 10000)
{
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return {};
    }
    return process.readAllProcessOutput();
}

/** A helper process that is killed when the test leaves its scope, whatever happened
    (juce::ChildProcess leaves its child running). */
class ScopedChild
{
public:
    bool start (const juce::StringArray& args) { return process.start (args, 0); }
    ~ScopedChild() { process.kill(); }

private:
    juce::ChildProcess process;
};

/** A temporary home folder with the application's settings file in it. */
class SandboxHome
{
public:
    SandboxHome() : dir (juce::File::createTempFile ("sonvira-home")) { dir.createDirectory(); }
    ~SandboxHome() { dir.deleteRecursively(); }

    const juce::File& path() const { return dir; }
    juce::File settingsFile() const { return dir.getChildFile (".Sonvira/Sonvira.settings"); }

    std::unique_ptr<juce::PropertiesFile> openSettings() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Sonvira";
        options.filenameSuffix = ".settings";
        return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
    }

private:
    juce::File dir;
};

/** The AddressSanitizer build of the application (build-asan/, which scripts/run-tests.sh
    builds and names in SONVIRA_SANITIZED_APP), or null when none is named. */
inline const char* sanitizedApp() { return std::getenv ("SONVIRA_SANITIZED_APP"); }

#define SONVIRA_REQUIRE_SANITIZED_APP()                                                           \
    SONVIRA_REQUIRE_E2E();                                                                        \
    if (e2e::sanitizedApp() == nullptr)                                                           \
        GTEST_SKIP() << "needs the AddressSanitizer build of the application in "                 \
                        "SONVIRA_SANITIZED_APP (scripts/run-tests.sh builds and names it)";

/** How to start the application beyond its own HOME. */
struct AppLaunch
{
    juce::StringPairArray overrides; // environment variables set to these values
    juce::StringArray unset;         // environment variables removed
    bool hangupIgnored = false;      // started with SIGHUP ignored, as `nohup` starts a program

    /** A command that runs the application, whose path is appended to it: `setpriv` to take a
        privilege away, `env HOME=...` for a home the SandboxHome cannot be. It must exec the
        application, so that the process started is the application's. */
    juce::StringArray launcher;

    /** The sanitizedApp() build instead of the normal one, with leak checking off: the libraries
        it loads (X, fontconfig, the audio server's client) keep memory until the process ends.
        Any other report ends it with "ERROR: AddressSanitizer" and a non-zero status. */
    bool sanitized = false;
};

/** The application as a child process with its own HOME, and with any other environment
    variables given in `overrides` (DISPLAY, PATH, ...) replaced, or started as `launch` says. */
class AppProcess
{
public:
    explicit AppProcess (const SandboxHome& home, const juce::StringPairArray& overrides = {})
        : AppProcess (home, launchWith (overrides))
    {
    }

    AppProcess (const SandboxHome& home, const AppLaunch& launch)
    {
        juce::StringPairArray variables (launch.overrides);
        variables.set ("HOME", home.path().getFullPathName());
        if (launch.sanitized && ! variables.containsKey ("ASAN_OPTIONS"))
            variables.set ("ASAN_OPTIONS", "detect_leaks=0");

        std::vector<std::string> env;
        for (const auto& name : variables.getAllKeys())
            env.push_back ((name + "=" + variables[name]).toStdString());
        for (char** e = environ; *e != nullptr; ++e)
        {
            const auto name = juce::String::fromUTF8 (*e).upToFirstOccurrenceOf ("=", false, false);
            if (! variables.containsKey (name) && ! launch.unset.contains (name))
                env.emplace_back (*e);
        }

        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        // SONVIRA_APP_UNDER_TEST runs the tests against another build (an older one, to see a
        // test fail without the mend it guards).
        const char* other = launch.sanitized ? sanitizedApp() : std::getenv ("SONVIRA_APP_UNDER_TEST");
        std::string path = other != nullptr ? other : SONVIRA_APP_PATH;
        std::vector<std::string> args;
        for (const auto& word : launch.launcher)
            args.push_back (word.toStdString());
        args.push_back (path);
        std::vector<char*> argv;
        for (auto& word : args)
            argv.push_back (word.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        log = artifactsDir().getNonexistentChildFile ("app-" + juce::String (juce::Time::currentTimeMillis()), ".log", false);
        posix_spawn_file_actions_addopen (&actions, 1, log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

        // posix_spawn can put a signal back to its default but not ignore one. An ignored
        // signal stays ignored across exec, so for a child that starts with SIGHUP ignored the
        // test process ignores it while spawning; otherwise the child gets the default, whatever
        // the test process was started with.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        if (launch.hangupIgnored)
        {
            sigaction (SIGHUP, &ignore, &previous);
        }
        else
        {
            sigset_t defaults;
            sigemptyset (&defaults);
            sigaddset (&defaults, SIGHUP);
            posix_spawnattr_setsigdefault (&attributes, &defaults);
            posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);
        }

        if (posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;

        if (launch.hangupIgnored)
            sigaction (SIGHUP, &previous, nullptr);
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    ~AppProcess()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }

    /** Quits as a user does, with the main window's close button (which saves the plug-in
        state); true when the process exited. */
    bool quit (int timeoutMs = 15000);

    /** SIGINT, as Ctrl-C in the terminal sends it; true when the process exited. */
    bool interrupt (int timeoutMs = 15000) { return signalAndWait (SIGINT, timeoutMs); }

    /** SIGTERM, as `kill` and a desktop session at logout send it; true when the process exited. */
    bool terminate (int timeoutMs = 15000) { return signalAndWait (SIGTERM, timeoutMs); }

    bool signal (int signalNumber) const { return pid > 0 && ! exited && ::kill (pid, signalNumber) == 0; }

    bool waitForExit (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                return true;
            }
            juce::Thread::sleep (20);
        }
        return false;
    }

    /** How the process ended: its exit code, or 128 + the signal that killed it; -1 while it runs. */
    int exitCode() const
    {
        if (! exited)
            return -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    pid_t processId() const { return pid; }

    /** What the application wrote to standard output and standard error so far. */
    juce::String output() const { return log.loadFileAsString(); }

private:
    static AppLaunch launchWith (const juce::StringPairArray& overrides)
    {
        AppLaunch launch;
        launch.overrides = overrides;
        return launch;
    }

    bool signalAndWait (int signalNumber, int timeoutMs)
    {
        return signal (signalNumber) && waitForExit (timeoutMs);
    }

    pid_t pid = -1;
    int status = 0;
    bool exited = false;
    juce::File log;
};

struct WindowInfo
{
    juce::String id;
    juce::Rectangle<int> bounds;
};

/** Visible top-level windows whose name is exactly `name`. */
inline std::vector<WindowInfo> findWindows (const juce::String& name)
{
    std::vector<WindowInfo> windows;
    const auto ids = juce::StringArray::fromLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^" + name + "$" }, 3000));
    for (const auto& id : ids)
    {
        // xdotool reports an X error (on the same output) when a window goes away while it
        // searches, as the application's windows do during its start; only ids are windows.
        if (id.trim().isEmpty() || ! id.trim().containsOnly ("0123456789"))
            continue;
        const auto geometry = run ({ "xdotool", "getwindowgeometry", "--shell", id.trim() }, 3000);
        juce::StringPairArray values;
        for (const auto& line : juce::StringArray::fromLines (geometry))
            values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
        if (! values.containsKey ("WIDTH"))
            continue; // gone since the search
        windows.push_back ({ id.trim(), { values["X"].getIntValue(), values["Y"].getIntValue(),
                                          values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() } });
    }
    return windows;
}

/** Polls until `predicate` holds or the time runs out. */
template <typename Predicate>
bool waitFor (Predicate&& predicate, int timeoutMs, int pollMs = 50)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    do
    {
        if (predicate())
            return true;
        juce::Thread::sleep (pollMs);
    } while (juce::Time::getMillisecondCounter() < end);
    return predicate();
}

/** The first visible top-level window named `name`, once there is one. */
inline std::optional<WindowInfo> waitForWindow (const juce::String& name, int timeoutMs = 5000)
{
    std::optional<WindowInfo> found;
    waitFor ([&]
    {
        const auto windows = findWindows (name);
        if (! windows.empty())
            found = windows.front();
        return found.has_value();
    }, timeoutMs, 100);
    return found;
}

/** The main window: the application's window that is not the 520 × 240 start-up window, once
    its geometry has stopped changing (the window is sized to its content after it appears). */
inline std::optional<WindowInfo> waitForMainWindow (int timeoutMs = 20000)
{
    auto current = []() -> std::optional<WindowInfo>
    {
        for (const auto& w : findWindows ("Sonvira"))
            if (w.bounds.getWidth() != 520 || w.bounds.getHeight() != 240)
                return w;
        return std::nullopt;
    };

    std::optional<WindowInfo> previous, found;
    waitFor ([&]
    {
        const auto now = current();
        if (now && previous && now->id == previous->id && now->bounds == previous->bounds)
            found = now;
        previous = now;
        return found.has_value();
    }, timeoutMs, 150);
    return found;
}

/** The main window once the editor inside it takes clicks: a moment after the window's
    geometry has settled, while the editor paints for the first time. */
inline std::optional<WindowInfo> waitForReadyMainWindow()
{
    auto window = waitForMainWindow();
    if (window.has_value())
        juce::Thread::sleep (800);
    return window;
}

inline bool AppProcess::quit (int timeoutMs)
{
    if (pid <= 0)
        return false;
    if (const auto window = waitForMainWindow (5000))
    {
        // The close button sits at the right end of the window's own title bar.
        const auto& b = window->bounds;
        run ({ "xdotool", "mousemove", "--sync", juce::String (b.getRight() - 20), juce::String (b.getY() + 14), "click", "1" });
        if (waitForExit (timeoutMs))
            return true;
    }
    return interrupt (timeoutMs);
}

/** Clicks at a point given relative to the main window's top-left corner. */
inline void clickInMainWindow (int x, int y)
{
    if (const auto window = waitForMainWindow (5000))
        run ({ "xdotool", "mousemove", "--sync", juce::String (window->bounds.getX() + x),
               juce::String (window->bounds.getY() + y), "click", "1" });
}

inline bool screenshot (const juce::String& fileName)
{
    run ({ "import", "-window", "root", artifactsDir().getChildFile (fileName).getFullPathName() }, 15000);
    return artifactsDir().getChildFile (fileName).existsAsFile();
}

/** Expects the application's message box called `title`, keeps a picture of it and closes it
    with Return, as a user would. */
inline void expectMessageBox (const juce::String& title, const juce::String& screenshotName)
{
    const bool shown = waitFor ([&] { return ! findWindows (title).empty(); }, 10000, 100);
    screenshot (screenshotName);
    ASSERT_TRUE (shown) << "no \"" << title << "\" message";
    juce::Thread::sleep (300);
    run ({ "xdotool", "key", "Return" });
    EXPECT_TRUE (waitFor ([&] { return findWindows (title).empty(); }, 5000, 100)) << "the message stays open";
}

/** The processor state stored under "filterState", decoded to its XML. */
inline std::unique_ptr<juce::XmlElement> storedState (juce::PropertiesFile& settings)
{
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (settings.getValue ("filterState")))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

inline void storeState (juce::PropertiesFile& settings, const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    settings.setValue ("filterState", blob.toBase64Encoding());
    settings.saveIfNeeded();
}

/** Value of a PARAM child of a stored processor state. */
inline double paramValue (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value");
    return std::numeric_limits<double>::quiet_NaN();
}

inline void setParamValue (juce::XmlElement& state, const juce::String& id, double value)
{
    for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            param->setAttribute ("value", value);
}

/** Samples of a 16-bit PCM WAV file, one vector per channel. */
/** Clicks ">" in the editor's header: from "Init" that applies factory preset 1, which changes
    many parameters at once (the doubler goes on, the saturator drives at 7 dB). */
inline void applyNextPreset (const WindowInfo& window)
{
    constexpr int editorWidth = 1080, editorHeight = 760;
    const auto& b = window.bounds;
    const auto border = (b.getWidth() - editorWidth) / 2;
    const juce::Point<int> editorOrigin { b.getX() + border, b.getBottom() - border - editorHeight };
    const auto next = editorOrigin + juce::Point<int> (558 + 14, 12 + 16);
    run ({ "xdotool", "mousemove", "--sync", juce::String (next.x), juce::String (next.y), "click", "1" });
    juce::Thread::sleep (700);
}

inline void expectNextPresetStored (const SandboxHome& home, const char* when)
{
    auto settings = home.openSettings();
    const auto state = storedState (*settings);
    ASSERT_NE (state, nullptr) << "no plug-in state in the settings file " << when;
    EXPECT_EQ (state->getIntAttribute ("program"), 1) << when;
    EXPECT_EQ (paramValue (*state, "dbl_on"), 1.0) << when;
    EXPECT_NEAR (paramValue (*state, "sat_drive"), 7.0, 1.0e-6) << when;
}

inline std::vector<std::vector<float>> readWav16 (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() < 12)
        return {};
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    auto u32 = [&] (size_t at) { return (uint32_t) bytes[at] | (uint32_t) bytes[at + 1] << 8 | (uint32_t) bytes[at + 2] << 16 | (uint32_t) bytes[at + 3] << 24; };
    auto u16 = [&] (size_t at) { return (uint16_t) (bytes[at] | bytes[at + 1] << 8); };
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= data.getSize();)
    {
        const auto size = u32 (at + 4);
        if (std::memcmp (bytes + at, "fmt ", 4) == 0)
        {
            channels = u16 (at + 10);
            bits = u16 (at + 22);
        }
        else if (std::memcmp (bytes + at, "data", 4) == 0 && channels > 0 && bits == 16)
        {
            std::vector<std::vector<float>> out ((size_t) channels);
            const size_t frames = std::min<size_t> (size, data.getSize() - at - 8) / (2 * (size_t) channels);
            for (size_t f = 0; f < frames; ++f)
                for (int ch = 0; ch < channels; ++ch)
                    out[(size_t) ch].push_back ((float) (int16_t) u16 (at + 8 + (f * (size_t) channels + (size_t) ch) * 2) / 32768.0f);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

inline float rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0f : (float) std::sqrt (sum / (double) x.size());
}
} // namespace e2e
