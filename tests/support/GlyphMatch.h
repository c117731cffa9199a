#pragma once

// Finding drawn text on a picture by its shape: a few characters drawn in a
// known font are slid over the picture and compared by normalised
// correlation, so the score says whether the picture shows those glyphs in
// that font (near 1) or the same characters in another font (clearly lower),
// whatever the colours.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <vector>

namespace glyphmatch
{
// The characters on black, one line, the image just large enough.
inline juce::Image drawnInFont (const juce::String& text, const juce::Font& font,
                                juce::Colour ink = juce::Colours::white)
{
    juce::Image image (juce::Image::RGB, (int) std::ceil (font.getStringWidthFloat (text)) + 2,
                       (int) std::ceil (font.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (ink);
    g.setFont (font);
    g.drawSingleLineText (text, 0, juce::roundToInt (font.getAscent()));
    return image;
}

// Brightness of every pixel, row by row.
inline std::vector<float> brightnessOf (const juce::Image& image)
{
    std::vector<float> values ((size_t) (image.getWidth() * image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            values[(size_t) (y * image.getWidth() + x)] = image.getPixelAt (x, y).getBrightness();
    return values;
}

struct Match
{
    float score = -1.0f;
    int y = 0;
};

// The best correlation of `glyphs` with the picture, its left edge within
// three pixels of `left`, its top anywhere from `top` while it ends above
// `bottom`.
inline Match bestMatch (const juce::Image& picture, int left, int top, int bottom, const juce::Image& glyphs)
{
    const auto pic = brightnessOf (picture), tpl = brightnessOf (glyphs);
    const int tw = glyphs.getWidth(), th = glyphs.getHeight(), pw = picture.getWidth();
    double tplMean = 0.0;
    for (const float v : tpl)
        tplMean += v;
    tplMean /= (double) tpl.size();
    double tplVar = 0.0;
    for (const float v : tpl)
        tplVar += (v - tplMean) * (v - tplMean);

    Match best;
    if (tplVar <= 0.0)
        return best;
    for (int x0 = juce::jmax (0, left - 3); x0 <= left + 3 && x0 + tw <= pw; ++x0)
        for (int y0 = juce::jmax (0, top); y0 + th <= juce::jmin (bottom, picture.getHeight()); ++y0)
        {
            double mean = 0.0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                    mean += pic[(size_t) ((y0 + y) * pw + x0 + x)];
            mean /= (double) (tw * th);
            double cross = 0.0, var = 0.0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                {
                    const double p = pic[(size_t) ((y0 + y) * pw + x0 + x)] - mean;
                    cross += p * (tpl[(size_t) (y * tw + x)] - tplMean);
                    var += p * p;
                }
            if (var > 0.0 && cross / std::sqrt (var * tplVar) > best.score)
                best = { (float) (cross / std::sqrt (var * tplVar)), y0 };
        }
    return best;
}
} // namespace glyphmatch
