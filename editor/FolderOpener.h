#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace snvui
{
/** Opens folders in the desktop's file browser and tells the user, with the folder's full path,
    when that fails, so that they can open it themselves.

    On Linux it runs xdg-open with the path as an argument of its own, with no shell in between
    (the framework's own opener hands the path to /bin/sh, where quotes, "$(" or backquotes in a
    folder name act as shell code). Every opener started is kept until it has finished and is
    then reaped by a timer of this object's own: a child nobody waits for stays a zombie for as
    long as the application runs. It counts as a failure when no opener can be started (none
    installed) and when the opener exits with a non-zero status: xdg-open does so when it finds
    no program for folders or the program it found fails, and then nothing opens.

    Message thread only. */
class FolderOpener : private juce::Timer
{
public:
    /** Told, on the message thread, which folder could not be opened and why. */
    using FailureHandler = std::function<void (const juce::File& folder, const juce::String& reason)>;

    explicit FolderOpener (FailureHandler onFailure);
    ~FolderOpener() override;

    /** Starts opening `folder`; a failure reaches the handler at once or when the opener ends. */
    void open (const juce::File& folder);

    /** Openers started and not reaped yet. */
    size_t runningOpeners() const noexcept { return running.size(); }

    /** The opener the editors share. It shows failures in a message box and lives until the
        framework shuts down, so an opener outlives the editor that started it and is still reaped. */
    static FolderOpener& shared();

    /** The message box's text for a folder that could not be opened. */
    static juce::String failureMessage (const juce::File& folder, const juce::String& reason);

    /** Shows failureMessage in a message box that does not block. */
    static void showFailureMessage (const juce::File& folder, const juce::String& reason);

private:
    struct Opener
    {
        int processId = 0;
        juce::File folder;
    };

    void timerCallback() override;

    FailureHandler onFailure;
    std::vector<Opener> running;

    JUCE_DECLARE_NON_COPYABLE (FolderOpener)
};
} // namespace snvui
