#pragma once

// Helpers for the display tests: a display rendered in-process onto the
// editor's background, pixel probes, and the panel sizes the editor gives
// the displays at 100 % and 150 %.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/unit/UiSnapshot.h"

#include <cmath>

namespace displaytest
{
// Pop-over bounds at 100 % (panel plus an 18-pixel shadow margin each side);
// at 150 % everything is half as large again.
inline juce::Rectangle<int> boundsAtScale (int width100, int height100, float scale)
{
    return { 0, 0, juce::roundToInt ((float) width100 * scale), juce::roundToInt ((float) height100 * scale) };
}

// The display as the editor shows it: painted over the editor background
// (0xff181a1d), since its panel is translucent.
inline juce::Image render (juce::Component& component, const juce::String& snapshotName = {})
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff181a1d));
        component.paintEntireComponent (g, false);
    }
    if (snapshotName.isNotEmpty())
        writeUiSnapshot (image, snapshotName);
    return image;
}

inline float colourDistance (juce::Colour a, juce::Colour b)
{
    const float dr = (float) a.getRed() - (float) b.getRed();
    const float dg = (float) a.getGreen() - (float) b.getGreen();
    const float db = (float) a.getBlue() - (float) b.getBlue();
    return std::sqrt (dr * dr + dg * dg + db * db);
}

// `over` composited onto the opaque `under`, as the renderer blends.
inline juce::Colour over (juce::Colour under, juce::Colour top)
{
    return under.overlaidWith (top);
}

inline juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

// The brightest of a small square of pixels around (x, y): strokes are
// anti-aliased, so their centre pixel may fall half on a neighbour.
inline juce::Colour brightestNear (const juce::Image& image, float x, float y, int radius = 1)
{
    juce::Colour best = pixel (image, x, y);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const auto c = pixel (image, x + (float) dx, y + (float) dy);
            if (c.getPerceivedBrightness() > best.getPerceivedBrightness())
                best = c;
        }
    return best;
}
} // namespace displaytest
