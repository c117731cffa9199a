#pragma once

#include <nlohmann/json_fwd.hpp>

// Corner frequencies (Hz) and resonance Qs of the chain's tube low-pass and of
// its two high-pass variants (transformer HPF with hpfTight off, tube HPF with
// it on), as the filter document gives them. The Max values are the Qs reached
// at full resonance; the plain Q values are the working values the chain
// recomputes from the resonance controls. The initial values are what the
// chain runs with when the document is missing: Butterworth Q and a 24 Hz
// tight corner.
struct FilterCoefficients
{
    float tubeLpfFrequency = 18970.0f;
    float tubeLpfMaxQ = 0.707f;
    float tubeLpfQ = 0.707f;
    float xfmrHpfFrequency = 5.0f;
    float xfmrHpfMaxQ = 0.707f;
    float xfmrHpfQ = 0.707f;
    float tubeHpfFrequency = 24.0f;
    float tubeHpfMaxQ = 0.707f;
    float tubeHpfQ = 0.707f;
};

// Replaces every value of out: first the start values above, then "fc" and "Q"
// of the sections "tube_lpf", "xfmr_hpf" and "tube_hpf" where present; each Max
// Q equals its Q afterwards. A section that is not an object, or an "fc" or
// "Q" that is not a finite number above 0 (which no filter design can use),
// counts as absent. Never throws.
void loadFilterCoefficients (const char* data, int size, FilterCoefficients& out);
void loadFilterCoefficients (const nlohmann::json& document, FilterCoefficients& out);
void loadFilterCoefficients (const nlohmann::ordered_json& document, FilterCoefficients& out);
