// What a host sees of the chunk processing through the built bundle: the main
// bypass with its latency, the silent and fading chunks around
// discontinuities, and the identities of an idle chain.

#include "tests/e2e/BundleFixture.h"
#include "tools/host/TestSignals.h"

#include <vector>

namespace
{
constexpr float oversample1x = 0.0f, oversample2x = 0.5f, oversample4x = 1.0f;

enum class Expect
{
    silent,
    fadeIn,
    full
};

class BundleChunkTest : public BundleTest
{
protected:
    // One host block of constant input, classified as a silent, fading-in or
    // untouched block of an idle chain (whose latency delay is full of the
    // same constant).
    template <typename Sample>
    void expectBlock (int N, Expect expected, const std::string& where)
    {
        constexpr Sample level = (Sample) 0.25;
        juce::AudioBuffer<Sample> block (2, N);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), level, N);
        host.processBlock (block);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < N; ++k)
            {
                const Sample want = expected == Expect::silent ? Sample (0)
                                    : expected == Expect::full ? level
                                                               : level * ((Sample) (k + 1) / (Sample) N);
                ASSERT_EQ (block.getSample (c, k), want) << where << ", channel " << c << " sample " << k;
            }
    }

    // Constant input through an idle chain across a switch change made just
    // now: 5 ms (240 samples at 48 kHz) down under the old settings, silent
    // for the latency of the new ones, 5 ms up. Into or out of the main
    // bypass the bypass signal (the same constant) takes the share the
    // processed output lacks, so the output stays where it is.
    void expectSwitchFade (int N, int hold, bool crossfade, const std::string& after)
    {
        constexpr float level = 0.25f;
        const int fade = 240, total = 2 * fade + hold + N;
        juce::AudioBuffer<float> output (2, ((total + N - 1) / N) * N);
        for (int start = 0; start < output.getNumSamples(); start += N)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, N);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), level, N);
            host.processBlock (block);
        }
        for (int c = 0; c < 2; ++c)
            for (int t = 0; t < output.getNumSamples(); ++t)
            {
                const double gain = t < fade ? (double) (fade - 1 - t) / fade
                                    : t < fade + hold ? 0.0
                                                      : std::min (1.0, (double) (t - fade - hold + 1) / fade);
                const double want = crossfade ? level : level * gain;
                ASSERT_NEAR (output.getSample (c, t), want, 1.0e-7) << after << ", channel " << c << " sample " << t;
            }
    }

    template <typename Sample>
    void expectBlocks (int N, const std::vector<Expect>& expected, const std::string& after)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            expectBlock<Sample> (N, expected[i], "block " + std::to_string (i + 1) + " after " + after);
    }

    // Runs `input` through in the prepared block size and precision and
    // returns the output, widened to double.
    juce::AudioBuffer<double> render (const juce::AudioBuffer<float>& input)
    {
        juce::AudioBuffer<double> output (input.getNumChannels(), input.getNumSamples());
        if (host.settings().doublePrecision)
        {
            for (int c = 0; c < input.getNumChannels(); ++c)
                for (int k = 0; k < input.getNumSamples(); ++k)
                    output.setSample (c, k, (double) input.getSample (c, k));
            host.process (output);
        }
        else
        {
            auto work = input;
            host.process (work);
            for (int c = 0; c < input.getNumChannels(); ++c)
                for (int k = 0; k < input.getNumSamples(); ++k)
                    output.setSample (c, k, (double) work.getSample (c, k));
        }
        return output;
    }

    void renderSilence (int samples)
    {
        juce::AudioBuffer<float> silence (2, samples);
        silence.clear();
        render (silence);
    }
};
} // namespace

TEST_F (BundleChunkTest, MainBypassPassesTheInputDelayedByTheReportedLatency)
{
    for (float order : { oversample1x, oversample2x, oversample4x })
        for (bool doublePrecision : { false, true })
        {
            SCOPED_TRACE ("oversample " + juce::String (order) + (doublePrecision ? ", double" : ", float"));
            set ("bypass", 0.0f);
            set ("oversample", order);
            prepare (48000.0, 128, 2, 2, doublePrecision);
            const int latency = host.latencySamples();
            EXPECT_EQ (latency, order == oversample1x ? 0 : 97);

            // Some programme first, so that a bypass path that replayed it would show.
            render (testsignals::whiteNoise (0.5f, 4096, 2, 5));
            set ("bypass", 1.0f);
            const auto input = testsignals::whiteNoise (0.8f, 8192, 2, 21);
            const auto output = render (input);

            for (int c = 0; c < 2; ++c)
            {
                // The output crossfades into the bypass over 5 ms (240
                // samples); the bypass delay kept listening, so from then on
                // the output is the input delayed by the latency.
                for (int k = std::max (240, latency); k < input.getNumSamples(); ++k)
                    ASSERT_EQ (output.getSample (c, k), (double) input.getSample (c, k - latency))
                        << "channel " << c << " sample " << k;
            }
        }
}

TEST_F (BundleChunkTest, DiscontinuitiesFadeAfterPreparationByBlocksAndWhilePlayingByTime)
{
    using E = Expect;
    const int N = 256;   // longer than the latency: a latency delay refilled after a reset is full again
    makeChainIdle();
    set ("oversample", oversample1x);
    prepare (48000.0, N);
    expectBlocks<float> (N, { E::silent, E::fadeIn, E::full }, "loading (the first block leaves the construction-time bypass)");

    prepare (48000.0, N);
    expectBlocks<float> (N, { E::silent, E::silent, E::fadeIn, E::full }, "a second preparation");

    // Moved while playing, every switch fades, whatever the block size.
    set ("bypass", 1.0f);
    expectSwitchFade (N, 0, true, "main bypass on");
    set ("bypass", 0.0f);
    expectSwitchFade (N, 0, true, "main bypass off");

    set ("oversample", oversample2x);
    expectSwitchFade (N, 97, false, "1x to 2x");
    set ("oversample", oversample4x);
    expectSwitchFade (N, 97, false, "2x to 4x");

    set ("hpfTight", 1.0f);
    expectSwitchFade (N, 97, false, "a switch change");

    prepare (96000.0, N, 2, 2, true);
    expectBlocks<double> (N, { E::silent, E::silent, E::fadeIn, E::full }, "preparation for double precision");
    set ("invertPolarity", 1.0f);
    set ("invertPolarity", 0.0f);
    expectBlocks<double> (N, { E::full }, "a switch moved and back between two blocks");
}

TEST_F (BundleChunkTest, IdleChainIdentitiesHoldBitExact)
{
    struct Identity
    {
        const char* name;
        const char* id;
        float normalised;
        double factor;   // output = factor x input delayed by the latency
    };
    const Identity identities[] = {
        { "polarity invert gives the exact negative", "invertPolarity", 1.0f, -1.0 },
        { "dry/wet 0 gives the delayed dry signal", "dryWet", 0.0f, 1.0 },
        { "delta monitoring of an idle chain is silent", "deltaMonitor", 1.0f, 0.0 },
    };
    for (const auto& identity : identities)
    {
        juce::String error;
        ASSERT_TRUE (host.load (builtBundle(), error)) << error;   // a fresh instance with the defaults
        makeChainIdle();
        set (identity.id, identity.normalised);
        for (float order : { oversample1x, oversample4x })
            for (bool doublePrecision : { false, true })
            {
                SCOPED_TRACE (juce::String (identity.name) + ", oversample " + juce::String (order)
                              + (doublePrecision ? ", double" : ", float"));
                set ("oversample", order);
                prepare (44100.0, 64, 2, 2, doublePrecision);
                const int latency = host.latencySamples();
                renderSilence (640);   // past the fade after preparation
                const auto input = testsignals::whiteNoise (0.9f, 6000, 2, 8);
                const auto output = render (input);
                for (int c = 0; c < 2; ++c)
                    for (int k = latency; k < input.getNumSamples(); ++k)
                        ASSERT_EQ (output.getSample (c, k), identity.factor * (double) input.getSample (c, k - latency))
                            << "channel " << c << " sample " << k;
            }
    }
}

TEST_F (BundleChunkTest, OrderChangedWhileBypassedKeepsTheBypassSignalWholeThroughTheRelease)
{
    // While bypassed an order change waits; it takes effect as the bypass is
    // released, under the crossfade from the bypass signal to the processed
    // one. The bypass signal must carry on with the delay it had until its
    // share has gone: moved to the new latency at once (0 to 97 samples), it
    // would jump back in time in the middle of the crossfade.
    constexpr double rate = 48000.0;
    constexpr int N = 256;
    // A 150 Hz sine at -12 dBFS moves by at most 0.0049 from one sample to the next.
    const float largestSineStep = 0.25f * juce::MathConstants<float>::twoPi * 150.0f / (float) rate;
    const std::pair<float, float> changes[] = { { oversample1x, oversample2x },
                                                { oversample2x, oversample1x },
                                                { oversample1x, oversample4x } };
    for (const auto& [from, to] : changes)
    {
        SCOPED_TRACE ("oversample " + juce::String (from) + " to " + juce::String (to) + " while bypassed");
        makeChainIdle();
        set ("bypass", 0.0f);
        set ("oversample", from);
        prepare (rate, N);
        auto audio = testsignals::sine (rate, 150.0, 0.25f, 40 * N, 2);
        auto part = [&audio] (int firstBlock, int blocks)
        { return juce::AudioBuffer<float> (audio.getArrayOfWritePointers(), 2, firstBlock * N, blocks * N); };

        auto settling = part (0, 10);   // past the fades after preparation
        host.process (settling);
        set ("bypass", 1.0f);
        auto intoBypass = part (10, 10);
        host.process (intoBypass);
        set ("oversample", to);
        auto whileBypassed = part (20, 5);
        host.process (whileBypassed);
        set ("bypass", 0.0f);
        auto release = part (25, 15);
        host.process (release);

        for (int c = 0; c < 2; ++c)
            for (int k = 10 * N + 1; k < audio.getNumSamples(); ++k)
                ASSERT_LT (std::abs (audio.getSample (c, k) - audio.getSample (c, k - 1)), 2.0f * largestSineStep)
                    << "channel " << c << " sample " << k;
    }
}
