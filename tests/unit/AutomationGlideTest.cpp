// Controls a host automates in jumps between two blocks glide: the output
// follows the ideal 5 ms crossfade between the old and the new setting.

#include "tests/unit/GlideMeasure.h"

using namespace glide;

TEST (AutomationGlide, JumpsBetweenTwoBlocksDoNotClick)
{
    // Each case clicked before: the bloom stopped at once when the hysteresis
    // reached zero (or the mix left 100 %, which gates the hysteresis), the dry
    // share took the new output trim in one step while the wet share glided,
    // the modulation depth moved the delay read by up to 6 samples at once, and
    // a FiLM stack took a new conditioning under its running histories.
    const Jump jumps[] = {
        { "hysteresis 2.5 -> 0 with bloom 3", "hysteresis", 2.5f, 0.0f, { { "hysteresisBloom", 3.0f } } },
        { "dry/wet 100 -> 50 % with bloom 10", "dryWet", 100.0f, 50.0f, { { "hysteresisBloom", 10.0f } } },
        { "output trim 0 -> -12 dB at 50 % mix", "outputTrim", 0.0f, -12.0f, { { "dryWet", 50.0f } } },
        { "output trim 0 -> -12 dB at 50 % mix, chain idle", "outputTrim", 0.0f, -12.0f,
          { { "tubeBypass", 1.0f }, { "transBypass", 1.0f }, { "clipBypass", 1.0f }, { "lowShelfBypass", 1.0f },
            { "highShelfBypass", 1.0f }, { "dryWet", 50.0f } } },
        { "modulation depth 1 -> 10", "amplitudeLfo", 1.0f, 10.0f, {} },
        { "tolerance 50 -> 90 on the 10 x 8 stacks", "transTolerance", 50.0f, 90.0f,
          { { "modelMode", 6.0f }, { "standardMode", 0.0f } } },
        { "drive 50 -> 90 on the 10 x 16 stacks", "tubeDrive", 50.0f, 90.0f,
          { { "modelMode", 1.0f }, { "standardMode", 0.0f } } },
    };

    expectJumpsGlide (jumps);
}
