#pragma once

#include <juce_graphics/juce_graphics.h>

// The peak display: four ladders of LEDs (input left and right, output left
// and right) over 36 dB, lit from the bottom by the held peak levels.
namespace PeakLeds
{
// LEDs per ladder for an area `height` pixels high (a 2.5-unit pitch).
int ledCount (float height, float scale) noexcept;
// LEDs lit by a linear peak level: 0 dB lights all, -36 dB and below none.
// A level that is not finite (a broken meter) is drawn as silence.
int litCount (float level, int count) noexcept;
// Paints the four ladders into `area` (editor pixels).
void paint (juce::Graphics& g, juce::Rectangle<int> area, float scale, const float (&peaks)[4]);
} // namespace PeakLeds
