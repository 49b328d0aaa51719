#pragma once

#include "app/JuceStandalone.h"

/** How the plug-in holder is configured; one record so the window and a bare holder get the
    very same arguments. */
struct PluginHolderOptions
{
    juce::PropertySet* settings = nullptr;
    bool takeOwnershipOfSettings = false;
    juce::String preferredDefaultDeviceName;
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr;
    juce::Array<juce::StandalonePluginHolder::PluginInOuts> channelConfigurations;
    bool autoOpenMidiDevices = false;
};

std::unique_ptr<juce::StandalonePluginHolder> makePluginHolder (const PluginHolderOptions&);

/** JUCE 7.0.5's StandaloneFilterWindow builds its holder itself and takes no ready-made one,
    so the window gets the holder's options instead; this is the one place that knows. The
    window comes back with its title bar on the screen (see WindowPlacement.h), and is a
    SonviraWindow, whose Options menu saves and loads state files safely. */
juce::StandaloneFilterWindow* makeStandaloneWindow (const juce::String& title, juce::Colour background,
                                                   const PluginHolderOptions&);
