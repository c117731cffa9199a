#pragma once

// Helpers for widget tests that run without a window: synthetic mouse events,
// in-process rendering and pixel probes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace WidgetTestSupport
{
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

// The component and its visible children as they would appear on screen.
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Largest difference of one channel (alpha included) between two colours.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

// Pixels of `area` that differ from `background` by more than `threshold`.
inline int inkPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int threshold = 40)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), background) > threshold)
                ++count;
    return count;
}

// The pixel of `area` furthest from `background`: the fully inked middle of a
// glyph stroke, whose colour is the text colour over the background.
inline juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    juce::Colour best = background;
    int bestDistance = -1;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto d = colourDistance (image.getPixelAt (x, y), background); d > bestDistance)
            {
                bestDistance = d;
                best = image.getPixelAt (x, y);
            }
    return best;
}

// An opaque colour seen through a translucent one.
inline juce::Colour over (juce::Colour base, juce::Colour layer)
{
    return base.overlaidWith (layer);
}
} // namespace WidgetTestSupport
