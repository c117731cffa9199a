// The Sub LPF and oversampling buttons: which click steps which way.

#include <gtest/gtest.h>

#include "editor/entry/ClickSteps.h"

TEST (ClickSteps, SubLpfCyclesBothWays)
{
    struct Case
    {
        float value;
        bool backwards;
        int expected;
    };
    // The value is read as step round(value × 2), so 0, 0.5 and 1 are steps 0, 1 and 2, and a
    // click wraps at either end: 0.24 rounds to step 0 and goes to 1, while 0.26 rounds to step 1
    // and goes to 2.
    for (const auto& c : { Case { 0.0f, false, 1 }, Case { 0.5f, false, 2 }, Case { 1.0f, false, 0 },
                           Case { 0.0f, true, 2 }, Case { 1.0f, true, 1 }, Case { 0.5f, true, 0 },
                           Case { 0.24f, false, 1 }, Case { 0.26f, false, 2 } })
        EXPECT_EQ (ClickSteps::nextSubLpfStep (c.value, c.backwards), c.expected) << c.value << " " << c.backwards;
}

TEST (ClickSteps, OversamplingCyclesWithinTheAllowedOrders)
{
    struct Case
    {
        float value;
        int maxOrder;
        bool backwards;
        int expected;
    };
    // Here the value is the order itself, rounded (0.4 to 0, 0.6 to 1), and steps wrap within 0 to
    // maxOrder; with maxOrder 0 both directions stay at 0.
    const Case cases[] = {
        { 0, 2, false, 1 }, { 1, 2, false, 2 }, { 2, 2, false, 0 }, { 0, 2, true, 2 }, { 2, 2, true, 1 },
        { 0, 1, false, 1 }, { 1, 1, false, 0 }, { 1, 1, true, 0 },  { 0, 0, false, 0 }, { 0, 0, true, 0 },
        { 0.4f, 2, false, 1 }, { 0.6f, 2, false, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ClickSteps::nextOversampleStep (c.value, c.maxOrder, c.backwards), c.expected)
            << c.value << " max " << c.maxOrder << " back " << c.backwards;
}

TEST (ClickSteps, SecondaryClickIsTheRightButtonOrControl)
{
    using Mods = juce::ModifierKeys;
    EXPECT_TRUE (ClickSteps::isSecondaryClick (Mods (Mods::rightButtonModifier)));
    EXPECT_TRUE (ClickSteps::isSecondaryClick (Mods (Mods::leftButtonModifier | Mods::ctrlModifier)));
    // A plain left click, with or without shift, steps forwards.
    EXPECT_FALSE (ClickSteps::isSecondaryClick (Mods (Mods::leftButtonModifier)));
    EXPECT_FALSE (ClickSteps::isSecondaryClick (Mods (Mods::leftButtonModifier | Mods::shiftModifier)));
}
