#pragma once

// Shared by the editor and preset-browser tests: a processor with its editor made the way the
// standalone window makes it, access to the editor's widgets, and repaint counting that needs
// no display.
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <memory>

/** Reaches the editor's widgets and its timer. */
struct EditorTestAccess
{
    using Editor = SonviraZivarAtylesEditor;

    static void tick (Editor& e) { e.timerCallback(); }
    static snvui::PresetButton& presetButton (Editor& e) { return e.presetButton; }
    static juce::TextButton& packsButton (Editor& e) { return e.packsButton; }
    static juce::TextButton& prevButton (Editor& e) { return e.prevButton; }
    static juce::TextButton& nextButton (Editor& e) { return e.nextButton; }
    static juce::Label& presetInfoLabel (Editor& e) { return e.presetInfoLabel; }
    static snvui::PitchReadout& pitchReadout (Editor& e) { return e.pitchReadout; }
    static snvui::Meter& inMeter (Editor& e) { return e.inMeter; }
    static snvui::Meter& outMeter (Editor& e) { return e.outMeter; }
    static const std::vector<std::unique_ptr<snvui::ModulePanel>>& panels (Editor& e) { return e.panels; }
    static const std::array<std::vector<snvui::ModulePanel*>, 3>& rows (Editor& e) { return e.rows; }
    static snvui::ModulePanel* compressorPanel (Editor& e) { return e.compressorPanel; }
    static snvui::ModulePanel* deEsserPanel (Editor& e) { return e.deEsserPanel; }
    static int lastPresetGeneration (Editor& e) { return e.lastPresetGeneration; }
    static int lastPackGeneration (Editor& e) { return e.lastPackGeneration; }
};

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); // the framework's Linux message pump
}

/** Delivers the messages posted so far (asynchronous menu callbacks among them). */
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Deletes an editor the framework made, telling its processor first. */
struct EditorDeleter
{
    SonviraZivarAtylesProcessor* processor = nullptr;

    void operator() (SonviraZivarAtylesEditor* editor) const
    {
        processor->editorBeingDeleted (editor);
        delete editor;
    }
};

using EditorPtr = std::unique_ptr<SonviraZivarAtylesEditor, EditorDeleter>;

inline EditorPtr makeEditor (SonviraZivarAtylesProcessor& processor)
{
    auto* editor = dynamic_cast<SonviraZivarAtylesEditor*> (processor.createEditorIfNeeded());
    EXPECT_NE (editor, nullptr);
    return EditorPtr (editor, EditorDeleter { &processor });
}

/** Counts the repaints a component asks for and swallows them, so that no display is needed.
    Installed as the component's cached image, which every repaint of the component, or of one
    of its children, reaches first. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter();
        component.setCachedComponentImage (counter);
        return *counter;
    }

    int take() noexcept { return std::exchange (count, 0); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return false; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
    void releaseResources() override {}

private:
    int count = 0;
};
