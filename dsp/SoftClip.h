#pragma once

#include <cmath>

// Maths of the analog clipper: a soft clipper with separate knees for the two
// polarities and its closed-form antiderivative. The sample chain runs the
// plain curve at the host rate and the antiderivative form
// (F(w) - F(prev)) / (w - prev) under oversampling, so the two must agree
// exactly: dF/dx == softClip everywhere, including the hard-clip limit.
//
// Shape arguments as the chain supplies them:
//   kneePos  - positive knee, 0 < kneePos <= 1; the positive half saturates at 1
//   kneeNeg  - negative knee, 0 < kneeNeg <= ceilNeg
//   ceilNeg  - negative saturation level, ceilNeg <= 1
// Everything is double: the difference quotient subtracts two integrals that
// differ by as little as 1e-5 x slope, which single precision cannot resolve.

// Below this width the saturating region is treated as a hard clip: tanh(z / r)
// would otherwise be evaluated with r close to 0 (knee at exactly 1, or the
// negative knee sitting on its ceiling).
inline constexpr double softClipHardKneeWidth = 1e-10;

// log(cosh x) without overflow: cosh overflows double near |x| = 710, and for
// |x| > 20 the exact value differs from |x| - ln 2 by less than 1e-17.
inline double logCosh (double x) noexcept
{
    const double a = std::abs (x);
    if (a > 20.0)
        return a - 0.6931471805599453;
    return std::log (std::cosh (x));
}

// The clipped value. Linear up to each knee, then a tanh that leaves the knee
// with slope 1 and approaches 1 (positive) or -ceilNeg (negative).
inline double softClip (double x, double kneePos, double kneeNeg, double ceilNeg) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kneePos)
            return x;
        const double r = 1.0 - kneePos;
        if (r < softClipHardKneeWidth)
            return 1.0;
        return kneePos + r * std::tanh ((x - kneePos) / r);
    }

    const double m = -x;
    if (m <= kneeNeg)
        return x;
    const double r = ceilNeg - kneeNeg;
    if (r < softClipHardKneeWidth)
        return -ceilNeg;
    return -(kneeNeg + r * std::tanh ((m - kneeNeg) / r));
}

// Antiderivative of softClip in x with F(0) = 0. Each branch meets the linear
// middle (x^2 / 2) with equal value and slope at its knee, so F is C1 and the
// oversampled clipper has no steps when the signal crosses a knee.
inline double softClipIntegral (double x, double kneePos, double kneeNeg, double ceilNeg) noexcept
{
    if (x >= 0.0)
    {
        if (x <= kneePos)
            return 0.5 * x * x;
        const double r = 1.0 - kneePos;
        if (r < softClipHardKneeWidth)
            return 0.5 * kneePos * kneePos + x - kneePos;
        return logCosh ((x - kneePos) / r) * r * r + x * kneePos - 0.5 * kneePos * kneePos;
    }

    const double m = -x;
    if (m <= kneeNeg)
        return 0.5 * x * x;
    const double r = ceilNeg - kneeNeg;
    if (r < softClipHardKneeWidth)
        return -x * ceilNeg + 0.5 * kneeNeg * kneeNeg - kneeNeg * ceilNeg;
    return logCosh ((m - kneeNeg) / r) * r * r - x * kneeNeg - 0.5 * kneeNeg * kneeNeg;
}

// The antiderivative at a channel's last clipper input, with the shape it was
// taken for. The oversampled clipper's next step starts at that input, so
// while the shape holds, F(prev) is already known: one softClipIntegral per
// sample instead of two, with the same result.
struct SoftClipIntegralMemory
{
    double x = 0.0, kneePos = -1.0, kneeNeg = -1.0, ceilNeg = -1.0, value = 0.0;

    double integralAt (double at, double kp, double kn, double cn) const noexcept
    {
        if (at == x && kp == kneePos && kn == kneeNeg && cn == ceilNeg)
            return value;
        return softClipIntegral (at, kp, kn, cn);
    }

    void remember (double at, double kp, double kn, double cn, double integral) noexcept
    {
        x = at;
        kneePos = kp;
        kneeNeg = kn;
        ceilNeg = cn;
        value = integral;
    }
};
