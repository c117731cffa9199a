#include "tests/e2e/ChainBundleFixture.h"

using namespace signalmeasures;

namespace
{
constexpr int impulseAt = 1000;
constexpr float impulseLevel = 0.05f; // -26 dBFS: every stage at its default shape is linear here
} // namespace

class LatencyInvariantTest : public ChainBundleTest
{
protected:
    // A small impulse through the plug-in, minus what the plug-in gives for
    // silence (a network's constant answer), so the response stands alone.
    juce::AudioBuffer<float> impulseResponse()
    {
        auto signal = testsignals::impulse (impulseAt, 4096, 2);
        signal.applyGain (impulseLevel);
        auto output = render (signal);
        const float baseline = output.getSample (0, 0);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < output.getNumSamples(); ++k)
                output.setSample (c, k, output.getSample (c, k) - baseline);
        return output;
    }

    // The sections of a combination (bit 0 tube, 1 transformer, 2 clipper,
    // 3 hysteresis, 4 shelves, 5 high-pass) with the tube and transformer at
    // their most linear settings.
    void useLinearSections (int combination)
    {
        Sections s;
        s.tube = (combination & 1) != 0;
        s.transformer = (combination & 2) != 0;
        s.clipper = (combination & 4) != 0;
        s.hysteresis = (combination & 8) != 0;
        s.shelves = (combination & 16) != 0;
        s.highPass = (combination & 32) != 0;
        useSections (s);
        setPercent ("tubeDrive", 0.0f);
        setPercent ("transTolerance", 0.0f);
    }
};

// The reported latency is where an impulse comes out, whichever sections run:
// each of tube, transformer and clipper either runs its anti-aliased form or
// a plain delay of the same length, and the other sections add no delay.
TEST_F (LatencyInvariantTest, ImpulsePeaksAtTheReportedLatencyForEveryCombinationOfSections)
{
    for (int order : { 1, 2 })
    {
        for (int combination = 0; combination < 64; ++combination)
        {
            SCOPED_TRACE ("order " + juce::String (order) + ", sections " + juce::String (combination));
            useLinearSections (combination);
            setSwitch ("standardMode", true);
            start (order);
            const auto response = impulseResponse();
            const int latency = host.latencySamples();
            EXPECT_GT (latency, 0);
            EXPECT_EQ (largestDeviation (response, 0, 0.0f), impulseAt + latency);
            EXPECT_EQ (largestDeviation (response, 1, 0.0f), impulseAt + latency);
        }
    }
}

// The same with the networks of every model mode in the tube and transformer
// sections (one test per mode, so that they run side by side).
class LatencyInvariantInModelMode : public LatencyInvariantTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (LatencyInvariantInModelMode, ImpulsePeaksAtTheReportedLatency)
{
    const int mode = GetParam();
    for (int order : { 1, 2 })
    {
        for (int combination : { 1, 2, 3, 15 })
        {
            SCOPED_TRACE ("order " + juce::String (order) + ", sections " + juce::String (combination));
            useLinearSections (combination);
            setSwitch ("standardMode", false);
            setModelMode (mode);
            start (order);
            const auto response = impulseResponse();
            EXPECT_EQ (largestDeviation (response, 0, 0.0f), impulseAt + host.latencySamples());
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModelMode, LatencyInvariantInModelMode, ::testing::Range (0, 7));

// Wet and dry mixed half and half: the wet path lines up with the dry copy to
// the sample, so the mix has no comb notches. The response of the mix is flat
// within 0.5 dB from 100 Hz to 16 kHz (a one-sample offset would cut 6 dB at
// 16 kHz).
TEST_F (LatencyInvariantTest, HalfWetMixShowsNoCombFiltering)
{
    for (int order : { 1, 2 })
    {
        for (int combination : { 1, 2, 4, 7, 15, 63 })
        {
            SCOPED_TRACE ("order " + juce::String (order) + ", sections " + juce::String (combination));
            useLinearSections (combination);
            setSwitch ("standardMode", true);
            setPercent ("dryWet", 50.0f);
            start (order);
            const auto response = impulseResponse();
            double lowest = 1.0e9, highest = 0.0;
            for (double frequency = 100.0; frequency <= 16000.0; frequency *= 1.2)
            {
                // The whole response: 1024 samples from just before the latency.
                const double gain = amplitudeAt (response, 0, impulseAt + host.latencySamples() - 512, 1024, frequency, rate);
                lowest = std::min (lowest, gain);
                highest = std::max (highest, gain);
            }
            EXPECT_LT (decibels (highest / lowest), 0.5);
        }
    }
}
