#pragma once

#include "app/JuceStandalone.h"
#include "app/StateFile.h"

/** The framework's standalone window with closing and the state-file items of its Options menu
    done here.

    Closing (the close button, or the window manager's close from a taskbar or `wmctrl -c`) is
    the application's quit request, as a quit signal is: the framework's own close saves and
    quits with dialogs still open, and the audio settings dialog, deleted at exit after the
    holder, then uses the holder's freed device manager.

    For the Options menu's state-file items the framework saves with a file write that a full
    disk turns into an empty file, and loads whatever file is picked whole into memory (a
    recording picked by mistake freezes or ends the program) and applies it without a word when
    it is no state. The menu itself, its other items and the file choosers stay exactly the
    framework's. */
class SonviraWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    /** Where the title bar's close button and the window manager's WM_DELETE_WINDOW arrive. */
    void closeButtonPressed() override;

private:
    // Called by the Options button; the framework's handler is private, but still virtual.
    void buttonClicked (juce::Button*) override;

    static void optionsMenuFinished (int result, SonviraWindow* window);
    void handleOptionsMenuResult (int result);

    void askUserToSaveState();
    void askUserToLoadState();
    void showProblem (const StateFileResult& result);

    std::unique_ptr<juce::FileChooser> stateFileChooser; // alive while its dialog is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonviraWindow)
};
