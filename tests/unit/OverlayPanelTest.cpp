// The prologue the displays with content share: the panel is drawn, and the
// content's origin is the panel's top-left corner, inside the shadow margin;
// a component too small for a panel gets no origin to draw at.

#include <gtest/gtest.h>

#include "editor/displays/OverlayPanel.h"

TEST (OverlayPanel, ContentStartsAtThePanelCornerOrNotAtAll)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> panel; // in the content's coordinates
    };
    constexpr int m = OverlayPanel::margin;
    const Case cases[] = {
        { 200, 120, { 0.0f, 0.0f, 200.0f - 2 * m, 120.0f - 2 * m } },
        { 2 * m + 1, 2 * m + 1, { 0.0f, 0.0f, 1.0f, 1.0f } },
        { 2 * m, 120, {} },
        { 200, 2 * m - 5, {} },
        { 10, 10, {} },
    };

    const juce::Colour marker (0xff00ff00);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (image);
        OverlayPanel overlay;
        const auto panel = overlay.drawAndEnter (g, { 0, 0, c.width, c.height }, juce::Colours::black, juce::Colours::white);
        EXPECT_EQ (panel, c.panel);
        if (panel.isEmpty())
            continue;

        g.setColour (marker);
        g.fillRect (0, 0, 1, 1);
        EXPECT_EQ (image.getPixelAt (m, m), marker) << "the content's origin is the panel's corner";
        EXPECT_NE (image.getPixelAt (m - 1, m - 1), marker);
    }
}
