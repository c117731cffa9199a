// Bad audio from the host (NaN, infinities, denormals, DC and square waves at
// full scale, +40 dBFS bursts): from the reported latency plus 100 ms after it
// stops, the output is finite, bounded and at the level of an instance that
// never saw it, and nothing of the bad stretch stays stuck in the chain. Two
// instances with the same settings process the same material; one of them
// gets the bad stretch in the middle.
//
// What "nothing stuck" can mean depends on the hysteresis stage: its
// sub-octave is a frequency divider, whose phase depends on every zero
// crossing it ever saw, so a silent stretch may leave it in the opposite
// phase for good. With it on, the level must match; with it off, the
// rendering must become the undisturbed one. The chain's 5 Hz high-pass
// (Q 1.25, a decay of about 11 dB per 100 ms) rings out a DC step or a
// +40 dBFS burst over a few hundred milliseconds: that tail is physics, not
// a fault, and is why the exact comparison waits until the last 200 ms.

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/RenderChecks.h"
#include "tools/host/TestSignals.h"

#include <functional>
#include <tuple>
#include <limits>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double secondsBefore = 0.3, secondsBad = 0.2, secondsAfter = 0.8;
constexpr double recoverySeconds = 0.1;
// Level of the output after recovery against the undisturbed rendering.
constexpr double levelToleranceDecibels = 1.0;
// What may be left of the difference in the last 200 ms, against the level:
// -60 dB, far above the rounding of two identical renderings and far below
// any state that stays wrong.
constexpr double settledSeconds = 0.2;
constexpr double largestSettledDifference = 0.001;

struct BadInput
{
    const char* name;
    // The sample for channel c at position k of the bad stretch; `material`
    // is what the reference instance gets there.
    std::function<double (int c, int k, double material)> sample;
};

const BadInput badInputs[] = {
    { "NaN", [] (int, int, double) { return std::numeric_limits<double>::quiet_NaN(); } },
    { "NaN on the first channel only",
      [] (int c, int, double x) { return c == 0 ? std::numeric_limits<double>::quiet_NaN() : x; } },
    { "+infinity", [] (int, int, double) { return std::numeric_limits<double>::infinity(); } },
    { "-infinity", [] (int, int, double) { return -std::numeric_limits<double>::infinity(); } },
    { "alternating infinities and NaN",
      [] (int, int k, double)
      {
          const double values[] = { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                    -std::numeric_limits<double>::infinity(), 0.5 };
          return values[k % 4];
      } },
    // Subnormal in single precision (and so in double): about 1e-40.
    { "denormals", [] (int, int k, double) { return (k % 2 == 0 ? 1.0 : -1.0) * 1.0e-40; } },
    { "DC at 0 dBFS", [] (int, int, double) { return 1.0; } },
    { "square wave at 0 dBFS", [] (int, int k, double) { return (k / 480) % 2 == 0 ? 1.0 : -1.0; } },
    { "+40 dBFS burst", [] (int, int, double x) { return 100.0 * x; } },
};

struct ChainSettings
{
    const char* name;
    bool doublePrecision;
    // Hysteresis off: the rendering must converge to the undisturbed one.
    bool hysteresisOn;
    std::vector<std::pair<const char*, float>> normalisedValues;
};

const ChainSettings chainSettings[] = {
    { "defaults", false, true, {} },
    { "tube on, 32-unit networks, 4x, bloom, shelves", false, false,
      { { "tubeBypass", 0.0f }, { "modelMode", 2.0f / 6.0f }, { "oversample", 1.0f }, { "hysteresisBloom", 0.5f },
        { "lowShelfBypass", 0.0f }, { "highShelfBypass", 0.0f }, { "lowShelfGain", 1.0f }, { "highShelfGain", 0.0f } } },
    { "static curves, 1x, clipper after the output, driven", false, false,
      { { "tubeBypass", 0.0f }, { "modelMode", 0.0f }, { "oversample", 0.0f }, { "clipPostOutput", 1.0f },
        { "analogClipTone", 0.5f } } },
    { "convolution networks, 2x, double precision, half dry, strongest hysteresis", true, true,
      { { "tubeBypass", 0.0f }, { "modelMode", 1.0f / 6.0f }, { "dryWet", 0.5f }, { "transPattern", 1.0f },
        { "hysteresis", 1.0f }, { "hysteresisBloom", 1.0f } } },
    { "96-unit networks, 1x, everything on", false, false,
      { { "tubeBypass", 0.0f }, { "modelMode", 4.0f / 6.0f }, { "oversample", 0.0f }, { "lowShelfBypass", 0.0f },
        { "highShelfBypass", 0.0f }, { "hpfTight", 1.0f }, { "hystSubLPF", 0.0f }, { "analogClipChar", 1.0f },
        { "analogExpansionMS", 0.0f } } },
};

class BadAudioRecovery : public BundleTest, public ::testing::WithParamInterface<std::tuple<int, int>>
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        juce::String error;
        ASSERT_TRUE (reference.load (builtBundle(), error)) << error;
    }

    void applySettings (const ChainSettings& settings)
    {
        for (auto* instance : { &host, &reference })
        {
            // The random delay modulation is off: it draws from a clock-seeded
            // generator, so two instances would never agree sample for sample.
            auto values = settings.normalisedValues;
            values.emplace_back ("amplitudeLfo", 0.0f);
            values.emplace_back ("hysteresisBypass", settings.hysteresisOn ? 0.0f : 1.0f);
            for (const auto& [id, value] : values)
            {
                auto* parameter = instance->findParameter (id);
                ASSERT_NE (parameter, nullptr) << id;
                parameter->setValueNotifyingHost (value);
            }
            HeadlessHost::Settings prepared;
            prepared.sampleRate = rate;
            prepared.blockSize = blockSize;
            prepared.doublePrecision = settings.doublePrecision;
            ASSERT_TRUE (instance->prepare (prepared));
        }
    }

    template <typename Sample>
    void checkRecovery (const BadInput& bad, bool hysteresisOn)
    {
        const int before = (int) (secondsBefore * rate), badLength = (int) (secondsBad * rate);
        const int total = before + badLength + (int) (secondsAfter * rate);
        const auto material = testsignals::programMaterial (rate, total, 2);

        auto clean = renderchecks::convertedCopy<Sample> (material);
        auto spoiled = renderchecks::convertedCopy<Sample> (material);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < badLength; ++k)
                spoiled.setSample (c, before + k, (Sample) bad.sample (c, k, material.getSample (c, before + k)));

        host.process (spoiled);
        reference.process (clean);

        // Whatever came in, nothing that is not a number reaches the host.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < total; ++k)
                ASSERT_TRUE (std::isfinite (spoiled.getSample (c, k))) << bad.name << ": sample " << k;

        const int recovered = before + badLength + host.latencySamples() + (int) (recoverySeconds * rate);
        const auto badSample = renderchecks::firstBadSample (spoiled, 2, renderchecks::plus24dBFS, recovered);
        EXPECT_TRUE (badSample.empty()) << bad.name << ": " << badSample;

        const double level = renderchecks::rms (clean, 2, recovered, total);
        ASSERT_GT (level, 1.0e-3) << "the reference is silent";
        const double levelDecibels = juce::Decibels::gainToDecibels (renderchecks::rms (spoiled, 2, recovered, total) / level);
        EXPECT_LT (std::abs (levelDecibels), levelToleranceDecibels)
            << bad.name << ": the level after recovery is off by " << levelDecibels << " dB";

        if (! hysteresisOn)
        {
            const int settled = total - (int) (settledSeconds * rate);
            const double difference = renderchecks::rmsDifference (spoiled, clean, 2, settled, total);
            EXPECT_LT (difference, largestSettledDifference * level)
                << bad.name << ": still " << juce::Decibels::gainToDecibels (difference / level)
                << " dB from the undisturbed rendering at the end";
        }
    }

    HeadlessHost reference;
};
} // namespace

TEST_P (BadAudioRecovery, OutputIsBackToNormalWithinLatencyPlus100MsAndNothingStaysStuck)
{
    const auto& settings = chainSettings[std::get<0> (GetParam())];
    const auto& bad = badInputs[std::get<1> (GetParam())];
    SCOPED_TRACE (settings.name);
    applySettings (settings);
    if (HasFatalFailure())
        return;
    if (settings.doublePrecision)
        checkRecovery<double> (bad, settings.hysteresisOn);
    else
        checkRecovery<float> (bad, settings.hysteresisOn);
}

// One test per setting and bad input, so that ctest spreads them over the cores.
INSTANTIATE_TEST_SUITE_P (
    ChainSettingsAndBadInputs, BadAudioRecovery,
    ::testing::Combine (::testing::Range (0, (int) std::size (chainSettings)), ::testing::Range (0, (int) std::size (badInputs))),
    [] (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
    {
        const juce::String name = juce::String (chainSettings[std::get<0> (info.param)].name) + " "
                                  + badInputs[std::get<1> (info.param)].name;
        return name.replace ("+", "plus").replace ("-", "minus")
            .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ")
            .replaceCharacter (' ', '_')
            .toStdString();
    });
