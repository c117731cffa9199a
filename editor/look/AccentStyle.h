#pragma once

#include <juce_graphics/juce_graphics.h>

// The look every "lit" pill control shares: a dark pill with a thin border,
// and over the lit area a faint fill, a brighter outline and a soft sheen on
// its top 40 %.
namespace AccentStyle
{
// Pill base: fill in pillFillColour, 1-pixel pillBorderColour outline, corner 4.
void drawPillBase (juce::Graphics& g, juce::Rectangle<float> bounds);

// The lit area in `colour`: fill at alpha 0.18, outline at 0.7, sheen from 0.1
// to transparent; every alpha is multiplied by `dimming` (0.3 for a disabled
// control) before it becomes a byte.
void drawLit (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float dimming = 1.0f);
} // namespace AccentStyle
