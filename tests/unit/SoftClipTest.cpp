/*
 * Checks softClip, a curve that is linear up to each knee and then bends towards a ceiling of 1
 * above and ceilNeg below, against softClipIntegral, its antiderivative. The pairing has to agree
 * wherever the chain uses it: the slope of the integral must reproduce the curve, and a difference
 * quotient of the integral must equal the curve's mean over the step. A table of shapes covers
 * soft, sharp and hard knees on each side, including knees within 1e-10 of the ceiling. logCosh is
 * tested on its own for large arguments, where cosh overflows.
 */
#include "dsp/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Holds the positive knee, the magnitude of the negative knee and the negative ceiling. Every test
// uses 1 as the positive ceiling.
struct Shape
{
    const char* name;
    double kneePos, kneeNeg, ceilNeg;
};

// The range the chain produces: character 0..10 puts the knee between 0.501
// and 1 (hard clip), symmetry lowers the negative ceiling to 1/1.1, and the
// default mode puts the negative knee at min(knee, ceiling).
const Shape shapes[] = {
    { "soft, symmetric", 0.501, 0.501, 1.0 },
    { "soft, lower negative ceiling", 0.5, 0.5, 0.9 },
    { "very soft, low knees", 0.2, 0.1, 0.5 },
    { "sharp knees (width 1e-3)", 0.999, 0.9, 0.901 },
    { "hard positive half", 1.0, 0.5, 1.0 },
    { "hard negative half (knee on ceiling)", 0.5, 1.0 / 1.1, 1.0 / 1.1 },
    { "hard clip both halves", 1.0, 1.0 / 1.1, 1.0 / 1.1 },
    { "below the hard-clip width threshold", 1.0 - 5e-11, 0.9 - 5e-11, 0.9 },
};

std::vector<double> probeInputs (const Shape& s)
{
    // Builds a grid from -4 to 4 in steps of 0.01, then adds five points around each knee, at
    // ±1e-3, ±1e-5 and exactly on it, where the branches switch.
    std::vector<double> xs;
    for (double x = -4.0; x <= 4.0; x += 0.01)
        xs.push_back (x);
    for (const double knee : { s.kneePos, -s.kneeNeg })
        for (const double d : { -1e-3, -1e-5, 0.0, 1e-5, 1e-3 })
            xs.push_back (knee + d);
    return xs;
}
} // namespace

TEST (SoftClip, KnownValues)
{
    EXPECT_DOUBLE_EQ (softClip (0.3, 0.5, 0.5, 1.0), 0.3);
    // The input 2.0 is 1.5 past the knee, and the knee-to-ceiling span is 0.5, so the output is
    // 0.5 + 0.5·tanh(1.5/0.5).
    EXPECT_NEAR (softClip (2.0, 0.5, 0.5, 1.0), 0.5 + 0.5 * std::tanh (3.0), 1e-15);
    EXPECT_NEAR (softClip (2.0, 0.5, 0.5, 1.0), 0.997527, 1e-6);
    // Below zero the span is 0.9 - 0.5 = 0.4, so the output is -(0.5 + 0.4·tanh(1.5/0.4)), about
    // -(0.5 + 0.399558).
    EXPECT_NEAR (softClip (-2.0, 0.5, 0.5, 0.9), -0.899558, 1e-6);
    EXPECT_DOUBLE_EQ (softClip (-0.4, 0.5, 0.5, 0.9), -0.4);

    // Hard-clip limits: linear up to the level, flat above it.
    EXPECT_DOUBLE_EQ (softClip (0.9, 1.0, 0.5, 1.0), 0.9);
    EXPECT_DOUBLE_EQ (softClip (1.5, 1.0, 0.5, 1.0), 1.0);
    // The integral is 0.5 from 0 to the level 1, where the curve is y = x, plus 1 times the
    // remaining 0.5.
    EXPECT_DOUBLE_EQ (softClipIntegral (1.5, 1.0, 0.5, 1.0), 0.5 + 1.5 - 1.0);
    EXPECT_DOUBLE_EQ (softClip (-0.8, 0.5, 0.9, 0.9), -0.8);
    EXPECT_DOUBLE_EQ (softClip (-2.0, 0.5, 0.9, 0.9), -0.9);
}

TEST (SoftClip, LogCoshIsFiniteAndExactForLargeArguments)
{
    const double ln2 = std::log (2.0);
    // For large |x|, log cosh x = |x| - ln 2 plus a term near e^(-2|x|). At 25 that term is far
    // below double precision.
    EXPECT_NEAR (logCosh (25.0), 25.0 - ln2, 1e-14);
    EXPECT_NEAR (logCosh (-25.0), 25.0 - ln2, 1e-14);
    EXPECT_NEAR (logCosh (1000.0), 1000.0 - ln2, 1e-12);   // cosh(1000) overflows
    EXPECT_DOUBLE_EQ (logCosh (0.0), 0.0);
    // Both sides of the switch at 20 agree.
    EXPECT_NEAR (logCosh (20.0), std::log (std::cosh (20.0)), 1e-14);
    EXPECT_NEAR (logCosh (std::nextafter (20.0, 21.0)), std::log (std::cosh (20.0)), 1e-13);
}

TEST (SoftClip, DerivativeOfTheIntegralIsTheCurveForEveryShape)
{
    // This is a central difference with step 1e-6. The worst error and its input are kept per
    // shape, so a failure names where it happened.
    constexpr double h = 1e-6;
    for (const auto& s : shapes)
    {
        double worst = 0.0;
        double worstX = 0.0;
        for (const double x : probeInputs (s))
        {
            const double derivative = (softClipIntegral (x + h, s.kneePos, s.kneeNeg, s.ceilNeg)
                                       - softClipIntegral (x - h, s.kneePos, s.kneeNeg, s.ceilNeg)) / (2.0 * h);
            const double error = std::abs (derivative - softClip (x, s.kneePos, s.kneeNeg, s.ceilNeg));
            if (error > worst)
            {
                worst = error;
                worstX = x;
            }
        }
        EXPECT_LT (worst, 1e-6) << s.name << ", worst at x = " << worstX;
    }
}

TEST (SoftClip, DifferenceQuotientOfTheIntegralIsTheMeanOfTheCurve)
{
    // What the oversampled chain computes: (F(w) - F(prev)) / (w - prev) must be
    // the mean of the curve over [prev, w], also for wide steps across knees.
    const double pairs[][2] = { { 0.0, 0.7 }, { 0.45, 0.55 }, { -3.0, 3.0 }, { -0.95, -0.85 },
                                { 1.2, 2.5 }, { -2.0, -1.0 }, { 0.89, 0.91 } };
    for (const auto& s : shapes)
        for (const auto& p : pairs)
        {
            const double a = p[0], b = p[1];
            // A midpoint sum over 200000 slices gives the reference mean of the curve.
            constexpr int steps = 200000;
            double sum = 0.0;
            for (int i = 0; i < steps; ++i)
                sum += softClip (a + (b - a) * (i + 0.5) / steps, s.kneePos, s.kneeNeg, s.ceilNeg);
            const double mean = sum / steps;
            const double quotient = (softClipIntegral (b, s.kneePos, s.kneeNeg, s.ceilNeg)
                                     - softClipIntegral (a, s.kneePos, s.kneeNeg, s.ceilNeg)) / (b - a);
            EXPECT_NEAR (quotient, mean, 1e-6) << s.name << " over [" << a << ", " << b << "]";
        }
}

TEST (SoftClip, CurveAndIntegralAreContinuousAtTheKnees)
{
    constexpr double e = 1e-9;
    for (const auto& s : shapes)
    {
        for (const double knee : { s.kneePos, -s.kneeNeg })
        {
            const double below = softClip (knee - e, s.kneePos, s.kneeNeg, s.ceilNeg);
            const double above = softClip (knee + e, s.kneePos, s.kneeNeg, s.ceilNeg);
            EXPECT_NEAR (below, above, 1e-8) << s.name << " at " << knee;

            // Below the knee the curve is y = x, so the integral from 0 is x²/2. Both sides of a
            // knee k must meet k²/2, and for the negative knee (-k)² gives the same value.
            const double atKnee = 0.5 * knee * knee;
            EXPECT_NEAR (softClipIntegral (knee - e, s.kneePos, s.kneeNeg, s.ceilNeg), atKnee, 1e-8) << s.name;
            EXPECT_NEAR (softClipIntegral (knee + e, s.kneePos, s.kneeNeg, s.ceilNeg), atKnee, 1e-8) << s.name;
        }
    }
}

TEST (SoftClip, SoftShapeTendsToTheHardClipAsTheKneeWidthVanishes)
{
    // As the knee approaches the ceiling the soft formulas must meet the
    // hard-clip branches smoothly, so a knee ramping towards 1 never jumps.
    const double x = 1.7, xn = -1.7, ceil = 0.9;
    for (const double width : { 1e-3, 1e-5, 1e-7, 1e-9 })
    {
        const double knee = 1.0 - width;
        // The output may sit at most one knee width below the hard-clip ceiling.
        EXPECT_NEAR (softClip (x, knee, 0.5, 1.0), 1.0, width);
        EXPECT_NEAR (softClipIntegral (x, knee, 0.5, 1.0), softClipIntegral (x, 1.0, 0.5, 1.0), 2.0 * width);

        const double kneeNeg = ceil - width;
        EXPECT_NEAR (softClip (xn, 0.5, kneeNeg, ceil), -ceil, width);
        EXPECT_NEAR (softClipIntegral (xn, 0.5, kneeNeg, ceil), softClipIntegral (xn, 0.5, ceil, ceil), 2.0 * width);
    }
}

TEST (SoftClip, OutputIsMonotonicAndBoundedByTheCeilings)
{
    for (const auto& s : shapes)
    {
        double previous = -std::numeric_limits<double>::infinity();
        // Checks 20001 points over ±50. The ASSERTs end the test at the first break in order,
        // ceiling or finiteness.
        for (double x = -50.0; x <= 50.0; x += 0.005)
        {
            const double y = softClip (x, s.kneePos, s.kneeNeg, s.ceilNeg);
            ASSERT_GE (y, previous) << s.name << " at x = " << x;
            ASSERT_LE (y, 1.0) << s.name;
            ASSERT_GE (y, -s.ceilNeg) << s.name;
            ASSERT_TRUE (std::isfinite (softClipIntegral (x, s.kneePos, s.kneeNeg, s.ceilNeg))) << s.name;
            previous = y;
        }
    }
}
