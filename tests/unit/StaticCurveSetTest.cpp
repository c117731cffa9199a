#include "dsp/StaticCurveSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// A curve sampled on the table grid x_k = -1 + 2k / (n - 1), with its
// antiderivative over t = (x + 1) / 2 given in closed form where a test needs it.
StaticCurve makeCurve (int n, float key, const std::function<double (double)>& y,
                       const std::function<double (double)>& f1OfT = nullptr)
{
    StaticCurve c;
    c.gainNorm = key;
    for (int k = 0; k < n; ++k)
    {
        const double t = static_cast<double> (k) / (n - 1);
        c.curve.push_back (static_cast<float> (y (2.0 * t - 1.0)));
        if (f1OfT)
            c.curveF1.push_back (static_cast<float> (f1OfT (t)));
    }
    return c;
}

StaticCurveSet makeSet (int n, std::vector<StaticCurve> curves)
{
    StaticCurveSet set;
    set.tableSize = n;
    set.loaded = ! curves.empty();
    set.hasAntiderivative = set.loaded;
    for (const auto& c : curves)
        set.hasAntiderivative = set.hasAntiderivative && ! c.curveF1.empty();
    set.curves = std::move (curves);
    return set;
}

// y = g x has the antiderivative g (t^2 - t) over t, since x = 2t - 1.
StaticCurve linearCurve (int n, float key, double gain)
{
    return makeCurve (n, key, [gain] (double x) { return gain * x; },
                      [gain] (double t) { return gain * (t * t - t); });
}

// Average of y over [a, b] by the midpoint rule: what the antiderivative step
// must return for a curve that is linear between table entries.
double meanOver (const std::function<double (double)>& y, double a, double b)
{
    constexpr int steps = 20000;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += y (a + (b - a) * (i + 0.5) / steps);
    return sum / steps;
}
} // namespace

TEST (StaticCurveSet, LookupInterpolatesLinearlyBetweenEntriesAndClampsAtTheEnds)
{
    // Five entries of y = x^2 at x = -1, -0.5, 0, 0.5, 1: between entries the
    // lookup is the chord, not the parabola.
    const auto set = makeSet (5, { makeCurve (5, 0.5f, [] (double x) { return x * x; }) });

    struct Case { float x; float expected; };
    const Case cases[] = {
        { -1.0f, 1.0f },        // entry 0
        { -0.5f, 0.25f },
        { 0.25f, 0.125f },      // halfway between 0 and 0.25
        { 0.75f, 0.625f },      // halfway between 0.25 and 1
        { 1.0f, 1.0f },         // last entry, next clamped to it
        { 1.7f, 1.0f },         // beyond full scale reads the end entries
        { -3.0f, 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },   // a bad sample reads the centre
    };

    for (const auto& c : cases)
        EXPECT_NEAR (set.lookup (c.x, 0.5f), c.expected, 1e-6f) << "x = " << c.x;
}

TEST (StaticCurveSet, LookupBlendsTheTwoCurvesThatBracketTheKey)
{
    // Identity keyed 0.25 and y = 2x keyed 0.75.
    const auto set = makeSet (5, { linearCurve (5, 0.25f, 1.0), linearCurve (5, 0.75f, 2.0) });

    struct Case { float key; float expectedGain; };
    const Case cases[] = {
        { 0.25f, 1.0f },
        { 0.75f, 2.0f },
        { 0.5f, 1.5f },
        { 0.625f, 1.75f },
        { 0.0f, 0.5f },     // below the first key: the first two curves extrapolated
        { 0.9f, 2.0f },     // above the last key: the last curve alone
    };

    for (const auto& c : cases)
        EXPECT_NEAR (set.lookup (0.5f, c.key), 0.5f * c.expectedGain, 1e-6f) << "key = " << c.key;
}

TEST (StaticCurveSet, KeyOnACurveKeyGivesThatCurve)
{
    // Keys of the tube family, -22..22 dB mapped to 0..1; curve i has gain i + 1.
    const float dbs[] = { -22, -16, -10, -4, 0, 4, 10, 16, 22 };
    std::vector<StaticCurve> curves;
    for (int i = 0; i < 9; ++i)
        curves.push_back (linearCurve (5, (dbs[i] + 22.0f) / 44.0f, i + 1.0));
    const auto set = makeSet (5, curves);

    // 0.5 ends the segment 9/22 .. 0.5 with weight 1: exactly the 0 dB curve.
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 0.5f), 0.5f * 5.0f);
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 1.0f), 0.5f * 9.0f);
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 0.0f), 0.5f * 1.0f);
}

TEST (StaticCurveSet, CoincidentKeysDoNotDivideByZero)
{
    const auto set = makeSet (5, { linearCurve (5, 0.5f, 1.0), linearCurve (5, 0.5f, 2.0) });
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 3.0f, 4.0f }, 0.5f), 3.0f);
}

TEST (StaticCurveSet, InterpolateByKeyBlendsPerCurveValues)
{
    const auto set = makeSet (5, { linearCurve (5, 0.25f, 1.0), linearCurve (5, 0.75f, 2.0) });

    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 1.0f, 3.0f }, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 1.0f, 3.0f }, 0.25f), 1.0f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 1.0f, 3.0f }, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 1.0f, 3.0f }, 0.0f), 0.0f);   // extrapolated

    // Unity whenever the values cannot be paired with the curves.
    EXPECT_FLOAT_EQ (set.interpolateByKey ({}, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 7.0f }, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ (set.interpolateByKey ({ 1.0f, 2.0f, 3.0f }, 0.9f), 1.0f);
    EXPECT_FLOAT_EQ (StaticCurveSet {}.interpolateByKey ({ 5.0f }, 0.5f), 1.0f);

    const auto single = makeSet (5, { linearCurve (5, 0.3f, 1.0) });
    EXPECT_FLOAT_EQ (single.interpolateByKey ({ 0.8f }, 0.9f), 0.8f);
}

TEST (StaticCurveSet, EmptySetIsAUnityPath)
{
    const StaticCurveSet set;
    EXPECT_FLOAT_EQ (set.lookup (0.37f, 0.5f), 0.37f);
    EXPECT_FLOAT_EQ (set.lookup (3.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ (set.lookupIntegral (0.37f, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (set.processAntiderivative (0.37f, 0.1f, 0.5f), 0.37f);

    std::vector<float> norms { 9.0f };
    set.computeNormalisation (norms);
    EXPECT_TRUE (norms.empty());
}

TEST (StaticCurveSet, LookupIntegralReadsTheAntiderivativeAndContinuesItLinearlyOutsideTheTable)
{
    // Identity: F(t) = t^2 - t, F(0) = F(1) = 0, curve end values -1 and +1.
    const auto set = makeSet (5, { linearCurve (5, 0.5f, 1.0) });

    struct Case { float x; float expected; };
    const Case cases[] = {
        { -1.0f, 0.0f },
        { 0.0f, -0.25f },               // t = 0.5, an entry
        { 0.25f, -0.21875f },           // t = 0.625, between F(0.5) = -0.25 and F(0.75) = -0.1875: the chord
        { 1.0f, 0.0f },
        { 1.5f, 0.25f },                // t = 1.25: 0 + 1 * 0.25
        { -1.5f, 0.25f },               // t = -0.25: 0 + (-1) * (-0.25)
    };
    for (const auto& c : cases)
        EXPECT_NEAR (set.lookupIntegral (c.x, 0.5f), c.expected, 1e-6f) << "x = " << c.x;

    // A curve without an antiderivative table gives 0.
    const auto noF1 = makeSet (5, { makeCurve (5, 0.5f, [] (double x) { return x; }) });
    EXPECT_FALSE (noF1.hasAntiderivative);
    EXPECT_FLOAT_EQ (noF1.lookupIntegral (0.25f, 0.5f), 0.0f);
}

TEST (StaticCurveSet, AntiderivativeStepIsTheMeanOfTheCurveBetweenTwoInputs)
{
    // y = 2x on 2049 entries: the mean over [a, b] is a + b.
    const auto doubled = makeSet (2049, { linearCurve (2049, 0.5f, 2.0) });

    struct Case { float x; float xPrev; };
    const Case cases[] = { { 0.3f, 0.1f }, { -0.8f, 0.6f }, { 0.0f, -0.02f }, { 0.9f, 0.89f } };
    for (const auto& c : cases)
        EXPECT_NEAR (doubled.processAntiderivative (c.x, c.xPrev, 0.5f), c.x + c.xPrev, 2e-4f)
            << c.xPrev << " -> " << c.x;
}

TEST (StaticCurveSet, AntiderivativeStepBeyondFullScaleHoldsTheCurveEndValue)
{
    // A saturating curve ending at 0.9 / -0.6. Two successive samples above full
    // scale must give the end value, not a drop-out to 0 (what clamping the
    // antiderivative at the table end would give).
    const auto y = [] (double x) { return x >= 0.0 ? 0.9 * std::tanh (2.0 * x) / std::tanh (2.0)
                                                   : 0.6 * std::tanh (3.0 * x) / std::tanh (3.0); };
    const int n = 2048;
    auto curve = makeCurve (n, 0.5f, y);
    // Running integral over t by the trapezoid rule, as a document generator would.
    curve.curveF1.assign (curve.curve.size(), 0.0f);
    double sum = 0.0;
    for (std::size_t k = 1; k < curve.curve.size(); ++k)
    {
        sum += 0.5 * (static_cast<double> (curve.curve[k - 1]) + curve.curve[k]) / (n - 1);
        curve.curveF1[k] = static_cast<float> (sum);
    }
    const auto set = makeSet (n, { curve });
    const float endHigh = curve.curve.back();
    const float endLow = curve.curve.front();

    EXPECT_NEAR (set.processAntiderivative (1.2f, 1.1f, 0.5f), endHigh, 1e-4f);
    EXPECT_NEAR (set.processAntiderivative (3.0f, 1.5f, 0.5f), endHigh, 1e-4f);
    EXPECT_NEAR (set.processAntiderivative (-1.3f, -1.05f, 0.5f), endLow, 1e-4f);

    // Across the table end: the mean of the curve, held at its end value outside.
    const auto held = [&] (double x) { return y (std::max (-1.0, std::min (1.0, x))); };
    EXPECT_NEAR (set.processAntiderivative (1.5f, 0.5f, 0.5f), meanOver (held, 0.5, 1.5), 1e-4);
    EXPECT_NEAR (set.processAntiderivative (-1.4f, 0.2f, 0.5f), meanOver (held, -1.4, 0.2), 1e-4);
}

TEST (StaticCurveSet, AntiderivativeStepStaysAccurateForStepsJustAboveTheMidpointThreshold)
{
    // A constant curve y = 1 has F(t) = t, close to 1 at the top of the table.
    // Formed in single precision, (F(x) - F(xPrev)) / (x - xPrev) for steps
    // near 1e-5 is off by ~1e-2 there; in double it stays at the table's own
    // resolution.
    const int n = 2048;
    const auto set = makeSet (n, { makeCurve (n, 0.5f, [] (double) { return 1.0; },
                                              [] (double t) { return t; }) });

    float worst = 0.0f;
    for (float x = 0.5f; x < 0.999f; x += 0.0137f)
        for (const float step : { 1.01e-5f, 1.3e-5f, 2.7e-5f, 1e-4f })
            worst = std::max (worst, std::abs (set.processAntiderivative (x, x - step, 0.5f) - 1.0f));

    EXPECT_LT (worst, 5e-4f);
}

TEST (StaticCurveSet, AntiderivativeStepFallsBackToAPlainLookup)
{
    const auto y = [] (double x) { return x - 0.2 * x * x * x; };
    const auto withF1 = makeSet (9, { makeCurve (9, 0.5f, y, [] (double t) {
                                          const double x = 2.0 * t - 1.0;
                                          return 0.5 * (0.5 * x * x - 0.05 * x * x * x * x) - 0.5 * (0.5 - 0.05); }) });
    const auto withoutF1 = makeSet (9, { makeCurve (9, 0.5f, y) });
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Equal or nearly equal inputs: the curve at their midpoint.
    EXPECT_FLOAT_EQ (withF1.processAntiderivative (0.4f, 0.4f, 0.5f), withF1.lookup (0.4f, 0.5f));
    EXPECT_FLOAT_EQ (withF1.processAntiderivative (0.4f, 0.400008f, 0.5f), withF1.lookup ((0.4f + 0.400008f) * 0.5f, 0.5f));

    // No antiderivative tables: the plain curve at x, whatever xPrev is.
    EXPECT_FLOAT_EQ (withoutF1.processAntiderivative (0.4f, -0.7f, 0.5f), withoutF1.lookup (0.4f, 0.5f));

    // A NaN or infinite sample gives a finite value and does not poison the
    // next step, which takes this sample as its previous input.
    EXPECT_TRUE (std::isfinite (withF1.processAntiderivative (nan, 0.2f, 0.5f)));
    EXPECT_FLOAT_EQ (withF1.processAntiderivative (0.3f, nan, 0.5f), withF1.lookup (0.3f, 0.5f));
    EXPECT_FLOAT_EQ (withF1.processAntiderivative (0.3f, std::numeric_limits<float>::infinity(), 0.5f),
                     withF1.lookup (0.3f, 0.5f));
}

// The chain keeps each channel's last antiderivative value and bracket; the
// step must come out exactly as without them, whatever the signal does:
// running on, key changes, repeated and nearly equal samples, bad samples,
// and a previous input that is not the last input (after a reset).
TEST (StaticCurveSet, AntiderivativeStepWithMemoryEqualsTheStepWithout)
{
    const auto y = [] (double x) { return std::tanh (1.5 * x); };
    const auto set = makeSet (257, { makeCurve (257, 0.2f, y, [] (double t) { return 0.1 * t * t; }),
                                     makeCurve (257, 0.6f, y, [] (double t) { return 0.3 * t - 0.2 * t * t; }),
                                     makeCurve (257, 0.9f, y, [] (double t) { return -0.4 * t * t * t; }) });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step
    {
        float x, key;
    };
    std::vector<Step> steps;
    for (int i = 0; i < 400; ++i)
        steps.push_back ({ 1.3f * std::sin (0.07f * (float) i), i < 150 ? 0.4f : i < 300 ? 0.05f + 0.003f * (float) (i - 150) : 0.95f });
    steps.insert (steps.begin() + 50, { { 0.25f, 0.4f }, { 0.25f, 0.4f }, { 0.250004f, 0.4f }, { nan, 0.4f }, { 0.1f, 0.4f } });

    StaticCurveSet::AntiderivativeMemory memory;
    float previous = 0.0f;
    for (std::size_t i = 0; i < steps.size(); ++i)
    {
        // Every 97th step starts from a previous input of 0, as after a reset.
        if (i % 97 == 96)
            previous = 0.0f;
        const auto [x, key] = steps[i];
        const float without = set.processAntiderivative (x, previous, key);
        const float with = set.processAntiderivative (x, previous, key, memory);
        ASSERT_TRUE (with == without || (std::isnan (with) && std::isnan (without))) << "step " << i;
        previous = x;
    }
}

// The transformer stage keeps one memory per channel for both patterns and
// hands it to whichever pattern's set is selected. After each switch the step
// must be that set's own, never built on the other set's bracket and F(xPrev):
// at -18 dBFS that mix-up gave a spike of 2.9 where 0.0002 was right.
TEST (StaticCurveSet, AntiderivativeMemorySharedByTwoSetsGivesEachSetsOwnStep)
{
    const auto soft = [] (double x) { return std::tanh (1.2 * x); };
    const auto setA = makeSet (257, { makeCurve (257, 0.1f, soft, [] (double t) { return 0.6 * t * t - 0.6 * t; }),
                                      makeCurve (257, 0.5f, soft, [] (double t) { return 0.9 * t * t - 0.9 * t; }),
                                      makeCurve (257, 0.9f, soft, [] (double t) { return 1.2 * t * t - 1.2 * t; }) });
    // Fewer curves and an offset integral: a bracket or integral carried over
    // from the other set shows at once.
    const auto setB = makeSet (257, { makeCurve (257, 0.3f, soft, [] (double t) { return 5.0 + 0.8 * t * t - 0.8 * t; }),
                                      makeCurve (257, 0.7f, soft, [] (double t) { return 7.0 + 1.1 * t * t - 1.1 * t; }) });

    for (float key : { 0.5f, 0.8f })
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        StaticCurveSet::AntiderivativeMemory memory;
        float previous = 0.0f;
        for (int i = 0; i < 600; ++i)
        {
            // A 100 Hz sine at -18 dBFS at 96 kHz, the pattern switched every 150 steps.
            const float x = 0.125893f * std::sin (6.2831853f * 100.0f * (float) i / 96000.0f);
            const auto& set = (i / 150) % 2 == 0 ? setA : setB;
            const float without = set.processAntiderivative (x, previous, key);
            ASSERT_EQ (set.processAntiderivative (x, previous, key, memory), without) << "step " << i;
            previous = x;
        }
    }
}

TEST (StaticCurveSet, NormalisationIsTheInverseSmallSignalGainOfEachCurve)
{
    const auto asymmetric = makeCurve (2049, 0.9f, [] (double x) { return x > 0.0 ? x : 0.5 * x; });
    const auto flat = makeCurve (5, 1.0f, [] (double) { return 0.0; });
    auto set = makeSet (2049, { linearCurve (2049, 0.1f, 1.0), linearCurve (2049, 0.5f, 2.0), asymmetric });

    std::vector<float> norms;
    set.computeNormalisation (norms);
    ASSERT_EQ (norms.size(), 3u);
    EXPECT_NEAR (norms[0], 1.0f, 1e-5f);
    EXPECT_NEAR (norms[1], 0.5f, 1e-5f);
    EXPECT_NEAR (norms[2], 1.0f / 0.75f, 1e-4f);

    // Between two curves the chain blends the inverse gains.
    EXPECT_NEAR (set.interpolateByKey (norms, 0.3f), 0.75f, 1e-5f);

    // A curve with no small-signal gain gets 1, not a huge factor.
    const auto flatSet = makeSet (5, { flat });
    flatSet.computeNormalisation (norms);
    ASSERT_EQ (norms.size(), 1u);
    EXPECT_FLOAT_EQ (norms[0], 1.0f);

    // A set the loader did not mark loaded yields no values (unity downstream).
    set.loaded = false;
    set.computeNormalisation (norms);
    EXPECT_TRUE (norms.empty());
}

TEST (StaticCurveSet, ShortTablesInAHandBuiltSetAreNotReadPastTheirEnd)
{
    // tableSize says 9 but the tables hold 3 entries; the loader never builds
    // this, the lookups must still stay inside the vectors.
    auto curve = linearCurve (3, 0.5f, 1.0);
    auto set = makeSet (9, { curve });

    for (const float x : { -1.0f, 0.1f, 0.99f, 1.0f, 2.0f })
    {
        EXPECT_TRUE (std::isfinite (set.lookup (x, 0.5f)));
        EXPECT_TRUE (std::isfinite (set.lookupIntegral (x, 0.5f)));
        EXPECT_TRUE (std::isfinite (set.processAntiderivative (x, -0.3f, 0.5f)));
    }

    // A table size below 2 leaves nothing to interpolate: unity path.
    set.tableSize = 1;
    EXPECT_FLOAT_EQ (set.lookup (0.42f, 0.5f), 0.42f);
}
