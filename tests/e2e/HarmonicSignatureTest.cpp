#include "tests/e2e/ChainBundleFixture.h"

using namespace signalmeasures;

namespace
{
constexpr float minus18dBFS = 0.12589254f;

// Amplitudes of the first five harmonics of 1 kHz over the last half second of
// a one-second render (500 whole periods).
std::array<double, 6> harmonicsOf1kHz (const juce::AudioBuffer<float>& output, double rate)
{
    std::array<double, 6> h {};
    for (int n = 1; n <= 5; ++n)
        h[(size_t) n] = amplitudeAt (output, 0, 24000, 24000, 1000.0 * n, rate);
    return h;
}
} // namespace

// The curve path at every oversampling order: a 1 kHz sine at -18 dBFS through
// the tube at full drive leads with the second harmonic (the triode's
// asymmetric operating point); through the transformer at full tolerance the
// odd harmonics dominate (a symmetric core).
TEST_F (ChainBundleTest, TubeLeadsWithTheSecondHarmonicAndTheTransformerWithOddOnes)
{
    for (int order : { 0, 1, 2 })
    {
        for (bool transformer : { false, true })
        {
            SCOPED_TRACE ((transformer ? "transformer, order " : "tube, order ") + juce::String (order));
            Sections s;
            s.tube = ! transformer;
            s.transformer = transformer;
            useSections (s);
            setSwitch ("standardMode", true);
            setPercent ("tubeDrive", 100.0f);
            setPercent ("transTolerance", 100.0f);
            start (order);
            const auto h = harmonicsOf1kHz (render (testsignals::sine (rate, 1000.0, minus18dBFS, 48000, 2)), rate);
            EXPECT_NEAR (decibels (h[1] / minus18dBFS), 0.0, 0.5) << "the stage keeps the small-signal level";
            if (transformer)
            {
                const double odd = std::hypot (h[3], h[5]), even = std::hypot (h[2], h[4]);
                EXPECT_GT (decibels (odd / even), 20.0) << "H2 " << decibels (h[2] / h[1]) << " H3 " << decibels (h[3] / h[1]);
            }
            else
            {
                EXPECT_GT (h[2], h[3]) << "H2 " << decibels (h[2] / h[1]) << " H3 " << decibels (h[3] / h[1]);
                EXPECT_GT (decibels (h[2] / h[1]), -40.0) << "an audible second harmonic";
            }
        }
    }
}

// A 9 kHz sine at 0 dBFS driven into saturation: every product of the
// distortion above 24 kHz folds back at 1x onto multiples of 3 kHz (at 48 kHz),
// away from the true harmonics at 9 and 18 kHz. The anti-aliased stages at 4x
// leave those folded products at least 20 dB lower than at 1x.
TEST_F (ChainBundleTest, AliasingOfASaturated9kHzSineIsAtLeast20dBLowerAt4xThanAt1x)
{
    struct Case
    {
        const char* name;
        bool clipper;
    };
    for (const auto c : { Case { "clipper, hard character, 12 dB drive", true }, Case { "tube curves at full drive", false } })
    {
        SCOPED_TRACE (c.name);
        double aliasPower[3] {};
        for (int order : { 0, 2 })
        {
            Sections s;
            s.clipper = c.clipper;
            s.tube = ! c.clipper;
            useSections (s);
            setSwitch ("standardMode", true);
            setPlain ("analogClipChar", 10.0f, 0.0f, 10.0f);
            setPlain ("analogClipTone", 12.0f, 0.0f, 24.0f);
            setPercent ("tubeDrive", 100.0f);
            start (order);
            const auto output = render (testsignals::sine (rate, 9000.0, 1.0f, 48000, 2));
            for (double folded : { 3000.0, 6000.0, 12000.0, 15000.0, 21000.0 })
                aliasPower[order] += std::pow (amplitudeAt (output, 0, 24000, 24000, folded, rate), 2.0);
            EXPECT_GT (amplitudeAt (output, 0, 24000, 24000, 9000.0, rate), 0.2) << "order " << order;
        }
        const double reductionDb = 10.0 * std::log10 (aliasPower[0] / aliasPower[2]);
        EXPECT_GE (reductionDb, 20.0) << "1x " << 10.0 * std::log10 (aliasPower[0]) << " dB";
    }
}
