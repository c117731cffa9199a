#pragma once

#include "editor/look/PathShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The pop-over panels of the editor (clipper display, EQ display, the knob
// pop-overs) share one look: a rounded rectangle (corner 6) inset from the
// component's bounds by a margin that leaves room for its drop shadow (black
// at 0.3, blur radius 12, 6 pixels down). Each pop-over owns one, which keeps
// its shadow rendered for the component's current size.
class OverlayPanel
{
public:
    static constexpr int margin = 18;
    static constexpr float cornerSize = 6.0f;

    // The panels that draw content of their own (clipper and EQ displays): a
    // dark, nearly opaque fill with a faint white border, and one colour for
    // their captions.
    static inline const juce::Colour contentFill { 0xeb101020 };
    static inline const juce::Colour contentBorder { 0x40ffffff };
    static inline const juce::Colour captionColour { 0xaaddddee };

    OverlayPanel();

    // Draws the shadow (rendered once per component size and blitted
    // afterwards), the fill and a 1-pixel border on the panel inset by half a
    // pixel, in the component's own coordinates.
    void draw (juce::Graphics& g, juce::Rectangle<int> localBounds, juce::Colour fill, juce::Colour border);

    // For panels with content of their own: draws as draw() does, then moves
    // the origin to the panel's top-left corner, where the content is laid
    // out. Returns the panel in those coordinates; empty, with the origin left
    // alone, when the component is too small to hold one (nothing to draw on).
    juce::Rectangle<float> drawAndEnter (juce::Graphics& g, juce::Rectangle<int> localBounds, juce::Colour fill,
                                         juce::Colour border);

    // Only the panel takes the pointer: the shadow margin overlaps neighbouring
    // controls, whose clicks must pass.
    static bool contains (juce::Rectangle<int> localBounds, int x, int y) noexcept
    {
        return localBounds.reduced (margin).contains (x, y);
    }

private:
    PathShadow shadow;
    juce::Image cachedShadow;
};
