// The twenty factory presets. Values are real parameter values (dB, Hz, ms, cents,
// semitones; fractions 0..1 for the percentage parameters; 1 for a switched-on module; choice
// indices from 0). A preset lists only what it changes: everything else returns to its
// default when it is applied, and no preset touches the input or output stage, "in_src" or
// "rv_width".
#include "presets/FactoryPresets.h"

namespace snv
{
// Returns the same table on every call, built once on first use, so a caller may keep the
// reference for the rest of the run. Each entry is a name, a description and a list of
// parameter-ID and value pairs. Switches and choice indices are stored as floats too, so "rv_type"
// 2 is written 2.0f. The table's order is the order callers see, and "Init" comes first with an
// empty list.
const std::vector<Preset>& getFactoryPresets()
{
    // A function-local static is built once even if the first calls come from several threads at
    // once. In this table, every preset that sets "dly_sync" to 0 also sets "dly_time" (for
    // example 95 ms in "Studio Two ADT Double"). Every preset that sets another sync index leaves
    // "dly_time" out. Of the presets with pitch correction on, only "Ninety-Eight Hard Tune" sets
    // "pc_key", so the others use its default.
    static const std::vector<Preset> presets {
        { "Init",
          "Neutral starting point: every module bypassed, unity gain.",
          {} },
        { "Studio Two ADT Double",
          "Late-60s artificial double tracking: a wobbling tape double, tape warmth and a short slap.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 90.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 0.0f }, { "dbl_detune", 9.0f },
              { "dbl_delay", 24.0f }, { "dbl_rate", 0.45f }, { "dbl_width", 0.9f }, { "dbl_mix", 0.85f }, { "sat_on", 1.0f },
              { "sat_type", 1.0f }, { "sat_drive", 7.0f }, { "sat_mix", 0.8f }, { "cmp_on", 1.0f }, { "cmp_mode", 0.0f },
              { "cmp_thresh", -20.0f }, { "cmp_ratio", 3.0f }, { "cmp_attack", 8.0f }, { "cmp_release", 120.0f }, { "cmp_makeup", 4.0f },
              { "eq_on", 1.0f }, { "eq_low_gain", -1.5f }, { "eq_pres_freq", 2800.0f }, { "eq_pres_gain", 2.5f }, { "eq_air_gain", -1.5f },
              { "eq_air_freq", 9000.0f }, { "dly_on", 1.0f }, { "dly_mode", 0.0f }, { "dly_sync", 0.0f }, { "dly_time", 95.0f },
              { "dly_fb", 0.08f }, { "dly_mix", 0.18f }, { "dly_lowcut", 250.0f }, { "dly_highcut", 4500.0f }, { "rv_on", 1.0f },
              { "rv_type", 1.0f }, { "rv_size", 0.3f }, { "rv_mix", 0.1f }, { "rv_predelay", 10.0f }
          } },
        { "Ninety-Eight Hard Tune",
          "Late-90s hard pitch-correction effect: zero retune speed for the stepped, robotic glide. Set Key/Scale to your song.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 100.0f }, { "pc_on", 1.0f }, { "pc_key", 0.0f }, { "pc_scale", 0.0f },
              { "pc_speed", 0.0f }, { "pc_amount", 1.0f }, { "cmp_on", 1.0f }, { "cmp_mode", 0.0f }, { "cmp_thresh", -22.0f },
              { "cmp_ratio", 4.0f }, { "cmp_attack", 5.0f }, { "cmp_release", 90.0f }, { "cmp_makeup", 5.0f }, { "ds_on", 1.0f },
              { "ds_freq", 6500.0f }, { "ds_thresh", -28.0f }, { "ds_range", 8.0f }, { "eq_on", 1.0f }, { "eq_pres_freq", 3500.0f },
              { "eq_pres_gain", 2.0f }, { "eq_air_freq", 11000.0f }, { "eq_air_gain", 4.0f }, { "dly_on", 1.0f }, { "dly_mode", 1.0f },
              { "dly_sync", 5.0f }, { "dly_fb", 0.2f }, { "dly_mix", 0.12f }, { "dly_lowcut", 300.0f }, { "dly_highcut", 7000.0f },
              { "rv_on", 1.0f }, { "rv_type", 2.0f }, { "rv_size", 0.5f }, { "rv_predelay", 30.0f }, { "rv_mix", 0.18f }
          } },
        { "New-Wave Plate Snarl",
          "Early-80s new-wave rock vocal: edgy drive, fast FET squeeze, bright presence and a long, dark-tailed plate.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 110.0f }, { "sat_on", 1.0f }, { "sat_type", 2.0f }, { "sat_drive", 10.0f },
              { "sat_mix", 0.55f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -24.0f }, { "cmp_ratio", 8.0f },
              { "cmp_attack", 1.0f }, { "cmp_release", 80.0f }, { "cmp_makeup", 9.0f }, { "ds_on", 1.0f }, { "ds_freq", 6000.0f },
              { "ds_thresh", -30.0f }, { "ds_range", 6.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 200.0f }, { "eq_low_gain", -2.0f },
              { "eq_pres_freq", 3200.0f }, { "eq_pres_gain", 4.0f }, { "eq_pres_q", 1.2f }, { "eq_air_gain", 2.0f }, { "dly_on", 1.0f },
              { "dly_mode", 0.0f }, { "dly_sync", 2.0f }, { "dly_fb", 0.22f }, { "dly_mix", 0.12f }, { "dly_lowcut", 400.0f },
              { "dly_highcut", 3500.0f }, { "rv_on", 1.0f }, { "rv_type", 0.0f }, { "rv_size", 0.75f }, { "rv_predelay", 60.0f },
              { "rv_damp", 0.6f }, { "rv_mix", 0.28f }
          } },
        { "Detroit Soul Room",
          "60s Detroit-style lead: warm tube colour, opto levelling, mid-forward EQ and a small live echo chamber.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 80.0f }, { "sat_on", 1.0f }, { "sat_type", 0.0f }, { "sat_drive", 6.0f },
              { "sat_mix", 0.7f }, { "cmp_on", 1.0f }, { "cmp_mode", 2.0f }, { "cmp_thresh", -20.0f }, { "cmp_ratio", 3.0f },
              { "cmp_attack", 10.0f }, { "cmp_release", 250.0f }, { "cmp_makeup", 4.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 150.0f },
              { "eq_low_gain", -1.0f }, { "eq_pres_freq", 1800.0f }, { "eq_pres_gain", 3.0f }, { "eq_pres_q", 0.8f }, { "eq_air_freq", 10000.0f },
              { "eq_air_gain", -2.0f }, { "dly_on", 1.0f }, { "dly_mode", 0.0f }, { "dly_sync", 0.0f }, { "dly_time", 70.0f },
              { "dly_fb", 0.05f }, { "dly_mix", 0.08f }, { "dly_highcut", 5000.0f }, { "rv_on", 1.0f }, { "rv_type", 1.0f },
              { "rv_size", 0.55f }, { "rv_predelay", 15.0f }, { "rv_damp", 0.5f }, { "rv_mix", 0.25f }
          } },
        { "Grunge Rasp",
          "Early-90s Seattle-style rock vocal: heavy tape/edge drive, hard FET compression, tight doubles and a dry room.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 120.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 1.0f }, { "dbl_detune", 6.0f },
              { "dbl_delay", 14.0f }, { "dbl_rate", 0.8f }, { "dbl_width", 0.7f }, { "dbl_mix", 0.45f }, { "sat_on", 1.0f },
              { "sat_type", 2.0f }, { "sat_drive", 18.0f }, { "sat_mix", 0.6f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f },
              { "cmp_thresh", -28.0f }, { "cmp_ratio", 12.0f }, { "cmp_attack", 0.5f }, { "cmp_release", 60.0f }, { "cmp_makeup", 13.0f },
              { "ds_on", 1.0f }, { "ds_freq", 5500.0f }, { "ds_thresh", -30.0f }, { "ds_range", 8.0f }, { "eq_on", 1.0f },
              { "eq_low_freq", 250.0f }, { "eq_low_gain", 2.0f }, { "eq_pres_freq", 2200.0f }, { "eq_pres_gain", 3.0f }, { "eq_air_gain", -3.0f },
              { "rv_on", 1.0f }, { "rv_type", 1.0f }, { "rv_size", 0.25f }, { "rv_damp", 0.7f }, { "rv_mix", 0.1f }
          } },
        { "Northwoods Stack",
          "2010s indie-folk stacked-vocal texture: gentle tuned lead, formant-darkened wide doubles, big soft hall.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 90.0f }, { "pc_on", 1.0f }, { "pc_scale", 0.0f }, { "pc_speed", 25.0f },
              { "pc_amount", 0.9f }, { "fm_on", 1.0f }, { "fm_shift", -1.5f }, { "dbl_on", 1.0f }, { "dbl_voices", 1.0f },
              { "dbl_detune", 14.0f }, { "dbl_delay", 30.0f }, { "dbl_rate", 0.35f }, { "dbl_width", 1.0f }, { "dbl_mix", 0.8f },
              { "sat_on", 1.0f }, { "sat_type", 1.0f }, { "sat_drive", 5.0f }, { "sat_mix", 0.6f }, { "cmp_on", 1.0f },
              { "cmp_mode", 2.0f }, { "cmp_thresh", -24.0f }, { "cmp_ratio", 3.0f }, { "cmp_release", 300.0f }, { "cmp_makeup", 6.0f },
              { "eq_on", 1.0f }, { "eq_low_freq", 180.0f }, { "eq_low_gain", 1.5f }, { "eq_pres_freq", 2500.0f }, { "eq_pres_gain", -1.0f },
              { "eq_air_freq", 12000.0f }, { "eq_air_gain", 1.0f }, { "dly_on", 1.0f }, { "dly_mode", 2.0f }, { "dly_sync", 3.0f },
              { "dly_fb", 0.3f }, { "dly_mix", 0.14f }, { "dly_lowcut", 300.0f }, { "dly_highcut", 4000.0f }, { "rv_on", 1.0f },
              { "rv_type", 2.0f }, { "rv_size", 0.85f }, { "rv_predelay", 40.0f }, { "rv_damp", 0.6f }, { "rv_mix", 0.38f }
          } },
        { "Memphis Slapback",
          "Mid-50s Memphis rockabilly: tube warmth and a single tape slap (~120 ms), almost no reverb.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 90.0f }, { "sat_on", 1.0f }, { "sat_type", 0.0f }, { "sat_drive", 8.0f },
              { "sat_mix", 0.7f }, { "cmp_on", 1.0f }, { "cmp_mode", 2.0f }, { "cmp_thresh", -18.0f }, { "cmp_ratio", 3.0f },
              { "cmp_attack", 10.0f }, { "cmp_release", 200.0f }, { "cmp_makeup", 3.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 120.0f },
              { "eq_low_gain", -2.0f }, { "eq_pres_freq", 2000.0f }, { "eq_pres_gain", 3.0f }, { "eq_air_freq", 8000.0f }, { "eq_air_gain", -3.0f },
              { "dly_on", 1.0f }, { "dly_mode", 0.0f }, { "dly_sync", 0.0f }, { "dly_time", 120.0f }, { "dly_fb", 0.12f },
              { "dly_mix", 0.38f }, { "dly_lowcut", 200.0f }, { "dly_highcut", 3800.0f }, { "rv_on", 1.0f }, { "rv_type", 1.0f },
              { "rv_size", 0.2f }, { "rv_mix", 0.06f }
          } },
        { "80s Gated Power",
          "Mid-80s arena-pop sheen: punchy FET compression, bright presence, big plate with a hard gate and an 1/8 echo.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 110.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 0.0f }, { "dbl_detune", 5.0f },
              { "dbl_delay", 16.0f }, { "dbl_rate", 0.7f }, { "dbl_width", 0.5f }, { "dbl_mix", 0.35f }, { "cmp_on", 1.0f },
              { "cmp_mode", 1.0f }, { "cmp_thresh", -22.0f }, { "cmp_ratio", 6.0f }, { "cmp_attack", 2.0f }, { "cmp_release", 100.0f },
              { "cmp_makeup", 7.0f }, { "ds_on", 1.0f }, { "ds_freq", 7000.0f }, { "ds_thresh", -28.0f }, { "ds_range", 8.0f },
              { "eq_on", 1.0f }, { "eq_pres_freq", 4000.0f }, { "eq_pres_gain", 3.0f }, { "eq_air_freq", 10000.0f }, { "eq_air_gain", 4.0f },
              { "dly_on", 1.0f }, { "dly_mode", 1.0f }, { "dly_sync", 5.0f }, { "dly_fb", 0.25f }, { "dly_mix", 0.14f },
              { "dly_lowcut", 400.0f }, { "dly_highcut", 6000.0f }, { "rv_on", 1.0f }, { "rv_type", 0.0f }, { "rv_size", 0.9f },
              { "rv_predelay", 20.0f }, { "rv_damp", 0.2f }, { "rv_mix", 0.5f }, { "rv_gate", 1.0f }, { "rv_gate_thresh", -32.0f },
              { "rv_gate_hold", 180.0f }
          } },
        { "Motor City Shout",
          "Late-60s soul/rock shout: driven tube, aggressive FET, midrange bite and a short tape echo.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 100.0f }, { "sat_on", 1.0f }, { "sat_type", 0.0f }, { "sat_drive", 14.0f },
              { "sat_mix", 0.65f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -26.0f }, { "cmp_ratio", 10.0f },
              { "cmp_attack", 0.8f }, { "cmp_release", 70.0f }, { "cmp_makeup", 11.0f }, { "eq_on", 1.0f }, { "eq_low_gain", -2.0f },
              { "eq_pres_freq", 1500.0f }, { "eq_pres_gain", 4.0f }, { "eq_pres_q", 1.0f }, { "eq_air_gain", -1.0f }, { "dly_on", 1.0f },
              { "dly_mode", 0.0f }, { "dly_sync", 0.0f }, { "dly_time", 160.0f }, { "dly_fb", 0.15f }, { "dly_mix", 0.15f },
              { "dly_highcut", 3500.0f }, { "rv_on", 1.0f }, { "rv_type", 1.0f }, { "rv_size", 0.4f }, { "rv_mix", 0.12f }
          } },
        { "Modern Pop Polish",
          "2020s radio pop: transparent tuning, controlled dynamics, de-essing, silky air and a tempo-synced plate.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 100.0f }, { "pc_on", 1.0f }, { "pc_scale", 0.0f }, { "pc_speed", 45.0f },
              { "pc_amount", 0.85f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -20.0f }, { "cmp_ratio", 4.0f },
              { "cmp_attack", 3.0f }, { "cmp_release", 80.0f }, { "cmp_makeup", 4.0f }, { "ds_on", 1.0f }, { "ds_freq", 6800.0f },
              { "ds_thresh", -30.0f }, { "ds_range", 10.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 200.0f }, { "eq_low_gain", -1.5f },
              { "eq_pres_freq", 3000.0f }, { "eq_pres_gain", 1.5f }, { "eq_air_freq", 12000.0f }, { "eq_air_gain", 5.0f }, { "dly_on", 1.0f },
              { "dly_mode", 1.0f }, { "dly_sync", 2.0f }, { "dly_fb", 0.25f }, { "dly_mix", 0.1f }, { "dly_lowcut", 500.0f },
              { "dly_highcut", 6000.0f }, { "rv_on", 1.0f }, { "rv_type", 0.0f }, { "rv_size", 0.6f }, { "rv_predelay", 35.0f },
              { "rv_damp", 0.3f }, { "rv_mix", 0.2f }
          } },
        { "Lo-Fi Radio",
          "Vintage AM-radio/telephone character: narrow band, crunchy tape drive, short room.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 380.0f }, { "sat_on", 1.0f }, { "sat_type", 1.0f }, { "sat_drive", 16.0f },
              { "sat_mix", 0.9f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -24.0f }, { "cmp_ratio", 8.0f },
              { "cmp_attack", 1.0f }, { "cmp_release", 60.0f }, { "cmp_makeup", 10.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 400.0f },
              { "eq_low_gain", -6.0f }, { "eq_pres_freq", 1600.0f }, { "eq_pres_gain", 6.0f }, { "eq_pres_q", 0.9f }, { "eq_air_freq", 5000.0f },
              { "eq_air_gain", -12.0f }, { "rv_on", 1.0f }, { "rv_type", 1.0f }, { "rv_size", 0.15f }, { "rv_mix", 0.08f }
          } },
        { "Robot Chromatic",
          "Extreme hard-tune robot voice with a slight formant lift and wide short doubles.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 100.0f }, { "pc_on", 1.0f }, { "pc_scale", 0.0f }, { "pc_speed", 0.0f },
              { "pc_amount", 1.0f }, { "fm_on", 1.0f }, { "fm_shift", 1.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 1.0f },
              { "dbl_detune", 3.0f }, { "dbl_delay", 10.0f }, { "dbl_rate", 1.2f }, { "dbl_width", 0.8f }, { "dbl_mix", 0.4f },
              { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -22.0f }, { "cmp_ratio", 6.0f }, { "cmp_attack", 1.0f },
              { "cmp_release", 60.0f }, { "cmp_makeup", 7.0f }, { "eq_on", 1.0f }, { "eq_air_freq", 10000.0f }, { "eq_air_gain", 3.0f },
              { "dly_on", 1.0f }, { "dly_mode", 2.0f }, { "dly_sync", 5.0f }, { "dly_fb", 0.3f }, { "dly_mix", 0.12f },
              { "rv_on", 1.0f }, { "rv_type", 2.0f }, { "rv_size", 0.5f }, { "rv_mix", 0.15f }
          } },
        { "Natural Tune",
          "Subtle, slow pitch correction that keeps vibrato and scoops, with light compression only.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 80.0f }, { "pc_on", 1.0f }, { "pc_scale", 0.0f }, { "pc_speed", 120.0f },
              { "pc_amount", 0.7f }, { "cmp_on", 1.0f }, { "cmp_mode", 2.0f }, { "cmp_thresh", -18.0f }, { "cmp_ratio", 2.5f },
              { "cmp_attack", 10.0f }, { "cmp_release", 200.0f }, { "cmp_makeup", 2.0f }, { "ds_on", 1.0f }, { "ds_freq", 6500.0f },
              { "ds_thresh", -32.0f }, { "ds_range", 6.0f }
          } },
        { "Oxford Art-Rock Air",
          "Late-90s art-rock vocal: gentle airy high shelf, light tape warmth, a quiet wide double, filtered dotted-quarter ping-pong delay and a big dark hall with long pre-delay.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 90.0f }, { "fm_on", 1.0f }, { "fm_shift", 0.8f }, { "dbl_on", 1.0f },
              { "dbl_voices", 0.0f }, { "dbl_detune", 5.0f }, { "dbl_delay", 28.0f }, { "dbl_rate", 0.3f }, { "dbl_width", 1.0f },
              { "dbl_mix", 0.22f }, { "sat_on", 1.0f }, { "sat_type", 1.0f }, { "sat_drive", 5.0f }, { "sat_mix", 0.45f },
              { "cmp_on", 1.0f }, { "cmp_mode", 0.0f }, { "cmp_thresh", -16.0f }, { "cmp_ratio", 2.5f }, { "cmp_attack", 12.0f },
              { "cmp_release", 180.0f }, { "cmp_makeup", 2.0f }, { "ds_on", 1.0f }, { "ds_freq", 7500.0f }, { "ds_thresh", -28.0f },
              { "ds_range", 8.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 150.0f }, { "eq_low_gain", -1.0f }, { "eq_pres_freq", 2500.0f },
              { "eq_pres_gain", 1.0f }, { "eq_air_freq", 12000.0f }, { "eq_air_gain", 6.0f }, { "dly_on", 1.0f }, { "dly_mode", 2.0f },
              { "dly_sync", 3.0f }, { "dly_fb", 0.35f }, { "dly_mix", 0.22f }, { "dly_lowcut", 400.0f }, { "dly_highcut", 4500.0f },
              { "rv_on", 1.0f }, { "rv_type", 2.0f }, { "rv_size", 0.88f }, { "rv_predelay", 80.0f }, { "rv_damp", 0.7f },
              { "rv_mix", 0.32f }
          } },
        { "Chicago Fuzz Stack",
          "Mid-90s alt-rock stacked lead: high-pass at 150 Hz, nasal 2–3 kHz presence, a tight wide 2-voice double, tape drive, medium compression and a medium plate.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 150.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 1.0f }, { "dbl_detune", 8.0f },
              { "dbl_delay", 16.0f }, { "dbl_rate", 0.55f }, { "dbl_width", 0.95f }, { "dbl_mix", 0.7f }, { "sat_on", 1.0f },
              { "sat_type", 1.0f }, { "sat_drive", 12.0f }, { "sat_mix", 0.65f }, { "cmp_on", 1.0f }, { "cmp_mode", 0.0f },
              { "cmp_thresh", -20.0f }, { "cmp_ratio", 4.0f }, { "cmp_attack", 6.0f }, { "cmp_release", 120.0f }, { "cmp_makeup", 5.0f },
              { "eq_on", 1.0f }, { "eq_low_freq", 180.0f }, { "eq_low_gain", -3.0f }, { "eq_pres_freq", 2500.0f }, { "eq_pres_gain", 5.0f },
              { "eq_pres_q", 1.4f }, { "eq_air_freq", 8000.0f }, { "eq_air_gain", 1.0f }, { "rv_on", 1.0f }, { "rv_type", 0.0f },
              { "rv_size", 0.5f }, { "rv_predelay", 25.0f }, { "rv_damp", 0.4f }, { "rv_mix", 0.18f }
          } },
        { "Nu-Metal Bark",
          "Late-90s nu-metal rap/shout vocal: hard FET squeeze, edge drive, midrange bite, a low-level 1/16 slap and almost no reverb.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 120.0f }, { "sat_on", 1.0f }, { "sat_type", 2.0f }, { "sat_drive", 16.0f },
              { "sat_mix", 0.6f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -26.0f }, { "cmp_ratio", 12.0f },
              { "cmp_attack", 0.3f }, { "cmp_release", 50.0f }, { "cmp_makeup", 12.0f }, { "ds_on", 1.0f }, { "ds_freq", 6000.0f },
              { "ds_thresh", -28.0f }, { "ds_range", 6.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 200.0f }, { "eq_low_gain", -1.0f },
              { "eq_pres_freq", 1800.0f }, { "eq_pres_gain", 5.0f }, { "eq_pres_q", 1.3f }, { "eq_air_freq", 8000.0f }, { "eq_air_gain", -2.0f },
              { "dly_on", 1.0f }, { "dly_mode", 1.0f }, { "dly_sync", 8.0f }, { "dly_fb", 0.08f }, { "dly_mix", 0.08f },
              { "dly_lowcut", 300.0f }, { "dly_highcut", 5000.0f }, { "rv_on", 1.0f }, { "rv_type", 1.0f }, { "rv_size", 0.18f },
              { "rv_damp", 0.6f }, { "rv_mix", 0.05f }
          } },
        { "Seattle Harmony Grit",
          "Early-90s Seattle harmony-stack vocal: formant-darkened wide 2-voice double, tube grit, strong opto levelling, low-mid warmth and a medium room.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 100.0f }, { "fm_on", 1.0f }, { "fm_shift", -1.2f }, { "dbl_on", 1.0f },
              { "dbl_voices", 1.0f }, { "dbl_detune", 16.0f }, { "dbl_delay", 26.0f }, { "dbl_rate", 0.4f }, { "dbl_width", 1.0f },
              { "dbl_mix", 0.72f }, { "sat_on", 1.0f }, { "sat_type", 0.0f }, { "sat_drive", 12.0f }, { "sat_mix", 0.7f },
              { "cmp_on", 1.0f }, { "cmp_mode", 2.0f }, { "cmp_thresh", -24.0f }, { "cmp_ratio", 5.0f }, { "cmp_attack", 8.0f },
              { "cmp_release", 220.0f }, { "cmp_makeup", 8.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 220.0f }, { "eq_low_gain", 3.0f },
              { "eq_pres_freq", 2000.0f }, { "eq_pres_gain", 2.0f }, { "eq_pres_q", 0.8f }, { "eq_air_freq", 8000.0f }, { "eq_air_gain", 1.0f },
              { "rv_on", 1.0f }, { "rv_type", 1.0f }, { "rv_size", 0.5f }, { "rv_predelay", 20.0f }, { "rv_damp", 0.55f },
              { "rv_mix", 0.18f }
          } },
        { "LA Psychedelic Wail",
          "Late-80s psychedelic alt-rock vocal: piercing upper-mid presence, light drive, a wide ADT wobble, high-feedback dotted-eighth tape delay and a big bright hall.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 110.0f }, { "dbl_on", 1.0f }, { "dbl_voices", 0.0f }, { "dbl_detune", 12.0f },
              { "dbl_delay", 28.0f }, { "dbl_rate", 0.5f }, { "dbl_width", 1.0f }, { "dbl_mix", 0.75f }, { "sat_on", 1.0f },
              { "sat_type", 0.0f }, { "sat_drive", 7.0f }, { "sat_mix", 0.45f }, { "cmp_on", 1.0f }, { "cmp_mode", 0.0f },
              { "cmp_thresh", -18.0f }, { "cmp_ratio", 3.0f }, { "cmp_attack", 8.0f }, { "cmp_release", 140.0f }, { "cmp_makeup", 4.0f },
              { "ds_on", 1.0f }, { "ds_freq", 6500.0f }, { "ds_thresh", -26.0f }, { "ds_range", 6.0f }, { "eq_on", 1.0f },
              { "eq_low_gain", -1.5f }, { "eq_pres_freq", 3500.0f }, { "eq_pres_gain", 5.0f }, { "eq_pres_q", 1.5f }, { "eq_air_freq", 11000.0f },
              { "eq_air_gain", 4.0f }, { "dly_on", 1.0f }, { "dly_mode", 0.0f }, { "dly_sync", 6.0f }, { "dly_fb", 0.48f },
              { "dly_mix", 0.32f }, { "dly_lowcut", 250.0f }, { "dly_highcut", 6500.0f }, { "rv_on", 1.0f }, { "rv_type", 2.0f },
              { "rv_size", 0.85f }, { "rv_predelay", 35.0f }, { "rv_damp", 0.2f }, { "rv_mix", 0.4f }
          } },
        { "Mid-90s Megaphone",
          "Mid-90s grunge megaphone/AM-radio vocal: high-pass near 450 Hz, a hard presence peak and air cut to mimic a 3.5 kHz cap, heavy edge drive, hard FET squeeze, a short slap and a small room.",
          {
              { "hpf_on", 1.0f }, { "hpf_freq", 450.0f }, { "sat_on", 1.0f }, { "sat_type", 2.0f }, { "sat_drive", 18.0f },
              { "sat_mix", 0.75f }, { "cmp_on", 1.0f }, { "cmp_mode", 1.0f }, { "cmp_thresh", -28.0f }, { "cmp_ratio", 12.0f },
              { "cmp_attack", 0.5f }, { "cmp_release", 50.0f }, { "cmp_makeup", 10.0f }, { "eq_on", 1.0f }, { "eq_low_freq", 450.0f },
              { "eq_low_gain", -8.0f }, { "eq_pres_freq", 2200.0f }, { "eq_pres_gain", 7.0f }, { "eq_pres_q", 1.6f }, { "eq_air_freq", 5000.0f },
              { "eq_air_gain", -12.0f }, { "dly_on", 1.0f }, { "dly_mode", 0.0f }, { "dly_sync", 0.0f }, { "dly_time", 90.0f },
              { "dly_fb", 0.1f }, { "dly_mix", 0.16f }, { "dly_lowcut", 400.0f }, { "dly_highcut", 3500.0f }, { "rv_on", 1.0f },
              { "rv_type", 1.0f }, { "rv_size", 0.2f }, { "rv_damp", 0.65f }, { "rv_mix", 0.1f }
          } },
    };
    // The table is a static, so the reference stays valid after the call returns and until the
    // program ends.
    return presets;
}
} // namespace snv
