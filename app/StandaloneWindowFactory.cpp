#include "app/StandaloneWindowFactory.h"

std::unique_ptr<juce::StandalonePluginHolder> makePluginHolder (const PluginHolderOptions& o)
{
    return std::make_unique<juce::StandalonePluginHolder> (o.settings, o.takeOwnershipOfSettings,
                                                           o.preferredDefaultDeviceName, o.preferredSetupOptions,
                                                           o.channelConfigurations, o.autoOpenMidiDevices);
}

juce::StandaloneFilterWindow* makeStandaloneWindow (const juce::String& title, juce::Colour background,
                                                   const PluginHolderOptions& o)
{
    return new juce::StandaloneFilterWindow (title, background, o.settings, o.takeOwnershipOfSettings,
                                             o.preferredDefaultDeviceName, o.preferredSetupOptions,
                                             o.channelConfigurations, o.autoOpenMidiDevices);
}
