/*
 * Checks the project's HalfBandOversampler against juce::dsp::Oversampling set to equiripple
 * half-band FIR filters at maximum quality, for orders 0 to 2 in float and double. A shared helper
 * takes multichannel noise up, bends it with tanh in place at the high rate, and brings it back
 * down, block by block through a cycled list of irregular sizes, so filter state is carried across
 * many block edges. Other tests check the tap pattern of each filter, that cutting the same input
 * differently changes no bit of output, and that reset leaves no trace of earlier input.
 */
#include <gtest/gtest.h>

#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <random>
#include <vector>

// The oversampler must behave as the framework's equiripple half-band one at
// maximum quality (same filters, latency and output, up to the rounding of a
// different summation), and give the same output however the host cuts its
// blocks.

namespace
{
// Uniform noise in [-1, 1) from a fixed mt19937 seed, so both oversamplers in a test get the very
// same input.
template <typename Sample>
std::vector<std::vector<Sample>> noise (int channels, int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    std::vector<std::vector<Sample>> x ((size_t) channels, std::vector<Sample> ((size_t) length));
    for (auto& ch : x)
        for (auto& v : ch)
            v = (Sample) dist (rng);
    return x;
}

// Runs x through up, an in-place map of the oversampled block, and down, in
// blocks of the given sizes (cycled); returns the host-rate output and the
// concatenated oversampled signal.
template <typename Oversampler, typename Sample>
std::pair<std::vector<std::vector<Sample>>, std::vector<std::vector<Sample>>>
run (Oversampler& os, const std::vector<std::vector<Sample>>& x, const std::vector<int>& blockSizes)
{
    const int channels = (int) x.size();
    const int length = (int) x[0].size();
    // out starts as a copy of x because each block is processed in place through pointers into it;
    // high records every oversampled sample before tanh overwrites it.
    std::vector<std::vector<Sample>> out = x, high ((size_t) channels);
    int start = 0;
    // The loop ends on length, not on b, and the last block is clipped to what remains. Example:
    // 3000 samples with sizes 256, 17, 1, 200, 64 run five full cycles of 538 (2690), then 256, 17
    // and 1 (2964), then min (200, 36) = 36.
    for (size_t b = 0; start < length; ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], length - start);
        std::vector<Sample*> pointers;
        for (auto& ch : out)
            pointers.push_back (ch.data() + start);
        // The block only views out at offset start, so whatever processSamplesDown writes lands in
        // out.
        juce::dsp::AudioBlock<Sample> block (pointers.data(), (size_t) channels, (size_t) n);
        auto up = os.processSamplesUp (block);
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                auto& v = up.getChannelPointer ((size_t) c)[i];
                high[(size_t) c].push_back (v);
                // Writing through the reference changes what processSamplesDown receives, so the
                // comparison also covers the downsampling of a signal with new high-frequency
                // content.
                v = std::tanh (Sample (1.5) * v); // something nonlinear to take back down
            }
        os.processSamplesDown (block);
        start += n;
    }
    return { out, high };
}

template <typename Sample>
void expectMatchesFramework (int order, Sample tolerance)
{
    // 256 is the largest size in the block list below, so no block exceeds what initProcessing
    // prepared for.
    constexpr int maxBlock = 256;
    // Two channels; the final true asks the framework for its maximum-quality filters.
    juce::dsp::Oversampling<Sample> reference (2, (size_t) order,
                                               juce::dsp::Oversampling<Sample>::filterHalfBandFIREquiripple, true);
    reference.initProcessing (maxBlock);
    HalfBandOversampler<Sample> ours (2, order);
    ours.initProcessing (maxBlock);

    EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
    EXPECT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

    const auto x = noise<Sample> (2, 3000, 7u);
    const std::vector<int> blocks { 256, 17, 1, 200, 64 };
    // Same input and same cuts for both, so any difference comes from the filtering alone.
    const auto [refOut, refHigh] = run (reference, x, blocks);
    const auto [out, high] = run (ours, x, blocks);

    for (size_t c = 0; c < 2; ++c)
    {
        // Equal lengths show that both produce the same number of oversampled samples at every
        // cut.
        ASSERT_EQ (high[c].size(), refHigh[c].size());
        for (size_t i = 0; i < high[c].size(); ++i)
            ASSERT_NEAR (high[c][i], refHigh[c][i], tolerance) << "oversampled, channel " << c << " sample " << i;
        for (size_t i = 0; i < out[c].size(); ++i)
            ASSERT_NEAR (out[c][i], refOut[c][i], tolerance) << "host rate, channel " << c << " sample " << i;
    }
}
} // namespace

TEST (HalfBandOversampler, MatchesTheFrameworkOversamplerAtEveryOrder)
{
    for (int order : { 0, 1, 2 })
    {
        SCOPED_TRACE (order);
        // Tolerances absorb only a different order of summation: about 2e-6 for float, 1e-13 for
        // double.
        expectMatchesFramework<float> (order, 2.0e-6f);
        expectMatchesFramework<double> (order, 1.0e-13);
    }
}

TEST (HalfBandOversampler, FiltersAreOddHalfBandsWithAnOddCentre)
{
    // The polyphase form relies on every tap at an even distance from the
    // centre (other than the centre) being zero.
    const HalfBandOversampler<double> os (2, 2);
    for (int stage : { 0, 1 })
        for (const auto* filter : { &os.getFilterUp (stage), &os.getFilterDown (stage) })
        {
            const int taps = (int) filter->size();
            // An odd centre means the tap count is 3 more than a multiple of 4 (7 taps: centre 3),
            // so taps 1 and 5 must be zero, while the end taps 0 and 6, at odd distance, need not
            // be.
            const int centre = (taps - 1) / 2;
            ASSERT_EQ (taps % 2, 1);
            EXPECT_EQ (centre % 2, 1);
            for (int k = 0; k < taps; ++k)
                if (k != centre && (k - centre) % 2 == 0)
                    EXPECT_NEAR ((*filter)[(size_t) k], 0.0, 1.0e-12) << "stage " << stage << " tap " << k;
        }
}

TEST (HalfBandOversampler, BlockSplitsGiveTheSameOutputBitForBit)
{
    for (int order : { 1, 2 })
    {
        const auto x = noise<float> (2, 2000, 11u);
        HalfBandOversampler<float> whole (2, order), split (2, order);
        whole.initProcessing (512);
        split.initProcessing (512);
        const auto a = run (whole, x, { 512 }).first;
        // Cuts of 1, 7, 8, 9, 300 and 3 cross every internal boundary differently from one 512
        // block; ASSERT_EQ demands exact equality, not a tolerance.
        const auto b = run (split, x, { 1, 7, 8, 9, 300, 3 }).first;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < a[c].size(); ++i)
                ASSERT_EQ (a[c][i], b[c][i]) << "order " << order << " channel " << c << " sample " << i;
    }
}

TEST (HalfBandOversampler, ResetForgetsThePast)
{
    const auto x = noise<double> (2, 600, 3u);
    const auto silence = std::vector<std::vector<double>> (2, std::vector<double> (300, 0.0));
    HalfBandOversampler<double> os (2, 2);
    os.initProcessing (128);
    run (os, x, { 128 });
    // With every delay line cleared, silence can only give exact zeros; any non-zero sample would
    // be left-over state from the noise.
    os.reset();
    const auto out = run (os, silence, { 128 }).first;
    for (const auto& ch : out)
        for (double v : ch)
            ASSERT_EQ (v, 0.0);
}
