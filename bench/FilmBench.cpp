// Cost of the FiLM dilated-convolution stages: one block of 512 frames through
// one model, and a stereo stage of a bank as the chain runs it, for each of
// the three variants; plus the heap held by the three banks prepared for
// small and very large host blocks.

#include "models/FilmDocumentLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#if defined(__GLIBC__)
 #include <malloc.h>
#endif
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int blockFrames = 512;

// Random weights of trained magnitudes, laid in directly: the benchmark
// measures inference, not loading.
template <int Layers, int Channels>
void fillRandom (FilmConvModel<Layers, Channels>& model, uint32_t seed)
{
    using Model = FilmConvModel<Layers, Channels>;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    auto random = [&] { return uniform (rng); };

    for (int l = 0; l < Layers; ++l)
    {
        const int rows = Model::kernelSize * Model::inChannelsOf (l);
        typename Model::Kernel kernel = Model::Kernel::NullaryExpr (rows, Channels, random) / std::sqrt (float (rows));
        model.setConvLayer (l, kernel, Model::ChannelRow::NullaryExpr (random) * 0.1f);
    }

    model.setResidualProjection (Model::ResidualWeight::NullaryExpr (random), Model::ChannelRow::NullaryExpr (random) * 0.1f);
    model.setFilmGenerator (Model::FilmVector::NullaryExpr (random) * 0.3f, 1.0f + Model::FilmVector::NullaryExpr (random) * 0.2f);
    model.setConditioning (0.5f);
}

std::vector<float> benchSignal (int frames)
{
    std::vector<float> signal (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        signal[size_t (i)] = 0.4f * std::sin (0.02f * float (i)) + 0.2f * std::sin (0.37f * float (i));
    return signal;
}

template <int Layers, int Channels>
void filmModelBlock (benchmark::State& state)
{
    auto model = std::make_unique<FilmConvModel<Layers, Channels>>();
    fillRandom (*model, 1);

    std::vector<ConditionedSample> frames (blockFrames);
    const auto signal = benchSignal (blockFrames);
    for (int i = 0; i < blockFrames; ++i)
        frames[size_t (i)] = { signal[size_t (i)], 0.5f };

    std::vector<float> skipSum (size_t (blockFrames) * Channels);

    for (auto _ : state)
    {
        model->processStack (frames.data(), skipSum.data(), blockFrames);
        benchmark::DoNotOptimize (skipSum.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    // Multiply-adds of the kernels alone: frames x sum over layers of 3 Cin x C.
    const double macs = double (blockFrames) * (3.0 * 2 * Channels + (Layers - 1) * 3.0 * Channels * Channels);
    state.counters["GFLOP/s"] = benchmark::Counter (2.0 * macs, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}

template <typename Bank, typename Sample>
void filmBankStereoStage (benchmark::State& state)
{
    auto bank = std::make_unique<Bank>();
    for (int ch = 0; ch < 2; ++ch)
        fillRandom (bank->tube[size_t (ch)], 7);
    bank->tubeHeadWeights.setConstant (0.1f);
    bank->prepare (blockFrames);

    const auto signal = benchSignal (blockFrames);
    const std::vector<Sample> left (signal.begin(), signal.end()), right (signal.rbegin(), signal.rend());
    const Sample* channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        bank->processTube (channels, blockFrames, 2, 1.0f, 0.5f);
        benchmark::DoNotOptimize (bank->modelOutput[0][1].data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
}

BENCHMARK_TEMPLATE (filmModelBlock, 10, 16)->Name ("FilmModelBlock512/Hybrid_10x16")->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmModelBlock, 20, 24)->Name ("FilmModelBlock512/HybridPlus_20x24")->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmModelBlock, 10, 8)->Name ("FilmModelBlock512/HybridMinus_10x8")->Unit (benchmark::kMicrosecond);

BENCHMARK_TEMPLATE (filmBankStereoStage, FilmHybridBank, float)->Name ("FilmBankStereoStage512/Hybrid_10x16/float")->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmBankStereoStage, FilmHybridPlusBank, float)->Name ("FilmBankStereoStage512/HybridPlus_20x24/float")->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmBankStereoStage, FilmHybridMinusBank, float)->Name ("FilmBankStereoStage512/HybridMinus_10x8/float")->Unit (benchmark::kMicrosecond);
BENCHMARK_TEMPLATE (filmBankStereoStage, FilmHybridPlusBank, double)->Name ("FilmBankStereoStage512/HybridPlus_20x24/double")->Unit (benchmark::kMicrosecond);

#if defined(__GLIBC__)
// Heap bytes in use, from the allocator itself (resident-set deltas would hide
// memory the allocator reuses between runs).
double heapBytesInUse()
{
    const auto info = mallinfo2();
    return double (info.uordblks) + double (info.hblkhd);
}

// The three banks as a processor holds them, prepared the way preparation does
// (4 x the host block for 4x oversampling), with every stage run once.
void filmBanksHeapMemory (benchmark::State& state)
{
    const int hostBlock = int (state.range (0));
    const int frames = 4 * hostBlock;
    double held = 0.0;

    for (auto _ : state)
    {
        const double before = heapBytesInUse();
        auto hybrid = std::make_unique<FilmHybridBank>();
        auto plus = std::make_unique<FilmHybridPlusBank>();
        auto minus = std::make_unique<FilmHybridMinusBank>();
        hybrid->prepare (frames);
        plus->prepare (frames);
        minus->prepare (frames);

        const auto signal = benchSignal (frames);
        const float* channels[] = { signal.data(), signal.data() };

        hybrid->processTube (channels, frames, 2, 1.0f, 0.5f);
        plus->processTube (channels, frames, 2, 1.0f, 0.5f);
        minus->processTube (channels, frames, 2, 1.0f, 0.5f);
        for (auto pattern : { false, true })
        {
            hybrid->processTransformer (channels, frames, 2, 1.0f, 0.5f, pattern);
            plus->processTransformer (channels, frames, 2, 1.0f, 0.5f, pattern);
            minus->processTransformer (channels, frames, 2, 1.0f, 0.5f, pattern);
        }

        held = heapBytesInUse() - before - double (signal.size() * sizeof (float));
    }

    state.counters["threeBanksMB"] = held / (1024.0 * 1024.0);
}

BENCHMARK (filmBanksHeapMemory)->Name ("FilmBanksHeapMemory/hostBlock")->Arg (512)->Arg (4096)->Arg (16384)->Iterations (1)->Unit (benchmark::kMillisecond);
#endif
} // namespace
