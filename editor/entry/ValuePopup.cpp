#include "editor/entry/ValuePopup.h"

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace ValuePopup
{
namespace
{
// The drive scale of the knob colours: 0 is -36 dB (the accent), 1 is 0 dB.
juce::Colour driveColour (double fraction)
{
    return levelColourFromNormalised ((float) juce::jlimit (0.0, 1.0, fraction));
}

// Design units of the editor's width, rounded half to even as the layout's
// float products are.
int units (int editorWidth, float n)
{
    return (int) std::nearbyint ((float) editorWidth * n / 1078.0f);
}
} // namespace

juce::Colour textColour (Role role, const Reading& reading)
{
    switch (role)
    {
        case Role::shelf: return driveColour (std::abs (reading.value) / 6.0);
        case Role::signalLevel: return levelToColour (gainToLevelDecibels (reading.level));
        case Role::clipper:
        {
            // The reduction in dB over 6: 6 dB of reduction is full scale.
            const float r = reading.clipReduction;
            const double g = r > 1.0e-6f ? -(20.0 / 6.0) * std::log10 (std::max (1.0 - (double) r, 0.001)) : 0.0;
            return driveColour (g);
        }
        case Role::position:
            return driveColour (reading.rangeMaximum != 0.0 ? reading.value / reading.rangeMaximum : 0.0);
        case Role::plain: break;
    }
    return Palette::accentColour;
}

juce::Rectangle<int> bounds (juce::Rectangle<int> knob, int editorWidth)
{
    const int w = units (editorWidth, 70.0f);
    const int h = units (editorWidth, 18.0f);
    const int gap = units (editorWidth, 8.0f);
    return { knob.getX() + (knob.getWidth() / 2 - w / 2), knob.getBottom() + gap, w, h };
}
} // namespace ValuePopup
