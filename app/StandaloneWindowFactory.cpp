#include "app/StandaloneWindowFactory.h"
#include "app/SonviraWindow.h"
#include "app/WindowPlacement.h"

std::unique_ptr<juce::StandalonePluginHolder> makePluginHolder (const PluginHolderOptions& o)
{
    return std::make_unique<juce::StandalonePluginHolder> (o.settings, o.takeOwnershipOfSettings,
                                                           o.preferredDefaultDeviceName, o.preferredSetupOptions,
                                                           o.channelConfigurations, o.autoOpenMidiDevices);
}

juce::StandaloneFilterWindow* makeStandaloneWindow (const juce::String& title, juce::Colour background,
                                                   const PluginHolderOptions& o)
{
    auto* window = new SonviraWindow (title, background, o.settings, o.takeOwnershipOfSettings,
                                      o.preferredDefaultDeviceName, o.preferredSetupOptions,
                                      o.channelConfigurations, o.autoOpenMidiDevices);

    // The framework centres a window with no remembered position on the main display even when
    // the display is shorter than the window, which puts the title bar with the Options and
    // close buttons above the screen, out of reach. The title bar goes inside the display and
    // the bottom runs off instead.
    placeTitleBarOnScreen (*window);
    return window;
}
