#pragma once

#include "app/JuceStandalone.h"
#include "app/QuitSignals.h"
#include "app/SettingsFile.h"
#include "app/XConnectionLoss.h"

/** The small window shown while the main window, the audio device and the processor are built. */
class StartupWindow : public juce::DocumentWindow
{
public:
    StartupWindow();
    ~StartupWindow() override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupWindow)
};

/** The desktop application: settings file, start-up window, the framework's standalone window
    and plug-in holder, and saving the plug-in state on quit. */
class SonviraStandaloneApp : public juce::JUCEApplication
{
public:
    SonviraStandaloneApp();
    ~SonviraStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    /** The main window, or null when the desktop has no display. */
    juce::StandaloneFilterWindow* createWindow();

    /** A holder configured as the main window's: the user settings (not owned), no preferred
        device, the processor's own bus layout, MIDI inputs not opened automatically. */
    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    ApplicationSettings& getAppProperties() noexcept { return appProperties; }
    juce::StandaloneFilterWindow* getMainWindow() noexcept { return mainWindow.get(); }

private:
    void showMainWindow();

    /** Once the X connection is lost: puts the plug-in state, the main window's position and
        the audio device state into the settings and writes the settings file, with no call to
        X and nothing destroyed. */
    void saveSessionWithoutDisplay();

    std::unique_ptr<QuitSignals> quitSignals; // first in, last out: it outlives the final save
    ApplicationSettings appProperties;
    std::unique_ptr<StartupWindow> splash;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<XConnectionLoss> xConnectionLoss; // last in, first out: it uses all the above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SonviraStandaloneApp)
};
