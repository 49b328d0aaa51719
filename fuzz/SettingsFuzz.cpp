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

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace
{
/** Framework assertions are expected here (invalid text in numbers); each distinct one is
    printed once so that a new kind stands out. */
class DistinctAssertionLogger : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (seen.insert (message).second)
            std::fprintf (stderr, "[settings fuzzer] first %s\n", message.toRawUTF8());
    }

    std::set<juce::String> seen;
};

void fail (const char* what)
{
    std::fprintf (stderr, "[settings fuzzer] %s\n", what);
    std::abort();
}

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
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i + (float) ch));
        processor->processBlock (audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (audio.getSample (ch, i)))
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
    DistinctAssertionLogger logger;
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
