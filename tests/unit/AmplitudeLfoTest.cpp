#include "dsp/AmplitudeLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Piecewise cubic test signal: third-order Lagrange interpolation reproduces a cubic
// exactly, linear interpolation does not (its error here reaches about 1e-4), so the
// output tells the delay that was read to a small fraction of a sample.
struct CubicSegments
{
    int length = 64;

    double at (double t) const
    {
        const auto u = t / length;
        return 0.25 + u * (0.5 + u * (0.75 * u - 0.5));
    }

    float sample (int n) const                    { return (float) at ((double) (n % length)); }
    // Value delay samples before n, when that stays inside n's segment.
    bool inSegment (int n, double delay) const    { return (double) (n % length) - delay >= 1.0; }
    double delayed (int n, double delay) const    { return at ((double) (n % length) - delay); }
};

// The seed hook gives channel 0 the seed itself: the first seed whose first draw is
// above a level lets a test start from a known large target.
juce::int64 firstSeedAbove (float level)
{
    juce::int64 seed = 1;

    while (juce::Random (seed).nextFloat() <= level)
        ++seed;

    return seed;
}
} // namespace

//==============================================================================
struct RateCase
{
    double sampleRate;
    int holdSamples;
    float depthScale;
};

class AmplitudeLfoRate : public ::testing::TestWithParam<RateCase> {};

// The hold is fs / 0.8 truncated (0.8 in single precision, so 48 kHz gives 59999) and
// the full-scale depth 0.1226 ms in samples. At the full control the delay moves
// between 1 and 1 + depth samples, reads a new random target exactly once per hold,
// and is read with cubic-exact interpolation.
TEST_P (AmplitudeLfoRate, DelayStaysBetweenOneAndOnePlusDepthWithANewTargetPerHold)
{
    const auto p = GetParam();
    AmplitudeLfo lfo;
    lfo.setRandomSeedForTesting (1234);
    lfo.prepare (p.sampleRate);

    EXPECT_EQ (lfo.getHoldSamples(), p.holdSamples);
    EXPECT_NEAR (lfo.getDepthScale(), p.depthScale, 1.0e-5f);

    const auto depth = lfo.depthForControl (10.0f);
    EXPECT_FLOAT_EQ (depth, p.depthScale);
    EXPECT_NEAR (lfo.depthForControl (1.0f), 0.1f * p.depthScale, 1.0e-5f);

    CubicSegments signal;
    std::vector<int> newTargets;
    auto previousTarget = lfo.getTarget (0);
    double lowest = 1.0e9, highest = 0.0, worstError = 0.0;
    int checked = 0;

    for (int n = 0; n < 2 * p.holdSamples + 100; ++n)
    {
        const auto y = lfo.processSample (0, signal.sample (n), depth);

        if (lfo.getTarget (0) != previousTarget)
            newTargets.push_back (n);
        previousTarget = lfo.getTarget (0);

        const auto delay = (double) (1.0f + depth * lfo.getModulation (0));
        lowest = std::min (lowest, delay);
        highest = std::max (highest, delay);

        if (signal.inSegment (n, delay + 2.0))
        {
            worstError = std::max (worstError, std::abs ((double) y - signal.delayed (n, delay)));
            ++checked;
        }
    }

    EXPECT_EQ (newTargets, (std::vector<int> { 0, p.holdSamples, 2 * p.holdSamples }));
    EXPECT_GE (lowest, 1.0);
    EXPECT_LE (highest, 1.0 + p.depthScale);
    EXPECT_GT (highest - lowest, 0.05 * p.depthScale);   // the delay really moves
    EXPECT_GT (checked, p.holdSamples);
    EXPECT_LT (worstError, 2.0e-6);
}

INSTANTIATE_TEST_SUITE_P (HostRates, AmplitudeLfoRate,
                          ::testing::Values (RateCase { 44100.0, 55124, 5.4063028f },
                                             RateCase { 48000.0, 59999, 5.884411f },
                                             RateCase { 96000.0, 119999, 11.768822f }));

//==============================================================================
// Between targets the modulation glides by a one-pole smoother at 1.5 Hz: after one
// time constant (1 / (2 pi 1.5) s) a third of the step is left.
TEST (AmplitudeLfo, ModulationGlidesTowardsItsTargetAtOnePointFiveHertz)
{
    constexpr double fs = 48000.0;
    AmplitudeLfo lfo;
    lfo.setRandomSeedForTesting (firstSeedAbove (0.5f));
    lfo.prepare (fs);

    lfo.processSample (0, 0.0f, 1.0f);
    const auto target = lfo.getTarget (0);
    ASSERT_GT (target, 0.5f);

    const auto timeConstant = (int) std::round (fs / (2.0 * pi * 1.5));

    for (int n = 1; n < timeConstant; ++n)
        lfo.processSample (0, 0.0f, 1.0f);

    EXPECT_NEAR ((target - lfo.getModulation (0)) / target, std::exp (-1.0), 2.0e-3);
    EXPECT_EQ (lfo.getTarget (0), target);
}

// The base delay is one sample: at zero depth, and in the unmodulated pass that keeps
// the wet path's latency while the modulation is off, the output is the input one
// sample late, bit for bit.
TEST (AmplitudeLfo, ZeroDepthAndUnmodulatedPassAreAnExactOneSampleDelay)
{
    AmplitudeLfo lfo;
    lfo.setRandomSeedForTesting (5);
    lfo.prepare (48000.0);

    juce::Random random (11);
    float previous[2] = { 0.0f, 0.0f };

    for (int n = 0; n < 5000; ++n)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_EQ (lfo.processSample (0, x, 0.0f), previous[0]) << "sample " << n;
        previous[0] = x;
    }

    const auto modulation = lfo.getModulation (1);
    const auto target = lfo.getTarget (1);

    for (int n = 0; n < 5000; ++n)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_EQ (lfo.processUnmodulated (1, x), previous[1]) << "sample " << n;
        previous[1] = x;
    }

    // The unmodulated pass leaves the random walk where it was.
    EXPECT_EQ (lfo.getModulation (1), modulation);
    EXPECT_EQ (lfo.getTarget (1), target);
}

// A residue below 1e-15 in magnitude comes out as exact zero; anything above passes.
TEST (AmplitudeLfo, ResidueBelowTheFloorLeavesAsExactZero)
{
    struct Case { float level; bool passes; };
    const Case cases[] = { { 1.0e-16f, false }, { -9.0e-16f, false }, { 2.0e-15f, true }, { -1.0e-9f, true } };

    for (const auto& c : cases)
    {
        AmplitudeLfo lfo;
        lfo.prepare (48000.0);

        for (int n = 0; n < 2000; ++n)
        {
            const auto y = lfo.processSample (0, c.level, lfo.depthForControl (10.0f));

            if (n >= 10)
            {
                if (c.passes)
                {
                    ASSERT_NE (y, 0.0f) << c.level;
                }
                else
                {
                    ASSERT_EQ (y, 0.0f) << c.level;
                }
            }
        }
    }
}

// The channels share nothing: the same input on both comes out with different delays
// once their random targets differ.
TEST (AmplitudeLfo, ChannelsFedTheSameSignalDriftApart)
{
    constexpr double fs = 48000.0;
    AmplitudeLfo lfo;
    lfo.setRandomSeedForTesting (2024);
    lfo.prepare (fs);

    const auto depth = lfo.depthForControl (10.0f);
    float widest = 0.0f;

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto x = (float) std::sin (2.0 * pi * 1000.0 * n / fs);
        widest = std::max (widest, std::abs (lfo.processSample (0, x, depth) - lfo.processSample (1, x, depth)));
    }

    EXPECT_NE (lfo.getTarget (0), lfo.getTarget (1));
    EXPECT_GT (widest, 0.05f);
}

// Seeded instances repeat each other exactly. prepare and reset never reseed: the
// draws after them continue the generator's sequence.
TEST (AmplitudeLfo, SeededRunsRepeatAndPrepareDoesNotReseed)
{
    constexpr juce::int64 seed = 777;
    AmplitudeLfo a, b;
    a.setRandomSeedForTesting (seed);
    b.setRandomSeedForTesting (seed);
    a.prepare (48000.0);
    b.prepare (48000.0);

    std::vector<float> left (3000), right (3000);

    for (int n = 0; n < 3000; ++n)
        left[(size_t) n] = right[(size_t) n] = (float) std::sin (0.01 * n);

    float* const channelsA[] = { left.data(), right.data() };
    a.processBlock (channelsA, 2, 3000, a.depthForControl (10.0f));

    std::vector<double> leftD (3000), rightD (3000);
    for (int n = 0; n < 3000; ++n)
        leftD[(size_t) n] = rightD[(size_t) n] = std::sin (0.01 * n);

    double* const channelsB[] = { leftD.data(), rightD.data() };
    b.processBlock (channelsB, 2, 3000, b.depthForControl (10.0f));

    for (size_t n = 0; n < 3000; ++n)
    {
        ASSERT_EQ ((double) left[n], leftD[n]) << n;
        ASSERT_EQ ((double) right[n], rightD[n]) << n;
    }

    // The same generator, drawn by hand: first target at the first sample, the next at
    // the first sample after prepare, the one after that at the first after reset.
    juce::Random reference (seed);
    AmplitudeLfo c;
    c.setRandomSeedForTesting (seed);

    c.prepare (48000.0);
    c.processSample (0, 0.0f, 1.0f);
    EXPECT_EQ (c.getTarget (0), reference.nextFloat());

    c.prepare (96000.0);
    c.processSample (0, 0.0f, 1.0f);
    EXPECT_EQ (c.getTarget (0), reference.nextFloat());

    c.reset();
    EXPECT_EQ (c.getTarget (0), 0.0f);
    EXPECT_EQ (c.getModulation (0), 0.0f);
    c.processSample (0, 0.0f, 1.0f);
    EXPECT_EQ (c.getTarget (0), reference.nextFloat());
}

// Without the hook every instance seeds itself: two processors drift differently.
TEST (AmplitudeLfo, UnseededInstancesDrawTheirOwnSequences)
{
    AmplitudeLfo a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    a.processSample (0, 0.0f, 1.0f);
    b.processSample (0, 0.0f, 1.0f);
    EXPECT_NE (a.getTarget (0), b.getTarget (0));
}

// reset empties the delay lines: after it, silence in gives silence out at once.
TEST (AmplitudeLfo, ResetEmptiesTheDelayLines)
{
    AmplitudeLfo lfo;
    lfo.prepare (48000.0);

    for (int n = 0; n < 1000; ++n)
        for (int c = 0; c < 2; ++c)
            lfo.processSample (c, 0.9f, lfo.depthForControl (10.0f));

    lfo.reset();

    for (int n = 0; n < 200; ++n)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (lfo.processSample (c, 0.0f, lfo.depthForControl (10.0f)), 0.0f);
}

//==============================================================================
// Above about 1 MHz the deepest delay passes the 128 samples the line holds at normal
// rates: the line grows with the rate so the interpolator never reads past its oldest
// sample, and a depth beyond any control value is held inside the line.
TEST (AmplitudeLfo, DeepDelaysStayInsideTheLine)
{
    constexpr double fs = 1228800.0;   // 6.4 x 192 kHz
    AmplitudeLfo lfo;

    // A first target this high takes the delay past 128 samples early.
    const auto seed = firstSeedAbove (0.95f);
    lfo.setRandomSeedForTesting (seed);
    lfo.prepare (fs);

    const auto depth = lfo.depthForControl (10.0f);
    EXPECT_GT (1.0f + depth, 128.0f);
    EXPECT_GE (lfo.getMaxDelaySamples(), (int) std::ceil (1.0f + depth) + 2);

    CubicSegments signal;
    signal.length = 1024;
    double worstError = 0.0, deepest = 0.0;

    for (int n = 0; n < (int) (0.5 * fs); ++n)
    {
        const auto y = lfo.processSample (0, signal.sample (n), depth);
        const auto delay = (double) (1.0f + depth * lfo.getModulation (0));

        if (delay > 128.0 && signal.inSegment (n, delay + 2.0))
        {
            deepest = std::max (deepest, delay);
            worstError = std::max (worstError, std::abs ((double) y - signal.delayed (n, delay)));
        }
    }

    EXPECT_GT (deepest, 140.0);
    EXPECT_LT (worstError, 1.0e-5);

    // An oversized depth (no control value asks for it) is held at the deepest safe read.
    AmplitudeLfo held;
    held.setRandomSeedForTesting (seed);
    held.prepare (48000.0);
    const auto maxRead = (double) held.getMaxDelaySamples() - 2.0;
    CubicSegments longSignal;
    longSignal.length = 2048;

    for (int n = 0; n < 48000; ++n)
    {
        const auto y = held.processSample (0, longSignal.sample (n), 1.0e6f);

        if (n > 4000 && longSignal.inSegment (n, maxRead + 2.0))
        {
            ASSERT_NEAR ((double) y, longSignal.delayed (n, maxRead), 1.0e-5) << n;
        }
    }

    // Stray channels pass.
    EXPECT_EQ (held.processSample (2, 0.5f, 1.0f), 0.5f);
    EXPECT_EQ (held.processUnmodulated (-1, 0.5f), 0.5f);
}
