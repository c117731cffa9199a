/*
 * Paints the rounded backgrounds of pill-shaped controls: a plain filled and outlined base, and a
 * lit state washed in an accent colour with a sheen that fades downward.
 */
#include "editor/look/AccentStyle.h"

#include "editor/look/Palette.h"

namespace AccentStyle
{
namespace
{
constexpr float cornerSize = 4.0f;
}

void drawPillBase (juce::Graphics& g, juce::Rectangle<float> bounds)
{
    g.setColour (Palette::pillFillColour);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (Palette::pillBorderColour);
    // The 0.5 inset keeps the 1-pixel stroke inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 1.0f);
}

void drawLit (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float dimming)
{
    // dimming scales the fill, border and sheen alphas (0.18, 0.7 and 0.1) together.
    g.setColour (Palette::withAlphaFraction (colour, 0.18f * dimming));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (Palette::withAlphaFraction (colour, 0.7f * dimming));
    g.drawRoundedRectangle (area.reduced (0.5f), cornerSize, 1.0f);

    // The sheen covers the top 40 % and fades to transparent at its bottom.
    const auto sheen = area.withHeight (area.getHeight() * 0.4f);
    g.setGradientFill (juce::ColourGradient (Palette::withAlphaFraction (colour, 0.1f * dimming), sheen.getX(), sheen.getY(),
                                             juce::Colours::transparentBlack, sheen.getX(), sheen.getBottom(), false));
    g.fillRoundedRectangle (sheen, cornerSize);
}
} // namespace AccentStyle
