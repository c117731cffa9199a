// The ring histories of the oversampled chain against plain shift registers:
// the same outputs sample for sample, for every length the chain uses, across
// clears at any ring position.

#include "dsp/CompensationFirHistory.h"
#include "dsp/WholeSampleDelay.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// The obvious version: newest first, every older input moved on by one.
struct ShiftedFir
{
    std::vector<double> history = std::vector<double> (63, 0.0);

    double process (double y, int taps, const double* c)
    {
        auto h = [&] (int m) { return m == 0 ? y : history[(size_t) m - 1]; };
        double sum = 0.0;
        for (int m = 0; m < taps / 2; ++m)
            sum += c[m] * (h (m) + h (taps - 1 - m));
        for (int m = taps - 2; m >= 1; --m)
            history[(size_t) m] = history[(size_t) m - 1];
        history[0] = y;
        return sum;
    }
};

struct ShiftedDelay
{
    std::vector<double> history = std::vector<double> (32, 0.0);

    double process (double x, int length)
    {
        if (length <= 0)
            return x;
        const double out = history[(size_t) length - 1];
        for (int i = length - 1; i > 0; --i)
            history[(size_t) i] = history[(size_t) i - 1];
        history[0] = x;
        return out;
    }
};
} // namespace

TEST (ChainHistory, CompensationFirMatchesAShiftRegisterForEveryTapCountAndAfterClears)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> value (-1.0, 1.0);

    for (int taps = 2; taps <= CompensationFirHistory::maxTaps; taps += 2)
    {
        double c[32];
        for (auto& coefficient : c)
            coefficient = value (random);

        CompensationFirHistory ring;
        ShiftedFir reference;
        // 300 samples wrap the 64-slot ring several times; the clear at 137
        // lands mid-ring.
        for (int i = 0; i < 300; ++i)
        {
            if (i == 137)
            {
                ring.clear();
                reference = ShiftedFir {};
            }
            const double y = value (random);
            const double expected = reference.process (y, taps, c);
            // The ring sums the pairs in four partial sums: a few ulps apart.
            ASSERT_NEAR (ring.process (y, taps, c), expected, 1.0e-14) << taps << " taps, sample " << i;
        }
    }
}

TEST (ChainHistory, WholeSampleDelayIsExactForEveryLengthUpToItsCapacityAndAfterClears)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<double> value (-1.0, 1.0);

    for (int length = 0; length <= 32; ++length)
    {
        WholeSampleDelay<double, 32> ring;
        ShiftedDelay reference;
        for (int i = 0; i < 200; ++i)
        {
            if (i == 77)
            {
                ring.clear();
                reference = ShiftedDelay {};
            }
            const double x = value (random);
            ASSERT_EQ (ring.process (x, length), reference.process (x, length)) << length << " samples, sample " << i;
        }
    }
}
