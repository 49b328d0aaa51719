// The editor's two recurring costs on the message thread: painting the whole editor (what a
// full window repaint costs) and one 30 Hz timer tick with live meters, pitch and badges.
#include <benchmark/benchmark.h>

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

namespace
{
struct EditorFixture
{
    SonviraZivarAtylesProcessor processor;
    std::unique_ptr<SonviraZivarAtylesEditor> editor { new SonviraZivarAtylesEditor (processor) };

    ~EditorFixture() { processor.editorBeingDeleted (editor.get()); }

    /** What the audio thread publishes between two ticks: peaks, pitch and gain reduction
        that move every time. */
    void publishLiveValues (int tick)
    {
        const float wobble = static_cast<float> (tick % 30) / 30.0f;
        processor.inputPeak.store (0.2f + 0.6f * wobble);
        processor.outputPeak.store (0.9f - 0.5f * wobble);
        processor.pitchCorrector.detectedNote.store (60.0f + wobble);
        processor.pitchCorrector.targetNote.store (60.0f + (wobble > 0.5f ? 1.0f : 0.0f));
        processor.pitchCorrector.correctionCents.store (-40.0f * wobble);
        processor.compressor.gainReduction.store (-6.0f * wobble);
        processor.deEsser.gainReduction.store (-2.0f * wobble);
    }
};

void BM_EditorPaintWholeWindow (benchmark::State& state)
{
    EditorFixture fixture;
    fixture.publishLiveValues (7);
    fixture.editor->timerCallback();
    juce::Image image (juce::Image::ARGB, SonviraZivarAtylesEditor::editorWidth,
                       SonviraZivarAtylesEditor::editorHeight, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        fixture.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter (double (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_EditorPaintWholeWindow)->Unit (benchmark::kMillisecond);

void BM_EditorTimerTick (benchmark::State& state)
{
    EditorFixture fixture;
    int tick = 0;

    for (auto _ : state)
    {
        fixture.publishLiveValues (tick++);
        fixture.editor->timerCallback();
    }
    state.counters["ticks_per_s"] = benchmark::Counter (double (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_EditorTimerTick)->Unit (benchmark::kMillisecond);

/** A tick plus the painting it causes every time: both meters and the pitch readout. */
void BM_EditorTimerTickWithRepaint (benchmark::State& state)
{
    EditorFixture fixture;
    juce::Image image (juce::Image::ARGB, SonviraZivarAtylesEditor::editorWidth,
                       SonviraZivarAtylesEditor::editorHeight, true);
    std::vector<juce::Component*> live;
    for (auto* child : fixture.editor->getChildren())
        if (dynamic_cast<snvui::Meter*> (child) != nullptr || dynamic_cast<snvui::PitchReadout*> (child) != nullptr)
            live.push_back (child);
    int tick = 0;

    for (auto _ : state)
    {
        fixture.publishLiveValues (tick++);
        fixture.editor->timerCallback();

        juce::Graphics g (image);
        for (auto* component : live)
        {
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (component->getPosition());
            component->paintEntireComponent (g, true);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_EditorTimerTickWithRepaint)->Unit (benchmark::kMillisecond);
} // namespace
