/*
 * Builds the standalone window's Options menu, handling its save and load state items here and
 * passing the other items to the framework's handleMenuResult, and routes the close button to the
 * application's quit request. The menu runs asynchronously: its callback gets the chosen item id
 * and the window, then a file chooser opens, also asynchronously, and the picked file goes to
 * saveStateFile or loadStateFile. Any failure they report is shown in a warning box. The chooser
 * lives in a member, because the dialog outlives the call that opened it.
 */
#include "app/SonviraWindow.h"
#include "engine/PluginProcessor.h"

namespace
{
// Ids start at 1 because the menu reports 0 when it is dismissed without a choice.
enum OptionsMenuItem
{
    audioSettingsItem = 1,
    saveStateItem,
    loadStateItem,
    resetItem
};
} // namespace

void SonviraWindow::closeButtonPressed()
{
    // The quit request closes menus and dialogs first, then stores the session and quits.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void SonviraWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    m.addItem (audioSettingsItem, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (saveStateItem, TRANS ("Save current state..."));
    m.addItem (loadStateItem, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (resetItem, TRANS ("Reset to default state"));

    m.showMenuAsync (juce::PopupMenu::Options(),
                     juce::ModalCallbackFunction::forComponent (optionsMenuFinished, this));
}

void SonviraWindow::optionsMenuFinished (int result, SonviraWindow* window)
{
    // The window pointer is null if the window was deleted before the menu closed.
    if (window != nullptr && result != 0)
        window->handleOptionsMenuResult (result);
}

void SonviraWindow::handleOptionsMenuResult (int result)
{
    switch (result)
    {
        case saveStateItem: askUserToSaveState(); break;
        case loadStateItem: askUserToLoadState(); break;
        default:            handleMenuResult (result); break;
    }
}

void SonviraWindow::askUserToSaveState()
{
    auto* holder = getPluginHolder();
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Save current state"), holder->getLastFile(),
                                                            juce::StandalonePluginHolder::getFilePatterns ({}));
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;

    stateFileChooser->launchAsync (flags, [this, holder] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        // An empty file means the dialog was cancelled; the processor is checked again because the
        // wait was asynchronous.
        if (file == juce::File() || holder->processor == nullptr)
            return;

        holder->setLastFile (chooser);
        showProblem (saveStateFile (*holder->processor, file));
    });
}

void SonviraWindow::askUserToLoadState()
{
    auto* holder = getPluginHolder();
    stateFileChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), holder->getLastFile(),
                                                            juce::StandalonePluginHolder::getFilePatterns ({}));
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    stateFileChooser->launchAsync (flags, [this, holder] (const juce::FileChooser& chooser)
    {
        const auto file = chooser.getResult();
        // loadStateFile takes this program's processor type, so any other processor leaves the
        // file unread.
        auto* processor = dynamic_cast<SonviraZivarAtylesProcessor*> (holder->processor.get());
        if (file == juce::File() || processor == nullptr)
            return;

        holder->setLastFile (chooser);
        showProblem (loadStateFile (*processor, file));
    });
}

void SonviraWindow::showProblem (const StateFileResult& result)
{
    // A successful save or load shows nothing.
    if (! result.succeeded)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, result.title,
                                                result.message, {}, this);
}
