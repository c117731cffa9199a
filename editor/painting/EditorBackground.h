#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's background: dark radial glows over a grain texture, cached as
// one image per pixel size (the seven full-size gradients cost far more than
// a blit), and the top and bottom bars drawn over it on every paint.
namespace EditorBackground
{
// Brings the cached `image` up to date for an editor `width` wide at
// `scale` on a display of `displayScale`: rebuilt when `dirty` is set or
// the pixel size changed, after which `dirty` is cleared. True when it
// was rebuilt. The image always has the full design height (850 units):
// the glows are laid out over that height anyway, so a shorter window
// shows its top part, and the second row's height animation reuses one
// image instead of rebuilding it on every tick.
bool refresh (juce::Image& image, int width, float scale, float displayScale, const juce::Image& noise, bool& dirty);

// Draws the part of the image that covers an editor of width x height.
void draw (juce::Graphics& g, const juce::Image& image, int width, int height, float displayScale);

// Draws the glows and grain in editor coordinates (H = 850 x scale: the
// glows keep their place while the second row is hidden).
void paintGlows (juce::Graphics& g, float width, float scale, const juce::Image& noise);

// The 40-unit header and footer bars with their accent lines.
void paintBars (juce::Graphics& g, int width, int height, float scale);
} // namespace EditorBackground
