#pragma once

#include <juce_core/juce_core.h>

/** The start-up message when the settings file cannot be saved: the file's full path, the
    reason, and what it means for the session. */
juce::String settingsProblemMessage (const juce::File& settingsFile, const juce::String& problem);

/** The start-up message when the settings file could not be read in full: the file's full path,
    what could not be read, and where the file as it was is kept (`keptCopy`, or none). */
juce::String settingsReadMessage (const juce::File& settingsFile, const juce::StringArray& problems,
                                  const juce::File& keptCopy);

/** The same, as one line for standard error. */
juce::String settingsReadLine (const juce::File& settingsFile, const juce::StringArray& problems,
                               const juce::File& keptCopy);

/** Says on standard error that these values were left out of `settingsFile` when it was saved,
    since the next start would not read them. */
void reportValuesNotSaved (const juce::File& settingsFile, const juce::StringArray& problems);

/** Says on standard error that saving the settings to `settingsFile` failed, with the path and
    the reason. */
void reportSettingsSaveFailure (const juce::File& settingsFile, const juce::Result& failure);
