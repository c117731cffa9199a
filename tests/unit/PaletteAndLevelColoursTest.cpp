// The palette, the alpha rule, the level colours and the needle angle: the
// numbers every widget and display draws with.

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One palette colour, the packed ARGB value it must hold, and a name for the failure message.
struct NamedColour
{
    const char* name;
    juce::Colour colour;
    juce::uint32 argb;
};

TEST (Palette, NamedColoursHoldTheirArgbValues)
{
    // Each palette colour is pinned to a packed value, so any change to a colour's definition
    // fails here.
    const NamedColour cases[] = {
        { "accent", Palette::accentColour, 0xff4fc3f7 },
        { "dialogBackground", Palette::dialogBackgroundColour, 0xff0e0e16 },
        { "controlBackground", Palette::controlBackgroundColour, 0xff12122a },
        { "foreground", Palette::foregroundColour, 0xffddddee },
        { "button", Palette::buttonColour, 0xff2a2a4a },
        { "bypass", Palette::bypassColour, 0xffff6060 },
        { "border", Palette::borderColour, 0xff333355 },
        { "pillFill", Palette::pillFillColour, 0xff1a1c24 },
        { "pillBorder", Palette::pillBorderColour, 0xff2a2c36 },
        { "knobDefault", Palette::knobDefaultColour, 0xff00e5ff },
        { "menuFill", Palette::menuFillColour, 0xff1a1d21 },
        { "menuBorder", Palette::menuBorderColour, 0xff32373e },
        { "levelMid", Palette::levelMidColour, 0xfffdd835 },
        { "levelHigh", Palette::levelHighColour, 0xffe53935 },
        { "levelOver", Palette::levelOverColour, 0xffff4444 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;
}

TEST (Palette, AlphaFractionsRoundHalfToEven)
{
    const struct
    {
        float fraction;
        int byte;
    } cases[] = {
        { 0.7f, 178 },  // 178.5 goes down to the even byte
        { 0.1f, 26 },   // 25.5 goes up to the even byte
        { 0.18f, 46 },  { 0.25f, 64 }, { 0.35f, 89 }, { 0.5f, 128 }, { 0.55f, 140 },
        { 0.6f, 153 },  { 0.8f, 204 }, { 0.95f, 242 }, { 0.2f, 51 },
        { 0.0f, 0 },    { 1.0f, 255 }, { -0.5f, 0 },   { 1.5f, 255 },
    };
    // Fractions below 0 clamp to byte 0 and fractions above 1 clamp to byte 255, as the -0.5 and
    // 1.5 cases show.
    for (const auto& c : cases)
    {
        // alphaByte and withAlphaFraction must agree byte for byte.
        EXPECT_EQ (Palette::alphaByte (c.fraction), c.byte) << c.fraction;
        EXPECT_EQ (Palette::withAlphaFraction (Palette::accentColour, c.fraction).getAlpha(), c.byte) << c.fraction;
    }
    // Setting alpha back to full returns the exact accent colour, so withAlphaFraction changes
    // only the alpha channel.
    EXPECT_EQ (Palette::withAlphaFraction (Palette::accentColour, 0.7f).withAlpha (1.0f), Palette::accentColour);
}

// The expected values are the palette's accent, levelMid, levelHigh and levelOver colours, pinned
// in the first test. Levels at or below -36 dB give accent, -12 dB gives levelMid, -6 dB gives
// levelHigh, and 0 dB and above give levelOver.
TEST (LevelColours, AnchorsAndTheirOutsides)
{
    const struct
    {
        float db;
        juce::uint32 argb;
    } cases[] = {
        { -36.0f, 0xff4fc3f7 }, { -80.0f, 0xff4fc3f7 }, { -12.0f, 0xfffdd835 },
        { -6.0f, 0xffe53935 },  { 0.0f, 0xffff4444 },   { 3.0f, 0xffff4444 }, { 40.0f, 0xffff4444 },
        // Levels that are no number are drawn as the floor, never as a random colour.
        { -std::numeric_limits<float>::infinity(), 0xff4fc3f7 },
        { std::numeric_limits<float>::quiet_NaN(), 0xff4fc3f7 },
        { std::numeric_limits<float>::infinity(), 0xffff4444 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (levelToColour (c.db).getARGB(), c.argb) << c.db;
}

TEST (LevelColours, BetweenAnchorsTheBlendEasesIn)
{
    // Each band blends its two colours by t^2.5, so halfway through a band the
    // colour is only 0.177 of the way.
    const auto eased = std::sqrt (0.5f) * 0.5f * 0.5f;
    // The blend weight is sqrt(0.5)·0.25 = 0.5^2.5 ≈ 0.177.
    const struct
    {
        float db;
        juce::Colour from, to;
    } cases[] = {
        { -24.0f, Palette::accentColour, Palette::levelMidColour },
        { -9.0f, Palette::levelMidColour, Palette::levelHighColour },
        { -3.0f, Palette::levelHighColour, Palette::levelOverColour },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (levelToColour (c.db), c.from.interpolatedWith (c.to, eased)) << c.db;
        // Not a copy of either end.
        EXPECT_NE (levelToColour (c.db), c.from) << c.db;
        EXPECT_NE (levelToColour (c.db), c.to) << c.db;
    }

    // Within each band, moving up never moves the blue channel back
    // towards the band's start (a wrong exponent or anchor shows here).
    float previousProgress = -1.0f;
    // Only the lowest band is walked, in 0.5 dB steps. Progress is how far the blue channel has
    // dropped from the accent's blue. Progress starts at -1, so the first step always passes.
    for (float db = -36.0f; db < -12.0f; db += 0.5f)
    {
        const auto c = levelToColour (db);
        const auto progress = static_cast<float> (Palette::accentColour.getBlue() - c.getBlue());
        EXPECT_GE (progress, previousProgress) << db;
        previousProgress = progress;
    }
}

// Normalised 0..1 maps linearly onto -36..0 dB, so 0.5 gives -18. Values outside the range clamp,
// and NaN reads as the floor.
TEST (LevelColours, NormalisedValuesMapOntoTheDecibelRange)
{
    const struct
    {
        float x, db;
    } cases[] = { { 0.0f, -36.0f }, { 1.0f, 0.0f }, { 0.5f, -18.0f }, { -2.0f, -36.0f }, { 7.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (levelColourFromNormalised (c.x), levelToColour (c.db)) << c.x;
    EXPECT_EQ (levelColourFromNormalised (std::numeric_limits<float>::quiet_NaN()), levelToColour (-36.0f));
}

// The angle is (dB + 18) / 36 clamped to ±0.5; e.g. -9 dB gives 9 / 36 = 0.25. NaN reads as -0.5.
TEST (LevelColours, NeedlePositionSpansOneRadianOverThirtySixDecibels)
{
    const struct
    {
        float db, angle;
    } cases[] = {
        { -36.0f, -0.5f }, { -18.0f, 0.0f }, { 0.0f, 0.5f }, { -9.0f, 0.25f },
        { -100.0f, -0.5f }, { 12.0f, 0.5f }, { std::numeric_limits<float>::quiet_NaN(), -0.5f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (meterNeedlePosition (c.db), c.angle, 1e-6f) << c.db;
}

// Gain converts as 20·log10(gain) with a floor of -100 dB; e.g. 0.5 gives -6.0206. Zero, tiny,
// negative, NaN and infinite gains all give the floor.
TEST (LevelColours, GainToDecibelsHasAFloorAndTreatsBrokenGainsAsSilence)
{
    const struct
    {
        float gain, db;
    } cases[] = {
        { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 0.0f, -100.0f }, { 1e-9f, -100.0f }, { -1.0f, -100.0f },
        { std::numeric_limits<float>::quiet_NaN(), -100.0f },
        { std::numeric_limits<float>::infinity(), -100.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (gainToLevelDecibels (c.gain), c.db, 1e-3f) << c.gain;
}
} // namespace
