// The FiLM stacks' tanh against Eigen's fast float tanh, whose result the
// trained networks were checked with: equal bit for bit wherever Eigen does
// not take its small-argument shortcut, within two units in the last place
// where it does, and the same at the limits.

#include "models/FloatVec8.h"

#include <Eigen/Core>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::vector<float> rationalTanhOf (const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    for (size_t i = 0; i + 8 <= x.size(); i += 8)
        FloatVec8Math::rationalTanh (FloatVec8::load_unaligned (x.data() + i)).store_unaligned (y.data() + i);
    return y;
}

std::vector<float> eigenTanhOf (const std::vector<float>& x)
{
    Eigen::ArrayXf in = Eigen::Map<const Eigen::ArrayXf> (x.data(), Eigen::Index (x.size()));
    Eigen::ArrayXf out = in.tanh();
    return { out.data(), out.data() + out.size() };
}

int32_t ulpDistance (float a, float b)
{
    int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof a);
    std::memcpy (&ib, &b, sizeof b);
    return std::abs (ia - ib);
}

TEST (FilmActivation, MatchesEigensTanhBitForBitAwayFromTheShortcut)
{
    // Both signs, from the shortcut's edge past the clamp, one vector of
    // neighbouring arguments at a time.
    std::vector<float> x;
    for (float magnitude = 4.0e-4f; magnitude < 12.0f; magnitude *= 1.0007f)
        for (float sign : { 1.0f, -1.0f })
            x.push_back (sign * magnitude);
    x.resize (x.size() / 8 * 8);

    const auto ours = rationalTanhOf (x);
    const auto eigen = eigenTanhOf (x);

    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ (ours[i], eigen[i]) << "x = " << x[i];
}

TEST (FilmActivation, SmallArgumentsAndLimits)
{
    const float inf = std::numeric_limits<float>::infinity();

    // Below 0.0004 Eigen returns x itself; the rational must stay that close.
    std::vector<float> small;
    for (float magnitude = 1.0e-30f; magnitude < 4.0e-4f; magnitude *= 1.37f)
        for (float sign : { 1.0f, -1.0f })
            small.push_back (sign * magnitude);
    small.resize (small.size() / 8 * 8);
    const auto ours = rationalTanhOf (small);
    for (size_t i = 0; i < small.size(); ++i)
        ASSERT_LE (ulpDistance (ours[i], small[i]), 2) << "x = " << small[i];

    const std::vector<float> limits { 0.0f, 8.0f, -8.0f, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN() };
    const auto y = rationalTanhOf (limits);
    EXPECT_EQ (y[0], 0.0f);
    for (int i = 1; i < 7; ++i)
        EXPECT_NEAR (y[size_t (i)], std::copysign (1.0f, limits[size_t (i)]), 1e-6f) << limits[size_t (i)];
    EXPECT_TRUE (std::isnan (y[7]));
}
}
