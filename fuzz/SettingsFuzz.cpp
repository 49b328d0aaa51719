// libFuzzer target: any bytes as the settings file, read the way a start reads it. The file is
// read from disk, a stored plug-in state the framework's decoder cannot be handed is removed,
// and then everything the framework's standalone holder and window take from the settings is
// taken the way they take it: "audioSetup" as XML, the window position and the input mute as
// numbers, and "filterState" decoded and restored into the processor. Afterwards the processor
// must still process audio to finite samples, and the settings must save to text that reads
// back to the very same values.
// Build and run: fuzz/run-settings-fuzzer.sh
#include "app/SettingsFile.h"
#include "engine/PluginProcessor.h"
#include "fuzz/FuzzSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace
{
constexpr const char* fuzzerName = "settings fuzzer";

void fail (const char* what) { fuzzing::fail (fuzzerName, what); }

struct Harness
{
    Harness()
    {
        juce::Logger::setCurrentLogger (&logger);
        folder.createDirectory();
        processor = std::make_unique<SonviraZivarAtylesProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
        processor->getStateInformation (baseline);
        audio.setSize (2, blockSize);
    }

    void startWith (const uint8_t* data, size_t size)
    {
        processor->setStateInformation (baseline.getData(), (int) baseline.getSize());
        if (! settingsFile.replaceWithData (data, size) && size > 0)
            fail ("could not write the input");

        SettingsFile settings (settingsFile, -1);
        removeUndecodablePluginState (settings);

        // What the holder and the window read at start.
        (void) settings.getXmlValue ("audioSetup");
        (void) settings.getBoolValue ("shouldMuteInput", true);
        (void) settings.getIntValue ("windowX", -100);
        (void) settings.getIntValue ("windowY", -100);
        (void) juce::File (settings.getValue ("lastStateFile"));

        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0)
            processor->setStateInformation (state.getData(), (int) state.getSize());

        checkProcessorUsable();
        checkSavesWhatItRead (settings);
    }

    void checkProcessorUsable()
    {
        if (! fuzzing::processesToFiniteSamples (*processor, audio, midi))
            fail ("the chain produced a non-finite sample");
    }

    static void checkSavesWhatItRead (SettingsFile& settings)
    {
        const auto text = settings.createFileText();
        juce::StringPairArray reread;
        if (! SettingsFile::readFileText (text.toRawUTF8(), text.getNumBytesAsUTF8(), reread))
            fail ("the settings save to text that cannot be read back");

        // A value that is XML is stored as an element and comes back in the reader's own
        // layout, so it is compared as a tree.
        const auto& values = settings.getAllProperties();
        if (reread.size() != values.size())
            fail ("a value was lost between save and read");
        for (const auto& key : values.getAllKeys())
        {
            const auto before = values[key], after = reread[key];
            if (before == after)
                continue;
            const auto xmlBefore = juce::parseXML (before), xmlAfter = juce::parseXML (after);
            if (xmlBefore == nullptr || xmlAfter == nullptr || ! xmlBefore->isEquivalentTo (xmlAfter.get(), false))
                fail ("a value changed between save and read");
        }
    }

    static constexpr int blockSize = 64;
    fuzzing::DistinctAssertionLogger logger { fuzzerName };
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("sonvira-settings-fuzz-" + juce::Uuid().toString()) };
    const juce::File settingsFile { folder.getChildFile ("Sonvira.settings") };
    std::unique_ptr<SonviraZivarAtylesProcessor> processor;
    juce::MemoryBlock baseline;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: tearing the framework down at exit is not what is under test.
    static Harness& harness = *new Harness();
    harness.startWith (data, size);
    return 0;
}
