#include "app/StandaloneApp.h"
#include "app/SettingsFileCheck.h"
#include "app/StandaloneWindowFactory.h"
#include "app/StateFile.h"

#include <iostream>

namespace
{
const juce::String productName { "Sonvira" };
const juce::String productVersion { "1.5.3" };
const juce::String startupText { "Starting Sonvira..." };

/** A sentence for the user as a phrase to go inside another: "It is..." becomes "it is...". */
juce::String asPhrase (const juce::String& sentence)
{
    const auto trimmed = sentence.trimCharactersAtEnd (".");
    return trimmed.substring (0, 1).toLowerCase() + trimmed.substring (1);
}
} // namespace

//==============================================================================
StartupWindow::StartupWindow()
    : juce::DocumentWindow (productName, juce::Colour (0xff181d26),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    auto* label = new juce::Label ({}, startupText);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (0xffdfe6f0));
    label->setFont (juce::Font (18.0f));
    label->setTitle (startupText);
    label->setDescription (startupText);
    label->setAccessible (true);
    setContentOwned (label, false);

    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setName (productName);
    setTitle (productName);
    setAccessible (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    centreWithSize (520, 240);
    setVisible (true);
    toFront (true);
    invalidateAccessibilityHandler();
}

StartupWindow::~StartupWindow() = default;

std::unique_ptr<juce::AccessibilityHandler> StartupWindow::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::window);
}

void StartupWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

//==============================================================================
SonviraStandaloneApp::SonviraStandaloneApp()
{
    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    appProperties.setStorageParameters (options);
}

SonviraStandaloneApp::~SonviraStandaloneApp()
{
    mainWindow.reset();
    splash.reset();
}

const juce::String SonviraStandaloneApp::getApplicationName() { return productName; }
const juce::String SonviraStandaloneApp::getApplicationVersion() { return productVersion; }
bool SonviraStandaloneApp::moreThanOneInstanceAllowed() { return true; }

void SonviraStandaloneApp::initialise (const juce::String&)
{
    // Ctrl-C in the terminal and SIGTERM at logout quit the way a quit request does, saving the
    // session; without this the framework quits at once on SIGINT, and SIGTERM kills.
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    splash.reset();
    splash = std::make_unique<StartupWindow>();

    // The framework installed its handler for a broken X connection when it opened the display,
    // which it has now that a window exists. That handler loses the session; this one saves it.
    xConnectionLoss = std::make_unique<XConnectionLoss> ([this] { saveSessionWithoutDisplay(); });

    // Everything slow (holder, audio device, processor, first pack scan, editor) happens in the
    // posted call, once the start-up window is on screen.
    juce::MessageManager::callAsync ([]
    {
        if (auto* app = dynamic_cast<SonviraStandaloneApp*> (juce::JUCEApplicationBase::getInstance()))
            app->showMainWindow();
    });
}

void SonviraStandaloneApp::showMainWindow()
{
    auto& settings = *appProperties.getUserSettings();

    mainWindow.reset (createWindow());

    // The holder has restored the stored sound by now; one the processor refused is a value of
    // the settings file left at its default, like one the reader could not take.
    if (mainWindow != nullptr)
        if (auto* processor = dynamic_cast<SonviraZivarAtylesProcessor*> (mainWindow->getAudioProcessor()))
            if (const auto restore = processor->getLastStateRestore();
                restore != SonviraZivarAtylesProcessor::StateRestore::restored)
                settings.noteValueLeftOut ("filterState", asPhrase (whyStateWasRefused (restore)));

    // Whether the file can be saved is told by the steps a save takes (the framework would fail
    // to save without a word, and every session would be lost); the first of them keeps a file
    // not read in full, before anything can replace it.
    const auto saveProblem = settings.whySaveWouldFail();
    const auto& readProblems = settings.getReadProblems();
    const bool partlyRead = ! readProblems.isEmpty() && ! settings.couldNotBeRead();
    if (! readProblems.isEmpty())
        std::cerr << settingsReadLine (settings.getFile(), readProblems, settings.getKeptCopy()) << std::endl;

    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (true);
        mainWindow->toFront (true);

        juce::String title, message;
        if (saveProblem.isNotEmpty())
        {
            title = "Settings will not be saved";
            message = settingsProblemMessage (settings.getFile(), saveProblem);
            if (partlyRead)
                message = settingsReadMessage (settings.getFile(), readProblems, settings.getKeptCopy()) + "\n\n" + message;
        }
        else if (partlyRead)
        {
            title = "Settings could not be read in full";
            message = settingsReadMessage (settings.getFile(), readProblems, settings.getKeptCopy());
        }

        if (title.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {},
                                                    mainWindow.get());
    }

    splash.reset();
}

namespace
{
PluginHolderOptions holderOptionsFor (ApplicationSettings& properties)
{
    auto* settings = properties.getUserSettings();
    PluginHolderOptions options;
    options.settings = settings;

    // The framework's holder decodes the stored plug-in state without looking at the size it
    // names; a damaged one must go before the holder sees it.
    if (removeUndecodablePluginState (*settings))
        settings->noteValueLeftOut ("filterState", "the size it names is beyond any saved state");

    options.takeOwnershipOfSettings = false;
    options.autoOpenMidiDevices = false;
    return options;
}
} // namespace

juce::StandaloneFilterWindow* SonviraStandaloneApp::createWindow()
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return nullptr;

    const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (
        juce::ResizableWindow::backgroundColourId);
    return makeStandaloneWindow (getApplicationName(), background, holderOptionsFor (appProperties));
}

std::unique_ptr<juce::StandalonePluginHolder> SonviraStandaloneApp::createPluginHolder()
{
    return makePluginHolder (holderOptionsFor (appProperties));
}

void SonviraStandaloneApp::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* holder = mainWindow->getPluginHolder())
            holder->savePluginState();

    // Dialogs (the audio settings among them) refer to the holder and its device manager, which
    // shutdown destroys with the window: they close first.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Menus and dialogs close asynchronously: ask again once they have gone. Each attempt
        // stores the state again, so the last one holds what they left behind.
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

void SonviraStandaloneApp::saveSessionWithoutDisplay()
{
    // What a quit keeps of the session, put into the settings without destroying anything: the
    // window and holder would store the position and the device state from their destructors.
    // No call to X: this runs inside Xlib's handler, with the display locked.
    if (mainWindow != nullptr)
    {
        if (auto* holder = mainWindow->getPluginHolder())
        {
            holder->savePluginState();
            if (auto* settings = holder->settings.get())
            {
                settings->setValue ("windowX", mainWindow->getX()); // the window's own record
                settings->setValue ("windowY", mainWindow->getY());
            }
            holder->saveAudioDeviceState();
        }
    }

    if (const auto saved = appProperties.saveIfNeeded(); saved.failed())
        reportSettingsSaveFailure (appProperties.getUserSettings()->getFile(), saved);
}

void SonviraStandaloneApp::shutdown()
{
    mainWindow.reset();
    splash.reset();

    // A session that could not be saved is a failure for whoever started the program (a script,
    // a session manager), not only a line on standard error.
    if (const auto saved = appProperties.saveIfNeeded(); saved.failed())
    {
        reportSettingsSaveFailure (appProperties.getUserSettings()->getFile(), saved);
        setApplicationReturnValue (1);
    }
}
