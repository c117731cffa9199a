#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The coloured rings around the knobs: a dark track, level arcs that climb
// the level colours step by step, short markers, and rings that grow from
// the centre (trims and shelves). Painters over explicit state, so a test
// paints them into an image without the editor.

// Where a knob's ring lies: the knob drawing's square (its bounds less
// 10 x scale, centred), radius r, the ring 8 x scale outside it, and the
// knob's rotary angles (0 up, clockwise).
struct KnobRingGeometry
{
    juce::Point<float> centre;
    float knobRadius = 0.0f;
    float ringRadius = 0.0f;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
    float scale = 1.0f;

    float angleAt (float proportion) const noexcept { return startAngle + proportion * (endAngle - startAngle); }
};
KnobRingGeometry knobRingGeometry (juce::Rectangle<float> knobBounds, float scale, float startAngle, float endAngle);

// A colour 90 % of the way to grey, then darkened by a sixth: controls that
// are inactive but still editable.
juce::Colour greyedColour (juce::Colour colour) noexcept;

// A level arc has 256 steps over the knob's range; steps whose colours lie
// within 1.5/255 per channel of a run's first colour are stroked as one
// segment [firstStep, endStep) in that first colour.
inline constexpr int levelArcStepCount = 256;
struct LevelArcSegment
{
    int firstStep, endStep;
    juce::Colour colour;
};
// The segments of an arc lit up to `steps` (0..256).
std::vector<LevelArcSegment> levelArcSegments (int steps);
// How many steps a value's linear proportion lights; a proportion that is
// not finite lights none.
int levelArcSteps (float proportion) noexcept;

// Colour of the clipper's gain reduction (a linear fraction 0..1): 6 dB of
// reduction reaches the top of the level colours; not finite counts as none.
juce::Colour clipReductionColour (float reduction) noexcept;

namespace KnobRingPainter
{
void paintTrack (juce::Graphics& g, const KnobRingGeometry& ring);
// Track, glow in at most four pieces (not when disabled), then the bands.
void paintLevelArc (juce::Graphics& g, const KnobRingGeometry& ring, float proportion, bool disabled);
// A 0.036-radian mark at `angle`: glow, white-ish core, band.
void paintArcMarker (juce::Graphics& g, const KnobRingGeometry& ring, juce::Colour colour, float angle);
// The value mark of a knob: an arc marker in the knob colour, or a faint
// greyed one when the knob is disabled.
void paintKnobMarker (juce::Graphics& g, const KnobRingGeometry& ring, float angle, bool disabled);
// One coloured arc between two angles: glow (unless disabled), core, band.
void paintColouredArc (juce::Graphics& g, const KnobRingGeometry& ring, float fromAngle, float toAngle,
                       juce::Colour colour, bool disabled);
// Track and an arc from the middle of the range to the value, with a
// marker at the value (only the marker when the value is the middle).
void paintCentredRing (juce::Graphics& g, const KnobRingGeometry& ring, float proportion, juce::Colour colour,
                       bool disabled);
} // namespace KnobRingPainter

// A knob's level arc (track, glow and bands) kept as an image, drawn again
// only when its lit step count, its dimming, its place or the pixel scale
// change. Ten arcs of up to a few dozen stroked segments each would
// otherwise dominate every repaint of the editor.
class CachedLevelArc
{
public:
    // Draws the arc for `proportion` around a knob at `knobBounds` (editor
    // pixels); `margin` is the room around the knob the arc and its glow need.
    void paint (juce::Graphics& g, const KnobRingGeometry& ring, juce::Rectangle<int> knobBounds, int margin,
                float proportion, bool disabled);

private:
    juce::Image image;
    juce::Rectangle<int> area;
    int steps = -1;
    bool wasDisabled = false;
    float pixelScale = 0.0f, startAngle = 0.0f, endAngle = 0.0f;
};
