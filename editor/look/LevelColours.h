#pragma once

#include <juce_graphics/juce_graphics.h>

// Levels in dB mapped to the editor's level colours, shared by the meters,
// knob pointers, level arcs, the value pop-up and the displays.
juce::Colour levelToColour (float decibels) noexcept;

// For values already normalised to 0..1 (clamped): 0 is -36 dB, 1 is 0 dB.
juce::Colour levelColourFromNormalised (float x) noexcept;

// Angle in radians of a level on a dial: -36 dB is -0.5 (left), -18 dB is
// straight up, 0 dB is +0.5 (right); levels outside -36..0 stop at the ends.
float meterNeedlePosition (float decibels) noexcept;

// Linear gain to dB with the -100 dB floor used before levelToColour; a
// non-finite gain (a NaN or an infinity from a broken
// meter) counts as silence.
float gainToLevelDecibels (float gain) noexcept;
