/*
 * Tests the processor shell and its preparation. It covers fresh-instance facts, the alive flag,
 * the alignment of the factory's instance, and the lowpass-scale limit and cutoff per rate. It
 * covers oversampling order and latency bookkeeping, whether the reported latency is the wet
 * path's true delay, and how blocks are cut into chunks. Parameters are set in plain units through
 * the host-notifying path. setRateAndBufferSizeDetails is called before prepareToPlay, as a host
 * would.
 */
#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"
#include "dsp/OversamplingCompensation.h"
#include "tests/unit/ChunkTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// setValueNotifyingHost takes a 0..1 value, so the plain value is converted through the
// parameter's range first.
void setPlain (TessivarProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}
} // namespace

TEST (ProcessorShell, FreshInstanceFacts)
{
    TessivarProcessor processor;
    EXPECT_EQ (processor.getName(), "ORV-707 Tessivar");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
    EXPECT_EQ (processor.preparedBlockSize, 512);
    EXPECT_EQ (processor.oversampledRate, 44100.0);
    EXPECT_TRUE (processor.aliveFlag != nullptr && processor.aliveFlag->load());
    // Before any prepare, the tail reports 0.01 s.
    EXPECT_NEAR (processor.getTailLengthSeconds(), 0.01, 1.0e-12) << "no sample rate known yet";
}

TEST (ProcessorShell, AliveFlagOutlivesTheProcessorAndReadsFalse)
{
    // The flag is shared, so this copy keeps it alive after the processor is destroyed, and the
    // false it was set to can still be read.
    std::shared_ptr<std::atomic<bool>> flag;
    {
        TessivarProcessor processor;
        flag = processor.aliveFlag;
    }
    EXPECT_FALSE (flag->load());
}

TEST (ProcessorShell, CreatePluginFilterGivesAnAlignedProcessor)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    ASSERT_NE (processor, nullptr);
    // The instance must sit on a 32-byte boundary.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (processor.get()) % 32, 0u);
}

TEST (Preparation, LowpassScaleLimitFollowsTheRate)
{
    struct Case
    {
        double rate;
        int index;
    };
    TessivarProcessor processor;
    // The limit index is 0 up to 48 kHz, 1 at 88.2 and 96 kHz, and 2 at 176.4 and 192 kHz.
    for (const auto c : { Case { 44100.0, 0 }, Case { 48000.0, 0 }, Case { 88200.0, 1 }, Case { 96000.0, 1 },
                          Case { 176400.0, 2 }, Case { 192000.0, 2 } })
    {
        processor.setRateAndBufferSizeDetails (c.rate, 256);
        processor.prepareToPlay (c.rate, 256);
        EXPECT_EQ (processor.maxLowpassScaleIndex.load(), c.index) << c.rate;
    }
}

TEST (Preparation, LowpassCutoffTable)
{
    TessivarProcessor processor;
    setPlain (processor, "lpfScale", 2.0f);
    // The limit is written directly rather than through prepareToPlay, so the cutoff is read at
    // chosen limits and rates. At 22050 and 32000 Hz the expected cutoffs are 0.45 of the rate,
    // e.g. 0.45 × 32000 = 14400.
    processor.maxLowpassScaleIndex = 0;
    EXPECT_NEAR (processor.getLowpassCutoff (44100.0), 18975.78, 1.0e-6);
    processor.maxLowpassScaleIndex = 2;
    EXPECT_NEAR (processor.getLowpassCutoff (192000.0), 75903.14, 1.0e-6);
    EXPECT_NEAR (processor.getLowpassCutoff (22050.0), 9922.5, 1.0e-6);
    EXPECT_NEAR (processor.getLowpassCutoff (32000.0), 14400.0, 1.0e-6);
}

TEST (Preparation, OversamplingOrderAndLatency)
{
    TessivarProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);

    setPlain (processor, "oversample", 0.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.oversamplingOrder, 0);
    // Oversample 0 gives no latency, no wet pad and a 0.005 s tail.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.wetPadDelay, 0);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 0.005, 1.0e-12);

    // bounceAutoOS overrides the oversample parameter with order 2: 4 × 48000 = 192000 Hz.
    processor.bounceAutoOS = true;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.oversamplingOrder, 2) << "Auto 4x forces the highest order";
    EXPECT_EQ (processor.getLatencySamples(), processor.totalLatency);
    EXPECT_DOUBLE_EQ (processor.oversampledRate, 192000.0);
    processor.bounceAutoOS = false;

    setPlain (processor, "oversample", 1.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), processor.totalLatency);
    // At 2x the filter has 64 taps, and its centre lies 32 samples in.
    EXPECT_EQ (processor.compensationTaps, 64);
    EXPECT_EQ (processor.compensationDelay, 32);

    // Releasing drops the oversampler, and the tail returns to 0.005 s.
    processor.releaseResources();
    EXPECT_EQ (processor.oversampler, nullptr);
    EXPECT_NEAR (processor.getTailLengthSeconds(), 0.005, 1.0e-12);
}

// 2x and 4x report one latency, the larger of the two configurations' own;
// the faster configuration pads its wet path by the difference. Two orders of
// different latency make a pad of 0 (or a latency of 0) show.
TEST (Preparation, BothOversampledOrdersReportTheLargerLatencyAndPadTheOther)
{
    for (const int block : { 64, 512 })
    {
        SCOPED_TRACE ("block " + juce::String (block));
        // Each order's own latency comes from the designer, with the extra delay the processor is
        // expected to use: 64 at 2x and 32 at 4x.
        const int own[3] = { 0, designOversamplingCompensation (1, block, nullptr, nullptr, nullptr, 64),
                             designOversamplingCompensation (2, block, nullptr, nullptr, nullptr, 32) };
        ASSERT_GT (own[1], 0);
        ASSERT_GT (own[2], 0);
        // The two orders must differ; otherwise a pad of zero would pass unseen.
        ASSERT_NE (own[1], own[2]);
        const int larger = std::max (own[1], own[2]);

        for (const int order : { 1, 2 })
        {
            SCOPED_TRACE ("order " + juce::String (order));
            TessivarProcessor processor;
            processor.setRateAndBufferSizeDetails (48000.0, block);
            setPlain (processor, "oversample", (float) order);
            processor.prepareToPlay (48000.0, block);
            ASSERT_EQ (processor.oversamplingOrder, order);
            EXPECT_EQ (processor.totalLatency, larger);
            EXPECT_EQ (processor.getLatencySamples(), larger);
            // The order with less latency pads its wet path by the difference, so both orders
            // report the same latency.
            EXPECT_EQ (processor.wetPadDelay, larger - own[order]);
        }
    }
}

// What the host is told is what it gets: a click through a running chain
// (one stage on, at unity, so the oversampled path is taken) comes out after
// exactly the reported latency at 2x and at 4x.
TEST (Preparation, ReportedLatencyIsTheDelayOfTheWetPath)
{
    constexpr int block = 128;
    // 40 blocks of 128 puts the click at sample 5120.
    constexpr int clickAt = 40 * block; // after the fade-in of a fresh preparation
    for (const float order : { chunktest::order2x, chunktest::order4x })
    {
        SCOPED_TRACE ("oversample " + juce::String (order));
        TessivarProcessor processor;
        chunktest::makeChainIdle (processor);
        setPlain (processor, "lowShelfBypass", 0.0f); // a shelf at 0 dB: transparent, but the chain runs
        setPlain (processor, "amplitudeLfo", 0.0f);
        setPlain (processor, "oversample", order);
        chunktest::prepare (processor, 48000.0, block);
        const int latency = processor.getLatencySamples();
        // A zero latency would make the peak check below pass without proving anything.
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> buffer (2, 60 * block);
        buffer.clear();
        buffer.setSample (0, clickAt, 0.5f);
        buffer.setSample (1, clickAt, 0.5f);
        chunktest::processInBlocks (processor, buffer, block);

        for (int c = 0; c < 2; ++c)
        {
            int peak = 0;
            // The peak moves only to a strictly larger magnitude, so the earliest loudest sample
            // wins.
            for (int k = 1; k < buffer.getNumSamples(); ++k)
                if (std::abs (buffer.getSample (c, k)) > std::abs (buffer.getSample (c, peak)))
                    peak = k;
            EXPECT_EQ (peak - clickAt, latency) << "channel " << c;
            // The peak must keep more than half of the click's 0.5, so it is the click itself.
            EXPECT_GT (std::abs (buffer.getSample (c, peak)), 0.25f);
        }
    }
}

TEST (Preparation, BlocksAreCutIntoChunksOfThePreparedSize)
{
    TessivarProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    processor.prepareToPlay (48000.0, 64);
    juce::MidiBuffer midi;

    struct Case
    {
        int samples;
        juce::uint64 chunks;
    };
    // Chunks are the sample count divided by 64, rounded up: 65 gives 2 and 640 gives 10. An empty
    // buffer and a one-sample buffer each count one chunk.
    for (const auto c : { Case { 64, 1 }, Case { 65, 2 }, Case { 0, 1 }, Case { 640, 10 }, Case { 1, 1 } })
    {
        juce::AudioBuffer<float> buffer (2, c.samples);
        buffer.clear();
        const auto before = processor.processedChunkCount;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.processedChunkCount - before, c.chunks) << c.samples << " samples";
    }
}

TEST (Preparation, BlockSizeBelowOneStillProcesses)
{
    TessivarProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 0);
    processor.prepareToPlay (48000.0, 0);
    // A requested block size of zero is raised above zero, so the 3000-sample block can still be
    // cut into chunks.
    EXPECT_GT (processor.preparedBlockSize, 0);
    juce::AudioBuffer<float> buffer (2, 3000);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.processedChunkCount, 0u);
}
