// Render speed of the reference model. The trainer renders an hour of 96 kHz
// audio per stage (346 M samples) on 8 processes; to finish in about five
// minutes each process needs roughly 150 k samples/s or more. One second of
// audio per iteration includes the renderer's 0.35 s gain calibration, as a
// real render call does.

#include "RefModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> programme (size_t n)
{
    // A mixture of a bass tone, a mid tone and noise at about -12 dBFS RMS.
    std::vector<float> x (n);
    unsigned state = 1u;
    for (size_t i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double noise = 2.0 * (state >> 8) / double (1u << 24) - 1.0;
        x[i] = float (0.3 * std::sin (2.0 * M_PI * 60.0 * double (i) / 96000.0)
                      + 0.2 * std::sin (2.0 * M_PI * 1300.0 * double (i) / 96000.0) + 0.05 * noise);
    }
    return x;
}

void renderStage (benchmark::State& state, refmodel::Stage stage)
{
    const std::vector<float> input = programme (96000); // one second
    for (auto _ : state)
        benchmark::DoNotOptimize (refmodel::render (stage, 0.75, input));
    state.SetItemsProcessed (int64_t (state.iterations()) * int64_t (input.size()));
}
} // namespace

BENCHMARK_CAPTURE (renderStage, tube, refmodel::Stage::Tube)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderStage, transformerA, refmodel::Stage::TransformerA)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (renderStage, transformerB, refmodel::Stage::TransformerB)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
