#pragma once

#include <juce_core/juce_core.h>

/** Why `settingsFile` cannot be created or written, in words for the user (naming the path at
    fault), or an empty string when it can. Saving writes a temporary file next to the settings
    file and renames it over it, creating the folder first when it is missing; so what counts is
    that no folder (nor a named pipe, a device or a socket) is in the file's place, that no file is in the place of one of its folders,
    and that the nearest existing folder lets this process create entries in it. Looks only:
    creates and changes nothing. */
juce::String settingsFileProblem (const juce::File& settingsFile);

/** The start-up message about such a problem: the file's full path, the reason, and what it
    means for the session. */
juce::String settingsProblemMessage (const juce::File& settingsFile, const juce::String& problem);

/** Says on standard error that saving the settings to `settingsFile` failed, with the path and
    the reason. */
void reportSettingsSaveFailure (const juce::File& settingsFile, const juce::Result& failure);
