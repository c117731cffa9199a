// Which presses close an open drop-down panel.

#include <gtest/gtest.h>

#include "PanelClicks.h"
#include "editor/menus/PanelDismissal.h"

// A hidden panel is never closed by a press. Once shown, with its group's sub-panel open, presses
// on the panel, the sub-panel or the opener leave it open, and a press elsewhere closes it.
TEST (PanelDismissal, APressOnTheOpenerLeavesTheClosingToItsClick)
{
    OptionsPanel panel;
    panel.addSubmenu ("Group", "g");
    OptionsPanel::Item row;
    row.text = "inside";
    row.groupKey = "g";
    panel.addItem (row);
    PanelClicks clicks (panel);
    // The rectangle of the control that opened the panel, placed near where show() puts the panel.
    const juce::Rectangle<int> opener { 980, 10, 20, 20 };

    EXPECT_FALSE (PanelDismissal::pressClosesPanel (panel, { 500, 500 }, opener)) << "a hidden panel";
    clicks.show();
    ASSERT_TRUE (panel.isVisible());
    // Hovering the group header opens the sub-panel, which gives the sub-panel case real bounds.
    ASSERT_TRUE (clicks.openGroup ("g"));
    auto* sub = panel.getSubPanel();
    ASSERT_TRUE (sub != nullptr && sub->isVisible());

    struct Case
    {
        const char* what;
        juce::Point<int> point;
        bool closes;
    };
    const auto inPanel = panel.getBounds().getCentre();
    const Case cases[] = {
        { "on the panel", inPanel, false },
        { "on the sub-panel", sub->getBounds().getCentre(), false },
        { "on the opener", opener.getCentre(), false },
        { "elsewhere", { 100, 700 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PanelDismissal::pressClosesPanel (panel, c.point, opener), c.closes) << c.what;
}
