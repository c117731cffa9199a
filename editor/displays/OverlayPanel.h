#pragma once

#include "editor/look/PathShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The pop-over panels of the editor (clipper display, EQ display, the knob
// pop-overs) share one look: a rounded rectangle (corner 6) inset from the
// component's bounds by a margin that leaves room for its drop shadow.
namespace OverlayPanel
{
inline constexpr int margin = 18;
inline constexpr float cornerSize = 6.0f;

// The panels that draw content of their own (clipper and EQ displays): a dark,
// nearly opaque fill with a faint white border, and one colour for their captions.
inline const juce::Colour contentFill { 0xeb101020 };
inline const juce::Colour contentBorder { 0x40ffffff };
inline const juce::Colour captionColour { 0xaaddddee };

// Black at 0.3, blur radius 12, 6 pixels down.
PathShadow makeShadow();

// Draws the shadow (rendered into `cachedShadow` once per component size and
// blitted afterwards), the fill and a 1-pixel border on the panel inset by
// half a pixel, in the component's own coordinates.
void draw (juce::Graphics& g, juce::Rectangle<int> localBounds, const PathShadow& shadow, juce::Image& cachedShadow,
           juce::Colour fill, juce::Colour border);

// For panels with content of their own: draws as draw() does, then moves the
// origin to the panel's top-left corner, where the content is laid out.
// Returns the panel in those coordinates; empty, with the origin left alone,
// when the component is too small to hold one (nothing to draw on).
juce::Rectangle<float> drawAndEnter (juce::Graphics& g, juce::Rectangle<int> localBounds, const PathShadow& shadow,
                                     juce::Image& cachedShadow, juce::Colour fill, juce::Colour border);

// Only the panel takes the pointer: the shadow margin overlaps neighbouring
// controls, whose clicks must pass.
inline bool contains (juce::Rectangle<int> localBounds, int x, int y) noexcept
{
    return localBounds.reduced (margin).contains (x, y);
}
} // namespace OverlayPanel
