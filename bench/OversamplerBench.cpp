// One stereo block of 512 host samples up and back down at 2x and 4x: our
// polyphase half-band oversampler against the framework's, which has the
// same filters.

#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr int blockSize = 512;

// Two channels of a 0.5-amplitude sine, the second offset by 7 samples, so the channels carry
// different data.
juce::AudioBuffer<float> makeBlock()
{
    juce::AudioBuffer<float> block (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 7 * c)));
    return block;
}

// Shared by both oversamplers so that they run the same input and the same loop: up into the
// oversampler's own buffer, then down, which writes back into hostBlock.
template <typename Oversampler>
void upAndDown (benchmark::State& state, Oversampler& os)
{
    auto block = makeBlock();
    juce::dsp::AudioBlock<float> hostBlock (block);
    for (auto _ : state)
    {
        auto up = os.processSamplesUp (hostBlock);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        os.processSamplesDown (hostBlock);
        benchmark::ClobberMemory();
    }
    // One item is one host sample frame, so items per second compare directly with the 48 kHz host
    // rate.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void halfBandOversampler (benchmark::State& state)
{
    // The argument is the order: 1 gives 2x, 2 gives 4x.
    HalfBandOversampler<float> os (2, (int) state.range (0));
    // Sizes the internal buffers for blocks of up to 512 host samples; it has to run before any
    // processing.
    os.initProcessing (blockSize);
    upAndDown (state, os);
}
BENCHMARK (halfBandOversampler)->Name ("OversamplerBlock512/ours")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void frameworkOversampler (benchmark::State& state)
{
    juce::dsp::Oversampling<float> os (2, (size_t) state.range (0),
                                       juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true);
    os.initProcessing (blockSize);
    upAndDown (state, os);
}
BENCHMARK (frameworkOversampler)->Name ("OversamplerBlock512/framework")->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
