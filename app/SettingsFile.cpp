#include "app/SettingsFile.h"
#include "app/CheckedFileIO.h"
#include "app/SettingsFileCheck.h"
#include "app/SettingsText.h"
#include "engine/StateText.h"

#include <cstring>
#include <iterator>
#include <unordered_map>

namespace
{
const juce::String pluginStateKey { "filterState" };

juce::String notRegularProblem (const juce::String& path)
{
    return path + " is not a regular file (it may be a named pipe or a device), so it is neither read nor replaced.";
}

/** Why the settings file cannot be replaced, in the words its start-up message has always
    used; a failure while writing keeps the replacement's own words ("File too large (while
    writing)"). */
juce::String describeForSettings (const ReplacementFailure& failure, const juce::Result& result)
{
    using Step = ReplacementFailure::Step;
    const juce::String reason (std::strerror (failure.error));
    switch (failure.step)
    {
        case Step::targetIsFolder:       return failure.path + " is a folder, not a file.";
        case Step::targetNotRegular:     return notRegularProblem (failure.path);
        case Step::folderOnTheWayIsFile: return failure.path + " is a file, not a folder.";
        case Step::makingFolder:         return "The folder " + failure.path + " cannot be created: " + reason + ".";
        case Step::creatingNewFile:      return "The folder " + failure.path + " cannot be written to: " + reason + ".";
        case Step::lookingAtTarget:
            return "The folder " + juce::File (failure.path).getParentDirectory().getFullPathName()
                   + " cannot be written to: " + reason + ".";
        case Step::none:
        case Step::writing:
        case Step::replacing:            break;
    }
    return result.getErrorMessage();
}

juce::String withoutFullStop (const juce::String& text)
{
    return text.endsWithChar ('.') ? text.dropLastCharacters (1) : text;
}

/** The keys the framework's holder and window keep, with the most each of their values takes
    in the file as the program writes them (its line ending included). The saved plug-in state
    is at most snv::maxSavedStateBytes, about four thirds of that as text; a device setup is a
    short XML element, a state file's path at most a few kilobytes even with every character
    written as a reference. */
struct OwnValueCap
{
    const char* key;
    std::size_t maxWrittenBytes;
};

constexpr OwnValueCap ownValueCaps[] = {
    { "filterState", (snv::maxSavedStateBytes + 2) / 3 * 4 + 256 },
    { "audioSetup", 64 * 1024 },
    { "lastStateFile", 32 * 1024 },
    { "shouldMuteInput", 256 },
    { "windowX", 256 },
    { "windowY", 256 },
};

juce::String describeLeftOut (const juce::String& key, const juce::String& reason)
{
    // A key can be as long as the file: what is said of it stays short.
    constexpr int longestKeyShown = 60;
    const auto shown = key.length() > longestKeyShown ? key.substring (0, longestKeyShown) + "..." : key;
    return (key.isNotEmpty() ? "\"" + shown + "\"" : juce::String ("a value")) + " (" + reason + ")";
}
} // namespace

//==============================================================================
SettingsFile::SettingsFile (const juce::File& fileToUse, int saveDelayMs)
    : file (fileToUse), millisecondsBeforeSaving (saveDelayMs)
{
    load();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

void SettingsFile::load()
{
    const auto read = readRegularFile (file, maxFileBytes);
    switch (read.outcome)
    {
        case RegularFileRead::Outcome::missing:
            return;

        case RegularFileRead::Outcome::notRegular:
            unreadable = true;
            unreadableReason = file.isDirectory() ? file.getFullPathName() + " is a folder, not a file."
                                                  : notRegularProblem (file.getFullPathName());
            readProblems.add ("the whole file (it is not a regular file)");
            return;

        case RegularFileRead::Outcome::failed:
            unreadable = true;
            unreadableReason = file.getFullPathName() + " could not be read (" + withoutFullStop (read.problem)
                               + "), so it is not replaced.";
            readProblems.add ("the whole file (" + withoutFullStop (read.problem) + ")");
            return;

        case RegularFileRead::Outcome::tooLarge:
            // Not read, so not copied either: it is kept under a second name.
            readProblems.add ("the whole file (" + withoutFullStop (read.problem).replace ("The file is", "it is")
                              + ", the largest settings file Sonvira reads)");
            needsWriting = true;
            return;

        case RegularFileRead::Outcome::read:
            break;
    }

    auto text = readFileText (read.contents.getData(), read.contents.getSize());
    readProblems = text.problems;

    // The file differs from what was taken from it: the next save writes what was read (once
    // the file as it was is kept), even when nothing changes in the session, so the damage is
    // met only once.
    if (! readProblems.isEmpty())
    {
        damagedContents = read.contents;
        needsWriting = true;
    }

    const juce::ScopedLock lock (getLock());
    getAllProperties() = text.values; // keeps the set's case-sensitive keys
}

SettingsFile::TextRead SettingsFile::readFileText (const void* data, std::size_t size)
{
    TextRead result;
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto layout = settingstext::findValues (bytes, size, (std::size_t) maxValues);
    if (! layout.isSettingsFile)
    {
        result.problems.add ("the whole file (" + layout.problem + ")");
        return result;
    }

    // Later values replace earlier ones under the same key, which keeps its first place, as in
    // the framework's reader; a table of keys keeps that linear in the number of values.
    struct Entry
    {
        juce::String key, value;
        std::size_t writtenBytes;
    };
    std::vector<Entry> entries;
    std::unordered_map<juce::String, std::size_t> indexOfKey;

    // What is written must all be read again by the next start, so the values read must leave
    // room in the largest file read for what the program may set during the session: each of
    // its own keys has a cap that the program's own values keep to, and the other keys share
    // what remains.
    const auto capOf = [] (const juce::String& key) -> std::size_t
    {
        for (const auto& own : ownValueCaps)
            if (key == own.key)
                return own.maxWrittenBytes;
        return 0;
    };
    std::size_t sharedBudget = maxFileBytes - settingstext::fileFramingBytes();
    for (const auto& own : ownValueCaps)
        sharedBudget -= own.maxWrittenBytes;
    std::size_t shared = 0;

    // The same holds for the number of values: the other keys leave room for the program's own.
    const auto maxOtherKeys = (std::size_t) maxValues - std::size (ownValueCaps);
    std::size_t otherKeys = 0;

    auto workLeft = settingstext::maxFileReferenceWork;
    for (const auto& range : layout.values)
    {
        const auto read = settingstext::readValue (bytes + range.begin, range.end - range.begin, workLeft);
        if (read.outcome == settingstext::ValueRead::Outcome::unnamed)
            continue;
        if (read.outcome == settingstext::ValueRead::Outcome::damaged)
        {
            result.problems.add (describeLeftOut (read.name, read.problem));
            continue;
        }

        const auto bytesWritten = read.writtenBytes + settingstext::lineEndingBytes;
        const auto existing = indexOfKey.find (read.name);
        const auto replacedBytes = existing != indexOfKey.end() ? entries[existing->second].writtenBytes : 0;
        const auto cap = capOf (read.name);
        const bool newOtherKey = cap == 0 && existing == indexOfKey.end();
        if (newOtherKey && otherKeys == maxOtherKeys)
        {
            result.problems.add (describeLeftOut (read.name, "the file holds more values than Sonvira keeps in it"));
            continue;
        }
        const bool fits = cap > 0 ? bytesWritten <= cap : shared - replacedBytes + bytesWritten <= sharedBudget;
        if (! fits)
        {
            result.problems.add (describeLeftOut (read.name, "it is larger than Sonvira keeps in its settings file"));
            continue;
        }

        if (cap == 0)
            shared = shared - replacedBytes + bytesWritten;
        if (newOtherKey)
            ++otherKeys;
        if (existing != indexOfKey.end())
        {
            entries[existing->second].value = read.value;
            entries[existing->second].writtenBytes = bytesWritten;
        }
        else
        {
            indexOfKey.emplace (read.name, entries.size());
            entries.push_back ({ read.name, read.value, bytesWritten });
        }
    }

    if (layout.valuesBeyondLimit > 0)
        result.problems.add (juce::String (layout.valuesBeyondLimit) + " values after the first "
                             + juce::String (maxValues) + " (more than Sonvira reads from one file)");
    if (layout.brokenElements > 0)
        result.problems.add (juce::String (layout.brokenElements) + (layout.brokenElements == 1 ? " element" : " elements")
                             + " whose markup is broken (an end tag that does not match its start)");
    if (layout.cutShort)
        result.problems.add ("the end of the file (it stops before its markup ends)");

    // At most maxValues distinct keys, so these searches stay cheap.
    for (const auto& entry : entries)
        result.values.set (entry.key, entry.value);
    return result;
}

void SettingsFile::noteValueLeftOut (const juce::String& key, const juce::String& reason)
{
    const juce::ScopedLock lock (getLock());
    readProblems.add (describeLeftOut (key, reason));
    needsWriting = true;

    // Nothing else was lost, so the bytes to keep were not held: read them now, before any
    // save, for the copy that is made when the file system cannot give the file a second name.
    if (damagedContents.isEmpty() && keptCopy == juce::File())
    {
        const auto read = readRegularFile (file, maxFileBytes);
        if (read.outcome == RegularFileRead::Outcome::read)
            damagedContents = read.contents;
    }
}

juce::Result SettingsFile::keepDamagedFile()
{
    const juce::ScopedLock lock (getLock());
    if (readProblems.isEmpty() || unreadable || keptCopy != juce::File())
        return juce::Result::ok();

    const auto damaged = finalLinkTarget (file);
    if (! damaged.existsAsFile())
        return juce::Result::ok(); // gone since it was read: nothing left to lose

    // The first free name, unless one of them already holds this very file (kept by an earlier
    // start whose session saved nothing).
    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto candidate = damaged.getSiblingFile (damaged.getFileName() + ".damaged"
                                                       + (attempt > 1 ? "-" + juce::String (attempt) : juce::String()));
        if (candidate.exists() || candidate.isSymbolicLink())
        {
            juce::MemoryBlock kept;
            const bool sameFile = areSameFile (candidate, damaged)
                                  || (damagedContents.getSize() > 0 && candidate.getSize() == (juce::int64) damagedContents.getSize()
                                      && candidate.loadFileAsData (kept) && kept == damagedContents);
            if (! sameFile)
                continue;
        }
        else if (const auto made = keepFileAs (damaged, candidate, damagedContents.isEmpty() ? nullptr : &damagedContents);
                 made.failed())
        {
            return juce::Result::fail ("It could not be kept as " + candidate.getFullPathName() + " ("
                                       + withoutFullStop (made.getErrorMessage()) + "), so it is not replaced.");
        }

        keptCopy = candidate;
        damagedContents.reset();
        return juce::Result::ok();
    }

    return juce::Result::fail ("It could not be kept: " + damaged.getFullPathName()
                               + ".damaged to .damaged-100 are taken, so it is not replaced.");
}

juce::String SettingsFile::whyNotReplaced()
{
    if (unreadable)
        return unreadableReason;
    if (const auto kept = keepDamagedFile(); kept.failed())
        return file.getFullPathName() + " could not be read in full. " + kept.getErrorMessage();
    return {};
}

juce::String SettingsFile::whySaveWouldFail()
{
    const juce::ScopedLock lock (getLock());
    if (const auto refusal = whyNotReplaced(); refusal.isNotEmpty())
        return refusal;
    ReplacementFailure failure;
    const auto tried = tryReplacingFile (file, MissingFolders::create, &failure);
    return tried.wasOk() ? juce::String() : describeForSettings (failure, tried);
}

juce::String SettingsFile::createFileText()
{
    const juce::ScopedLock lock (getLock());
    return settingstext::writeFile (getAllProperties());
}

juce::Result SettingsFile::save()
{
    const juce::ScopedLock lock (getLock());
    stopTimer();

    if (const auto refusal = whyNotReplaced(); refusal.isNotEmpty())
        return juce::Result::fail (refusal);

    // Never a file the next start reads differently: the text goes through the reader first,
    // and a value it would not take (one the program set beyond what it keeps) is left out of
    // the file, and said to be, rather than left for the next start to stumble over.
    auto text = createFileText();
    if (const auto back = readFileText (text.toRawUTF8(), text.getNumBytesAsUTF8()); ! back.problems.isEmpty())
    {
        reportValuesNotSaved (file, back.problems);
        text = settingstext::writeFile (back.values);
    }

    // The folder is made on the first save, as the framework did.
    ReplacementFailure failure;
    const auto written = replaceFileContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), MissingFolders::create,
                                              &failure);
    if (written.failed())
        return juce::Result::fail (describeForSettings (failure, written));

    needsWriting = false;
    lastReportedSaveProblem = {};
    return written;
}

juce::Result SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock lock (getLock());
    return needsWriting ? save() : juce::Result::ok();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock lock (getLock());
    return needsWriting;
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (millisecondsBeforeSaving > 0)
        startTimer (millisecondsBeforeSaving);
    else if (millisecondsBeforeSaving == 0)
        timerCallback();
}

void SettingsFile::timerCallback()
{
    const auto result = saveIfNeeded();

    // Saves made by themselves come every few seconds while the user works; one line for each
    // new reason is enough.
    if (result.failed() && result.getErrorMessage() != lastReportedSaveProblem)
    {
        lastReportedSaveProblem = result.getErrorMessage();
        reportSettingsSaveFailure (file, result);
    }
}

//==============================================================================
void ApplicationSettings::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
    userSettings.reset();
}

SettingsFile* ApplicationSettings::getUserSettings()
{
    if (userSettings == nullptr)
        userSettings = std::make_unique<SettingsFile> (options.getDefaultFile(), options.millisecondsBeforeSaving);
    return userSettings.get();
}

juce::Result ApplicationSettings::saveIfNeeded()
{
    return userSettings != nullptr ? userSettings->saveIfNeeded() : juce::Result::ok();
}

//==============================================================================
namespace
{
/** The size the framework's decoder allocates for a stored state, as an unsigned 32-bit value:
    its own integer reading (white space, an optional minus, digits wrapping at 32 bits), taken
    modulo 2^32 here so that "-2147483648" needs no signed overflow. A size it would see as
    negative comes out above 2^31, beyond any limit. */
std::uint32_t sizeTheDecoderReads (const juce::String& prefix)
{
    const auto trimmed = prefix.trimStart();
    auto p = trimmed.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    std::uint32_t value = 0;
    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
        value = value * 10u + (std::uint32_t) (c - '0');
    return negative ? 0u - value : value;
}
} // namespace

bool removeUndecodablePluginState (juce::PropertySet& settings)
{
    const auto text = settings.getValue (pluginStateKey);
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false; // the decoder refuses it without allocating anything

    if (sizeTheDecoderReads (text.substring (0, dot)) <= snv::maxSavedStateBytes)
        return false;

    settings.removeValue (pluginStateKey);
    return true;
}
