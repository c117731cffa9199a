// The vectorised sigmoid and tanh of the LSTM gates against the exact
// functions, and at the values where shortcuts usually break.

#include "models/FloatVec8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Stores all eight lanes and returns the first; the tests broadcast one value to every lane, so
// lane 0 stands for all of them.
float lane0 (const FloatVec8& v)
{
    alignas (32) float lanes[8];
    v.store_aligned (lanes);
    return lanes[0];
}

// Arguments run from -40 to 40 in steps of 1e-3, which makes 80000 values in 10000 calls of eight
// consecutive lanes each.
TEST (LstmGateFunctions, StayWithin2e7OfTheExactFunctions)
{
    double worstSigmoid = 0.0, worstTanh = 0.0;

    // Eight different arguments per call, so every lane is exercised.
    for (double start = -40.0; start < 40.0; start += 8 * 1.0e-3)
    {
        // The 32-byte alignment is needed because the values are moved with load_aligned and
        // store_aligned.
        alignas (32) float x[8], s[8], t[8];
        for (int lane = 0; lane < 8; ++lane)
            x[lane] = (float) (start + lane * 1.0e-3);

        FloatVec8Math::sigmoid (FloatVec8::load_aligned (x)).store_aligned (s);
        FloatVec8Math::tanh (FloatVec8::load_aligned (x)).store_aligned (t);

        for (int lane = 0; lane < 8; ++lane)
        {
            // The references are computed in double, so the worst absolute error measured belongs
            // to the vector functions alone.
            worstSigmoid = std::max (worstSigmoid, std::abs (s[lane] - 1.0 / (1.0 + std::exp (-(double) x[lane]))));
            worstTanh = std::max (worstTanh, std::abs (t[lane] - std::tanh ((double) x[lane])));
        }
    }

    EXPECT_LT (worstSigmoid, 2e-7);
    EXPECT_LT (worstTanh, 2e-7);
}

TEST (LstmGateFunctions, SettleOnTheirLimitsForHugeArgumentsAndPassNaNOn)
{
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float x, sigmoid, tanh;
    };

    // The value 1e-30 checks tiny arguments; ±200 and 1e30 overflow a float exp, and the
    // infinities must still reach the exact limits.
    const Case cases[] = {
        { 0.0f, 0.5f, 0.0f },   { 1e-30f, 0.5f, 0.0f }, { 200.0f, 1.0f, 1.0f }, { -200.0f, 0.0f, -1.0f },
        { 1e30f, 1.0f, 1.0f },  { inf, 1.0f, 1.0f },    { -inf, 0.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (lane0 (FloatVec8Math::sigmoid (FloatVec8 (c.x))), c.sigmoid, 1e-7f) << c.x;
        EXPECT_NEAR (lane0 (FloatVec8Math::tanh (FloatVec8 (c.x))), c.tanh, 1e-7f) << c.x;
    }

    // tanh of -0 must keep the negative sign rather than return +0.
    EXPECT_TRUE (std::signbit (lane0 (FloatVec8Math::tanh (FloatVec8 (-0.0f)))));
    // NaN must come out as NaN instead of being clamped to a limit.
    EXPECT_TRUE (std::isnan (lane0 (FloatVec8Math::sigmoid (FloatVec8 (std::numeric_limits<float>::quiet_NaN())))));
    EXPECT_TRUE (std::isnan (lane0 (FloatVec8Math::tanh (FloatVec8 (std::numeric_limits<float>::quiet_NaN())))));
}
}
