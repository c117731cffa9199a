#pragma once

#include <algorithm>
#include <iterator>

/**
    The input history of the symmetric FIR that follows each antiderivative
    step of the oversampled chain (up to 64 taps), and the filter itself.

    A shift register of 63 doubles costs a 504-byte move per sample and stage;
    here each input is written twice, at i and i + 64, into a ring of 64, so
    the taps - 1 previous inputs are always one contiguous run: a sample costs
    two stores and the taps / 2 multiply-adds, whatever the length.

    Clearing leaves the ring silent at any position, so a stage that restarts
    only needs clear().
*/
class CompensationFirHistory
{
public:
    static constexpr int maxTaps = 64;

    void clear() noexcept
    {
        std::fill (std::begin (values), std::end (values), 0.0);
        newest = 0;
    }

    /** Pushes y and returns sum over m < taps / 2 of c[m] * (h(m) + h(taps - 1 - m)),
        h(m) being the input m samples ago (h(0) = y). taps is even, 2..64. */
    double process (double y, int taps, const double* c) noexcept
    {
        newest = (newest - 1) & (maxTaps - 1);
        values[newest] = y;
        values[newest + maxTaps] = y;

        const double* h = values + newest;
        const int half = taps / 2;
        // Four partial sums: the pairs are independent, and one running sum
        // would wait 4 cycles per tap on the previous multiply-add.
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int m = 0;
        for (; m + 4 <= half; m += 4)
        {
            s0 += c[m] * (h[m] + h[taps - 1 - m]);
            s1 += c[m + 1] * (h[m + 1] + h[taps - 2 - m]);
            s2 += c[m + 2] * (h[m + 2] + h[taps - 3 - m]);
            s3 += c[m + 3] * (h[m + 3] + h[taps - 4 - m]);
        }
        for (; m < half; ++m)
            s0 += c[m] * (h[m] + h[taps - 1 - m]);
        return (s0 + s1) + (s2 + s3);
    }

private:
    double values[2 * maxTaps] {};
    int newest = 0;
};
