// The 63 automatable parameters: ids, names, ranges with their skew, defaults, labels and
// the text conversions the host and the editor show.
#include "engine/PluginProcessor.h"
#include "engine/PitchCorrector.h"

namespace
{
// Positions 0 … 11 of this list are the pc_key choice index, which the processor passes to the
// pitch corrector as the key, with C as 0.
const juce::StringArray keyNames { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
// Index 0 keeps the free time in milliseconds; the choice index goes to snv::delayTimeMs together
// with dly_time and the host tempo.
const juce::StringArray syncNames { "Off (ms)", "1/2", "1/4", "1/4 D", "1/4 T", "1/8", "1/8 D", "1/8 T", "1/16" };

// No interval and no skew: any value between start and end, mapped linearly.
juce::NormalisableRange<float> linearRange (float start, float end) { return { start, end }; }

/** A range whose `centre` sits at the normalised position 0.5. */
juce::NormalisableRange<float> skewedRange (float start, float end, float centre)
{
    juce::NormalisableRange<float> range { start, end };
    // For hpf_freq (20 to 500 with centre 100), the first half of the control's travel covers
    // 20–100 Hz and the second half covers 100–500 Hz.
    range.setSkewForCentre (centre);
    return range;
}

/** A float shown with a fixed number of decimals; with 0 decimals the number keeps the
    fractional digits it has (the framework's plain formatting), it is never rounded. */
std::unique_ptr<juce::AudioParameterFloat> fparam (const char* id, const char* name,
                                                   juce::NormalisableRange<float> range, float defaultValue,
                                                   const char* label, int decimals)
{
    // Every id carries version 1. The display lambda ignores the maximum length the host passes,
    // and typed text is given no custom parser here.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel (label)
            .withStringFromValueFunction ([decimals] (float value, int) { return juce::String (value, decimals); }));
}

/** A fraction from 0 to `maximum`, shown and typed as a whole percentage without the sign. */
std::unique_ptr<juce::AudioParameterFloat> pct (const char* id, const char* name, float defaultValue, float maximum)
{
    // Stored as a fraction, shown ×100 and rounded: 0.2 shows "20", 0.95 (the feedback maximum)
    // shows "95", and typing "35" stores 0.35.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, linearRange (0.0f, maximum), defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction ([] (float value, int) { return juce::String (juce::roundToInt (value * 100.0f)); })
            .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue() / 100.0f; }));
}

std::unique_ptr<juce::AudioParameterBool> sw (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
}

// The processing code reads the stored index, so reordering items changes what an existing index
// means.
std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const char* name, const juce::StringArray& items,
                                                    int defaultIndex = 0)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, items, defaultIndex);
}
} // namespace

// Parameters are added in Param order, so the host lists them in the same order as paramIds;
// standalone changes only the default of in_src.
juce::AudioProcessorValueTreeState::ParameterLayout SonviraZivarAtylesProcessor::createLayout (bool standalone)
{
    // Built from the pitch corrector's own table, so the pc_scale index that the processor passes
    // on as pitchCorrector.scale picks the scale this list named.
    juce::StringArray scaleNames;
    for (int i = 0; i < snv::PitchCorrector::numScales; ++i)
        scaleNames.add (snv::PitchCorrector::scaleName (i));

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // in_gain runs from −24 to +24 dB, linear in dB; the processor turns it into a factor, so 0 dB
    // gives 1.
    layout.add (sw ("in_on", "Input On", true),
                fparam ("in_gain", "Input Gain", linearRange (-24.0f, 24.0f), 0.0f, "dB", 1));

    layout.add (sw ("hpf_on", "High-Pass On", false),
                fparam ("hpf_freq", "High-Pass Freq", skewedRange (20.0f, 500.0f, 100.0f), 80.0f, "Hz", 0));

    layout.add (sw ("pc_on", "Pitch Correct On", false),
                choice ("pc_key", "Key", keyNames),
                choice ("pc_scale", "Scale", scaleNames),
                fparam ("pc_speed", "Retune Speed", skewedRange (0.0f, 400.0f, 50.0f), 50.0f, "ms", 0),
                pct ("pc_amount", "Correction Amount", 1.0f, 1.0f));

    layout.add (sw ("fm_on", "Formant On", false),
                fparam ("fm_shift", "Formant Shift", linearRange (-6.0f, 6.0f), 0.0f, "st", 1));

    layout.add (sw ("dbl_on", "Doubler On", false),
                choice ("dbl_voices", "Double Voices", { "1 Voice", "2 Voices" }),
                fparam ("dbl_detune", "Double Detune", linearRange (0.0f, 30.0f), 8.0f, "ct", 1),
                fparam ("dbl_delay", "Double Delay", linearRange (5.0f, 60.0f), 22.0f, "ms", 1),
                fparam ("dbl_rate", "Double Rate", skewedRange (0.05f, 4.0f, 0.6f), 0.6f, "Hz", 2),
                pct ("dbl_width", "Double Width", 0.8f, 1.0f),
                pct ("dbl_mix", "Double Level", 0.7f, 1.0f));

    layout.add (sw ("sat_on", "Saturation On", false),
                choice ("sat_type", "Saturation Type", { "Tube", "Tape", "Edge" }),
                fparam ("sat_drive", "Drive", linearRange (0.0f, 30.0f), 6.0f, "dB", 1),
                pct ("sat_mix", "Saturation Mix", 1.0f, 1.0f));

    layout.add (sw ("cmp_on", "Compressor On", false),
                choice ("cmp_mode", "Comp Mode", { "Clean", "FET (1176-ish)", "Opto" }),
                fparam ("cmp_thresh", "Threshold", linearRange (-60.0f, 0.0f), -18.0f, "dB", 1),
                fparam ("cmp_ratio", "Ratio", skewedRange (1.0f, 20.0f, 4.0f), 3.0f, ":1", 1),
                fparam ("cmp_attack", "Attack", skewedRange (0.05f, 100.0f, 5.0f), 5.0f, "ms", 2),
                fparam ("cmp_release", "Release", skewedRange (10.0f, 1000.0f, 120.0f), 100.0f, "ms", 0),
                fparam ("cmp_makeup", "Makeup", linearRange (0.0f, 24.0f), 0.0f, "dB", 1));

    layout.add (sw ("ds_on", "De-Esser On", false),
                fparam ("ds_freq", "De-Ess Freq", skewedRange (3000.0f, 12000.0f, 6500.0f), 6500.0f, "Hz", 0),
                fparam ("ds_thresh", "De-Ess Threshold", linearRange (-60.0f, 0.0f), -30.0f, "dB", 1),
                fparam ("ds_range", "De-Ess Range", linearRange (0.0f, 24.0f), 8.0f, "dB", 1));

    layout.add (sw ("eq_on", "EQ On", false),
                fparam ("eq_low_freq", "Low Shelf Freq", skewedRange (40.0f, 500.0f, 150.0f), 120.0f, "Hz", 0),
                fparam ("eq_low_gain", "Low Shelf Gain", linearRange (-12.0f, 12.0f), 0.0f, "dB", 1),
                fparam ("eq_pres_freq", "Presence Freq", skewedRange (800.0f, 8000.0f, 3000.0f), 3000.0f, "Hz", 0),
                fparam ("eq_pres_gain", "Presence Gain", linearRange (-12.0f, 12.0f), 0.0f, "dB", 1),
                fparam ("eq_pres_q", "Presence Q", skewedRange (0.3f, 4.0f, 1.0f), 1.0f, "", 2),
                fparam ("eq_air_freq", "Air Freq", skewedRange (5000.0f, 18000.0f, 10000.0f), 10000.0f, "Hz", 0),
                fparam ("eq_air_gain", "Air Gain", linearRange (-12.0f, 12.0f), 0.0f, "dB", 1));

    layout.add (sw ("dly_on", "Delay On", false),
                choice ("dly_mode", "Delay Mode", { "Tape", "Digital", "Ping-Pong" }),
                choice ("dly_sync", "Delay Sync", syncNames),
                fparam ("dly_time", "Delay Time", skewedRange (20.0f, 1500.0f, 200.0f), 120.0f, "ms", 0),
                pct ("dly_fb", "Feedback", 0.2f, 0.95f),
                pct ("dly_mix", "Delay Level", 0.2f, 1.0f),
                fparam ("dly_lowcut", "Delay Low Cut", skewedRange (20.0f, 2000.0f, 300.0f), 200.0f, "Hz", 0),
                fparam ("dly_highcut", "Delay High Cut", skewedRange (1000.0f, 20000.0f, 5000.0f), 5000.0f, "Hz", 0));

    layout.add (sw ("rv_on", "Reverb On", false),
                choice ("rv_type", "Reverb Type", { "Plate", "Room", "Hall" }),
                pct ("rv_size", "Reverb Size", 0.5f, 1.0f),
                fparam ("rv_predelay", "Pre-Delay", linearRange (0.0f, 200.0f), 20.0f, "ms", 0),
                pct ("rv_damp", "Damping", 0.4f, 1.0f),
                pct ("rv_width", "Reverb Width", 1.0f, 1.0f),
                pct ("rv_mix", "Reverb Level", 0.2f, 1.0f),
                sw ("rv_gate", "Reverb Gate", false),
                fparam ("rv_gate_thresh", "Gate Threshold", linearRange (-60.0f, 0.0f), -30.0f, "dB", 1),
                fparam ("rv_gate_hold", "Gate Hold", skewedRange (20.0f, 1000.0f, 200.0f), 250.0f, "ms", 0));

    layout.add (sw ("out_on", "Output On", true),
                fparam ("out_gain", "Output Gain", linearRange (-24.0f, 24.0f), 0.0f, "dB", 1),
                pct ("out_mix", "Dry/Wet", 1.0f, 1.0f));

    // Added last, as in_src ends Param. The default is index 2 (Input 2) in the standalone and 0
    // in a host, where the mono input bus leaves only the first channel to read.
    layout.add (choice ("in_src", "Input Source", { "Both (L+R)", "Input 1", "Input 2" }, standalone ? 2 : 0));

    return layout;
}

// Decided by how the binary was loaded; the result picks both the input bus and the in_src
// default.
bool SonviraZivarAtylesProcessor::isStandaloneBuild()
{
    return juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_Standalone;
}
