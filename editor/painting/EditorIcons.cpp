/*
 * Builds the editor's icons as juce::Path outlines for paintEditorIcon to stroke, plus a filled
 * triangle mark. Each icon case adds subpaths to one path through the two helpers or direct Path
 * calls, so open strokes and closed shapes mix.
 */
#include "editor/painting/EditorIcons.h"

#include <cmath>

namespace
{
// The first point starts a new subpath and the rest are joined by lines. An empty list adds
// nothing.
void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
}

// An open U across the lower part of the box. Its sides run from 70% to 95% of the height, and it
// spans 15% to 85% of the width.
void addTray (juce::Path& path, float x0, float y0, float w)
{
    addPolyline (path, { { x0 + 0.15f * w, y0 + 0.7f * w },
                         { x0 + 0.15f * w, y0 + 0.95f * w },
                         { x0 + 0.85f * w, y0 + 0.95f * w },
                         { x0 + 0.85f * w, y0 + 0.7f * w } });
}
} // namespace

juce::Path editorIconPath (EditorIcon icon, juce::Point<float> centre, float scale)
{
    const float w = 14.0f * scale;
    const float x0 = centre.x - w / 2.0f, y0 = centre.y - w / 2.0f;
    const float cx = centre.x, cy = centre.y;
    juce::Path path;
    switch (icon)
    {
        case EditorIcon::power:
        {
            const float r = 0.45f * w;
            // Angles are radians clockwise from twelve o'clock. The arc spans about 4.08 of 6.28,
            // leaving a gap around the top where the stem goes.
            path.addCentredArc (cx, cy, r, r, 0.0f, 1.0995574f, 5.1836276f, true);
            addPolyline (path, { { cx, cy - 1.15f * r }, { cx, cy - 0.2f * r } });
            break;
        }
        case EditorIcon::polarity:
        {
            const float r = 0.42f * w;
            const float k = r * 0.707f;
            path.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            addPolyline (path, { { cx - k, cy + k }, { cx + k, cy - k } });
            break;
        }
        case EditorIcon::undo:
        case EditorIcon::redo:
        {
            const juce::Point<float> c (cx, y0 + 0.55f * w);
            const float r = 0.4f * w, a = 0.22f * w;
            if (icon == EditorIcon::undo)
            {
                path.addCentredArc (c.x, c.y, r, r, 0.0f, -2.6703539f, 1.5707964f, true);
                const juce::Point<float> tip (c.x + 0.8910066f * r, c.y - 0.45399037f * r);
                addPolyline (path, { { tip.x + 0.3f * a, tip.y - a }, tip, { tip.x + a, tip.y + 0.1f * a } });
            }
            else
            {
                // Redo sweeps the same angles in the opposite order and puts the tip below the
                // centre's level instead of above. Its arrowhead barbs point the other way.
                path.addCentredArc (c.x, c.y, r, r, 0.0f, 1.5707964f, -2.6703539f, true);
                const juce::Point<float> tip (c.x + 0.8910066f * r, c.y + 0.45399037f * r);
                addPolyline (path, { { tip.x - 0.3f * a, tip.y - a }, tip, { tip.x - a, tip.y + 0.1f * a } });
            }
            break;
        }
        case EditorIcon::save:
            // Save draws an arrow down into the tray, and load below draws one up out of it. Both
            // shafts run between 10% and 60% of the height.
            addPolyline (path, { { cx, y0 + 0.1f * w }, { cx, y0 + 0.6f * w } });
            addPolyline (path, { { cx - 0.3f * w, y0 + 0.3f * w }, { cx, y0 + 0.6f * w }, { cx + 0.3f * w, y0 + 0.3f * w } });
            addTray (path, x0, y0, w);
            break;
        case EditorIcon::load:
            addPolyline (path, { { cx, y0 + 0.6f * w }, { cx, y0 + 0.1f * w } });
            addPolyline (path, { { cx - 0.3f * w, y0 + 0.4f * w }, { cx, y0 + 0.1f * w }, { cx + 0.3f * w, y0 + 0.4f * w } });
            addTray (path, x0, y0, w);
            break;
        case EditorIcon::home:
            // A closed roof triangle runs from the top centre down to 45% of the height. The body
            // is added as a separate rectangle.
            addPolyline (path, { { cx, y0 + 0.1f * w }, { x0 + 0.8f * w, y0 + 0.45f * w }, { x0 + 0.2f * w, y0 + 0.45f * w } });
            path.closeSubPath();
            path.addRectangle (x0 + 0.28f * w, y0 + 0.45f * w, 0.44f * w, 0.45f * w);
            break;
        case EditorIcon::gear:
        {
            const float outer = 0.48f * w, inner = 0.65f * outer;
            // Unlike addCentredArc, this uses plain cos and sin. 0 degrees points right and angles
            // turn clockwise on screen, so -90 is straight up.
            auto at = [&] (float radius, float degrees)
            {
                const float t = juce::degreesToRadians (degrees);
                return juce::Point<float> (cx + radius * std::cos (t), cy + radius * std::sin (t));
            };
            for (int i = 0; i < 6; ++i)
            {
                // Each tooth fills a 60-degree sector: the inner radius at its start, out to the
                // rim at +18 and +30, back in at +42, then along the inner radius to +60.
                const float m = (float) i * 60.0f - 90.0f;
                if (i == 0)
                    path.startNewSubPath (at (inner, m));
                else
                    path.lineTo (at (inner, m));
                path.lineTo (at (outer, m + 18.0f));
                path.lineTo (at (outer, m + 30.0f));
                path.lineTo (at (inner, m + 42.0f));
                path.lineTo (at (inner, m + 60.0f));
            }
            path.closeSubPath();
            const float hub = 0.32f * outer;
            // The hub is a separate ellipse, so stroking draws it as a ring inside the gear.
            path.addEllipse (cx - hub, cy - hub, 2.0f * hub, 2.0f * hub);
            break;
        }
    }
    return path;
}

void paintEditorIcon (juce::Graphics& g, EditorIcon icon, juce::Rectangle<float> buttonBounds, float scale,
                      juce::Colour colour)
{
    g.setColour (colour);
    g.strokePath (editorIconPath (icon, buttonBounds.getCentre(), scale),
                  juce::PathStrokeType (1.5f * scale, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Path triangleMarkPath (bool pointsUp, juce::Point<float> centre, float scale)
{
    // At scale 1 the mark is 10 x 7 units. pointsUp only swaps which edge holds the tip.
    const float halfWidth = 5.0f * scale, halfHeight = 3.5f * scale;
    const float tipY = pointsUp ? centre.y - halfHeight : centre.y + halfHeight;
    const float baseY = pointsUp ? centre.y + halfHeight : centre.y - halfHeight;
    juce::Path path;
    path.addTriangle (centre.x - halfWidth, baseY, centre.x + halfWidth, baseY, centre.x, tipY);
    return path;
}
