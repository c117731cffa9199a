// Silence in must give silence out, also right after the moments the chain
// starts its networks again: a model-mode change, the main bypass or a
// network section's bypass released, an oversampling-order change and a new
// preparation. A network that restarted from anything but its resting state
// on silence would replay that start for up to its receptive field (4092
// frames) or its recurrent settling time, as a thump in an otherwise silent
// track. Every model mode at 1x, 2x and 4x, through the built bundle.

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/SignalMeasures.h"

#include <functional>
#include <string>
#include <tuple>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr double ceilingDb = -90.0;
// Longer than the largest receptive field at 1x (4092 frames, 85 ms) and
// than the recurrent networks' settling from a cold start.
constexpr int measuredSamples = (int) rate;
constexpr int settleSamples = (int) (0.25 * rate);

using Case = std::tuple<int, int>;   // model mode, oversampling order

class SilenceAfterReset : public BundleTest, public ::testing::WithParamInterface<Case>
{
protected:
    int mode() const { return std::get<0> (GetParam()); }
    int order() const { return std::get<1> (GetParam()); }

    void setMode (int m)
    {
        set ("modelMode", (float) m / 6.0f);
        // The editor pairs mode 0 with the static curves, as a user hears "Standard".
        set ("standardMode", m == 0 ? 1.0f : 0.0f);
    }
    void setOrder (int o) { set ("oversample", (float) o / 2.0f); }

    // Peak of the output, in dBFS, while `samples` of silence pass.
    double silencePeakDb (int samples)
    {
        juce::AudioBuffer<float> audio (2, samples);
        audio.clear();
        host.process (audio);
        double peak = 0.0;
        for (int c = 0; c < 2; ++c)
            peak = std::max (peak, (double) audio.getMagnitude (c, 0, samples));
        return signalmeasures::decibels (peak);
    }

    void expectSilenceAfter (const std::string& event)
    {
        const double peak = silencePeakDb (measuredSamples);
        EXPECT_LT (peak, ceilingDb) << event << ": the output of silence peaks at " << peak << " dBFS";
    }

    void releaseAfterSilence (const char* id, const std::string& event)
    {
        set (id, 1.0f);
        silencePeakDb (settleSamples);
        set (id, 0.0f);
        expectSilenceAfter (event);
    }
};

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    const char* const names[] = { "Standard", "Hybrid",     "Professional", "ProfessionalPlus",
                                  "Extreme",  "HybridPlus", "HybridMinus" };
    return std::string (names[std::get<0> (info.param)]) + "At" + std::to_string (1 << std::get<1> (info.param)) + "x";
}
} // namespace

TEST_P (SilenceAfterReset, SilenceStaysBelowMinus90DbfsAfterEveryRestart)
{
#if defined(__SANITIZE_ADDRESS__)
    // A second of audio per event through the largest networks at 4x takes
    // minutes under the sanitizer; only the smallest case runs there.
    if (mode() != 6 || order() != 0)
        GTEST_SKIP() << "a level check over many seconds of audio: run in the Release build";
#endif
    // Every network section in, the rest at the defaults.
    set ("tubeBypass", 0.0f);
    set ("transBypass", 0.0f);
    setMode (mode());
    setOrder ((order() + 1) % 3);
    prepare (rate, block);
    silencePeakDb (settleSamples);

    setOrder (order());
    expectSilenceAfter ("an oversampling-order change");

    setMode (mode() == 1 ? 6 : 1);
    silencePeakDb (settleSamples);
    setMode (mode());
    expectSilenceAfter ("a model-mode change");

    releaseAfterSilence ("bypass", "the main bypass released");
    releaseAfterSilence ("tubeBypass", "the tube section's bypass released");
    releaseAfterSilence ("transBypass", "the transformer section's bypass released");

    prepare (rate, block);
    expectSilenceAfter ("a new preparation");
}

INSTANTIATE_TEST_SUITE_P (EveryModeAndOrder, SilenceAfterReset,
                          ::testing::Combine (::testing::Range (0, 7), ::testing::Range (0, 3)), caseName);
