#pragma once

// Designs the linear-phase FIR that follows every first-order antiderivative
// section at the given oversampling order, and works out that order's latency.
//
// The FIR (64 taps at 2x, 32 at 4x) undoes the droop of the two-tap average
// that an antiderivative step applies to small signals, 1 / cos(w/2), across
// the band that carries the host signal, and rejects the band above. It is
// symmetric; `coefficients` receives its first half (entry 0 the outermost
// tap), zero-padded to 32 entries.
//
// The chain runs three such sections (tube, transformer, clipper). `extra`
// covers the two that follow the first (64 at 2x, 32 at 4x), so the result is
// the whole order's latency in host samples: the oversampler's own latency,
// three FIR delays and `pad`, a small alignment delay in oversampled samples
// that makes the total a whole number of host samples.
//
// Order 0 designs nothing: pad, taps, the coefficients and the result are 0.
// Any output pointer may be null.
int designOversamplingCompensation (int order, int blockSize, int* pad, int* taps, double* coefficients, int extra);

// The oversampler's latency in oversampled samples for an order (1 or 2),
// rounded to the nearest whole sample.
int oversamplerLatencyInOversampledSamples (int order);
