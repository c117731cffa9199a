// The value popup's colour says how hard the knob's stage is driven; its
// place follows the knob at every editor size.

#include <gtest/gtest.h>

#include "editor/entry/ValuePopup.h"
#include "editor/look/LevelColours.h"

using ValuePopup::Role;

// Each case names the point on the level colour scale the text colour must match, compared as
// display strings that include alpha. The table implies how each role maps: shelf gain of 0, 3 or
// 6 dB and more gives -36, -18 or 0. Knob position 25 of 100 gives -36 + 0.25 × 36 = -27. A signal
// level of 0.5 gives 20·log10(0.5) ≈ -6.02, and silence or NaN gives -100. A clipper that reduces
// by 1 - 0.708 loses 3 dB, which gives -18.
TEST (ValuePopup, ColourByRole)
{
    struct Case
    {
        const char* what;
        Role role;
        ValuePopup::Reading reading;
        float expectedDecibels; // on the level colour scale; NAN for the accent
    };
    const Case cases[] = {
        { "shelf at 0 dB", Role::shelf, { 0.0, 12.0 }, -36.0f },
        { "shelf cut by 3 dB", Role::shelf, { -3.0, 12.0 }, -18.0f },
        { "shelf beyond 6 dB", Role::shelf, { 9.0, 12.0 }, 0.0f },
        { "trim, signal at 0.5", Role::signalLevel, { 0.0, 24.0, 0.5f }, -6.0206f },
        { "trim, silence", Role::signalLevel, { 0.0, 24.0, 0.0f }, -100.0f },
        { "trim, broken meter", Role::signalLevel, { 0.0, 24.0, NAN }, -100.0f },
        { "clipper, no reduction", Role::clipper, { 5.0, 12.0, 0.0f, 0.0f }, -36.0f },
        { "clipper, 3 dB", Role::clipper, { 5.0, 12.0, 0.0f, 1.0f - 0.70794578f }, -18.0f },
        { "clipper, 6 dB and more", Role::clipper, { 5.0, 12.0, 0.0f, 0.75f }, 0.0f },
        { "clipper, full reduction", Role::clipper, { 5.0, 12.0, 0.0f, 1.0f }, 0.0f },
        { "ringed knob at a quarter", Role::position, { 25.0, 100.0 }, -27.0f },
        { "ringed knob at the top", Role::position, { 100.0, 100.0 }, 0.0f },
        { "plain knob", Role::plain, { 50.0, 100.0 }, NAN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto colour = ValuePopup::textColour (c.role, c.reading);
        // A plain knob gets one fixed accent colour instead of a level colour.
        const auto expected = std::isnan (c.expectedDecibels) ? juce::Colour (0xff4fc3f7) : levelToColour (c.expectedDecibels);
        EXPECT_EQ (colour.toDisplayString (true), expected.toDisplayString (true));
    }
}

// Popup size and gap scale with editor width. At 1078 a 70 by 18 box sits 8 px under the knob: x =
// 100 + 40 - 35 = 105 and y = 200 + 80 + 8 = 288. At 1617 everything is 1.5 times as large, giving
// 105 by 27 with a 12 px gap.
TEST (ValuePopup, SitsCentredUnderItsKnob)
{
    struct Case
    {
        int editorWidth;
        juce::Rectangle<int> knob, expected;
    };
    const Case cases[] = {
        { 1078, { 100, 200, 80, 80 }, { 105, 288, 70, 18 } },
        { 1617, { 150, 300, 121, 120 }, { 158, 432, 105, 27 } }, // 121 / 2 - 105 / 2 = 60 - 52
        { 808, { 75, 150, 60, 60 }, { 79, 216, 52, 13 } },        // 52.47 -> 52, 13.49 -> 13, 5.996 -> 6
    };
    for (const auto& c : cases)
        EXPECT_EQ (ValuePopup::bounds (c.knob, c.editorWidth), c.expected) << c.editorWidth;
}
