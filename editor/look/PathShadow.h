#pragma once

#include <juce_graphics/juce_graphics.h>

// A blurred drop shadow of a path's silhouette: colour, blur radius, offset
// and spread, the four numbers every shadow of the editor is described by.
// It draws only the shadow; callers draw the shape over it. Rendering blurs,
// so the widgets render a shadow once into an image per size and blit it.
class PathShadow
{
public:
    PathShadow (juce::Colour colour, int blurRadius, juce::Point<int> offset, int spread = 0) noexcept;

    // Draws the shadow of `path` (in the graphics context's coordinates).
    void render (juce::Graphics& g, const juce::Path& path) const;

    // A cleared ARGB image of width x height holding only the shadow of `path`.
    juce::Image renderToImage (const juce::Path& path, int width, int height) const;

    juce::Colour getColour() const noexcept { return colour; }
    int getBlurRadius() const noexcept { return blurRadius; }
    juce::Point<int> getOffset() const noexcept { return offset; }
    int getSpread() const noexcept { return spread; }

private:
    juce::Colour colour;
    int blurRadius;
    juce::Point<int> offset;
    int spread;
};
