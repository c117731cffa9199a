#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// The editor's named colours. Every widget, panel and dialog takes its colours
// from here, so a colour is changed in one place only.
namespace Palette
{
inline const juce::Colour accentColour { 0xff4fc3f7 };
inline const juce::Colour dialogBackgroundColour { 0xff0e0e16 };
inline const juce::Colour controlBackgroundColour { 0xff12122a };
inline const juce::Colour foregroundColour { 0xffddddee };
inline const juce::Colour buttonColour { 0xff2a2a4a };
inline const juce::Colour bypassColour { 0xffff6060 };
inline const juce::Colour borderColour { 0xff333355 };
inline const juce::Colour pillFillColour { 0xff1a1c24 };
inline const juce::Colour pillBorderColour { 0xff2a2c36 };
inline const juce::Colour knobDefaultColour { 0xff00e5ff };
inline const juce::Colour menuFillColour { 0xff1a1d21 };
inline const juce::Colour menuBorderColour { 0xff32373e };

// Level colours: -36 dB and below is the accent, then yellow at -12 dB,
// red at -6 dB and a brighter red from 0 dB on.
inline const juce::Colour levelMidColour { 0xfffdd835 };
inline const juce::Colour levelHighColour { 0xffe53935 };
inline const juce::Colour levelOverColour { 0xffff4444 };

// Alphas are written as fractions; the byte is round(255 x fraction) with
// halves going to the even byte (0.7 -> 178.5 -> 178), as the artwork was made.
inline juce::uint8 alphaByte (float fraction) noexcept
{
    const auto scaled = 255.0 * juce::jlimit (0.0, 1.0, static_cast<double> (fraction));
    return static_cast<juce::uint8> (std::nearbyint (scaled)); // default rounding mode: half to even
}

inline juce::Colour withAlphaFraction (juce::Colour colour, float fraction) noexcept
{
    return colour.withAlpha (alphaByte (fraction));
}
} // namespace Palette
