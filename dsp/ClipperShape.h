#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// The analog clipper's controls turned into the numbers softClip runs with.
// The sample chain and the clipper display both take them from here, so the
// drawn curve is the curve the audio passes through. The arithmetic stays in
// single precision where the chain has always done it, so its output does not
// move by a bit.

// Knee of the clipper for the character control 0..10: -6 dB (0.501) at 0,
// rising 0.6 dB per step, and a hard clip (1.0) once less than 0.01 dB is
// left (character above 9.983).
inline float clipperKnee (float character) noexcept
{
    const float kneeDb = (1.0f - character / 10.0f) * 6.0f;
    return kneeDb < 0.01f ? 1.0f : std::pow (10.0f, -kneeDb * 0.05f);
}

// The ceiling control 0..100 stands for -12..0 dB of output level.
inline float clipperCeilingGain (float ceilingControl) noexcept
{
    return juce::Decibels::decibelsToGain (juce::jmap (ceilingControl, 0.0f, 100.0f, -12.0f, 0.0f), -100.0f);
}

// The drive in dB divided by the ceiling gain: the clipper sees the signal
// louder by the drive and by as much as the ceiling lowers its output, so
// below the knee the output is the input times the drive alone.
inline double clipperPreGain (float driveDb, float ceilingControl) noexcept
{
    const float drive = juce::Decibels::decibelsToGain (driveDb, -100.0f);
    return (double) drive / (double) clipperCeilingGain (ceilingControl);
}

// Symmetry 0..100 lowers the negative half by up to 1/1.1 (-0.83 dB).
inline float clipperAsymmetry (float symmetry) noexcept
{
    return 1.0f + (symmetry / 100.0f) * (1.1f - 1.0f);
}

struct ClipperShape
{
    double preGain, positiveScale, negativeScale, negativeCeiling, positiveKnee, negativeKnee;
};

// In both modes the negative peak ends at ceiling / asymmetry. The bias mode
// scales the negative half after an unchanged shape; the default mode lowers
// the negative saturation level of the shape itself, with its knee no higher
// than that level.
inline ClipperShape clipperShapeFor (float ceilingControl, float character, float symmetry, float driveDb,
                                     bool biasMode) noexcept
{
    const float ceiling = clipperCeilingGain (ceilingControl);
    const float knee = clipperKnee (character);
    const float asymmetry = clipperAsymmetry (symmetry);
    ClipperShape shape;
    shape.preGain = clipperPreGain (driveDb, ceilingControl);
    shape.positiveScale = ceiling;
    shape.positiveKnee = knee;
    if (biasMode)
    {
        shape.negativeScale = ceiling / asymmetry;
        shape.negativeCeiling = 1.0;
        shape.negativeKnee = knee;
    }
    else
    {
        shape.negativeScale = ceiling;
        shape.negativeCeiling = 1.0f / asymmetry;
        shape.negativeKnee = juce::jmin (knee, 1.0f / asymmetry);
    }
    return shape;
}
