#pragma once

#include <juce_graphics/juce_graphics.h>

// The eight header and footer icons, drawn as stroked paths rather than
// glyphs: the embedded Latin typeface has no such marks, and paths scale
// cleanly with the window.
enum class EditorIcon
{
    power,
    polarity,
    undo,
    redo,
    save,
    load,
    home,
    gear
};

// The icon's outline in a 14 x scale square centred on `buttonCentre`.
juce::Path editorIconPath (EditorIcon icon, juce::Point<float> buttonCentre, float scale);

// Strokes the icon 1.5 x scale wide with rounded ends in `colour`.
void paintEditorIcon (juce::Graphics& g, EditorIcon icon, juce::Rectangle<float> buttonBounds, float scale,
                      juce::Colour colour);

// A small filled triangle pointing up or down (the second row's toggle):
// the Latin typeface has no glyph for the marks, so they are paths too.
juce::Path triangleMarkPath (bool pointsUp, juce::Point<float> centre, float scale);
