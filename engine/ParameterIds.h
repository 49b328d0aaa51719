/*
 * Fixes each parameter's index and string id. Param's enumerators and paramIds must list the same
 * names in the same order: paramId and the processor's raw-value table both index paramIds by an
 * enumerator's integer value, so a mismatch would silently read the wrong parameter.
 */
#pragma once

#include <array>
#include <cstddef>

namespace snv
{
/** Index of every parameter in layout order; the enumerators are the parameter ids. */
enum class Param : int
{
    in_on, in_gain,
    hpf_on, hpf_freq,
    pc_on, pc_key, pc_scale, pc_speed, pc_amount,
    fm_on, fm_shift,
    dbl_on, dbl_voices, dbl_detune, dbl_delay, dbl_rate, dbl_width, dbl_mix,
    sat_on, sat_type, sat_drive, sat_mix,
    cmp_on, cmp_mode, cmp_thresh, cmp_ratio, cmp_attack, cmp_release, cmp_makeup,
    ds_on, ds_freq, ds_thresh, ds_range,
    eq_on, eq_low_freq, eq_low_gain, eq_pres_freq, eq_pres_gain, eq_pres_q, eq_air_freq, eq_air_gain,
    dly_on, dly_mode, dly_sync, dly_time, dly_fb, dly_mix, dly_lowcut, dly_highcut,
    rv_on, rv_type, rv_size, rv_predelay, rv_damp, rv_width, rv_mix, rv_gate, rv_gate_thresh, rv_gate_hold,
    out_on, out_gain, out_mix,
    // in_src sits after out_mix in both lists, matching the layout, which adds it last.
    in_src,
    // count only sizes the array; a new parameter goes before it, with its string at the same
    // place in paramIds.
    count
};

constexpr int numParams = static_cast<int> (Param::count);

/** The parameter ids in layout order. */
constexpr std::array<const char*, numParams> paramIds = {
    "in_on", "in_gain",
    "hpf_on", "hpf_freq",
    "pc_on", "pc_key", "pc_scale", "pc_speed", "pc_amount",
    "fm_on", "fm_shift",
    "dbl_on", "dbl_voices", "dbl_detune", "dbl_delay", "dbl_rate", "dbl_width", "dbl_mix",
    "sat_on", "sat_type", "sat_drive", "sat_mix",
    "cmp_on", "cmp_mode", "cmp_thresh", "cmp_ratio", "cmp_attack", "cmp_release", "cmp_makeup",
    "ds_on", "ds_freq", "ds_thresh", "ds_range",
    "eq_on", "eq_low_freq", "eq_low_gain", "eq_pres_freq", "eq_pres_gain", "eq_pres_q", "eq_air_freq", "eq_air_gain",
    "dly_on", "dly_mode", "dly_sync", "dly_time", "dly_fb", "dly_mix", "dly_lowcut", "dly_highcut",
    "rv_on", "rv_type", "rv_size", "rv_predelay", "rv_damp", "rv_width", "rv_mix", "rv_gate", "rv_gate_thresh", "rv_gate_hold",
    "out_on", "out_gain", "out_mix",
    "in_src",
};

// p must be a real parameter; Param::count has no entry.
constexpr const char* paramId (Param p) noexcept { return paramIds[static_cast<size_t> (p)]; }
} // namespace snv
