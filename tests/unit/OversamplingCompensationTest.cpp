/*
 * Checks the compensation FIR designer and the host latency it returns. Order zero must clear
 * every output, and the padded delay must round to whole host samples. The filter must undo a
 * two-tap average's droop in the host band while rejecting what lies above it. The design must not
 * change with the block size. The local amplitude helper builds the zero-phase response from the
 * first half of the coefficients, since the filter is symmetric.
 */
#include <gtest/gtest.h>

#include "dsp/OversamplingCompensation.h"

#include <cmath>

namespace
{
// Zero-phase amplitude of the symmetric FIR whose first half is c.
double amplitude (const double* c, int taps, double w)
{
    // With an even tap count, tap j and its mirror lie half - 0.5 - j samples from the centre;
    // e.g. 64 taps gives half 32, so tap 0 and its mirror add 2·c[0]·cos(31.5·w).
    const int half = taps / 2;
    double sum = 0.0;
    for (int j = 0; j < half; ++j)
        sum += c[j] * 2.0 * std::cos ((half - 0.5 - j) * w);
    return sum;
}
} // namespace

TEST (OversamplingCompensation, OrderZeroDesignsNothing)
{
    // Pad, taps and all 32 coefficients start nonzero, so a designer that left them untouched
    // would fail.
    int pad = 9, taps = 9;
    double c[32];
    std::fill (c, c + 32, 7.0);
    EXPECT_EQ (designOversamplingCompensation (0, 512, &pad, &taps, c, 64), 0);
    EXPECT_EQ (pad, 0);
    EXPECT_EQ (taps, 0);
    for (double x : c)
        EXPECT_EQ (x, 0.0);
    // With order zero, null outputs must still give a latency of zero and be left unwritten.
    EXPECT_EQ (designOversamplingCompensation (0, 512, nullptr, nullptr, nullptr, 64), 0);
}

TEST (OversamplingCompensation, LatencyIsAWholeNumberOfHostSamples)
{
    for (int order : { 1, 2 })
    {
        // h is the oversampling factor: order 1 gives 2 and order 2 gives 4.
        const int h = 1 << order;
        const int extra = order == 1 ? 64 : 32;
        int pad = -1, taps = -1;
        double c[32];
        const int latency = designOversamplingCompensation (order, 512, &pad, &taps, c, extra);
        const int m = oversamplerLatencyInOversampledSamples (order);
        EXPECT_EQ (taps, order == 1 ? 64 : 32);
        EXPECT_GE (pad, 0);
        EXPECT_LT (pad, h);
        // The whole oversampled delay (pad, the filter's centre, the oversampler's own latency,
        // the extra delay) must fill a whole number of host samples.
        EXPECT_EQ ((pad + taps / 2 + m + extra) % h, 0);
        // The host latency is that delay without the pad, divided by h and rounded up; adding h -
        // 1 before the integer division does the rounding.
        EXPECT_EQ (latency, (taps / 2 + m + extra + h - 1) / h) << "ceil((H + m + extra) / h)";
    }
}

TEST (OversamplingCompensation, UndoesTheTwoTapDroopInTheHostBandAndRejectsAbove)
{
    const double pi = 3.141592653589793;
    for (int order : { 1, 2 })
    {
        const int h = 1 << order;
        int pad, taps;
        double c[32];
        designOversamplingCompensation (order, 512, &pad, &taps, c, 0);
        // Only the first taps/2 entries are the design; the rest of the 32-slot array must stay
        // zero.
        for (int j = taps / 2; j < 32; ++j)
            EXPECT_EQ (c[j], 0.0);

        double worstPass = 0.0, worstStop = 0.0;
        for (int i = 0; i < 64; ++i)
        {
            // Up to 80 % of the host band, where the design is meant to be tight.
            const double w = (i + 0.5) / 64.0 * 0.8 * pi / h;
            // The filter times cos(w/2), the response of a two-tap average, must stay within 1 %
            // of unity.
            worstPass = std::max (worstPass, std::abs (amplitude (c, taps, w) * std::cos (w / 2.0) - 1.0));
            // The rejected band starts at 0.7π for 2x and π/2 for 4x, in oversampled radians, and
            // is sampled at 64 points up to π.
            const double edge = order == 1 ? 0.7 * pi : pi / 2.0;
            const double s = edge + (i + 0.5) / 64.0 * (pi - edge);
            worstStop = std::max (worstStop, std::abs (amplitude (c, taps, s)));
        }
        EXPECT_LT (worstPass, 0.01) << "order " << order;
        EXPECT_LT (worstStop, 0.05) << "order " << order;
    }
}

TEST (OversamplingCompensation, DesignDoesNotDependOnTheBlockSize)
{
    for (int order : { 1, 2 })
    {
        double a[32], b[32];
        int padA, padB, tapsA, tapsB;
        // Block sizes 32 and 4096 must give identical latency, pad and coefficients.
        const int la = designOversamplingCompensation (order, 32, &padA, &tapsA, a, 64);
        const int lb = designOversamplingCompensation (order, 4096, &padB, &tapsB, b, 64);
        EXPECT_EQ (la, lb);
        EXPECT_EQ (padA, padB);
        for (int j = 0; j < 32; ++j)
            EXPECT_EQ (a[j], b[j]);
    }
}
