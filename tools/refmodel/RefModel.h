#pragma once

// Reference analog model: a circuit-level simulation of the tube stage and of
// the output transformer (core patterns A and B). It stands in for the
// hardware we do not have: the static curves and the networks' training
// targets are both rendered from it, so that curves and networks describe the
// same device. Offline only; nothing here runs in the plug-in.

#include <functional>
#include <vector>

namespace refmodel
{
enum class Stage
{
    Tube,
    TransformerA,
    TransformerB
};

// Renders input (nominally -1..1, full scale = 0 dBFS) through the stage with
// memory (coupling and bypass capacitors, core hysteresis and low-frequency
// saturation, high-frequency roll-off). conditioning 0..1 maps linearly to the
// stage's gain range in dB (tube -22..+22, transformer -24..+24; 0.5 = 0 dB).
// The output is normalised so that a 1 kHz sine at -18 dBFS passes with gain 1
// at every conditioning. Deterministic; every call starts from rest.
// Throws std::invalid_argument for a sample rate outside 8 kHz .. 10 MHz.
std::vector<float> render (Stage stage, double conditioning, const std::vector<float>& input,
                           double sampleRate = 96000.0);

// The memoryless transfer of the stage at that conditioning, normalised so
// that the mean of |f(+a)| and |f(-a)| is a at a = 10^(-18/20) (the
// small-signal gain around -18 dBFS is 1). Strictly increasing in x.
double staticCurve (Stage stage, double conditioning, double x);

// The memoryless transfer that a steady sine sees, normalised like
// staticCurve: the curve the plug-in's Standard mode plays. For the tube, the
// odd half of the static curve plus the even half of the transfer at the bias
// the stage settles to under a 1 kHz sine whose peak is |x| (the bypass and
// coupling capacitors take up the signal's mean currents, which moves the
// 2nd harmonic at high drive and level). The transformers have no such bias:
// their curve is staticCurve. Building the tube's curve runs the model for
// about a second; calling the returned function is as cheap as staticCurve.
std::function<double (double)> settledCurve (Stage stage, double conditioning);
} // namespace refmodel
