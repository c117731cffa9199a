#pragma once

// Eight floats in one 256-bit register: the vector type of the LSTM runtime.
//
// The architecture is pinned to fma3<avx2> rather than plain avx2: with plain
// avx2, xsimd 8.1 emulates xsimd::fma as a separate multiply and add, which
// doubles the cost of the recurrent products and rounds twice. The whole
// target is built with -mavx2 -mfma; the CPUs we ship for all have AVX2/FMA3,
// so there is no run-time dispatch.

#include <xsimd/xsimd.hpp>

#include <immintrin.h>

using FloatVec8Arch = xsimd::fma3<xsimd::avx2>;
using FloatVec8 = xsimd::batch<float, FloatVec8Arch>;

static_assert (FloatVec8::size == 8, "FloatVec8 must hold eight floats");
static_assert (alignof (FloatVec8) == 32, "FloatVec8 must be 32-byte aligned");

/**
    The gate functions of the LSTM step.

    A 96-unit step evaluates 5 x 96 of them per channel, and they share the
    vector ports with the recurrent products, so every instruction in them
    counts. Written the textbook way (1 / (1 + exp(-z)) with xsimd::exp, and
    xsimd::tanh) each one costs a 256-bit division, which issues only every
    few cycles, plus xsimd's range checks and a branch in tanh. Here both are
    built on one exponential e = 2^t of a clamped argument, so no overflow
    handling is needed, and the reciprocal 1 / (1 + e) from the 12-bit hardware
    estimate plus one Newton step (good to about 2^-23): about 17 instructions
    for the sigmoid and 20 for tanh, no branch and no blend. The absolute error
    against the exact functions stays below 2e-7 (measured over -40..40); only
    absolute error matters, since gates and candidates are bounded by 1.

    Fused: Horner steps of the polynomial and the Newton step. NaN arguments
    give NaN; +-infinity saturates to 0, 1 or -1.
*/
namespace FloatVec8Math
{
    /** 2^t, t clamped to [-125, 126] so that the result stays a normal float
        (2^-125 stands for 0 wherever it is used here). Splits t = k + f with
        k = round(t) and |f| <= 1/2, evaluates 2^f with a degree-5 polynomial
        (fitted for relative error; about 2e-7 in float, as good as the
        reciprocal after it) and adds k to its exponent field. */
    inline FloatVec8 exp2Clamped (const FloatVec8& t) noexcept
    {
        // max and min return their second operand when it is NaN, so NaN
        // carries through.
        const __m256 clamped = _mm256_min_ps (_mm256_set1_ps (126.0f), _mm256_max_ps (_mm256_set1_ps (-125.0f), t));

        // Adding 1.5 * 2^23 rounds to an integer and leaves it in the low
        // mantissa bits, in two's complement.
        const __m256 shifter = _mm256_set1_ps (12582912.0f);
        const __m256 shifted = _mm256_add_ps (clamped, shifter);
        const FloatVec8 f (_mm256_sub_ps (clamped, _mm256_sub_ps (shifted, shifter)));

        auto p = xsimd::fma (FloatVec8 (0.00132647273f), f, FloatVec8 (0.00967151299f));
        p = xsimd::fma (p, f, FloatVec8 (0.0555073358f));
        p = xsimd::fma (p, f, FloatVec8 (0.240222424f));
        p = xsimd::fma (p, f, FloatVec8 (0.693147004f));
        p = xsimd::fma (p, f, FloatVec8 (1.0f));

        // k << 23 added to the exponent field multiplies by 2^k. The low 9 bits
        // of the shifter's pattern are zero, so shifting the whole sum by 23
        // leaves exactly k << 23.
        const __m256i exponent = _mm256_slli_epi32 (_mm256_castps_si256 (shifted), 23);
        return FloatVec8 (_mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (p), exponent)));
    }

    /** 1 / d for d >= 1: the 12-bit hardware estimate r and one Newton step
        in fused form, r + r (1 - d r); the residual 1 - d r comes exact out of
        the fnma. Relative error below 2^-23 (the step squares the estimate's
        error). Beyond 2^126 the estimate is 0, and so is the result. */
    inline FloatVec8 reciprocalOfAtLeastOne (const FloatVec8& d) noexcept
    {
        const FloatVec8 estimate (_mm256_rcp_ps (d));
        return xsimd::fma (estimate, xsimd::fnma (d, estimate, FloatVec8 (1.0f)), estimate);
    }

    /** 1 / (1 + exp(-z)) directly: for large negative z, 1 + e is huge and its
        reciprocal small but still accurate in absolute terms. */
    inline FloatVec8 sigmoid (const FloatVec8& z) noexcept
    {
        constexpr float log2e = 1.44269504f;
        return reciprocalOfAtLeastOne (FloatVec8 (1.0f) + exp2Clamped (z * FloatVec8 (-log2e)));
    }

    /** tanh(x) = sign(x) (1 - e) / (1 + e) with e = exp(-2|x|); the sign is
        put back by bits, so tanh(-0) is -0. */
    inline FloatVec8 tanh (const FloatVec8& x) noexcept
    {
        constexpr float twoLog2e = 2.88539008f;
        const auto magnitude = xsimd::abs (x);
        const auto e = exp2Clamped (magnitude * FloatVec8 (-twoLog2e));
        const auto t = (FloatVec8 (1.0f) - e) * reciprocalOfAtLeastOne (FloatVec8 (1.0f) + e);
        return xsimd::bitwise_xor (t, xsimd::bitwise_xor (x, magnitude)); // x ^ |x| is x's sign bit
    }

    /** tanh for the FiLM activations: Eigen's fast float tanh (the same
        clamp to +-7.99881, the same 13/6 rational with the same coefficients,
        evaluated in the same order) without its shortcut tanh(x) = x for
        |x| < 0.0004: its compare and blend cost 7 % of a whole 20 x 24
        stack. Bit for bit equal to Eigen's result from 0.0004 up;
        below, the rational gives x within two units in the last place. The
        clamp keeps NaN (min and max return their second operand when one
        is NaN). */
    inline FloatVec8 rationalTanh (const FloatVec8& x) noexcept
    {
        const FloatVec8 limit (7.99881172180175781f);
        const FloatVec8 clamped (_mm256_max_ps (-limit, _mm256_min_ps (limit, x)));
        const FloatVec8 x2 = clamped * clamped;

        auto p = xsimd::fma (x2, FloatVec8 (-2.76076847742355e-16f), FloatVec8 (2.00018790482477e-13f));
        p = xsimd::fma (x2, p, FloatVec8 (-8.60467152213735e-11f));
        p = xsimd::fma (x2, p, FloatVec8 (5.12229709037114e-08f));
        p = xsimd::fma (x2, p, FloatVec8 (1.48572235717979e-05f));
        p = xsimd::fma (x2, p, FloatVec8 (6.37261928875436e-04f));
        p = xsimd::fma (x2, p, FloatVec8 (4.89352455891786e-03f));
        p = clamped * p;

        auto q = xsimd::fma (x2, FloatVec8 (1.19825839466702e-06f), FloatVec8 (1.18534705686654e-04f));
        q = xsimd::fma (x2, q, FloatVec8 (2.26843463243900e-03f));
        q = xsimd::fma (x2, q, FloatVec8 (4.89352518554385e-03f));
        return p / q;
    }

    /** Sum of the eight lanes. */
    inline float sumLanes (const FloatVec8& v) noexcept
    {
        return xsimd::hadd (v);
    }
}
