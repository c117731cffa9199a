/*
 * Paints the shared pop-over panel in two layers: a drop shadow cached as an image for the
 * component's current size, then a filled, bordered rounded rectangle inset by the margin.
 * drawAndEnter paints the same panel and then moves the graphics origin, so a panel's own content
 * can be drawn in coordinates relative to the panel.
 */
#include "editor/displays/OverlayPanel.h"

#include "editor/look/Palette.h"

// The cached image starts out null, so the first draw renders the shadow.
OverlayPanel::OverlayPanel()
    : shadow (Palette::withAlphaFraction (juce::Colours::black, 0.3f), 12, { 0, 6 }, 0)
{
}

void OverlayPanel::draw (juce::Graphics& g, juce::Rectangle<int> localBounds, juce::Colour fill, juce::Colour border)
{
    const int w = localBounds.getWidth(), h = localBounds.getHeight();
    const auto panel = localBounds.reduced (margin).toFloat();
    // A zero or negative size returns before any rendering, so no shadow image of zero size is
    // requested.
    if (w <= 0 || h <= 0)
        return;

    // The shadow is re-rendered only when the size differs from the cached image's. For example, a
    // resize from 300x200 to 320x200 renders once, and later paints at 320x200 only blit the
    // image.
    if (! cachedShadow.isValid() || cachedShadow.getWidth() != w || cachedShadow.getHeight() != h)
    {
        juce::Path outline;
        outline.addRoundedRectangle (panel, cornerSize);
        cachedShadow = shadow.renderToImage (outline, w, h);
    }
    g.drawImageAt (cachedShadow, localBounds.getX(), localBounds.getY());

    g.setColour (fill);
    g.fillRoundedRectangle (panel, cornerSize);
    g.setColour (border);
    // The stroke follows a rectangle half a pixel in and one pixel smaller, so the 1-pixel line
    // falls inside the fill. jmax keeps the size from going negative when the panel is under a
    // pixel wide.
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, juce::jmax (0.0f, panel.getWidth() - 1.0f),
                            juce::jmax (0.0f, panel.getHeight() - 1.0f), cornerSize, 1.0f);
}

juce::Rectangle<float> OverlayPanel::drawAndEnter (juce::Graphics& g, juce::Rectangle<int> localBounds, juce::Colour fill,
                                                   juce::Colour border)
{
    draw (g, localBounds, fill, border);

    const auto panel = localBounds.reduced (margin);
    if (panel.isEmpty())
        return {};

    g.setOrigin (panel.getPosition());
    return panel.withZeroOrigin().toFloat();
}
