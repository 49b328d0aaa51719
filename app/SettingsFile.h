#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The application's settings file, in the framework's XML properties format (a PROPERTIES
    root with one VALUE element per key), which it reads and writes in its own way:

    - Reading never blocks and never reaches beyond the file: a path that is not a regular file
      is not opened, the size is bounded, and the text goes to the XML reader only when it is
      UTF-8 with no document type declaration (so no external DTD or entity is ever opened)
      and a tag count that bounds the reader's recursion. A file that cannot be read leaves
      the settings at their defaults, as a truncated or garbage file always did.
    - Writing goes through replaceFileContents: a full disk never replaces the good file with a
      cut-short copy, and a symbolic link to the file stays a link.

    Like the framework's properties file, a change is saved by itself a few seconds later;
    such a save that fails says so on standard error (once for each new reason). */
class SettingsFile : public juce::PropertySet,
                     private juce::Timer
{
public:
    /** Reads `file` now. `millisecondsBeforeSaving` after a change the file is saved; 0 saves
        at once, a negative value only when asked. */
    SettingsFile (const juce::File& file, int millisecondsBeforeSaving);

    /** Saves unsaved changes. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Why the file could not be read at start, or empty when it was read or did not exist. */
    const juce::String& getReadProblem() const noexcept { return readProblem; }

    /** Writes every value; the result says why it failed. */
    juce::Result save();

    /** Saves when something changed since the last successful save. */
    juce::Result saveIfNeeded();

    bool needsToBeSaved() const;

    /** The file's text for the values held now, exactly as the framework's properties file
        writes it. */
    juce::String createFileText();

    /** Reads settings text as the file's reader does: the values it holds, or false (and no
        values) when the text cannot be read safely. */
    static bool readFileText (const void* data, std::size_t size, juce::StringPairArray& values);

    /** The largest settings file that is read. Real ones are a few kilobytes; the largest
        value, the saved plug-in state, is bounded well below this. */
    static constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();

    const juce::File file;
    const int millisecondsBeforeSaving;
    juce::String readProblem;
    juce::String lastReportedSaveProblem;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};

/** Where the application's settings file lives, and when it is opened: the first time the
    settings are asked for, as with the framework's application properties. */
class ApplicationSettings
{
public:
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);

    /** The user's settings, read from the file on the first call. */
    SettingsFile* getUserSettings();

    /** Saves the user settings when they changed; ok when nothing needed saving. */
    juce::Result saveIfNeeded();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<SettingsFile> userSettings;
};

/** Removes a stored plug-in state ("filterState") that the framework's decoder cannot be handed
    safely: the decoder allocates the size named in front of the text before it looks at
    anything else, so "-1.AAAA" or "4294967295.A" would end the start. A size beyond any saved
    state counts as damaged too. Returns true when it removed one. */
bool removeUndecodablePluginState (juce::PropertySet& settings);
