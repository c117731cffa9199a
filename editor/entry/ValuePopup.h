#pragma once

#include <juce_graphics/juce_graphics.h>

// The small label under a hovered knob that shows its value: its text
// colour, which tells how hard the knob's stage is driven, and its place.
namespace ValuePopup
{
// What a knob's colour says.
enum class Role
{
    shelf,        // the shelf gain: 6 dB either way is full scale
    signalLevel,  // a trim knob: the level on its own side of the chain
    clipper,      // drive and ceiling: the clipper's gain reduction
    position,     // any other ringed knob: its position in its range
    plain         // no colour of its own
};

struct Reading
{
    double value = 0.0;        // the knob's value
    double rangeMaximum = 1.0; // the end of its range
    float level = 0.0f;        // linear level of the knob's side (signalLevel)
    float clipReduction = 0.0f; // gain reduction as a fraction 0..1 (clipper)
};

juce::Colour textColour (Role role, const Reading& reading);

// Under the knob (`knob`, in the editor's coordinates), centred on it:
// 70 x 18 design units, 8 units below its bottom, for an editor `editorWidth`
// pixels wide.
juce::Rectangle<int> bounds (juce::Rectangle<int> knob, int editorWidth);
} // namespace ValuePopup
