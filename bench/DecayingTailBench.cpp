// Whether decaying tails slow the plug-in down: whole host blocks (512 samples
// at 48 kHz, 2x, stereo, every stage on) of steady programme against a +40 dBFS
// burst followed by silence, in which every filter, network and hysteresis
// state decays toward zero. States that reach the denormal range cost many
// times more per operation on x86 unless flush-to-zero is on, so the silence
// case running clearly slower than the programme case means a denormal stall.
//
// Arguments: model mode (-1: the static curves), then 0 for programme or 1
// for burst and decay. "rt" is the real-time factor of the 33 blocks timed
// per iteration (about 350 ms of audio).

#include "bench/PreparedProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace benchsupport;

constexpr int blocksPerIteration = 33;

juce::AudioBuffer<float> programmeBlock (float gain)
{
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < hostBlock; ++k)
            buffer.setSample (c, k, gain * (0.3f * std::sin (0.03f * (float) k) + 0.1f * (random.nextFloat() - 0.5f)));
    return buffer;
}

void BM_HostBlocks (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool burstAndDecay = state.range (1) != 0;
    auto processor = preparedProcessor (mode, true);
    const auto programme = programmeBlock (1.0f);
    const auto burst = programmeBlock (100.0f);
    juce::AudioBuffer<float> work (2, hostBlock);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerIteration; ++b)
        {
            if (! burstAndDecay)
                work.makeCopyOf (programme, true);
            else if (b == 0)
                work.makeCopyOf (burst, true);
            else
                work.clear();
            processor->processBlock (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
    }
    state.counters["rt"] = benchmark::Counter ((double) state.iterations() * blocksPerIteration * hostBlock / hostRate,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK (BM_HostBlocks)
    ->ArgsProduct ({ { -1, 2, 6 }, { 0, 1 } })
    ->ArgNames ({ "mode", "decay" })
    ->Unit (benchmark::kMillisecond);
} // namespace
