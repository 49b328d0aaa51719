/*
 * Builds the text the program shows or prints about its settings file: a dialog message for a file
 * that cannot be saved, a dialog message and a one-line standard-error version for a file not read
 * in full, and standard-error reports of values left out of a save or of a failed save. Every list
 * of problems goes through the shared helper, which shows at most ten and counts the rest.
 */
#include "app/SettingsFileCheck.h"

#include <iostream>

juce::String settingsProblemMessage (const juce::File& settingsFile, const juce::String& problem)
{
    return "Sonvira cannot save its settings file:\n\n" + settingsFile.getFullPathName() + "\n\n" + problem
           + "\n\nSonvira keeps running, but nothing you change in this session (audio setup, sound, "
             "window position) will be there next time.";
}

namespace
{
/** The problems as one list, the first few of them: a file can hold a thousand. */
juce::String listed (const juce::StringArray& problems)
{
    // With 13 problems the list is the first ten joined by "; ", then "; and 3 more"; with ten or
    // fewer all are shown and no count follows.
    constexpr int mostListed = 10;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (mostListed, problems.size()); ++i)
        shown.add (problems[i]);
    auto list = shown.joinIntoString ("; ");
    if (problems.size() > mostListed)
        list << "; and " << (problems.size() - mostListed) << " more";
    return list;
}
} // namespace

juce::String settingsReadMessage (const juce::File& settingsFile, const juce::StringArray& problems,
                                  const juce::File& keptCopy)
{
    auto message = "Sonvira could not read all of its settings file:\n\n" + settingsFile.getFullPathName()
                   + "\n\nNot read: " + listed (problems) + ".\n\nWhat could not be read is at its default.";
    // A default File means no copy was kept, so the sentence about the kept copy is left out.
    if (keptCopy != juce::File())
        message << " The file as it was is kept as:\n\n" << keptCopy.getFullPathName();
    return message;
}

juce::String settingsReadLine (const juce::File& settingsFile, const juce::StringArray& problems,
                               const juce::File& keptCopy)
{
    auto line = "Sonvira: the settings file " + settingsFile.getFullPathName() + " could not be read in full; not read: "
                + listed (problems) + "; what could not be read is at its default";
    if (keptCopy != juce::File())
        line << ", and the file as it was is kept as " << keptCopy.getFullPathName();
    // One line, whatever the values held.
    return line.replaceCharacters ("\r\n", "  ") + ".";
}

void reportValuesNotSaved (const juce::File& settingsFile, const juce::StringArray& problems)
{
    const auto line = "Sonvira: left out of " + settingsFile.getFullPathName() + ", which the next start would not read: "
                      + listed (problems) + ".";
    // Carriage returns and line feeds, from paths or problem text, each become a space, so the
    // report stays one line.
    std::cerr << line.replaceCharacters ("\r\n", "  ") << std::endl;
}

void reportSettingsSaveFailure (const juce::File& settingsFile, const juce::Result& failure)
{
    auto reason = failure.getErrorMessage();
    // A failure with no message still gets a reason, so the line never ends in a bare ": ".
    if (reason.isEmpty())
        reason = "the file could not be written.";
    std::cerr << "Sonvira: the settings could not be saved to " << settingsFile.getFullPathName() << ": " << reason
              << std::endl;
}
