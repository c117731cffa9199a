#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <complex>

// The second-order designs of the chain's shelves, low-pass and high-pass,
// with their corner and Q rules. The chain designs its filters here and the
// EQ display evaluates the same designs, so the drawn response is the
// response of the running filters.

// b0, b1, b2, a0, a1, a2, as the framework's array designs give them (not
// yet divided by a0).
using BiquadDesign = std::array<double, 6>;

// A shelf gain in dB as a linear factor; -100 dB and below is a full cut.
inline double shelfGainFactor (float gainDb) noexcept
{
    return gainDb <= -100.0f ? 0.0 : std::pow (10.0, gainDb * 0.05);
}

// The shelf corners move outward with the amount of boost or cut, a third of
// an octave per dB: at +-6 dB the low shelf sits at 31.45 Hz and the high
// shelf at 8850 Hz. The high corner never goes above 0.45 x the rate the
// shelf runs at (at 1x and 44.1 kHz, +12 dB would otherwise ask for 35 kHz).
inline double lowShelfFrequency (float gainDb) noexcept
{
    return 125.8 * std::pow (2.0, -std::abs (gainDb) / 3.0);
}

inline double highShelfFrequency (float gainDb, double rate) noexcept
{
    return juce::jmin (2212.5 * std::pow (2.0, std::abs (gainDb) / 3.0), 0.45 * rate);
}

inline constexpr double lowShelfQ = 0.603, highShelfQ = 0.352;

inline BiquadDesign lowShelfDesign (double rate, float gainDb)
{
    return juce::dsp::IIR::ArrayCoefficients<double>::makeLowShelf (rate, lowShelfFrequency (gainDb), lowShelfQ,
                                                                     shelfGainFactor (gainDb));
}

inline BiquadDesign highShelfDesign (double rate, float gainDb)
{
    return juce::dsp::IIR::ArrayCoefficients<double>::makeHighShelf (rate, highShelfFrequency (gainDb, rate),
                                                                      highShelfQ, shelfGainFactor (gainDb));
}

// Q of a resonance control 0..100 %: Butterworth (0.707, single precision) at
// 0 up to the filter document's Q at 100 %.
inline float resonanceQ (float resonance, float maxQ) noexcept
{
    const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
    return 0.707f + r * (maxQ - 0.707f);
}

// The low-pass never reaches Nyquist: at 32 kHz its corner is 14.4 kHz
// whatever the "lpfScale" choice.
inline double limitLowpassCutoff (double cutoff, double rate) noexcept
{
    return juce::jmin (cutoff, 0.45 * rate);
}

inline BiquadDesign lowpassDesign (double rate, double cutoff, float q)
{
    return juce::dsp::IIR::ArrayCoefficients<double>::makeLowPass (rate, cutoff, q);
}

inline BiquadDesign highpassDesign (double rate, double corner, float q)
{
    return juce::dsp::IIR::ArrayCoefficients<double>::makeHighPass (rate, corner, q);
}

// Level in dB of a design at the normalised angular frequency omega
// (2 pi f / rate). Both power sums have a floor of 1e-40, so a zero of the
// design (a low-pass at Nyquist) reads -400 dB instead of minus infinity.
inline double biquadResponseDb (const BiquadDesign& d, double omega) noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -omega);
    const std::complex<double> z2 = z1 * z1;
    const double numerator = std::norm (d[0] + d[1] * z1 + d[2] * z2);
    const double denominator = std::norm (d[3] + d[4] * z1 + d[5] * z2);
    return 10.0 * std::log10 (juce::jmax (numerator / juce::jmax (denominator, 1.0e-40), 1.0e-40));
}
