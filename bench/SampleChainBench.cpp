// The sample chain on one host block of 512 samples at 2x (1024 samples per
// channel at the oversampled rate), stereo, every stage on: per model mode,
// and with a model-mode change on every call. Next to it, what a mode change
// costs when every loaded LSTM network runs its 512 warm-up steps instead of
// restoring the warmed state saved at load time.
//
// "rt" is the real-time factor at 48 kHz: the block's duration divided by the
// time it took (above 1 the chain keeps up; a mode change must not pull a
// block anywhere near 1).

#include "bench/PreparedProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace benchsupport;

std::unique_ptr<TessivarProcessor> preparedChain (int mode)
{
    return preparedProcessor (mode, false);
}


juce::AudioBuffer<float> programme (int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < samples; ++k)
            buffer.setSample (c, k, 0.3f * std::sin (0.01f * (float) k) + 0.1f * (random.nextFloat() - 0.5f));
    return buffer;
}

void reportRealTime (benchmark::State& state)
{
    state.counters["rt"] = benchmark::Counter ((double) state.iterations() * hostBlock / hostRate,
                                               benchmark::Counter::kIsRate);
}

void BM_ChainBlock (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    auto processor = preparedChain (mode);
    auto input = programme (2 * hostBlock);
    juce::AudioBuffer<float> work (2, 2 * hostBlock);
    for (auto _ : state)
    {
        work.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (work);
        processor->processAnalogChain (block, 1.0f, 0.8f, 0.8f);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    reportRealTime (state);
}
BENCHMARK (BM_ChainBlock)->DenseRange (-1, numModelModes - 1)->Unit (benchmark::kMicrosecond);

// Modes 2 and 3 alternate, so every call restores the warmed state of every
// loaded network and clears the FiLM histories before it runs.
void BM_ChainBlockWithModeChange (benchmark::State& state)
{
    auto processor = preparedChain (2);
    auto input = programme (2 * hostBlock);
    juce::AudioBuffer<float> work (2, 2 * hostBlock);
    bool toggle = false;
    for (auto _ : state)
    {
        processor->switchesInForce.modelMode = toggle ? 3 : 2;
        toggle = ! toggle;
        work.makeCopyOf (input, true);
        juce::dsp::AudioBlock<float> block (work);
        processor->processAnalogChain (block, 1.0f, 0.8f, 0.8f);
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    reportRealTime (state);
}
BENCHMARK (BM_ChainBlockWithModeChange)->Unit (benchmark::kMicrosecond);

// What the mode change itself costs: the restore of every loaded network
// against 512 warm-up steps of every loaded network.
void BM_ModeChangeRestoreWarmStates (benchmark::State& state)
{
    auto processor = preparedChain (2);
    for (auto _ : state)
    {
        processor->lstm32Bank.restoreWarmStates();
        processor->lstm64Bank.restoreWarmStates();
        processor->lstm96Bank.restoreWarmStates();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ModeChangeRestoreWarmStates)->Unit (benchmark::kMicrosecond);

void BM_ModeChangeWarmUpSteps (benchmark::State& state)
{
    auto processor = preparedChain (2);
    auto warm = [] (auto& bank)
    {
        bank.tube.warmUp (512);
        bank.transA.warmUp (512);
        bank.transB.warmUp (512);
    };
    for (auto _ : state)
    {
        warm (processor->lstm32Bank);
        warm (processor->lstm64Bank);
        warm (processor->lstm96Bank);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_ModeChangeWarmUpSteps)->Unit (benchmark::kMicrosecond);
} // namespace
