/*
 * Turns saving and loading of the processor's state into a StateFileResult for the user. Saving
 * asks the processor for its state and passes the bytes to replaceFileContents. Loading reads the
 * file through readRegularFile, capped at snv::maxSavedStateBytes, and then hands the bytes to
 * restoreState. Any failure, whether in the file or in the processor, becomes a titled warning. It
 * names the file's full path and adds a reason in the user's words, built by the helpers in the
 * anonymous namespace.
 */
#include "app/StateFile.h"
#include "app/CheckedFileIO.h"
#include "engine/PluginProcessor.h"
#include "engine/StateText.h"

namespace
{
// The framework's own wording for these two failures, followed here by which file and why.
StateFileResult saveFailure (const juce::File& file, const juce::String& reason)
{
    // The message is the fixed sentence, then the path, then the reason, each after a blank line.
    return StateFileResult::failed (TRANS ("Error whilst saving"),
                                    TRANS ("Couldn't write to the specified file!") + "\n\n"
                                        + file.getFullPathName() + "\n\n" + reason);
}

StateFileResult loadFailure (const juce::File& file, const juce::String& reason)
{
    return StateFileResult::failed (TRANS ("Error whilst loading"),
                                    TRANS ("Couldn't read from the specified file!") + "\n\n"
                                        + file.getFullPathName() + "\n\n" + reason);
}

juce::String stateLimitText()
{
    // The assertion keeps the division exact, so a limit of 16 * 1024 * 1024 bytes reads "16 MB"
    // with nothing dropped.
    static_assert (snv::maxSavedStateBytes % (1024 * 1024) == 0, "the limit is worded in whole megabytes");
    return juce::String (snv::maxSavedStateBytes / (1024 * 1024)) + " MB";
}

juce::String tooLargeReason()
{
    // SIZE is replaced after translation, so a translated sentence only needs to keep the
    // placeholder.
    return TRANS ("The file is larger than SIZE, the largest state Sonvira reads.").replace ("SIZE", stateLimitText());
}

juce::String readFailureReason (const RegularFileRead& read)
{
    switch (read.outcome)
    {
        case RegularFileRead::Outcome::missing:  return TRANS ("There is no such file.");
        case RegularFileRead::Outcome::tooLarge: return tooLargeReason();
        case RegularFileRead::Outcome::read:
        case RegularFileRead::Outcome::notRegular:
        // Outcomes with no fixed wording of their own fall back to the reader's problem text.
        case RegularFileRead::Outcome::failed:   break;
    }
    return read.problem;
}
} // namespace

juce::String whyStateWasRefused (SonviraZivarAtylesProcessor::StateRestore outcome)
{
    using StateRestore = SonviraZivarAtylesProcessor::StateRestore;
    switch (outcome)
    {
        // restored breaks out to the empty string below, which is what callers take as "not
        // refused".
        case StateRestore::restored:       break;
        case StateRestore::notAState:      return TRANS ("It is not a Sonvira state.");
        case StateRestore::tooLargeToSave: return TRANS ("Saved again, it would be larger than SIZE, the largest state "
                                                         "Sonvira reads.").replace ("SIZE", stateLimitText());
        case StateRestore::tooSlowToReadBack:
            return TRANS ("Saved again, so many of its characters would be written as references that Sonvira "
                          "could not read it back in reasonable time.");
    }
    return {};
}

StateFileResult saveStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);

    const auto written = replaceFileContents (file, data.getData(), data.getSize());
    if (written.failed())
        return saveFailure (file, written.getErrorMessage());
    return StateFileResult::done();
}

StateFileResult loadStateFile (SonviraZivarAtylesProcessor& processor, const juce::File& file)
{
    const auto read = readRegularFile (file, snv::maxSavedStateBytes);
    // Any outcome other than read stops here, before restoreState sees a byte, so this call leaves
    // the processor untouched.
    if (read.outcome != RegularFileRead::Outcome::read)
        return loadFailure (file, readFailureReason (read));

    const auto outcome = processor.restoreState (read.contents.getData(), (int) read.contents.getSize());
    // A refusal from the processor is reported with its reason from whyStateWasRefused.
    if (outcome != SonviraZivarAtylesProcessor::StateRestore::restored)
        return loadFailure (file, whyStateWasRefused (outcome));
    return StateFileResult::done();
}
