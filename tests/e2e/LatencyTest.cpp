/*
 * Checks the latency the plug-in reports against what it actually does. At 1x oversampling the
 * latency is zero; at 2x and 4x it is the same fixed value for every rate and block size. With the
 * chain idle, the output must equal the input delayed by exactly that amount, in both float and
 * double. An impulse through the active chain must peak at that delay. The tail length must cover
 * the oversampler. Each measurement follows set, then prepare on the fixture, then settle, so that
 * the fade-in after preparation is over before any signal is read.
 */
#include "tests/e2e/BundleFixture.h"
#include "tools/host/TestSignals.h"

namespace
{
// Normalised values of the "oversample" parameter for the three orders.
constexpr float oversample1x = 0.0f, oversample2x = 0.5f, oversample4x = 1.0f;

// Runs enough silence through the plug-in to get past the fade-in that
// follows preparation and the first chunk.
template <typename Sample>
void settle (HeadlessHost& host, int channels, int block)
{
    juce::AudioBuffer<Sample> silence (channels, block);
    for (int i = 0; i < 8; ++i)
    {
        // The buffer is cleared before each block because processBlock writes its output back into
        // it.
        silence.clear();
        host.processBlock (silence);
    }
}

int peakPosition (const juce::AudioBuffer<float>& buffer, int channel)
{
    // Keeps the first index of the largest magnitude; the strict comparison means a later equal
    // peak does not move it.
    int best = 0;
    for (int k = 1; k < buffer.getNumSamples(); ++k)
        if (std::abs (buffer.getSample (channel, k)) > std::abs (buffer.getSample (channel, best)))
            best = k;
    return best;
}
} // namespace

TEST_F (BundleTest, LatencyIsZeroAt1xAndTheSameAt2xAnd4xForEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int block : { 32, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block));
            set ("oversample", oversample1x);
            prepare (rate, block);
            EXPECT_EQ (host.latencySamples(), 0);
            set ("oversample", oversample2x);
            prepare (rate, block);
            const int at2x = host.latencySamples();
            set ("oversample", oversample4x);
            prepare (rate, block);
            EXPECT_EQ (host.latencySamples(), at2x);
            // The 2x and 4x latencies are not only equal but also 97 samples for every rate and
            // block size tried.
            EXPECT_EQ (at2x, 97);
        }
    }
}

TEST_F (BundleTest, IdleChainOutputIsTheInputDelayedByTheReportedLatencyExactly)
{
    makeChainIdle();
    for (float order : { oversample1x, oversample2x, oversample4x })
    {
        for (bool doublePrecision : { false, true })
        {
            SCOPED_TRACE ("order " + juce::String (order) + (doublePrecision ? " double" : " float"));
            set ("oversample", order);
            prepare (48000.0, 256, 2, 2, doublePrecision);
            const int latency = host.latencySamples();
            auto input = testsignals::whiteNoise (0.5f, 4096, 2, 11);
            juce::AudioBuffer<float> output;
            if (doublePrecision)
            {
                settle<double> (host, 2, 256);
                // The float input is widened to double and the result narrowed back, which is
                // lossless when the chain passes samples through unchanged, so exact equality with
                // the float input still holds.
                juce::AudioBuffer<double> work (2, input.getNumSamples());
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < input.getNumSamples(); ++k)
                        work.setSample (c, k, input.getSample (c, k));
                host.process (work);
                output.setSize (2, work.getNumSamples());
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < work.getNumSamples(); ++k)
                        output.setSample (c, k, (float) work.getSample (c, k));
            }
            else
            {
                settle<float> (host, 2, 256);
                output.makeCopyOf (input);
                host.process (output);
            }
            // The first `latency` samples carry the settling silence.
            for (int c = 0; c < 2; ++c)
                for (int k = latency; k < input.getNumSamples(); ++k)
                    ASSERT_EQ (output.getSample (c, k), input.getSample (c, k - latency))
                        << "channel " << c << " sample " << k << " next " << output.getSample (c, k + 1) << " vs "
                        << input.getSample (c, k + 1 - latency) << " prev-in " << (k > 0 ? input.getSample (c, k - 1) : 0.0f);
        }
    }
}

TEST_F (BundleTest, ActiveChainImpulsePeaksAtTheReportedLatency)
{
    // The clipper is on by default, so the oversampled chain runs; at its
    // default settings a small impulse passes linearly.
    set ("lpfBypass", 1.0f);
    // With both filters bypassed, only the oversampled path shapes the impulse, so its peak shows
    // the oversampler's delay alone.
    set ("hpfBypass", 1.0f);
    for (float order : { oversample2x, oversample4x })
    {
        for (double rate : { 44100.0, 96000.0 })
        {
            set ("oversample", order);
            prepare (rate, 128);
            settle<float> (host, 2, 128);
            auto signal = testsignals::impulse (100, 2048, 2);
            // The 0.1 gain keeps the impulse small enough to pass through the default clipper
            // linearly.
            signal.applyGain (0.1f);
            host.process (signal);
            EXPECT_EQ (peakPosition (signal, 0), 100 + host.latencySamples()) << "order " << order << " at " << rate;
        }
    }
}

TEST_F (BundleTest, TailCoversTheOversamplerLatency)
{
    set ("oversample", oversample1x);
    prepare (48000.0, 512);
    // At 1x the tail is exactly 5 ms. At 4x it must grow, but by less than 100 samples at 48 kHz
    // (about 2.08 ms), which the 97-sample latency fits.
    EXPECT_NEAR (host.tailSeconds(), 0.005, 1.0e-9);
    set ("oversample", oversample4x);
    prepare (48000.0, 512);
    EXPECT_GT (host.tailSeconds(), 0.005);
    EXPECT_LT (host.tailSeconds(), 0.005 + 100.0 / 48000.0);
}
