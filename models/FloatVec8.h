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

    A 96-unit step evaluates 5 x 96 of them per channel, so their cost is a
    good part of the step. Written the textbook way (1 / (1 + exp(-z)) with
    xsimd::exp, and xsimd::tanh) each one costs a 256-bit division, which
    issues only every few cycles, plus xsimd's range checks and a branch in
    tanh: about 17 cycles per vector. Here both are built on one exponential of
    a non-positive argument, e = 2^t, t <= 0, so no overflow handling is needed,
    and a reciprocal of 1 + e in [1, 2], where the 12-bit hardware estimate plus
    one Newton step is good to about 2^-23: about 22 instructions and no
    branch. The absolute error against the exact functions stays below 2e-7
    (measured over -100..100); only absolute error matters, since gates and
    candidates are bounded by 1.

    Fused: Horner steps of the polynomial and the Newton step 2 - d * r. NaN
    arguments give NaN; +-infinity saturates to 0, 1 or -1.
*/
namespace FloatVec8Math
{
    /** 2^t for t <= 0 (larger t are not expected and not handled). Splits
        t = k + f with k = round(t) and |f| <= 1/2, evaluates 2^f with a
        degree-6 polynomial (fitted for relative error 2e-9, float evaluation
        gives about 1e-7) and adds k to its exponent field. t is clamped at -125
        so the result stays a normal float; e = 2^-125 is 0 for every use here. */
    inline FloatVec8 exp2NonPositive (const FloatVec8& t) noexcept
    {
        // max (constant, t) returns t when t is NaN, so NaN carries through.
        const __m256 clamped = _mm256_max_ps (_mm256_set1_ps (-125.0f), t);

        // Adding 1.5 * 2^23 rounds to an integer and leaves it in the low
        // mantissa bits, in two's complement.
        const __m256 shifter = _mm256_set1_ps (12582912.0f);
        const __m256 shifted = _mm256_add_ps (clamped, shifter);
        const FloatVec8 f (_mm256_sub_ps (clamped, _mm256_sub_ps (shifted, shifter)));

        auto p = xsimd::fma (FloatVec8 (0.000153508663f), f, FloatVec8 (0.00133999740f));
        p = xsimd::fma (p, f, FloatVec8 (0.00961847045f));
        p = xsimd::fma (p, f, FloatVec8 (0.0555032864f));
        p = xsimd::fma (p, f, FloatVec8 (0.240226477f));
        p = xsimd::fma (p, f, FloatVec8 (0.693147182f));
        p = xsimd::fma (p, f, FloatVec8 (1.0f));

        // k << 23 added to the exponent field multiplies by 2^k. The low 9 bits
        // of the shifter's pattern are zero, so shifting the whole sum by 23
        // leaves exactly k << 23.
        const __m256i exponent = _mm256_slli_epi32 (_mm256_castps_si256 (shifted), 23);
        return FloatVec8 (_mm256_castsi256_ps (_mm256_add_epi32 (_mm256_castps_si256 (p), exponent)));
    }

    /** 1 / d for d in [1, 2]: the 12-bit hardware estimate r and one Newton
        step in fused form, r + r (1 - d r); the residual 1 - d r comes exact
        out of the fnma. Relative error below 2^-23 (the step squares the
        estimate's error), always from below. */
    inline FloatVec8 reciprocalOneToTwo (const FloatVec8& d) noexcept
    {
        const FloatVec8 estimate (_mm256_rcp_ps (d));
        return xsimd::fma (estimate, xsimd::fnma (d, estimate, FloatVec8 (1.0f)), estimate);
    }

    /** 1 / (1 + exp(-z)). With e = exp(-|z|): 1 / (1 + e) for z >= 0 and
        e / (1 + e) for z < 0, chosen by the sign bit of z. */
    inline FloatVec8 sigmoid (const FloatVec8& z) noexcept
    {
        constexpr float log2e = 1.44269504f;
        const auto e = exp2NonPositive (xsimd::abs (z) * FloatVec8 (-log2e));
        const auto r = reciprocalOneToTwo (FloatVec8 (1.0f) + e);
        return FloatVec8 (_mm256_blendv_ps (r, e * r, z));
    }

    /** tanh(x) = sign(x) (1 - e) / (1 + e) with e = exp(-2|x|). */
    inline FloatVec8 tanh (const FloatVec8& x) noexcept
    {
        constexpr float twoLog2e = 2.88539008f;
        const auto magnitude = xsimd::abs (x);
        const auto e = exp2NonPositive (magnitude * FloatVec8 (-twoLog2e));
        const auto t = (FloatVec8 (1.0f) - e) * reciprocalOneToTwo (FloatVec8 (1.0f) + e);
        return xsimd::bitwise_xor (t, xsimd::bitwise_xor (x, magnitude)); // x ^ |x| is x's sign bit
    }

    /** Sum of the eight lanes. */
    inline float sumLanes (const FloatVec8& v) noexcept
    {
        return xsimd::hadd (v);
    }
}
