/*
 * Designs the FIR that follows each oversampled antiderivative section and works out the latency
 * of an oversampling order in host samples. designOversamplingCompensation reads the oversampler's
 * latency from a temporary probe, chooses the tap count for the order and adds an alignment pad so
 * the total divides by the oversampling factor. It then fits half the symmetric taps by weighted
 * least squares in solveCompensation. If the normal equations turn out singular, a single unit tap
 * is used instead.
 */
#include "dsp/OversamplingCompensation.h"
#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
constexpr int maxHalfLength = 32;
constexpr int pointsPerBand = 64;
constexpr double stopbandWeight = 5.0;
constexpr double pivotFloor = 1.0e-30;

// Basis of the zero-phase amplitude of a symmetric FIR of 2H taps.
double basis (int j, int halfLength, double w)
{
    // With an even tap count the taps sit at half-integer offsets from the centre, so j = 0, the
    // outermost tap, gets the offset H - 0.5.
    return 2.0 * std::cos ((halfLength - 0.5 - j) * w);
}

// Least squares over 64 passband points (target 1 / cos(w/2)) and 64
// stopband points (target 0, weight 5). Returns false when the normal
// equations are singular.
bool solveCompensation (int order, int halfLength, double* c)
{
    // h is the oversampling factor, and the passband ends at pi / h. Order 1 fits 0..pi/2 with a
    // stopband of 0.7pi..pi; order 2 fits 0..pi/4 with a stopband of pi/2..pi.
    const double h = (double) (1 << order);
    const double pi = juce::MathConstants<double>::pi;
    const double stopEdge = order == 1 ? 0.7 * pi : pi / 2.0;

    double m[maxHalfLength][maxHalfLength] {};
    double r[maxHalfLength] {};
    double v[maxHalfLength] {};

    auto accumulate = [&] (double w, double target, double weight)
    {
        for (int j = 0; j < halfLength; ++j)
            v[j] = basis (j, halfLength, w);
        for (int j = 0; j < halfLength; ++j)
        {
            for (int k = 0; k < halfLength; ++k)
                m[j][k] += weight * v[j] * v[k];
            r[j] += weight * target * v[j];
        }
    };

    for (int i = 0; i < pointsPerBand; ++i)
    {
        // Points sit at bin midpoints, so w never reaches the band edge. At order 1 the first
        // point is 0.5 * (pi/2) / 64, about 0.0123.
        const double w = (i + 0.5) * (pi / h) / pointsPerBand;
        accumulate (w, 1.0 / std::cos (w / 2.0), 1.0);
    }
    for (int i = 0; i < pointsPerBand; ++i)
        accumulate (stopEdge + (i + 0.5) * (pi - stopEdge) / pointsPerBand, 0.0, stopbandWeight);

    // Gaussian elimination with partial pivoting.
    for (int k = 0; k < halfLength; ++k)
    {
        int pivot = k;
        for (int row = k + 1; row < halfLength; ++row)
            if (std::abs (m[row][k]) > std::abs (m[pivot][k]))
                pivot = row;
        if (pivot != k)
        {
            for (int col = 0; col < halfLength; ++col)
                std::swap (m[k][col], m[pivot][col]);
            std::swap (r[k], r[pivot]);
        }
        // A near-zero pivot after the row swap means the system is singular; the caller then falls
        // back to a single unit tap.
        if (std::abs (m[k][k]) < pivotFloor)
            return false;
        for (int row = k + 1; row < halfLength; ++row)
        {
            const double factor = m[row][k] / m[k][k];
            for (int col = 0; col < halfLength; ++col)
                m[row][col] -= factor * m[k][col];
            r[row] -= factor * r[k];
        }
    }

    for (int i = halfLength - 1; i >= 0; --i)
    {
        double sum = r[i];
        for (int j = i + 1; j < halfLength; ++j)
            sum -= m[i][j] * c[j];
        // The same floor guards back substitution, giving 0 instead of dividing by a vanishing
        // diagonal.
        c[i] = std::abs (m[i][i]) < pivotFloor ? 0.0 : sum / m[i][i];
    }
    return true;
}
} // namespace

int oversamplerLatencyInOversampledSamples (int order)
{
    const HalfBandOversampler<float> probe (2, order);
    const double latency = (double) probe.getLatencyInSamples();
    // The probe reports its latency in host samples, so it is scaled by 2^order and rounded.
    return (int) std::round (latency * (double) (1 << order));
}

int designOversamplingCompensation (int order, int blockSize, int* pad, int* taps, double* coefficients, int extra)
{
    // Order 0 zeroes every output that was supplied, clearing all 32 coefficient entries.
    if (order < 1)
    {
        if (pad != nullptr)
            *pad = 0;
        if (taps != nullptr)
            *taps = 0;
        if (coefficients != nullptr)
            std::fill (coefficients, coefficients + maxHalfLength, 0.0);
        return 0;
    }

    const int h = 1 << order;
    juce::ignoreUnused (blockSize); // the designs and the latency do not depend on it
    const int m = oversamplerLatencyInOversampledSamples (order);
    const int tapCount = order == 1 ? 64 : 32;
    const int halfLength = tapCount / 2;
    // Pads the sum up to a multiple of h. For example, at order 1 with m = 5 and extra = 64: 32 +
    // 5 + 64 = 101, 101 % 2 = 1, so the pad is 1.
    const int alignment = (h - (halfLength + m + extra) % h) % h;

    if (pad != nullptr)
        *pad = alignment;
    if (taps != nullptr)
        *taps = tapCount;

    if (coefficients != nullptr)
    {
        double c[maxHalfLength] {};
        std::fill (coefficients, coefficients + maxHalfLength, 0.0);
        if (solveCompensation (order, halfLength, c))
            std::copy (c, c + halfLength, coefficients);
        else
            coefficients[0] = 1.0;
    }

    // The division is exact because of the pad: (1 + 32 + 5 + 64) / 2 = 51 host samples in the
    // example above.
    return (alignment + halfLength + m + extra) / h;
}
