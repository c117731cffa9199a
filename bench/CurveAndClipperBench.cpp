// Per-sample cost of the static-curve stage and the clipper maths, as the
// sample chain calls them: one call per sample and channel, 10 curves of 2048
// entries (the transformer sets), a key between two curves.

#include "dsp/SoftClip.h"
#include "dsp/StaticCurveSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Ten curves with gainNorm running from 0 to 1 in ninths; each holds 2048 samples of
// tanh(drive·x)/drive over x from −1 to 1, plus in curveF1 a running trapezoid sum of those
// samples that starts at 0.
StaticCurveSet makeTransformerLikeSet()
{
    constexpr int n = 2048;
    StaticCurveSet set;
    set.tableSize = n;
    for (int i = 0; i < 10; ++i)
    {
        StaticCurve c;
        c.gainNorm = static_cast<float> (i) / 9.0f;
        // Drive climbs from −24 dB to +24 dB in 48/9 dB steps: curve 0 gets about 0.063, curve 9
        // about 15.85.
        const double drive = std::pow (10.0, (-24.0 + 48.0 * i / 9.0) / 20.0);
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
        {
            const double x = -1.0 + 2.0 * k / (n - 1);
            const double y = std::tanh (drive * x) / drive;
            // The first entry has no predecessor for the trapezoid, so its sum stays 0.
            if (k > 0)
                sum += 0.5 * (static_cast<double> (c.curve.back()) + y) / (n - 1);
            c.curve.push_back (static_cast<float> (y));
            c.curveF1.push_back (static_cast<float> (sum));
        }
        set.curves.push_back (std::move (c));
    }
    set.loaded = true;
    set.hasAntiderivative = true;
    return set;
}

// A 1 kHz sine at 176.4 kHz (4x oversampling), peaking just above full scale.
std::vector<float> makeSignal()
{
    // At 176.4 samples per cycle, 4096 samples hold about 23 cycles.
    std::vector<float> s (4096);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (1.1 * std::sin (2.0 * 3.141592653589793 * 1000.0 * static_cast<double> (i) / 176400.0));
    return s;
}

void curveLookup (benchmark::State& state)
{
    // Tables and signal are built before the timed loop, so only the per-sample calls are
    // measured.
    const auto set = makeTransformerLikeSet();
    const auto signal = makeSignal();
    for (auto _ : state)
        for (const float x : signal)
            benchmark::DoNotOptimize (set.lookup (x, 0.61f));
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (signal.size()));
}
BENCHMARK (curveLookup);

void curveAntiderivativeStep (benchmark::State& state)
{
    const auto set = makeTransformerLikeSet();
    const auto signal = makeSignal();
    for (auto _ : state)
    {
        // Each pass restarts from zero, so every iteration times the same sequence.
        float previous = 0.0f;
        for (const float x : signal)
        {
            benchmark::DoNotOptimize (set.processAntiderivative (x, previous, 0.61f));
            previous = x;
        }
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (signal.size()));
}
BENCHMARK (curveAntiderivativeStep);

void clipperAntiderivativeStep (benchmark::State& state)
{
    const auto signal = makeSignal();
    for (auto _ : state)
    {
        double previous = 0.0;
        for (const float s : signal)
        {
            // Scaling by 1.5 pushes the 1.1 peaks to 1.65, deep into the clipper.
            const double w = 1.5 * s;
            const double d = w - previous;
            // Steps smaller than 1e-5 would make the divided difference divide by almost zero, so
            // the clipper at the midpoint is used instead.
            const double y = std::abs (d) > 1e-5
                                 ? (softClipIntegral (w, 0.501, 0.501, 0.909) - softClipIntegral (previous, 0.501, 0.501, 0.909)) / d
                                 : softClip ((w + previous) * 0.5, 0.501, 0.501, 0.909);
            benchmark::DoNotOptimize (y);
            previous = w;
        }
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (signal.size()));
}
BENCHMARK (clipperAntiderivativeStep);
} // namespace
