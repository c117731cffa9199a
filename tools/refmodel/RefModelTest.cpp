// Tests of the reference analog model: the solver converges, the stages stay
// finite and silent where they must, every conditioning has unit gain at
// -18 dBFS, and the harmonic characters are those the model is built for.

#include "RefModel.h"
#include "StageRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using refmodel::Stage;

namespace
{
constexpr double fs = 96000.0;
const Stage allStages[] = { Stage::Tube, Stage::TransformerA, Stage::TransformerB };
const double conditionings[] = { 0.0, 0.25, 0.5, 0.75, 1.0 };

std::string stageName (Stage s)
{
    return s == Stage::Tube ? "tube" : (s == Stage::TransformerA ? "transA" : "transB");
}

std::vector<float> sine (double hz, double dbfs, double seconds, double fadeSeconds = 0.05)
{
    const double amp = std::pow (10.0, dbfs / 20.0);
    const int n = int (seconds * fs);
    const int fade = int (fadeSeconds * fs);
    std::vector<float> x (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
    {
        const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
        x[size_t (i)] = float (env * amp * std::sin (2.0 * M_PI * hz * i / fs));
    }
    return x;
}

// Amplitudes of harmonics 1..count of hz over the last `cycles` whole cycles
// (hz must divide 96000).
std::vector<double> harmonics (const std::vector<float>& y, double hz, int cycles, int count)
{
    const int period = int (std::lround (fs / hz));
    const int n = period * cycles;
    const size_t start = y.size() - size_t (n);
    std::vector<double> h (size_t (count) + 1, 0.0);
    for (int k = 1; k <= count; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double phase = 2.0 * M_PI * k * i / period;
            re += y[start + size_t (i)] * std::cos (phase);
            im += y[start + size_t (i)] * std::sin (phase);
        }
        h[size_t (k)] = 2.0 * std::hypot (re, im) / n;
    }
    return h;
}

double peakAbs (const std::vector<float>& y, size_t from = 0)
{
    double p = 0.0;
    for (size_t i = from; i < y.size(); ++i)
        p = std::max (p, double (std::abs (y[i])));
    return p;
}

// Loud test signals at +12 dBFS peak: sines low and high, a square (steps on
// every half cycle) and full-band noise.
std::vector<std::pair<std::string, std::vector<float>>> hotSignals()
{
    const double peak = std::pow (10.0, 12.0 / 20.0);
    const int n = int (0.25 * fs);
    std::vector<float> square (static_cast<size_t> (n)), noise (static_cast<size_t> (n));
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i)
    {
        square[size_t (i)] = float (((i / 960) % 2 == 0) ? peak : -peak);
        state = state * 1664525u + 1013904223u;
        noise[size_t (i)] = float (peak * (2.0 * (state >> 8) / double (1u << 24) - 1.0));
    }
    return { { "sine 20 Hz", sine (20.0, 12.0, 0.25, 0.0) },
             { "sine 1 kHz", sine (1000.0, 12.0, 0.25, 0.0) },
             { "sine 15 kHz", sine (15000.0, 12.0, 0.25, 0.0) },
             { "square 50 Hz", square },
             { "noise", noise } };
}
} // namespace

TEST (RefModelTriode, NewtonConvergesOnEverySampleOfLoudSignals)
{
    for (const double cond : conditionings)
        for (const auto& [name, signal] : hotSignals())
        {
            SCOPED_TRACE (name + " at conditioning " + std::to_string (cond));
            refmodel::StageRenderer r (Stage::Tube, cond, fs);
            for (const float x : signal)
                r.processSample (x);
            const refmodel::NewtonStats& st = r.triode()->stats();
            EXPECT_EQ (st.unconverged, 0);
            EXPECT_LT (st.maxIterations, refmodel::TriodeStage::maxNewtonIterations);
        }
}

TEST (RefModelTriode, NewtonNeedsFewIterationsAtModerateLevels)
{
    // Starting from the previous sample's solution, a -6 dBFS programme
    // signal must settle in a handful of iterations: a slow solve here would
    // mean a wrong Jacobian.
    refmodel::StageRenderer r (Stage::Tube, 0.5, fs);
    for (const float x : sine (1000.0, -6.0, 0.1))
        r.processSample (x);
    EXPECT_EQ (r.triode()->stats().unconverged, 0);
    EXPECT_LE (r.triode()->stats().maxIterations, 6);
}

TEST (RefModelStages, OutputIsFiniteAndBoundedUpToPlus12dBFS)
{
    for (const Stage stage : allStages)
        for (const double cond : { 0.0, 0.5, 1.0 })
            for (const auto& [name, signal] : hotSignals())
            {
                SCOPED_TRACE (stageName (stage) + ", " + name + ", conditioning " + std::to_string (cond));
                const std::vector<float> y = refmodel::render (stage, cond, signal);
                ASSERT_EQ (y.size(), signal.size());
                for (const float v : y)
                    ASSERT_TRUE (std::isfinite (v));
                // Bounded: a stage may overshoot on steps, never run away.
                EXPECT_LT (peakAbs (y), 20.0);
            }
}

TEST (RefModelStages, NonFiniteInputSamplesDoNotPoisonTheOutput)
{
    std::vector<float> x = sine (1000.0, -18.0, 0.05);
    x[1000] = std::numeric_limits<float>::quiet_NaN();
    x[2000] = std::numeric_limits<float>::infinity();
    x[3000] = -std::numeric_limits<float>::infinity();
    for (const Stage stage : allStages)
    {
        SCOPED_TRACE (stageName (stage));
        for (const float v : refmodel::render (stage, 0.5, x))
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (RefModelStages, SilenceGivesSilenceAndNoDcRemainsAfterASignal)
{
    const std::vector<float> zeros (size_t (0.5 * fs), 0.0f);
    std::vector<float> burstThenSilence = sine (50.0, 0.0, 0.5);
    burstThenSilence.resize (size_t (3.0 * fs), 0.0f);
    for (const Stage stage : allStages)
        for (const double cond : { 0.0, 0.5, 1.0 })
        {
            SCOPED_TRACE (stageName (stage) + " at conditioning " + std::to_string (cond));
            EXPECT_LT (peakAbs (refmodel::render (stage, cond, zeros)), 1.0e-7);
            // 2.5 s after a full-scale burst the coupling capacitors and the
            // magnetising current have let go: nothing but a faint decay.
            const std::vector<float> y = refmodel::render (stage, cond, burstThenSilence);
            EXPECT_LT (peakAbs (y, y.size() - size_t (0.1 * fs)), 1.0e-4);
        }
}

TEST (RefModelStages, SmallSignalGainAtMinus18dBFSIsOneAtEveryConditioning)
{
    for (const Stage stage : allStages)
        for (const double cond : conditionings)
        {
            SCOPED_TRACE (stageName (stage) + " at conditioning " + std::to_string (cond));
            const std::vector<float> y = refmodel::render (stage, cond, sine (1000.0, -18.0, 0.4));
            const double gain = harmonics (y, 1000.0, 50, 1)[1] / std::pow (10.0, -18.0 / 20.0);
            EXPECT_NEAR (gain, 1.0, 0.01);
        }
}

TEST (RefModelStages, OtherSampleRatesKeepUnitGainAndUnusableRatesAreRefused)
{
    // 48 kHz: a 1 kHz tone is 48 samples per cycle; fit it over 50 cycles.
    const double rate = 48000.0;
    std::vector<float> x (static_cast<size_t> (0.4 * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (std::pow (10.0, -18.0 / 20.0) * std::sin (2.0 * M_PI * 1000.0 * double (i) / rate));
    for (const Stage stage : allStages)
    {
        SCOPED_TRACE (stageName (stage));
        const std::vector<float> y = refmodel::render (stage, 0.5, x, rate);
        double re = 0.0, im = 0.0;
        const size_t n = 48 * 50, start = y.size() - n;
        for (size_t i = 0; i < n; ++i)
        {
            re += y[start + i] * std::cos (2.0 * M_PI * double (i) / 48.0);
            im += y[start + i] * std::sin (2.0 * M_PI * double (i) / 48.0);
        }
        EXPECT_NEAR (2.0 * std::hypot (re, im) / double (n) / std::pow (10.0, -18.0 / 20.0), 1.0, 0.01);
        for (const double bad : { 0.0, -96000.0, 4000.0, std::numeric_limits<double>::quiet_NaN() })
            EXPECT_THROW (refmodel::render (stage, 0.5, x, bad), std::invalid_argument) << bad;
    }
}

TEST (RefModelStages, RenderIsDeterministic)
{
    const std::vector<float> x = sine (220.0, -3.0, 0.1);
    for (const Stage stage : allStages)
        EXPECT_EQ (refmodel::render (stage, 0.8, x), refmodel::render (stage, 0.8, x)) << stageName (stage);
}

TEST (RefModelTriode, SecondHarmonicLeadsTheThirdAtModerateDrive)
{
    // Moderate: 0 to +11 dB of drive at -18 to -6 dBFS, where the stage
    // colours without clipping hard.
    for (const double cond : { 0.5, 0.625, 0.75 })
        for (const double level : { -18.0, -12.0, -6.0 })
        {
            SCOPED_TRACE ("conditioning " + std::to_string (cond) + ", " + std::to_string (level) + " dBFS");
            const std::vector<double> h = harmonics (refmodel::render (Stage::Tube, cond, sine (1000.0, level, 0.4)), 1000.0, 50, 3);
            EXPECT_GT (h[2], 3.0 * h[3]);
            EXPECT_GT (h[2], 1.0e-4 * h[1]); // and it is there at all
        }
}

TEST (RefModelTransformer, OddHarmonicsDominate)
{
    for (const Stage stage : { Stage::TransformerA, Stage::TransformerB })
        for (const double cond : { 0.5, 0.75, 1.0 })
        {
            SCOPED_TRACE (stageName (stage) + " at conditioning " + std::to_string (cond));
            const std::vector<double> h = harmonics (refmodel::render (stage, cond, sine (50.0, -6.0, 1.0)), 50.0, 20, 7);
            const double odd = std::hypot (h[3], std::hypot (h[5], h[7]));
            const double even = std::hypot (h[2], std::hypot (h[4], h[6]));
            EXPECT_GT (h[3], 1.0e-3 * h[1]);
            EXPECT_GT (odd, 100.0 * even);
        }
}

TEST (RefModelTransformer, LowFrequenciesSaturateFirst)
{
    // Flux is the integral of the primary voltage: at the same level a 50 Hz
    // tone drives the core twenty times harder than 1 kHz.
    for (const Stage stage : { Stage::TransformerA, Stage::TransformerB })
    {
        SCOPED_TRACE (stageName (stage));
        const std::vector<double> low = harmonics (refmodel::render (stage, 0.5, sine (50.0, -3.0, 1.0)), 50.0, 20, 3);
        const std::vector<double> mid = harmonics (refmodel::render (stage, 0.5, sine (1000.0, -3.0, 0.4)), 1000.0, 50, 3);
        EXPECT_GT (low[3] / low[1], 20.0 * mid[3] / mid[1]);
    }
}

TEST (RefModelTransformer, PatternBSaturatesHarderThanPatternA)
{
    // The two cores at the same tolerance, where the static curves bend:
    // B's knee is sharper, so it compresses full scale more.
    for (const double cond : { 0.75, 1.0 })
        EXPECT_LT (refmodel::staticCurve (Stage::TransformerB, cond, 1.0), refmodel::staticCurve (Stage::TransformerA, cond, 1.0))
            << "conditioning " << cond;
}

TEST (RefModelStaticCurves, NormalisedMonotonicAndShapedAsDesigned)
{
    const double a = std::pow (10.0, -18.0 / 20.0);
    for (const bool settled : { false, true })
        for (const Stage stage : allStages)
            for (const double cond : conditionings)
            {
                SCOPED_TRACE (std::string (settled ? "settled " : "static ") + stageName (stage) + " at conditioning "
                              + std::to_string (cond));
                const std::function<double (double)> curve = settled ? refmodel::settledCurve (stage, cond)
                                                                     : [&] (double x) { return refmodel::staticCurve (stage, cond, x); };
                const double secant = 0.5 * (std::abs (curve (a)) + std::abs (curve (-a))) / a;
                EXPECT_NEAR (secant, 1.0, 1.0e-9);
                EXPECT_EQ (curve (0.0), 0.0);
                double previous = -std::numeric_limits<double>::infinity();
                for (int k = 0; k <= 4000; ++k)
                {
                    const double x = -1.0 + 2.0 * k / 4000.0;
                    const double y = curve (x);
                    ASSERT_TRUE (std::isfinite (y));
                    ASSERT_GE (y, previous) << "at x = " << x;
                    previous = y;
                    if (stage != Stage::Tube)
                        ASSERT_NEAR (curve (-x), -y, 1.0e-12); // symmetric core
                }
            }
    // The tube's operating point makes its curve asymmetric: at full drive
    // the negative half (plate current cut off) flattens lower than the
    // positive half (grid current).
    EXPECT_GT (refmodel::staticCurve (Stage::Tube, 1.0, 1.0), -refmodel::staticCurve (Stage::Tube, 1.0, -1.0) * 1.2);
}

TEST (RefModelSettledCurves, TubeCurveKeepsTheStagesHarmonicsUnderASteadySine)
{
    // Under a steady tone the bypass and coupling capacitors settle to the
    // signal's mean currents. At full drive that shift lifts the 2nd harmonic
    // at -8 dBFS 6 dB above what the static curve gives; played on the same
    // sine, the settled curve keeps the stage's 2nd and 3rd harmonics and its
    // fundamental from -32 to -8 dBFS.
    const std::function<double (double)> curve = refmodel::settledCurve (Stage::Tube, 1.0);
    for (const double dbfs : { -32.0, -20.0, -8.0 })
    {
        SCOPED_TRACE (std::to_string (dbfs) + " dBFS");
        const std::vector<float> in = sine (1000.0, dbfs, 0.8);
        const std::vector<double> stage = harmonics (refmodel::render (Stage::Tube, 1.0, in), 1000.0, 100, 3);
        std::vector<float> played (in.size());
        for (size_t i = 0; i < in.size(); ++i)
            played[i] = float (curve (in[i]));
        const std::vector<double> mine = harmonics (played, 1000.0, 100, 3);
        const auto db = [] (double ratio) { return 20.0 * std::log10 (ratio); };
        EXPECT_NEAR (db (mine[2] / mine[1]), db (stage[2] / stage[1]), 1.0);
        EXPECT_NEAR (db (mine[3] / mine[1]), db (stage[3] / stage[1]), 1.0);
        EXPECT_NEAR (db (mine[1] / stage[1]), 0.0, 0.15);
    }
}
