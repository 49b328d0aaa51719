// libFuzzer target: any bytes as the settings file, through a whole session the way the program
// goes through one. At the start the file is read from disk, a stored plug-in state the
// framework's decoder cannot be handed is removed, and everything the framework's holder and
// window take from the settings is taken the way they take it: "filterState" decoded and
// restored into the processor (a refused one is a value left out), "audioSetup" as XML, which
// the device manager keeps when it cannot open the device and hands back at quit, the input
// mute, the window position, the last state file. Then the file not read in full is kept, and
// at quit everything the holder and the window store is stored and the file saved.
//
// Checked: the processor still processes audio to finite samples; a state it took saves within
// the largest state read, and saves, restores and saves to the same bytes; a file not read in
// full is kept as it was; the save succeeds when the start said it would; the saved file reads
// back with no problem to the very same values (keys in the same case and order), and saving
// those gives the very same bytes.
// Build and run: fuzz/run-settings-fuzzer.sh
#include "app/SettingsFile.h"
#include "app/StateFile.h"
#include "engine/PluginProcessor.h"
#include "fuzz/FuzzSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <unistd.h>

namespace
{
constexpr const char* fuzzerName = "settings fuzzer";

void fail (const char* what) { fuzzing::fail (fuzzerName, what); }

using StateRestore = SonviraZivarAtylesProcessor::StateRestore;

/** The fuzzer's own folder. In shared memory when there is one: every save ends in an fsync,
    which on a disk would make the disk the fuzzer's pace. */
juce::File makeScratchFolder()
{
    const juce::File shm ("/dev/shm");
    const auto parent = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    return parent.getChildFile ("sonvira-settings-fuzz-" + juce::Uuid().toString());
}

/** The scratch folder holds only files; it goes when a run ends (libFuzzer ends a timed run with
    exit), without the framework, whose objects may be gone by then. */
std::string scratchFolderToRemove;

void removeScratchFolder()
{
    if (auto* dir = ::opendir (scratchFolderToRemove.c_str()))
    {
        while (const auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                ::unlink ((scratchFolderToRemove + "/" + entry->d_name).c_str());
        ::closedir (dir);
    }
    ::rmdir (scratchFolderToRemove.c_str());
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        fail ("a file the fuzzer wrote cannot be read");
    return bytes;
}

struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger (&logger);
        processor = std::make_unique<SonviraZivarAtylesProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->getStateInformation (baseline);
        audio.setSize (2, blockSize);

        scratchFolderToRemove = folder.getFullPathName().toStdString();
        std::atexit (removeScratchFolder);
    }

    void runSession (const uint8_t* data, size_t size)
    {
        // Each input starts from the same processor state and an empty folder, so that a crash
        // reproduces from the input alone (and earlier kept copies do not pile up). A restore
        // is most of an input's time: the baseline goes back only after a state was offered.
        if (stateOffered)
            processor->setStateInformation (baseline.getData(), (int) baseline.getSize());
        stateOffered = false;
        folder.deleteRecursively();
        if (! folder.createDirectory())
            fail ("could not make the scratch folder");
        writeInput (data, size);

        SettingsFile settings (settingsFile, -1);
        if (settings.couldNotBeRead())
            fail ("the file the fuzzer wrote could not be read");
        const Session session = start (settings);

        checkProcessorUsable();
        checkDamagedFileKept (settings, data, size);
        const auto saveProblem = settings.whySaveWouldFail();

        quit (settings, session);
        if (const auto saved = settings.save(); saved.failed() || saveProblem.isNotEmpty())
        {
            std::fprintf (stderr, "[%s] start: \"%s\", save: \"%s\"\n", fuzzerName, saveProblem.toRawUTF8(),
                          saved.getErrorMessage().toRawUTF8());
            fail ("the settings were not saved");
        }

        checkSavedFileReadsBack (settings);
    }

private:
    /** What the holder and the window took at the start, and store again at quit. */
    struct Session
    {
        std::unique_ptr<juce::XmlElement> deviceSetup;
        bool muteInput = true;
        int windowX = 0, windowY = 0;
    };

    void writeInput (const uint8_t* data, size_t size)
    {
        // replaceWithData deletes the file for zero bytes: an empty file is made instead.
        const bool written = size > 0 ? settingsFile.replaceWithData (data, size) : settingsFile.create().wasOk();
        if (! written)
            fail ("could not write the input");
    }

    Session start (SettingsFile& settings)
    {
        // The holder's options: a stored state the decoder cannot take goes first.
        if (removeUndecodablePluginState (settings))
            settings.noteValueLeftOut ("filterState", "the size it names is beyond any saved state");

        // The holder restores the stored sound ...
        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
        {
            stateOffered = true;
            processor->setStateInformation (state.getData(), (int) state.getSize());
            if (processor->getLastStateRestore() == StateRestore::restored)
                fuzzing::checkSavedStateReadsBack (*processor, fuzzerName);
        }

        // ... and sets the device up from the stored setup. With no device to open (as here),
        // the device manager keeps a DEVICESETUP element as it was given, to hand it back.
        Session session;
        if (auto setup = settings.getXmlValue ("audioSetup"); setup != nullptr && setup->hasTagName ("DEVICESETUP"))
            session.deviceSetup = std::move (setup);
        session.muteInput = settings.getBoolValue ("shouldMuteInput", true);

        // The window goes where it was, or is centred.
        constexpr int unset = -100;
        const auto x = settings.getIntValue ("windowX", unset), y = settings.getIntValue ("windowY", unset);
        session.windowX = x != unset && y != unset ? x : 380;
        session.windowY = x != unset && y != unset ? y : 200;

        // The state file menu starts where the last one was.
        (void) juce::File (settings.getValue ("lastStateFile"));

        // The main window: a stored sound the processor refused was left out, and a file not
        // read in full is kept before anything replaces it.
        if (const auto restore = processor->getLastStateRestore(); restore != StateRestore::restored)
            settings.noteValueLeftOut ("filterState", whyStateWasRefused (restore));
        if (settings.keepDamagedFile().failed())
            fail ("a file not read in full could not be kept");
        return session;
    }

    void quit (SettingsFile& settings, const Session& session)
    {
        // What the holder's savePluginState and saveAudioDeviceState and the window store, in
        // the order a quit stores them. The device setup goes through the framework's one-line
        // XML writer.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("windowX", session.windowX);
        settings.setValue ("windowY", session.windowY);
        settings.setValue ("audioSetup", session.deviceSetup.get());
        settings.setValue ("shouldMuteInput", session.muteInput);
    }

    void checkProcessorUsable()
    {
        if (! fuzzing::processesToFiniteSamples (*processor, audio, midi))
            fail ("the chain produced a non-finite sample");
    }

    /** A file read with problems is kept, byte for byte, before any save; a file read in full
        is not. */
    void checkDamagedFileKept (const SettingsFile& settings, const uint8_t* data, size_t size) const
    {
        const auto& kept = settings.getKeptCopy();
        if (settings.getReadProblems().isEmpty())
        {
            if (kept != juce::File() || folder.getNumberOfChildFiles (juce::File::findFiles) != 1)
                fail ("a file read in full was kept as damaged");
            return;
        }

        if (kept == juce::File() || ! kept.existsAsFile())
            fail ("a file not read in full was not kept");
        const auto bytes = contentsOf (kept);
        if (bytes.getSize() != size || (size > 0 && std::memcmp (bytes.getData(), data, size) != 0))
            fail ("the kept copy is not the file as it was");
    }

    /** The next start reads exactly what was saved, and saving it again writes the same file. */
    void checkSavedFileReadsBack (SettingsFile& settings) const
    {
        const auto saved = contentsOf (settingsFile);
        SettingsFile reread (settingsFile, -1);
        if (! reread.getReadProblems().isEmpty())
        {
            std::fprintf (stderr, "[%s] read back: %s\n", fuzzerName,
                          reread.getReadProblems().joinIntoString ("; ").toRawUTF8());
            fail ("the saved settings do not read back in full");
        }

        const auto& before = settings.getAllProperties();
        const auto& after = reread.getAllProperties();
        if (after.getAllKeys() != before.getAllKeys())
            fail ("the saved settings read back with other keys, or in another order");
        if (after.getAllValues() != before.getAllValues())
            fail ("a value changed between save and read");

        if (reread.save().failed())
            fail ("the settings read back could not be saved");
        if (contentsOf (settingsFile) != saved)
            fail ("saving the settings read back gives other bytes");
    }

    static constexpr int blockSize = 64;
    fuzzing::DistinctAssertionLogger logger { fuzzerName };
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = makeScratchFolder();
    const juce::File settingsFile { folder.getChildFile ("Sonvira.settings") };
    std::unique_ptr<SonviraZivarAtylesProcessor> processor;
    juce::MemoryBlock baseline;
    bool stateOffered = false;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: tearing the framework down at exit is not what is under test.
    static Harness& harness = *new Harness();
    harness.runSession (data, size);
    return 0;
}
