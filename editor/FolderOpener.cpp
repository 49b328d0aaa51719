#include "editor/FolderOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <cstring>
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;
#endif

namespace snvui
{
namespace
{
constexpr int pollIntervalMs = 200;

/** The shared opener, deleted with the framework's other shutdown objects while the message
    manager still exists (its timer needs it). */
class SharedFolderOpener final : public FolderOpener,
                                 private juce::DeletedAtShutdown
{
public:
    SharedFolderOpener() : FolderOpener (FolderOpener::showFailureMessage) {}
    ~SharedFolderOpener() override { instance = nullptr; }

    static inline SharedFolderOpener* instance = nullptr;
};

#if JUCE_LINUX || JUCE_BSD
/** Starts xdg-open for `folder` with its standard streams on /dev/null; the process id, or the
    error number when it could not be started. posix_spawn reports a missing program, which a
    fork-and-exec (the framework's ChildProcess) cannot, and runs no library code in the child
    of this multi-threaded process. */
int startXdgOpen (const juce::File& folder, pid_t& processId)
{
    const std::string program = "xdg-open", path = folder.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // The opener starts with no signal blocked and SIGPIPE at its default, whatever this process does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, pipeSignal;
    sigemptyset (&none);
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &pipeSignal);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const int error = posix_spawnp (&processId, program.c_str(), &actions, &attributes, argv, environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return error;
}

juce::String reasonForStartError (int error)
{
    if (error == ENOENT)
        return "No program to open folders with was found (xdg-open, from the package xdg-utils).";

    return "xdg-open could not be started: " + juce::String (std::strerror (error)) + ".";
}

/** Why a finished opener failed, or an empty string when it succeeded. */
juce::String reasonForExitStatus (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status) == 0 ? juce::String()
                                         : "xdg-open could not open it (exit status " + juce::String (WEXITSTATUS (status)) + ").";
    if (WIFSIGNALED (status))
        return "xdg-open was stopped by signal " + juce::String (WTERMSIG (status)) + ".";
    return {};
}
#endif
} // namespace

FolderOpener::FolderOpener (FailureHandler handler) : onFailure (std::move (handler)) {}

// Openers still running when the application ends are left alone: they may be showing the
// folder, and once this process is gone the system reaps them.
FolderOpener::~FolderOpener() { stopTimer(); }

FolderOpener& FolderOpener::shared()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (SharedFolderOpener::instance == nullptr)
        SharedFolderOpener::instance = new SharedFolderOpener();
    return *SharedFolderOpener::instance;
}

void FolderOpener::open (const juce::File& folder)
{
   #if JUCE_LINUX || JUCE_BSD
    pid_t processId = 0;
    if (const int error = startXdgOpen (folder, processId); error != 0)
    {
        if (onFailure != nullptr)
            onFailure (folder, reasonForStartError (error));
        return;
    }

    running.push_back ({ static_cast<int> (processId), folder });
    if (! isTimerRunning())
        startTimer (pollIntervalMs);
   #else
    if (! folder.startAsProcess() && onFailure != nullptr)
        onFailure (folder, "The system could not open it.");
   #endif
}

void FolderOpener::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    std::vector<std::pair<juce::File, juce::String>> failures;

    for (auto it = running.begin(); it != running.end();)
    {
        int status = 0;
        const auto result = waitpid (static_cast<pid_t> (it->processId), &status, WNOHANG);

        if (result == 0) // still running
        {
            ++it;
            continue;
        }

        // Reaped now (or, should anyone else have waited for it, gone already).
        if (result > 0)
            if (const auto reason = reasonForExitStatus (status); reason.isNotEmpty())
                failures.emplace_back (it->folder, reason);

        it = running.erase (it);
    }

    if (running.empty())
        stopTimer();

    // After the bookkeeping: a handler may well open another folder.
    if (onFailure != nullptr)
        for (const auto& failure : failures)
            onFailure (failure.first, failure.second);
   #endif
}

juce::String FolderOpener::failureMessage (const juce::File& folder, const juce::String& reason)
{
    return "This folder could not be opened:\n\n" + folder.getFullPathName() + "\n\n" + reason
           + "\n\nYou can open it yourself in your file manager.";
}

void FolderOpener::showFailureMessage (const juce::File& folder, const juce::String& reason)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Could not open folder",
                                            failureMessage (folder, reason));
}
} // namespace snvui
