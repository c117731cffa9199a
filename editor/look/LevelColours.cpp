#include "editor/look/LevelColours.h"

#include "editor/look/Palette.h"

#include <cmath>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
// t^2.5 in single precision, written as the artwork's maths had it.
float easedProportion (float t) noexcept
{
    return std::sqrt (t) * t * t;
}
} // namespace

juce::Colour levelToColour (float decibels) noexcept
{
    // A NaN level is drawn as the floor colour rather than whatever the
    // comparisons below would make of it.
    if (std::isnan (decibels))
        decibels = -36.0f;

    const auto x = juce::jlimit (-36.0f, 3.0f, decibels);

    if (x < -12.0f)
        return Palette::accentColour.interpolatedWith (Palette::levelMidColour, easedProportion ((x + 36.0f) / 24.0f));
    if (x < -6.0f)
        return Palette::levelMidColour.interpolatedWith (Palette::levelHighColour, easedProportion ((x + 12.0f) / 6.0f));
    return Palette::levelHighColour.interpolatedWith (Palette::levelOverColour, easedProportion ((x + 6.0f) / 6.0f));
}

juce::Colour levelColourFromNormalised (float x) noexcept
{
    if (std::isnan (x))
        x = 0.0f;
    return levelToColour (juce::jlimit (0.0f, 1.0f, x) * 36.0f - 36.0f);
}

float meterNeedlePosition (float decibels) noexcept
{
    if (std::isnan (decibels))
        decibels = -36.0f;
    return (juce::jlimit (-36.0f, 0.0f, decibels) + 36.0f) / 36.0f - 0.5f;
}

float gainToLevelDecibels (float gain) noexcept
{
    if (! std::isfinite (gain))
        return -100.0f;
    return juce::Decibels::gainToDecibels (gain, -100.0f);
}
