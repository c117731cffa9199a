/*
 * Draws the arcs around knobs. knobRingGeometry places a ring just outside a knob, and the
 * KnobRingPainter functions stroke a dark track, level arcs, markers and centred value arcs on it,
 * mostly as glow, white-tinted core and band strokes. Level-arc colours are quantised to steps and
 * merged into runs once for all arcs. CachedLevelArc keeps one rendered level arc as a
 * physical-pixel image.
 */
#include "editor/painting/KnobRings.h"

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <array>
#include <cmath>

namespace
{
juce::PathStrokeType strokeOf (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

void strokeArc (juce::Graphics& g, const KnobRingGeometry& ring, float from, float to, float width,
                juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (ring.centre.x, ring.centre.y, ring.ringRadius, ring.ringRadius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, strokeOf (width));
}

float glowWidth (const KnobRingGeometry& ring) { return 10.0f * ring.scale; }
float bandWidth (const KnobRingGeometry& ring) { return 4.0f * ring.scale; }
float coreWidth (const KnobRingGeometry& ring) { return 1.8f * ring.scale; }

juce::Colour coreColour (juce::Colour colour) { return colour.interpolatedWith (juce::Colours::white, 0.75f); }

juce::Colour stepColour (int step)
{
    // Takes the middle of the step and maps level 0..1 onto -36..0 for levelToColour. Step 0 gives
    // about -35.93 and step 255 about -0.07.
    const float level = juce::jlimit (0.0f, 1.0f, (float) step / 256.0f + 1.0f / 512.0f);
    return levelToColour (36.0f * level - 36.0f);
}

bool withinMergeTolerance (juce::Colour a, juce::Colour b)
{
    constexpr int tolerance = 1;   // 1.5/255: whole bytes differ by at most 1
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
           && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

// The segments of a full arc, worked out once: merging runs from the first
// step on, so a shorter arc's segments are a prefix, its last one cut short.
const std::vector<LevelArcSegment>& fullArcSegments()
{
    static const std::vector<LevelArcSegment> segments = []
    {
        std::vector<LevelArcSegment> result;
        for (int step = 0; step < levelArcStepCount; ++step)
        {
            const auto colour = stepColour (step);
            // The new step is compared with the run's first colour, which is never updated. A run
            // therefore cannot drift more than one byte per channel from where it began.
            if (result.empty() || ! withinMergeTolerance (result.back().colour, colour))
                result.push_back ({ step, step + 1, colour });
            else
                result.back().endStep = step + 1;
        }
        return result;
    }();
    return segments;
}
} // namespace

KnobRingGeometry knobRingGeometry (juce::Rectangle<float> knobBounds, float scale, float startAngle, float endAngle)
{
    // Example: a 100 x 80 knob at scale 1 shrinks to 80 x 60, giving a knob radius of 30 and a
    // ring radius of 38.
    const float margin = 10.0f * scale;
    const juce::Rectangle<float> reduced (knobBounds.getX() + margin, knobBounds.getY() + margin,
                                          juce::jmax (0.0f, knobBounds.getWidth() - 2.0f * margin),
                                          juce::jmax (0.0f, knobBounds.getHeight() - 2.0f * margin));
    const float side = juce::jmin (reduced.getWidth(), reduced.getHeight());
    KnobRingGeometry ring;
    ring.centre = reduced.getCentre();
    ring.knobRadius = side / 2.0f;
    ring.ringRadius = ring.knobRadius + 8.0f * scale;
    ring.startAngle = startAngle;
    ring.endAngle = endAngle;
    ring.scale = scale;
    return ring;
}

juce::Colour greyedColour (juce::Colour colour) noexcept
{
    // Moves 90% of the way to mid grey, then darkens each channel to five sixths with integer
    // division. Alpha is kept, and a channel of 255 ends near 117.
    const auto towardsGrey = colour.interpolatedWith (juce::Colour (0xff808080), 0.9f);
    auto darker = [] (juce::uint8 channel) { return (juce::uint8) (channel * 5 / 6); };
    return juce::Colour (darker (towardsGrey.getRed()), darker (towardsGrey.getGreen()), darker (towardsGrey.getBlue()),
                         colour.getAlpha());
}

std::vector<LevelArcSegment> levelArcSegments (int steps)
{
    std::vector<LevelArcSegment> result;
    // The shared run list is cut here: runs starting at or past steps are dropped, and the last
    // one kept ends at steps. A steps of 0 gives an empty list.
    steps = juce::jlimit (0, levelArcStepCount, steps);
    for (const auto& segment : fullArcSegments())
    {
        if (segment.firstStep >= steps)
            break;
        result.push_back ({ segment.firstStep, juce::jmin (segment.endStep, steps), segment.colour });
    }
    return result;
}

int levelArcSteps (float proportion) noexcept
{
    // NaN and infinity give no steps. Other values truncate and clamp, so a negative proportion
    // gives 0 and anything at or above 1 gives the full count.
    if (! std::isfinite (proportion))
        return 0;
    return juce::jlimit (0, levelArcStepCount, (int) (proportion * (float) levelArcStepCount));
}

juce::Colour clipReductionColour (float reduction) noexcept
{
    float sixths = 0.0f;
    // sixths is the gain loss in dB over 6. A 0.25 reduction gives about 0.42 and a colour for
    // -21, and 0.5 reaches the top colour. The 0.001 floor keeps log10 finite.
    if (std::isfinite (reduction) && reduction > 1.0e-6f)
        sixths = -(20.0f / 6.0f) * std::log10 (juce::jmax (1.0f - reduction, 0.001f));
    return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, sixths) - 36.0f);
}

namespace KnobRingPainter
{
void paintTrack (juce::Graphics& g, const KnobRingGeometry& ring)
{
    strokeArc (g, ring, ring.startAngle, ring.endAngle, bandWidth (ring), juce::Colour (0xff0a0a14));
}

void paintLevelArc (juce::Graphics& g, const KnobRingGeometry& ring, float proportion, bool disabled)
{
    paintTrack (g, ring);
    const int steps = levelArcSteps (proportion);
    if (steps == 0)
        return;
    const float range = ring.endAngle - ring.startAngle;
    // Steps become angles in 256ths of the ring's range, so step 128 is halfway round.
    auto angleOfStep = [&] (int step) { return ring.startAngle + range * (float) step / 256.0f; };

    if (! disabled)
    {
        // The glow is drawn in up to four pieces, each tinted by its middle step. For example, 10
        // steps give pieces 0 to 5 and 5 to 10, coloured at levels 2.5/256 and 7.5/256.
        const int pieces = juce::jmin (juce::jmax (steps / 4, 1), 4);
        for (int j = 0; j < pieces; ++j)
        {
            const int a = j * steps / pieces, b = (j + 1) * steps / pieces;
            if (a >= b)
                continue;
            const float level = juce::jlimit (0.0f, 1.0f, (float) (a + b) / 512.0f);
            strokeArc (g, ring, angleOfStep (a), angleOfStep (b), glowWidth (ring),
                       Palette::withAlphaFraction (levelToColour (36.0f * level - 36.0f), 0.12f));
        }
    }
    // Over the glow, each merged run gets a white-tinted core stroke and then the band stroke at
    // 90%. A disabled arc greys its colours and has no glow.
    for (const auto& segment : levelArcSegments (steps))
    {
        const auto colour = disabled ? greyedColour (segment.colour) : segment.colour;
        const float from = angleOfStep (segment.firstStep), to = angleOfStep (segment.endStep);
        strokeArc (g, ring, from, to, coreWidth (ring), coreColour (colour));
        strokeArc (g, ring, from, to, bandWidth (ring), Palette::withAlphaFraction (colour, 0.9f));
    }
}

void paintArcMarker (juce::Graphics& g, const KnobRingGeometry& ring, juce::Colour colour, float angle)
{
    const float from = angle - 0.018f, to = angle + 0.018f;
    strokeArc (g, ring, from, to, glowWidth (ring), Palette::withAlphaFraction (colour, 0.12f));
    strokeArc (g, ring, from, to, coreWidth (ring), coreColour (colour));
    strokeArc (g, ring, from, to, bandWidth (ring), Palette::withAlphaFraction (colour, 0.9f));
}

void paintKnobMarker (juce::Graphics& g, const KnobRingGeometry& ring, float angle, bool disabled)
{
    if (! disabled)
    {
        paintArcMarker (g, ring, Palette::knobDefaultColour, angle);
        return;
    }
    const auto grey = greyedColour (Palette::knobDefaultColour);
    // Disabled markers get no glow, only a faint grey core and band instead of the default colour.
    strokeArc (g, ring, angle - 0.018f, angle + 0.018f, coreWidth (ring), Palette::withAlphaFraction (grey, 0.5f));
    strokeArc (g, ring, angle - 0.018f, angle + 0.018f, bandWidth (ring), Palette::withAlphaFraction (grey, 0.3f));
}

void paintColouredArc (juce::Graphics& g, const KnobRingGeometry& ring, float fromAngle, float toAngle,
                       juce::Colour colour, bool disabled)
{
    if (! disabled)
        strokeArc (g, ring, fromAngle, toAngle, glowWidth (ring), Palette::withAlphaFraction (colour, 0.12f));
    strokeArc (g, ring, fromAngle, toAngle, coreWidth (ring), coreColour (colour));
    strokeArc (g, ring, fromAngle, toAngle, bandWidth (ring), Palette::withAlphaFraction (colour, 0.9f));
}

void paintCentredRing (juce::Graphics& g, const KnobRingGeometry& ring, float proportion, juce::Colour colour,
                       bool disabled)
{
    paintTrack (g, ring);
    if (! std::isfinite (proportion))
        proportion = 0.5f;
    const auto shown = disabled ? greyedColour (colour) : colour;
    const float middle = (ring.startAngle + ring.endAngle) / 2.0f;
    const float value = ring.angleAt (proportion);
    if (std::abs (value - middle) < 0.001f)
    {
        paintArcMarker (g, ring, shown, middle);
        return;
    }
    paintColouredArc (g, ring, juce::jmin (middle, value), juce::jmax (middle, value), shown, disabled);
    paintArcMarker (g, ring, shown, value);
}
} // namespace KnobRingPainter

void CachedLevelArc::paint (juce::Graphics& g, const KnobRingGeometry& ring, juce::Rectangle<int> knobBounds,
                            int margin, float proportion, bool disabled)
{
    const auto wanted = knobBounds.expanded (margin);
    const int wantedSteps = levelArcSteps (proportion);
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (wanted.isEmpty())
        return;
    if (! image.isValid() || wanted != area || wantedSteps != steps || disabled != wasDisabled || scale != pixelScale
        || ring.startAngle != startAngle || ring.endAngle != endAngle)
    {
        area = wanted;
        steps = wantedSteps;
        wasDisabled = disabled;
        pixelScale = scale;
        startAngle = ring.startAngle;
        endAngle = ring.endAngle;
        // Sized in physical pixels, so a 2x display renders the arc at twice the area's size
        // instead of enlarging a blurred image.
        image = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) area.getWidth() * scale)),
                             juce::jmax (1, juce::roundToInt ((float) area.getHeight() * scale)), true);
        juce::Graphics imageGraphics (image);
        // The translation and scale let the ring be painted in editor coordinates. The proportion
        // passed below is the middle of the cached step, so it maps straight back: 37 steps become
        // 37.5 over the count, which truncates to 37.
        imageGraphics.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY())
                                        .scaled (scale));
        // The arc for exactly the cached step count, so that every value
        // within one step draws the same picture.
        KnobRingPainter::paintLevelArc (imageGraphics, ring, ((float) steps + 0.5f) / (float) levelArcStepCount,
                                        disabled);
    }
    // Images are drawn at the context's current opacity, whatever colour was
    // set last.
    g.setOpacity (1.0f);
    // At pixel scale 1 the image maps 1:1 and is placed directly. Otherwise it is shrunk by the
    // factor it was enlarged by and moved to the area's origin.
    if (pixelScale == 1.0f)
        g.drawImageAt (image, area.getX(), area.getY());
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / pixelScale)
                                           .translated ((float) area.getX(), (float) area.getY()));
}
