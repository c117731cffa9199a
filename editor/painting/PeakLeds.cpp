/*
 * Sizes and lights the peak meter's LED ladders. ledCount fits LEDs at a 2.5-unit pitch into the
 * height, litCount maps a linear level onto its share of a -36..0 dB scale, and paint draws four
 * bars, colouring each LED by its height on that scale and dimming those above the lit count.
 */
#include "editor/painting/PeakLeds.h"

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace PeakLeds
{
int ledCount (float height, float scale) noexcept
{
    // Never fewer than one LED; e.g. height 100 at scale 1 gives 40.
    return juce::jmax (1, (int) (height / (2.5f * scale)));
}

int litCount (float level, int count) noexcept
{
    float decibels = -36.0f;
    if (std::isfinite (level) && level > 0.0f)
        decibels = juce::jmax (-36.0f, 20.0f * std::log10 (level));
    // Level 0.5 is about -6.02 dB, so 1 - 6.02/36 ≈ 0.833 of 40 LEDs, truncated to 33.
    return (int) (juce::jlimit (0.0f, 1.0f, 1.0f + decibels / 36.0f) * (float) count);
}

void paint (juce::Graphics& g, juce::Rectangle<int> area, float scale, const float (&peaks)[4])
{
    const float h = (float) area.getHeight(), w = (float) area.getWidth();
    if (h < 1.0f)
        return;
    const float pitch = 2.5f * scale, ledHeight = 1.5f * scale;
    const int count = ledCount (h, scale);
    const float barWidth = juce::jmin (22.5f * scale, 0.18f * w);
    const float cx = (float) area.getX() + w / 2.0f;
    const float bottom = (float) area.getBottom();
    // Two bars each side of centre: 1 unit between the bars of a pair, 6 units between the pairs.
    const float barX[] = { cx - 4.0f * scale - 2.0f * barWidth, cx - 3.0f * scale - barWidth, cx + 3.0f * scale,
                           cx + 4.0f * scale + barWidth };
    for (int bar = 0; bar < 4; ++bar)
    {
        const int lit = litCount (peaks[bar], count);
        for (int i = 0; i < count; ++i)
        {
            // The bottom LED takes the -36 dB colour and the top one 0 dB; jmax keeps a one-LED
            // ladder from dividing by zero.
            const auto colour = levelToColour (36.0f * (float) i / (float) juce::jmax (count - 1, 1) - 36.0f);
            g.setColour (Palette::withAlphaFraction (colour, i < lit ? 0.9f : 0.12f));
            g.fillRect (barX[bar], bottom - (float) (i + 1) * pitch, barWidth, ledHeight);
        }
    }
}
} // namespace PeakLeds
