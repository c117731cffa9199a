// Instances of one process share the loaded networks and curves: an instance
// made after four others must sound exactly like the first, in every model
// mode and oversampling order, even while both run side by side.

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/RenderChecks.h"
#include "tools/host/TestSignals.h"

#include <array>
#include <memory>
#include <string>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 480;
constexpr int numModes = 7; // 0 Standard (the static curves), 1..6 the networks

// Every stage that reads a loaded network, curve or coefficient on, and the
// amplitude LFO off: it draws a random sequence of each instance's own.
void switchStagesOn (HeadlessHost& host)
{
    const std::pair<const char*, float> settings[] = {
        { "tubeBypass", 0.0f },     { "transBypass", 0.0f },     { "expansionBypass", 0.0f },
        { "hysteresisBypass", 0.0f }, { "lpfBypass", 0.0f },     { "hpfBypass", 0.0f },
        { "tubeDrive", 0.7f },      { "transTolerance", 0.6f },  { "analogExpansion", 0.5f },
        { "lpfResonance", 0.5f },   { "hpfResonance", 0.5f },    { "dryWet", 1.0f },
        { "amplitudeLfo", 0.0f },
    };
    for (const auto& [id, normalised] : settings)
        if (auto* parameter = host.findParameter (id))
            parameter->setValueNotifyingHost (normalised);
}

template <typename Sample>
void renderSideBySide (HeadlessHost& first, HeadlessHost& fifth, int mode, int order, bool doublePrecision)
{
    for (auto* host : { &first, &fifth })
    {
        switchStagesOn (*host);
        host->findParameter ("standardMode")->setValueNotifyingHost (mode == 0 ? 1.0f : 0.0f);
        host->findParameter ("modelMode")->setValueNotifyingHost ((float) mode / 6.0f);
        host->findParameter ("oversample")->setValueNotifyingHost ((float) order / 2.0f);
        HeadlessHost::Settings settings;
        settings.sampleRate = rate;
        settings.blockSize = block;
        settings.doublePrecision = doublePrecision;
        ASSERT_TRUE (host->prepare (settings));
    }

    const auto material = renderchecks::convertedCopy<Sample> (testsignals::programMaterial (rate, 40 * block, 2));
    juce::AudioBuffer<Sample> a (2, block), b (2, block);
    for (int start = 0; start < material.getNumSamples(); start += block)
    {
        // Block by block, one instance after the other: state one instance
        // left in anything shared would show in the other's next block.
        for (int c = 0; c < 2; ++c)
        {
            a.copyFrom (c, 0, material, c, start, block);
            b.copyFrom (c, 0, material, c, start, block);
        }
        first.processBlock (a);
        fifth.processBlock (b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << ", sample " << start + i;
    }
    EXPECT_GT (renderchecks::rms (a, 2, 0, block), 1.0e-3) << "the instances render sound";
}
} // namespace

TEST (SharedModels, FifthInstanceSoundsExactlyLikeTheFirstInEveryModeAndOrder)
{
    std::array<HeadlessHost, 5> hosts;
    for (auto& host : hosts)
    {
        juce::String error;
        ASSERT_TRUE (host.load (builtBundle(), error)) << error;
    }

    // Under the sanitizer each mode runs at one order (every order still
    // runs): the whole grid takes a quarter of an hour there, and the
    // sharing it checks does not depend on the pairing.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool everyPairing = false;
#else
    constexpr bool everyPairing = true;
#endif
    for (int mode = 0; mode < numModes; ++mode)
        for (int order = 0; order < 3; ++order)
        {
            if (! everyPairing && order != mode % 3)
                continue;
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", order " + std::to_string (order));
            renderSideBySide<float> (hosts[0], hosts[4], mode, order, false);
        }

    for (int mode = 0; mode < numModes; ++mode)
    {
        SCOPED_TRACE ("double precision, mode " + std::to_string (mode));
        renderSideBySide<double> (hosts[0], hosts[4], mode, 1, true);
    }
}
