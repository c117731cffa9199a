/*
 * Paints the editor's backdrop in layers. refresh renders glows and grain once into an opaque
 * image at the display's pixel size, draw blits its top part on each paint, and paintBars adds the
 * header and footer over it. The caller owns the image and the dirty flag and calls refresh before
 * draw, which reads the image's height.
 */
#include "editor/painting/EditorBackground.h"

#include "editor/look/Palette.h"

#include <cmath>

bool EditorBackground::refresh (juce::Image& image, int width, float scale, float displayScale,
                                const juce::Image& noise, bool& dirty)
{
    // Example: width 1078, scale 1 and displayScale 2 give a 2156 x 1700 image. Both sides are at
    // least 1.
    const int pixelWidth = juce::jmax (1, juce::roundToInt ((float) width * displayScale));
    const int pixelHeight = juce::jmax (1, juce::roundToInt (std::trunc (850.0f * scale) * displayScale));
    if (! dirty && image.isValid() && image.getWidth() == pixelWidth && image.getHeight() == pixelHeight)
        return false;

    // Opaque RGB is enough because fillAll covers every pixel before the glows are blended over
    // it.
    image = juce::Image (juce::Image::RGB, pixelWidth, pixelHeight, false);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (displayScale));
    g.fillAll (juce::Colour (0xff101018));
    paintGlows (g, (float) width, scale, noise);
    dirty = false;
    return true;
}

void EditorBackground::draw (juce::Graphics& g, const juce::Image& image, int width, int height, float displayScale)
{
    // These are the image rows that cover the window's height, clamped to the image. At
    // displayScale 2 a 600-unit window takes 1200 rows.
    const int sourceHeight = juce::jlimit (1, image.getHeight(), juce::roundToInt ((float) height * displayScale));
    // The glows are soft and the grain faint: nearest-pixel sampling shows
    // no difference where the image does not map 1:1 onto the screen's
    // pixels, and costs a fraction of filtering a full-window image.
    g.saveState();
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (image, 0, 0, width, height, 0, 0, image.getWidth(), sourceHeight);
    g.restoreState();
}

void EditorBackground::paintGlows (juce::Graphics& g, float width, float scale, const juce::Image& noise)
{
    const float w = width;
    const float H = 850.0f * scale;
    // Radii are fractions of the larger side, so each glow stays circular whatever the window's
    // proportions.
    const float m = juce::jmax (w, H);
    const juce::Rectangle<float> area (0.0f, 0.0f, w, std::trunc (H));

    // Fields: the centre as fractions of width and design height, the inner colour at the centre,
    // an optional middle stop at stopAt, and the outer colour at radius edge times the larger
    // side.
    struct Glow
    {
        float x, y;
        juce::uint32 inner;
        bool hasStop;
        juce::uint32 stop;
        float stopAt;
        juce::uint32 outer;
        float edge;
    };
    // Warm red on the left, blue and green glows towards the middle and
    // right, a dark veil over the centre and a vignette last.
    static constexpr Glow glows[] = {
        { 0.22f, 0.55f, 0xa6b03030, true, 0x73c04535, 0.25f, 0x00000000, 0.5f },
        { 0.42f, 0.40f, 0x99203080, false, 0, 0.0f, 0x00000000, 0.45f },
        { 0.65f, 0.38f, 0x9918a070, true, 0x6630a878, 0.25f, 0x00000000, 0.5f },
        { 0.60f, 0.35f, 0x4c98c840, false, 0, 0.0f, 0x00000000, 0.22f },
        { 0.82f, 0.45f, 0x8c2060c0, false, 0, 0.0f, 0x00000000, 0.38f },
        { 0.48f, 0.50f, 0x330c0a1a, false, 0, 0.0f, 0x00000000, 0.28f },
        { 0.50f, 0.45f, 0x00000000, true, 0x00000000, 0.7f, 0x33050508, 0.65f },
    };
    // Each gradient fills the whole area over the previous ones, so the table's order is the
    // blending order.
    for (const auto& glow : glows)
    {
        const juce::Point<float> centre (glow.x * w, glow.y * H);
        juce::ColourGradient gradient (juce::Colour (glow.inner), centre, juce::Colour (glow.outer),
                                       centre.translated (glow.edge * m, 0.0f), true);
        if (glow.hasStop)
            gradient.addColour (glow.stopAt, juce::Colour (glow.stop));
        g.setGradientFill (gradient);
        g.fillRect (area);
    }
    if (noise.isValid())
    {
        g.setTiledImageFill (noise, 0, 0, 1.0f);
        g.fillRect (area);
    }
}

void EditorBackground::paintBars (juce::Graphics& g, int width, int height, float scale)
{
    // At scale 1.5 the bars are 60 units tall and the lines round to 2.
    const int bar = juce::roundToInt (40.0f * scale);
    const int line = juce::roundToInt (scale);
    const auto lineColour = Palette::withAlphaFraction (Palette::accentColour, 0.25f);
    g.setColour (Palette::controlBackgroundColour);
    g.fillRect (0, 0, width, bar);
    g.setColour (lineColour);
    g.fillRect (0, bar, width, line);
    g.fillRect (0, height - bar, width, line);
    g.setColour (Palette::controlBackgroundColour);
    g.fillRect (0, height - bar + line, width, bar);
}
