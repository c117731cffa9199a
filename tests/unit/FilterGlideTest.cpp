// Resonance and shelf-gain moves reach the filters as a glide. A biquad whose
// design jumps while its state carries over answers with a burst (a low-pass
// resonance jump from 0 to 100 % left one at -29 dBFS, a high-shelf cut of
// 6 dB one at -23 dBFS), and a host that ramps a shelf in small blocks heard
// a buzz of steps. A steady -12 dBFS sine goes through the whole processor.

#include "tests/unit/GlideMeasure.h"

#include <cmath>
#include <string>
#include <vector>

using namespace glide;

TEST (FilterGlide, ResonanceAndShelfJumpsBetweenBlocksLeaveNoClick)
{
    // The low-pass peak sits at 19 kHz, the high-shelf corner moves from 2.2
    // to 8.9 kHz, the low shelf lifts 100 Hz. The high-pass (5 Hz) barely
    // touches these tones; its rows guard both places it runs: in the
    // oversampled chain, and at the host rate when every chain stage is out.
    const Settings chainIdle { { "tubeBypass", 1.0f },     { "transBypass", 1.0f },     { "clipBypass", 1.0f },
                               { "lowShelfBypass", 1.0f }, { "highShelfBypass", 1.0f } };
    const Jump jumps[] = {
        { "lpfResonance 0 -> 100", "lpfResonance", 0.0f, 100.0f, {} },
        { "hpfResonance 0 -> 100 in the chain", "hpfResonance", 0.0f, 100.0f, {} },
        { "hpfResonance 0 -> 100 at the host rate", "hpfResonance", 0.0f, 100.0f, chainIdle },
        { "lowShelfGain 0 -> +6 dB", "lowShelfGain", 0.0f, 6.0f, {} },
        { "highShelfGain 0 -> -6 dB", "highShelfGain", 0.0f, -6.0f, {} },
    };
    expectJumpsGlide (jumps);
}

TEST (FilterGlide, ShelfGainRampedIn32SampleBlocksDoesNotZipper)
{
    // A host that interpolates an automation lane per 32-sample block: the
    // high shelf from -6 to +6 dB in 200 ms. A zipper is a buzz of small
    // steps: the RMS of the second difference over the ramp against the
    // steady stretches around it.
    const int block = 32;
    auto p = makeProcessor ({});
    for (double frequency : { 100.0, 1000.0 })
        for (float order : { order1x, order2x })
        {
            const Playback run { frequency, block, order };
            start (*p, run, "highShelfGain", -6.0f);
            record (*p, run, blocksFor (0.2, block), [] (int) {});
            const int steady = blocksFor (0.04, block), ramp = blocksFor (0.2, block);
            const auto y = record (*p, run, steady + ramp + 2 * steady,
                                   [&] (int b)
                                   {
                                       if (b >= steady && b < steady + ramp)
                                           setPlain (*p, "highShelfGain", -6.0f + 12.0f * (float) (b - steady + 1) / (float) ramp);
                                   });
            auto rms = [&y] (int from, int to)
            {
                double sum = 0.0;
                for (int k = from; k < to; ++k)
                    sum += std::pow (secondDifference (y, k), 2.0);
                return std::sqrt (sum / (to - from));
            };
            const double buzz = rms (steady * block, (steady + ramp) * block)
                                / std::max (rms (2, steady * block), rms ((2 * steady + ramp) * block, (int) y.size()));
            EXPECT_LT (buzz, 2.0) << describe (run);
        }
}

TEST (FilterGlide, PreparationStartsAtTheCurrentSettingsWithoutAGlide)
{
    // A restore changes the controls, then the host prepares: the first block
    // must already run the designs of the new settings, so nothing moves on.
    using Filters = BiquadFilter (&)[2];
    struct Case
    {
        const char* id;
        float from, to;
        std::function<Filters (TessivarProcessor&)> filters;
    };
    const Case cases[] = {
        { "lpfResonance", 0.0f, 100.0f, [] (TessivarProcessor& p) -> Filters { return p.lpfFilters; } },
        { "hpfResonance", 0.0f, 100.0f, [] (TessivarProcessor& p) -> Filters { return p.hpfFilters; } },
        { "hpfResonance", 0.0f, 100.0f, [] (TessivarProcessor& p) -> Filters { return p.hostHpfFilters; } },
        { "lowShelfGain", 0.0f, 6.0f, [] (TessivarProcessor& p) -> Filters { return p.lowShelfFilters; } },
        { "highShelfGain", 0.0f, -6.0f, [] (TessivarProcessor& p) -> Filters { return p.highShelfFilters; } },
    };
    auto p = makeProcessor ({});
    for (const auto& c : cases)
        for (float order : { order1x, order2x })
        {
            SCOPED_TRACE (std::string (c.id) + (order == order1x ? ", 1x" : ", 2x"));
            const Playback run { 1000.0, 64, order };
            start (*p, run, c.id, c.from);
            record (*p, run, blocksFor (0.05, run.block), [] (int) {});
            const auto before = c.filters (*p)[0].coefficients->coefficients;
            setPlain (*p, c.id, c.to);
            prepare (*p, hostRate, run.block);
            record (*p, run, 1, [] (int) {});
            const auto first = c.filters (*p)[0].coefficients->coefficients;
            record (*p, run, blocksFor (0.05, run.block), [] (int) {});
            const auto settled = c.filters (*p)[0].coefficients->coefficients;
            EXPECT_NE (first, before) << "the new setting is designed";
            EXPECT_EQ (first, settled) << "and does not glide after the first block";
        }
}
