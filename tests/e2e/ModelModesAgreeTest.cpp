// Every model mode emulates the same reference stages: on the same material
// at the default settings, the networks must land within 1 dB RMS of the
// static curves, or switching modes in a mix would jump in level. Checked
// with the tube stage at its default bypass and switched in.
#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/RenderChecks.h"
#include "tests/e2e/SignalMeasures.h"
#include "tools/host/TestSignals.h"

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

const char* const modeNames[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };

class ModelModesAgree : public BundleTest, public ::testing::WithParamInterface<bool>
{
protected:
    double outputRms (int mode)
    {
        juce::String error;
        HeadlessHost fresh;
        EXPECT_TRUE (fresh.load (builtBundle(), error)) << error;
        HeadlessHost::Settings settings;
        settings.sampleRate = rate;
        settings.blockSize = block;
        EXPECT_TRUE (fresh.prepare (settings));
        EXPECT_TRUE (fresh.setParameter ("modelMode", (float) mode));
        // The editor pairs mode 0 with the static curves, as a user hears "Standard".
        EXPECT_TRUE (fresh.setParameter ("standardMode", mode == 0 ? 1.0f : 0.0f));
        if (GetParam())
            EXPECT_TRUE (fresh.setParameter ("tubeBypass", 0.0f));
        fresh.flushParameters();

        auto audio = testsignals::programMaterial (rate, 4 * (int) rate, 2);
        fresh.process (audio);
        EXPECT_EQ (renderchecks::firstBadSample (audio, 2, renderchecks::plus24dBFS), "") << modeNames[mode];
        // The first second holds the fades and the networks settling in.
        return renderchecks::rms (audio, 2, (int) rate, audio.getNumSamples());
    }
};
} // namespace

TEST_P (ModelModesAgree, EveryModeIsWithinOneDecibelRmsOfTheStaticCurves)
{
#if defined(__SANITIZE_ADDRESS__)
    // Fourteen renders through the networks take minutes under the sanitizer
    // and reach no code the other end-to-end tests do not; the level check
    // itself is the Release run's.
    GTEST_SKIP() << "a level check: run in the Release build";
#endif
    const double standard = outputRms (0);
    ASSERT_GT (standard, 1.0e-3);
    for (int mode = 1; mode < 7; ++mode)
    {
        const double difference = signalmeasures::decibels (outputRms (mode) / standard);
        std::cout << modeNames[mode] << ": " << difference << " dB\n";
        EXPECT_LE (std::abs (difference), 1.0) << modeNames[mode] << " is " << difference << " dB from Standard";
    }
}

INSTANTIATE_TEST_SUITE_P (TubeStage, ModelModesAgree, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return info.param ? std::string ("TubeOn") : std::string ("TubeAtDefaultBypass"); });
