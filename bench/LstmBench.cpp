// One LSTM step per size, for one channel and for a stereo pair, next to the
// arithmetic limit of the machine running the benchmark.
//
// Arithmetic limit: one step of H units costs 4H x H recurrent, 4H x 2 input
// and H dense multiply-adds (37 728 for H = 96). BM_FmaPeak measures how many
// 8-lane fused multiply-adds per second this core retires with enough
// independent chains to fill every FMA port; the step benchmarks report
// "xLimit", their time divided by multiply-adds / peak rate.

#include "models/LstmModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int multiplyAddsPerStep (int H)
{
    return 4 * H * H + 4 * H * 2 + H;
}

constexpr int fmaChainCount = 12;

/** 12 independent FMA chains (two FMA ports x 4 cycles latency, with room to
    spare), iterations x 12 x 8 multiply-adds. Written in assembly so that the
    register allocation cannot add loads or spills to the loop. */
__attribute__ ((noinline)) void fmaChains (long iterations)
{
    __asm__ volatile (
        "vxorps %%ymm0, %%ymm0, %%ymm0\n\t"
        "vmovaps %%ymm0, %%ymm1\n\t vmovaps %%ymm0, %%ymm2\n\t vmovaps %%ymm0, %%ymm3\n\t"
        "vmovaps %%ymm0, %%ymm4\n\t vmovaps %%ymm0, %%ymm5\n\t vmovaps %%ymm0, %%ymm6\n\t"
        "vmovaps %%ymm0, %%ymm7\n\t vmovaps %%ymm0, %%ymm8\n\t vmovaps %%ymm0, %%ymm9\n\t"
        "vmovaps %%ymm0, %%ymm10\n\t vmovaps %%ymm0, %%ymm11\n\t"
        "vmovaps %%ymm0, %%ymm12\n\t vmovaps %%ymm0, %%ymm13\n\t"
        "1:\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm0\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm1\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm2\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm3\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm4\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm5\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm6\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm7\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm8\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm9\n\t"
        "vfmadd231ps %%ymm12, %%ymm13, %%ymm10\n\t vfmadd231ps %%ymm12, %%ymm13, %%ymm11\n\t"
        "dec %0\n\t"
        "jnz 1b\n\t"
        "vzeroupper"
        : "+r"(iterations)
        :
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
          "xmm12", "xmm13", "cc");
}

/** This thread's CPU time: on a shared machine, time spent waiting for a
    core must not count as time the FMA units took. */
double threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e9 + (double) t.tv_nsec;
}

/** Scalar multiply-adds per nanosecond at the FMA peak, measured once (the
    best of several runs). */
double peakMultiplyAddsPerNs()
{
    static const double peak = []
    {
        constexpr long iterations = 20'000'000;
        fmaChains (iterations / 10); // let the clock settle

        double best = 0.0;
        for (int run = 0; run < 5; ++run)
        {
            const auto start = threadCpuNanoseconds();
            fmaChains (iterations);
            const auto ns = threadCpuNanoseconds() - start;
            best = std::max (best, (double) iterations * fmaChainCount * 8.0 / ns);
        }
        return best;
    }();

    return peak;
}

void BM_FmaPeak (benchmark::State& state)
{
    constexpr long iterations = 100'000;
    for (auto _ : state)
        fmaChains (iterations);

    state.SetItemsProcessed (state.iterations() * iterations * fmaChainCount * 8);
    state.counters["MAC/ns"] = peakMultiplyAddsPerNs();
}

LstmStateDict randomDict (int H, LstmDenseWeights& dense)
{
    std::mt19937 rng (17);
    const float range = 2.0f / std::sqrt ((float) H);
    std::uniform_real_distribution<float> dist (-range, range);
    auto rows = [&] (int count, int width)
    {
        std::vector<std::vector<float>> r ((size_t) count, std::vector<float> ((size_t) width));
        for (auto& row : r)
            for (auto& v : row)
                v = dist (rng);
        return r;
    };

    LstmStateDict dict;
    dict.kernelWeights = rows (2, 4 * H);
    dict.recurrentWeights = rows (H, 4 * H);
    dict.bias = rows (1, 4 * H)[0];
    dense.weights = rows (1, H);
    dense.bias = { 0.01f };
    return dict;
}

template <int H>
std::unique_ptr<LstmModel<H>> makeModel()
{
    auto model = std::make_unique<LstmModel<H>>();
    LstmDenseWeights dense;
    const auto dict = randomDict (H, dense);
    model->setWeights (dict, dense);
    return model;
}

std::vector<float> testSignal()
{
    std::vector<float> signal (4096);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (auto& v : signal)
        v = dist (rng);
    return signal;
}

void reportAgainstLimit (benchmark::State& state, int H, int channels)
{
    const double macs = (double) multiplyAddsPerStep (H) * channels;
    state.SetItemsProcessed (state.iterations() * channels); // channel-steps
    state.counters["MAC/step"] = macs;
    state.counters["limit_ns"] = macs / peakMultiplyAddsPerNs();
    // The step time over the limit is the ratio of the limit rate to the
    // achieved rate: both are expressed as rates so the counter needs no timer.
    state.counters["xLimit"] = benchmark::Counter (macs / peakMultiplyAddsPerNs() * 1e-9,
                                                   benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <int H>
void BM_LstmStepOneChannel (benchmark::State& state)
{
    auto model = makeModel<H>();
    const auto signal = testSignal();
    size_t i = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (model->step (0, signal[i], 0.5f));
        i = (i + 1) & (signal.size() - 1);
    }

    reportAgainstLimit (state, H, 1);
}

template <int H>
void BM_LstmStepStereoPair (benchmark::State& state)
{
    auto model = makeModel<H>();
    const auto signal = testSignal();
    size_t i = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (model->stepPair ({ signal[i], signal[(i + 7) & (signal.size() - 1)] }, 0.5f));
        i = (i + 1) & (signal.size() - 1);
    }

    reportAgainstLimit (state, H, 2);
}

/** What a pair costs when stepped as two single channels, for comparison. */
template <int H>
void BM_LstmStepTwoChannelsSeparately (benchmark::State& state)
{
    auto model = makeModel<H>();
    const auto signal = testSignal();
    size_t i = 0;

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (model->step (0, signal[i], 0.5f));
        benchmark::DoNotOptimize (model->step (1, signal[(i + 7) & (signal.size() - 1)], 0.5f));
        i = (i + 1) & (signal.size() - 1);
    }

    reportAgainstLimit (state, H, 2);
}

template <int H>
void BM_LstmRestoreWarmState (benchmark::State& state)
{
    auto model = makeModel<H>();
    for (auto _ : state)
    {
        model->restoreWarmState();
        benchmark::ClobberMemory();
    }
}
}

// With --benchmark_repetitions=N the "min" row is the figure to quote on a
// shared machine: other processes only ever make a run slower.
double fastest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

BENCHMARK (BM_FmaPeak)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepOneChannel<32>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepStereoPair<32>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepTwoChannelsSeparately<32>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepOneChannel<64>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepStereoPair<64>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepTwoChannelsSeparately<64>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepOneChannel<96>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepStereoPair<96>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmStepTwoChannelsSeparately<96>)->ComputeStatistics ("min", fastest);
BENCHMARK (BM_LstmRestoreWarmState<96>);
