// Compensate Gain and Loudness Match: a signal of known level gives the trims
// they compute, the results reach the parameters through the message thread,
// silence gives no result, and a result never reaches a destroyed processor.

#include "tests/unit/ChunkTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <new>

using namespace chunktest;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;   // ten periods of 1 kHz: every chunk holds whole periods

void runMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// An idle chain at 1x, settled past its first fade.
std::unique_ptr<TessivarProcessor> makeIdleProcessor()
{
    auto processor = std::make_unique<TessivarProcessor>();
    makeChainIdle (*processor);
    setPlain (*processor, "oversample", order1x);
    prepare (*processor, rate, block);
    int position = 0;
    run<float> (*processor, [] (int, int) { return 0.0; }, 0.05, block, position);
    return processor;
}
} // namespace

TEST (CompensateGain, SineOfKnownPeakSetsTheInputTrimToTheReferenceLevel)
{
    struct Case
    {
        double peak;
        int refLevel;
        bool clipPostOutput;
        float inputTrim;   // dB; the parameter keeps a 0.1 dB grid
    };
    const Case cases[] = {
        { 0.1, 1, false, 2.0f },     // -20 dB peak to the -18 dB reference
        { 0.1, 0, false, 0.0f },     // already at the -20 dB reference
        { 0.5, 1, false, -12.0f },   // -6.02 dB
        { 1.0, 0, true, -20.0f },
        { 0.01, 1, false, 22.0f },
        { 0.001, 1, false, 24.0f },  // +42 dB clamped
        { 0.001, 0, true, 24.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("peak " + juce::String (c.peak) + ", refLevel " + juce::String (c.refLevel)
                      + (c.clipPostOutput ? ", clipper after the output trim" : ""));
        auto processor = makeIdleProcessor();
        processor->refLevel = c.refLevel;
        setPlain (*processor, "clipPostOutput", c.clipPostOutput ? 1.0f : 0.0f);
        setPlain (*processor, "compensateGain", 1.0f);
        int position = 0;
        run<float> (*processor, sine (rate, 1000.0, c.peak), 3.05, block, position);
        EXPECT_EQ (processor->compensateGainState, gainMatchDone);
        EXPECT_NEAR (plainValue (*processor, "inputTrim"), 0.0f, 1.0e-5f) << "applied on the message thread, not in the chunk";

        runMessages();
        EXPECT_NEAR (plainValue (*processor, "inputTrim"), c.inputTrim, 0.051f);
        EXPECT_EQ (plainValue (*processor, "compensateGain"), 0.0f);
        EXPECT_EQ (plainValue (*processor, "loudnessMatch"), c.clipPostOutput ? 0.0f : 1.0f)
            << "a loudness measurement follows unless the clipper sits after the output trim";

        // The parameter seen off closes the cycle.
        run<float> (*processor, sine (rate, 1000.0, c.peak), 0.02, block, position);
        EXPECT_EQ (processor->compensateGainState, gainMatchIdle);
    }
}

TEST (CompensateGain, SilenceOrAResidueBelowTheFloorGivesNoResult)
{
    for (double peak : { 0.0, 1.0e-6 })
    {
        SCOPED_TRACE ("peak " + juce::String (peak));
        auto processor = makeIdleProcessor();
        setPlain (*processor, "inputTrim", -3.0f);
        setPlain (*processor, "compensateGain", 1.0f);
        int position = 0;
        run<float> (*processor, sine (rate, 1000.0, peak), 3.05, block, position);
        runMessages();
        EXPECT_EQ (processor->compensateGainState, gainMatchDone);
        EXPECT_NEAR (plainValue (*processor, "inputTrim"), -3.0f, 1.0e-5f);
        EXPECT_EQ (plainValue (*processor, "compensateGain"), 1.0f) << "stays on until switched off";
        EXPECT_EQ (plainValue (*processor, "loudnessMatch"), 0.0f);
    }
}

TEST (LoudnessMatch, OutputTrimTakesBackWhatTheChainAdded)
{
    struct Case
    {
        float inputTrim, outputTrim, expectedOutputTrim;
    };
    // Idle chain: the output is the input times the input and output trims.
    // The measured difference is clamped to 24 dB, and so is the new trim.
    for (const auto c : { Case { 6.0f, 0.0f, -6.0f }, Case { -4.5f, 1.0f, 4.5f }, Case { 24.0f, 10.0f, -14.0f },
                          Case { 20.0f, -10.0f, -20.0f }, Case { -24.0f, -12.0f, 12.0f }, Case { 14.0f, -12.0f, -14.0f } })
    {
        SCOPED_TRACE ("input trim " + juce::String (c.inputTrim) + ", output trim " + juce::String (c.outputTrim));
        auto processor = makeIdleProcessor();
        setPlain (*processor, "inputTrim", c.inputTrim);
        setPlain (*processor, "outputTrim", c.outputTrim);
        int position = 0;
        const auto signal = noise (0.05, 5);
        run<float> (*processor, signal, 0.1, block, position);
        setPlain (*processor, "loudnessMatch", 1.0f);
        run<float> (*processor, signal, 1.0, block, position);
        // Switching it off during the measurement does not cancel it.
        setPlain (*processor, "loudnessMatch", 0.0f);
        run<float> (*processor, signal, 2.05, block, position);
        EXPECT_EQ (processor->loudnessMatchState.load(), gainMatchIdle) << "finished, and its parameter is seen off";
        EXPECT_NEAR (processor->loudnessMatchResultDb.load(), juce::jlimit (-24.0f, 24.0f, -(c.inputTrim + c.outputTrim)), 0.01f);

        runMessages();
        EXPECT_NEAR (plainValue (*processor, "outputTrim"), c.expectedOutputTrim, 0.051f);
        EXPECT_EQ (plainValue (*processor, "loudnessMatch"), 0.0f);
    }
}

TEST (LoudnessMatch, SilenceOnEitherSideGivesNoResult)
{
    auto processor = makeIdleProcessor();
    setPlain (*processor, "outputTrim", 2.0f);
    setPlain (*processor, "loudnessMatch", 1.0f);
    int position = 0;
    run<float> (*processor, [] (int, int) { return 0.0; }, 3.05, block, position);
    runMessages();
    EXPECT_EQ (processor->loudnessMatchState.load(), gainMatchDone);
    EXPECT_EQ (processor->loudnessMatchResultDb.load(), 0.0f);
    EXPECT_NEAR (plainValue (*processor, "outputTrim"), 2.0f, 1.0e-5f);
    EXPECT_EQ (plainValue (*processor, "loudnessMatch"), 1.0f) << "stays on until switched off";
}

TEST (Measurements, CompensateGainThenLoudnessMatchRestoresTheOutputLevel)
{
    auto processor = makeIdleProcessor();
    setPlain (*processor, "compensateGain", 1.0f);
    int position = 0;
    const auto signal = sine (rate, 1000.0, 0.1);
    run<float> (*processor, signal, 3.05, block, position);
    runMessages();
    ASSERT_NEAR (plainValue (*processor, "inputTrim"), 2.0f, 0.051f);
    ASSERT_EQ (plainValue (*processor, "loudnessMatch"), 1.0f);

    run<float> (*processor, signal, 3.1, block, position);
    runMessages();
    EXPECT_NEAR (plainValue (*processor, "outputTrim"), -2.0f, 0.051f);
    EXPECT_EQ (plainValue (*processor, "loudnessMatch"), 0.0f);
}

TEST (Measurements, ResultPostedBeforeTheProcessorIsDestroyedDoesNothing)
{
    // The processor lives in storage the test owns, so that after its
    // destruction the memory can be filled with a pattern: a callback that
    // touched the processor would follow garbage pointers and crash, or write.
    constexpr size_t alignment = alignof (TessivarProcessor);
    const size_t size = (sizeof (TessivarProcessor) + alignment - 1) / alignment * alignment;
    auto* storage = static_cast<unsigned char*> (std::aligned_alloc (alignment, size));
    ASSERT_NE (storage, nullptr);

    auto* processor = new (storage) TessivarProcessor();
    makeChainIdle (*processor);
    setPlain (*processor, "oversample", order1x);
    prepare (*processor, rate, block);
    setPlain (*processor, "compensateGain", 1.0f);
    int position = 0;
    run<float> (*processor, sine (rate, 1000.0, 0.1), 3.05, block, position);
    ASSERT_EQ (processor->compensateGainState, gainMatchDone) << "a result is waiting in the message queue";
    auto alive = processor->aliveFlag;

    processor->~TessivarProcessor();
    std::memset (storage, 0x5a, size);
    runMessages();

    EXPECT_FALSE (alive->load());
    bool untouched = true;
    for (size_t i = 0; i < size; ++i)
        untouched = untouched && storage[i] == 0x5a;
    EXPECT_TRUE (untouched) << "the callback wrote into the destroyed processor";
    std::free (storage);
}
