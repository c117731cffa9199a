#include "editor/look/PathShadow.h"

PathShadow::PathShadow (juce::Colour c, int radius, juce::Point<int> o, int s) noexcept
    : colour (c), blurRadius (juce::jmax (0, radius)), offset (o), spread (juce::jmax (0, s))
{
}

void PathShadow::render (juce::Graphics& g, const juce::Path& path) const
{
    if (path.isEmpty() || colour.isTransparent())
        return;

    auto silhouette = path;
    if (spread > 0)
    {
        // Spread grows the silhouette before blurring: the outline stroked at
        // twice the spread, united with the shape itself.
        juce::Path outline;
        juce::PathStrokeType (2.0f * static_cast<float> (spread), juce::PathStrokeType::curved)
            .createStrokedPath (outline, path);
        silhouette.addPath (outline);
        silhouette.setUsingNonZeroWinding (true);
    }

    if (blurRadius == 0)
    {
        // The framework's blur needs a positive radius; an unblurred shadow is
        // simply the offset silhouette.
        g.setColour (colour);
        g.fillPath (silhouette, juce::AffineTransform::translation (offset.toFloat()));
        return;
    }

    juce::DropShadow (colour, blurRadius, offset).drawForPath (g, silhouette);
}

juce::Image PathShadow::renderToImage (const juce::Path& path, int width, int height) const
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    render (g, path);
    return image;
}
