#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The application's settings file, in the framework's XML properties format (a PROPERTIES
    root with one VALUE element per key), which it reads and writes in its own way:

    - Reading never blocks and never reaches beyond the file: a path that is not a regular file
      is not opened, the size is bounded, and each value is read on its own (settingstext), so
      what cannot be read costs only the value it is in; the number of values read is bounded
      too, which keeps the start quick whatever the file holds. Keys are case-sensitive, as in
      the framework's properties file.
    - A file that could not be read in full is never lost: before anything replaces it, it is
      kept beside the file it is (the end of a link's chain) under the name of that file plus
      ".damaged" (or ".damaged-2" and so on when an earlier, different one is kept there). A
      file that could not be read at all is not replaced.
    - Writing goes through replaceFileContents: a full disk never replaces the good file with a
      cut-short copy, and a symbolic link to the file stays a link. What is written always
      reads back as the same values.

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

    /** What could not be read when the file was read, one entry for each value left at its
        default (or one for the whole file); empty when it was read in full or was not there. */
    const juce::StringArray& getReadProblems() const noexcept { return readProblems; }

    /** True when the file is there but could not be read at all (it may not be read, or it is
        not a regular file): it is then never replaced. */
    bool couldNotBeRead() const noexcept { return unreadable; }

    /** Notes that a value read from the file was left at its default by whoever uses it (a
        stored plug-in state that the processor refused): the file counts as not read in full. */
    void noteValueLeftOut (const juce::String& key, const juce::String& reason);

    /** For a file not read in full, keeps it as it was beside itself (once), so that what could
        not be read is not lost when it is replaced. Done by the first save at the latest. */
    juce::Result keepDamagedFile();

    /** Where the damaged file was kept, once it was. */
    const juce::File& getKeptCopy() const noexcept { return keptCopy; }

    /** Why a save now would fail, told by the same steps the save takes (without writing the
        file); empty when it would not. */
    juce::String whySaveWouldFail();

    /** Writes every value; the result says why it failed. */
    juce::Result save();

    /** Saves when something changed since the last successful save. */
    juce::Result saveIfNeeded();

    bool needsToBeSaved() const;

    /** The file's text for the values held now, exactly as the framework's properties file
        writes it. */
    juce::String createFileText();

    /** What reading settings text gives: the values (case-sensitive keys, in file order), and
        what could not be read. */
    struct TextRead
    {
        juce::StringPairArray values { false };
        juce::StringArray problems; // one per value left at its default, or one for the whole text
    };

    /** Reads settings text as the file's reader does. */
    static TextRead readFileText (const void* data, std::size_t size);

    /** The largest settings file that is read, and so the largest that is written. Real ones
        are a few kilobytes; the largest value, the saved plug-in state, is bounded well below
        this. */
    static constexpr std::size_t maxFileBytes = 16 * 1024 * 1024;

    /** The most values read from one file. The program keeps six; a file with many more was
        not written by it, and searching them one by one would slow the start. */
    static constexpr int maxValues = 1024;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();
    juce::String whyNotReplaced();

    const juce::File file;
    const int millisecondsBeforeSaving;
    juce::StringArray readProblems;
    bool unreadable = false;
    juce::String unreadableReason;
    juce::MemoryBlock damagedContents; // the bytes of a file not read in full, until kept
    juce::File keptCopy;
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
