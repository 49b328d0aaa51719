#include "app/StandaloneApp.h"
#include "app/SettingsFileCheck.h"
#include "app/StandaloneWindowFactory.h"

namespace
{
const juce::String productName { "Sonvira" };
const juce::String productVersion { "1.5.3" };
const juce::String startupText { "Starting Sonvira..." };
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
    // Checked before the holder starts writing settings. The framework would fail to save
    // them without a word, and every session would be lost.
    const auto settingsFile = appProperties.getUserSettings()->getFile();
    const auto settingsProblem = settingsFileProblem (settingsFile);

    mainWindow.reset (createWindow());

    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (true);
        mainWindow->toFront (true);

        if (settingsProblem.isNotEmpty())
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Settings will not be saved",
                                                    settingsProblemMessage (settingsFile, settingsProblem), {},
                                                    mainWindow.get());
    }

    splash.reset();
}

namespace
{
PluginHolderOptions holderOptionsFor (ApplicationSettings& properties)
{
    PluginHolderOptions options;
    options.settings = properties.getUserSettings();

    // The framework's holder decodes the stored plug-in state without looking at the size it
    // names; a damaged one must go before the holder sees it.
    removeUndecodablePluginState (*options.settings);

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

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        // Menus and dialogs close asynchronously: ask again once they have gone.
        juce::Timer::callAfterDelay (100, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }

    quit();
}

void SonviraStandaloneApp::shutdown()
{
    mainWindow.reset();
    splash.reset();

    if (const auto saved = appProperties.saveIfNeeded(); saved.failed())
        reportSettingsSaveFailure (appProperties.getUserSettings()->getFile(), saved);
}
