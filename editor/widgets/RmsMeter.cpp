/*
 * Draws the input and output dials of the meter from a single length unit taken from the width.
 * The faces are slow to draw, so they are rendered into an image at the screen's pixel density and
 * kept until resized() or setMeterGap() marks them dirty, or the wanted image size changes. Each
 * paint draws that image and then strokes four needles over it. A paint also advances the needles'
 * smoothing by one step, so the needles move only as fast as the component is repainted.
 */
#include "editor/widgets/RmsMeter.h"

#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace
{
// Dial geometry in units of u = width x 0.0025. The faces sit 0.85 of the
// height down with their pivots below the bottom edge, so only the upper arc
// of each dial shows.
constexpr float unitPerWidth = 0.0025f;
// For a 750-pixel width, u is 1.875: the padding is 7.5 pixels and the automatic gap is 30.
constexpr float padUnits = 4.0f;
constexpr float autoGapUnits = 16.0f;
constexpr float faceTopFraction = 0.85f;
constexpr float pivotLiftUnits = 4.0f;
constexpr float radiusPerFaceWidth = 0.9f;

constexpr int arcSegments = 50;
constexpr float floorDb = -36.0f;
// The needle can fall below the painted arc's -36 dB floor, down to this value; a level of zero
// also maps here instead of to log10 (0).
constexpr float needleFloorDb = -60.0f;
// The dial's numbers and caption: the embedded Latin typeface at 14 pixels
// for the 750-pixel meter of the editor at 100 %, growing with the dial.
constexpr float textHeightUnits = 7.5f;

// The angle is measured from straight up and increases clockwise (screen y grows downwards): angle
// 0 gives the point radius above the pivot.
juce::Point<float> onDial (float cx, float pivotY, float radius, float angle)
{
    return { cx + radius * std::sin (angle), pivotY - radius * std::cos (angle) };
}
} // namespace

RmsMeter::RmsMeter()
{
    for (auto& level : levels)
    {
        // Two smoothing steps, and paint takes one step per needle, so a new target is reached
        // after two paints.
        level.reset (2);
        level.setCurrentAndTargetValue (0.0f);
    }
}

RmsMeter::~RmsMeter()
{
    cachedFaces = {};
}

void RmsMeter::setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    const float targets[] = { inputLeft, inputRight, outputLeft, outputRight };
    for (size_t i = 0; i < levels.size(); ++i)
        // A broken meter value would make the needle's angle undefined: it
        // counts as silence.
        levels[i].setTargetValue (std::isfinite (targets[i]) ? targets[i] : 0.0f);
}

void RmsMeter::setMeterGap (float newGap)
{
    // The negated comparison also rejects a NaN gap, because every comparison with NaN is false.
    if (! (std::abs (newGap - gap) > 0.5f))
        return;
    facesDirty = true;
    gap = newGap;
    repaint();
}

void RmsMeter::resized()
{
    facesDirty = true;
    // Falls back to 1 when no display contains the component's centre.
    displayScale = 1.0f;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenBounds().getCentre()))
        displayScale = static_cast<float> (display->scale);
}

void RmsMeter::paint (juce::Graphics& g)
{
    // The needles are stroked directly into g, not into the cached image, and their pivots lie
    // below the component, so this clip keeps them inside the bounds.
    g.reduceClipRegion (getLocalBounds());

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto u = w * unitPerWidth;

    const auto pad = padUnits * u;
    // With w = 750, the face width is (750 - 15 - 30) / 2 = 352.5. With h = 100, the face top is
    // 85 + 7.5 = 92.5 and the pivot is 177.5 - 7.5 = 170, well below the component.
    const auto dialGap = gap >= 0.0f ? gap : autoGapUnits * u;
    const auto faceWidth = (w - 2.0f * pad - dialGap) / 2.0f;
    const auto faceHeight = h - 2.0f * pad;
    const auto faceTop = faceTopFraction * h + pad;
    const juce::Rectangle<float> inputFace (pad, faceTop, faceWidth, faceHeight);
    const juce::Rectangle<float> outputFace (pad + faceWidth + dialGap, faceTop, faceWidth, faceHeight);

    // At a scale of 2, a 750-pixel-wide meter gets a 1500-pixel image. jmax stops a zero-sized
    // image being made while the component is collapsed.
    const auto imageWidth = juce::jmax (1, juce::roundToInt (w * displayScale));
    const auto imageHeight = juce::jmax (1, juce::roundToInt (h * displayScale));
    if (facesDirty || ! cachedFaces.isValid() || cachedFaces.getWidth() != imageWidth || cachedFaces.getHeight() != imageHeight)
    {
        cachedFaces = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
        juce::Graphics faces (cachedFaces);
        // The faces are drawn in component units; this transform puts them onto the image's
        // physical pixels.
        faces.addTransform (juce::AffineTransform::scale (displayScale));
        drawFace (faces, inputFace, "IN", u);
        drawFace (faces, outputFace, "OUT", u);
        facesDirty = false;
    }

    // Stretching maps the physical-pixel image back onto the logical bounds.
    g.drawImage (cachedFaces, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // Each getNextValue() call advances its channel's ramp, so every paint draws all four needles
    // exactly once.
    drawNeedle (g, inputFace, levels[0].getNextValue(), u);
    drawNeedle (g, inputFace, levels[1].getNextValue(), u);
    drawNeedle (g, outputFace, levels[2].getNextValue(), u);
    drawNeedle (g, outputFace, levels[3].getNextValue(), u);
}

void RmsMeter::drawFace (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption, float unit)
{
    const auto cx = area.getCentreX();
    const auto radius = radiusPerFaceWidth * area.getWidth();
    const auto pivotY = area.getBottom() - pivotLiftUnits * unit;

    // The arc in 50 segments of 0.72 dB, each in the colour of its middle.
    const juce::PathStrokeType arcStroke (2.5f * unit, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    for (int i = 0; i < arcSegments; ++i)
    {
        // Segment i covers -36 + 0.72 i up to -36 + 0.72 (i + 1); the last one ends at 0 because
        // 50 × 0.72 = 36. The clamp absorbs any rounding past 0.
        const auto from = juce::jlimit (floorDb, 0.0f, floorDb + 0.72f * static_cast<float> (i));
        const auto to = juce::jlimit (floorDb, 0.0f, floorDb + 0.72f * static_cast<float> (i + 1));
        juce::Path segment;
        segment.addCentredArc (cx, pivotY, radius, radius, 0.0f, meterNeedlePosition (from), meterNeedlePosition (to), true);
        // The colour is taken at the segment's middle. For example, segment 0 uses -35.64 dB.
        g.setColour (Palette::withAlphaFraction (levelToColour (floorDb + 0.36f * static_cast<float> (2 * i + 1)), 0.95f));
        g.strokePath (segment, arcStroke);
    }

    // A tick per dB, long and bold every 3 dB.
    for (int db = -36; db <= 0; ++db)
    {
        // In C++ the remainder of a negative value keeps its sign: -36 % 3 is 0 but -35 % 3 is -2.
        // So 13 of the 37 ticks are major.
        const auto major = db % 3 == 0;
        const auto angle = meterNeedlePosition (static_cast<float> (db));
        const auto outer = radius + (major ? 10.0f : 4.0f) * unit;
        g.setColour (Palette::withAlphaFraction (levelToColour (static_cast<float> (db)), major ? 0.95f : 0.7f));
        g.drawLine (juce::Line<float> (onDial (cx, pivotY, radius, angle), onDial (cx, pivotY, outer, angle)), (major ? 0.8f : 0.4f) * unit);
    }

    g.setFont (EmbeddedTypefaces::latinFont (textHeightUnits * unit));
    // Labels sit beyond the 10-unit major ticks, one every 6 dB, which gives seven numbers. Each
    // is centred in a 32 × 16 unit box around its point.
    const auto labelRadius = radius + 18.0f * unit;
    for (int db = -36; db <= 0; db += 6)
    {
        const auto angle = meterNeedlePosition (static_cast<float> (db));
        const auto centre = onDial (cx, pivotY, labelRadius, angle);
        g.setColour (levelToColour (static_cast<float> (db)));
        g.drawText (juce::String (db),
                    juce::roundToInt (centre.x - 16.0f * unit), juce::roundToInt (centre.y - 8.0f * unit),
                    juce::roundToInt (32.0f * unit), juce::roundToInt (16.0f * unit),
                    juce::Justification::centred, true);
    }

    if (caption.isNotEmpty())
    {
        g.setColour (Palette::withAlphaFraction (Palette::foregroundColour, 0.6f));
        // The caption is centred horizontally on the pivot, in a 40 × 14 unit box just below it.
        g.drawText (caption,
                    juce::roundToInt (cx - 20.0f * unit), juce::roundToInt (pivotY + 2.0f * unit),
                    juce::roundToInt (40.0f * unit), juce::roundToInt (14.0f * unit),
                    juce::Justification::centred, true);
    }
}

void RmsMeter::drawNeedle (juce::Graphics& g, juce::Rectangle<float> area, float level, float unit)
{
    const auto cx = area.getCentreX();
    const auto length = radiusPerFaceWidth * area.getWidth();
    const auto pivotY = area.getBottom() - pivotLiftUnits * unit;

    // For example, level 0.1 gives -20 dB. Levels at or below zero, and any level under 0.001, are
    // held at -60.
    const auto db = level > 0.0f ? juce::jmax (needleFloorDb, 20.0f * std::log10 (level)) : needleFloorDb;
    const auto angle = meterNeedlePosition (db);

    juce::Path needle;
    needle.startNewSubPath (cx, pivotY);
    needle.lineTo (onDial (cx, pivotY, length, angle));

    const auto colour = levelToColour (db);
    // A wider, translucent stroke goes first, then a brighter, thinner core on top of it.
    g.setColour (Palette::withAlphaFraction (colour.interpolatedWith (juce::Colours::white, 0.2f), 0.8f));
    g.strokePath (needle, juce::PathStrokeType (1.6f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colour.interpolatedWith (juce::Colours::white, 0.5f));
    g.strokePath (needle, juce::PathStrokeType (1.2f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
