#pragma once

#include "engine/PluginProcessor.h"

/** What saving or loading a state file came to: done, or a warning for the user that says
    which file and why. */
struct StateFileResult
{
    bool succeeded = true;
    juce::String title;
    juce::String message;

    static StateFileResult done() { return {}; }
    static StateFileResult failed (const juce::String& title, const juce::String& message) { return { false, title, message }; }
};

/** Writes the processor's state over `file`. The old contents survive any failure, a full disk
    included. */
StateFileResult saveStateFile (juce::AudioProcessor& processor, const juce::File& file);

/** Why a state was not taken, in words for the user; empty when it was. */
juce::String whyStateWasRefused (SonviraZivarAtylesProcessor::StateRestore outcome);

/** Applies the state in `file`. A file larger than any state (a recording picked by mistake)
    is refused before it is read, and a file that is no state of this processor is refused too:
    either way the current sound stays. */
StateFileResult loadStateFile (SonviraZivarAtylesProcessor& processor, const juce::File& file);
