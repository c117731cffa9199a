#include "tests/e2e/ChainBundleFixture.h"

using namespace signalmeasures;

// The clipper alone, as a host hears it: a sine at +6 dBFS (peak 2) sits on
// the clipper's flat tops. Character 10 is a hard clip at the ceiling; the
// ceiling maps 0..100 onto -12..0 dBFS; symmetry 100 without bias mode lowers
// the negative side to 1/1.1. At 1x the flat tops are exact; at 2x and 4x the
// anti-aliased clipper and the oversampling filters leave them within 0.5 %.
TEST_F (ChainBundleTest, ClipperSaturatesAtItsCeilingWithTheNegativeSideLoweredBySymmetry)
{
    struct Case
    {
        const char* name;
        float ceiling, symmetry;
        float positive, negative;
    };
    const Case cases[] = {
        { "character 10, ceiling 100, drive 0", 100.0f, 0.0f, 1.0f, -1.0f },
        { "symmetry 100, bias mode off", 100.0f, 100.0f, 1.0f, -1.0f / 1.1f },
        { "ceiling 0", 0.0f, 0.0f, 0.2511886f, -0.2511886f },
    };
    for (int order : { 0, 1, 2 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", order " + juce::String (order));
            Sections sections;
            sections.clipper = true;
            useSections (sections);
            setPlain ("analogClipChar", 10.0f, 0.0f, 10.0f);
            setPlain ("analogClipTone", 0.0f, 0.0f, 24.0f);
            setPercent ("analogClipCeil", c.ceiling);
            setPercent ("clipSymmetry", c.symmetry);
            start (order);
            const auto output = render (testsignals::sine (rate, 100.0, 2.0f, 24000, 2));
            const float tolerance = order == 0 ? 1.0e-6f : 0.005f * std::abs (c.positive);
            for (int channel = 0; channel < 2; ++channel)
            {
                EXPECT_NEAR (plateau (output, channel, 12000, 12000, true), c.positive, tolerance);
                EXPECT_NEAR (plateau (output, channel, 12000, 12000, false), c.negative, tolerance);
            }
        }
    }
}
