#pragma once

#include <algorithm>
#include <immintrin.h>
#include <iterator>

/**
    The input history of the symmetric FIR that follows each antiderivative
    step of the oversampled chain (up to 64 taps), and the filter itself.

    A shift register of 63 doubles costs a 504-byte move per sample and stage;
    here each input is written twice, at i and i + 64, into a ring of 64, so
    the taps - 1 previous inputs are always one contiguous run: a sample costs
    two stores and the taps / 2 multiply-adds, four at a time, whatever the
    length.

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
        const double* h = values + newest;
        const int half = taps / 2;

        // Four taps at once: h(m .. m + 3) plus h(taps - 1 - m .. taps - 4 - m),
        // the second run loaded forwards and reversed in the register; two
        // partial sums, so a multiply-add does not wait on the one before.
        // The first four take the newest input from its register: a vector
        // load over the store just made would wait for that store to land.
        __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
        int m = 0;
        if (half >= 4)
        {
            const __m256d front = _mm256_blend_pd (_mm256_loadu_pd (h), _mm256_set1_pd (y), 0x1);
            s0 = _mm256_mul_pd (_mm256_loadu_pd (c), _mm256_add_pd (front, reversed (_mm256_loadu_pd (h + taps - 4))));
            m = 4;
        }
        values[newest] = y;
        values[newest + maxTaps] = y;

        for (; m + 8 <= half; m += 8)
        {
            const __m256d pairs0 = _mm256_add_pd (_mm256_loadu_pd (h + m), reversed (_mm256_loadu_pd (h + taps - 4 - m)));
            const __m256d pairs1 = _mm256_add_pd (_mm256_loadu_pd (h + m + 4), reversed (_mm256_loadu_pd (h + taps - 8 - m)));
            s1 = _mm256_fmadd_pd (_mm256_loadu_pd (c + m), pairs0, s1);
            s0 = _mm256_fmadd_pd (_mm256_loadu_pd (c + m + 4), pairs1, s0);
        }
        if (m + 4 <= half)
        {
            const __m256d pairs = _mm256_add_pd (_mm256_loadu_pd (h + m), reversed (_mm256_loadu_pd (h + taps - 4 - m)));
            s1 = _mm256_fmadd_pd (_mm256_loadu_pd (c + m), pairs, s1);
            m += 4;
        }
        const __m256d sum = _mm256_add_pd (s0, s1);
        const __m128d folded = _mm_add_pd (_mm256_castpd256_pd128 (sum), _mm256_extractf128_pd (sum, 1));
        double total = _mm_cvtsd_f64 (_mm_add_sd (folded, _mm_unpackhi_pd (folded, folded)));
        for (; m < half; ++m)
            total += c[m] * (h[m] + h[taps - 1 - m]);
        return total;
    }

private:
    static __m256d reversed (__m256d v) noexcept { return _mm256_permute4x64_pd (v, 0x1B); }

    double values[2 * maxTaps] {};
    int newest = 0;
};
