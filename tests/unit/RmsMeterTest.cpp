// The two needle dials: where the needles point, how fast they get there,
// when the cached faces are redrawn, and what of the dials shows.

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "editor/widgets/RmsMeter.h"
#include "UiSnapshot.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace WidgetTestSupport;

namespace
{
// The meter as the editor lays it out at 100 %: five columns of 150 wide,
// the dials one column apart. u = 750 x 0.0025 = 1.875.
class MeterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        meter.setSize (750, 190);
        meter.setMeterGap (150.0f);
    }

    struct Dial
    {
        float centreX, pivotY, radius;
        juce::Point<float> at (float angle, float distance) const
        {
            return { centreX + distance * std::sin (angle), pivotY - distance * std::cos (angle) };
        }
    };

    Dial dial (int index) const
    {
        const auto w = static_cast<float> (meter.getWidth());
        const auto h = static_cast<float> (meter.getHeight());
        const auto u = w * 0.0025f;
        const auto gap = meter.getMeterGap() >= 0.0f ? meter.getMeterGap() : 16.0f * u;
        const auto faceWidth = (w - 8.0f * u - gap) / 2.0f;
        const auto left = 4.0f * u + static_cast<float> (index) * (faceWidth + gap);
        return { left + faceWidth / 2.0f, 1.85f * h - 8.0f * u, 0.9f * faceWidth };
    }

    juce::Image paintTimes (int paints)
    {
        juce::Image image;
        for (int i = 0; i < paints; ++i)
            image = render (meter);
        return image;
    }

    // The most opaque pixel within two pixels of p: on a transparent image
    // the middle of a stroke.
    static juce::Colour inkNear (const juce::Image& image, juce::Point<float> p)
    {
        juce::Colour best = juce::Colours::transparentBlack;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const auto x = juce::roundToInt (p.x) + dx;
                const auto y = juce::roundToInt (p.y) + dy;
                if (image.getBounds().contains (x, y) && image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
            }
        return best;
    }

    RmsMeter meter;
};

TEST_F (MeterFixture, NeedlesPointAtTheLevelInTheLevelsColour)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float level, angle, decibels;
    } cases[] = {
        { 0.0f, -0.5f, -60.0f },       // silence rests at the left end
        { 1.0f, 0.5f, 0.0f },          // 0 dB at the right end
        { 4.0f, 0.5f, 12.0f },         // louder stays there
        { 0.125893f, 0.0f, -18.0f },   // -18 dB straight up
        { 0.044668f, -0.25f, -27.0f }, // a quarter of a radian left
        { 1e-4f, -0.5f, -60.0f },      // below the dial
        { nan, -0.5f, -60.0f },        // a broken level counts as silence
    };
    for (const auto& c : cases)
    {
        meter.setLevels (c.level, c.level, c.level, c.level);
        const auto image = paintTimes (3);
        const auto& faces = meter.getCachedFaces();
        const auto expected = levelToColour (c.decibels).interpolatedWith (juce::Colours::white, 0.5f);

        for (int d = 0; d < 2; ++d)
        {
            const auto dialGeometry = dial (d);
            const auto onNeedle = dialGeometry.at (c.angle, 0.8f * dialGeometry.radius);
            EXPECT_LE (colourDistance (inkNear (image, onNeedle), expected), 40) << "level " << c.level << " dial " << d;
            EXPECT_EQ (inkNear (faces, onNeedle).getAlpha(), 0) << "the faces have nothing there";
            if (c.angle != 0.0f)
            {
                const auto mirrored = dialGeometry.at (-c.angle, 0.8f * dialGeometry.radius);
                EXPECT_EQ (inkNear (image, mirrored).getAlpha(), 0) << "level " << c.level << " dial " << d;
            }
        }
    }
}

TEST_F (MeterFixture, EachDialShowsItsOwnPair)
{
    // Input quiet, output loud: the left dial's needles point left, the right
    // dial's right.
    meter.setLevels (0.0f, 0.0f, 1.0f, 1.0f);
    const auto image = paintTimes (3);
    EXPECT_GT (inkNear (image, dial (0).at (-0.5f, 0.8f * dial (0).radius)).getAlpha(), 200);
    EXPECT_EQ (inkNear (image, dial (0).at (0.5f, 0.8f * dial (0).radius)).getAlpha(), 0);
    EXPECT_GT (inkNear (image, dial (1).at (0.5f, 0.8f * dial (1).radius)).getAlpha(), 200);
    EXPECT_EQ (inkNear (image, dial (1).at (-0.5f, 0.8f * dial (1).radius)).getAlpha(), 0);
}

TEST_F (MeterFixture, NewLevelsAreReachedOverTwoPaints)
{
    meter.setLevels (1.0f, 0.5f, 0.25f, 0.0f);
    EXPECT_EQ (meter.getNeedleLevel (0), 0.0f);
    paintTimes (1);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (1), 0.25f);
    paintTimes (1);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (0), 1.0f);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (1), 0.5f);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (2), 0.25f);
    EXPECT_FLOAT_EQ (meter.getNeedleLevel (3), 0.0f);
}

TEST_F (MeterFixture, FacesAreDrawnOnceAndAgainOnlyWhenTheLayoutChanges)
{
    paintTimes (1);
    ASSERT_FALSE (meter.facesNeedRedraw());
    const auto* firstFaces = meter.getCachedFaces().getPixelData();
    EXPECT_EQ (meter.getCachedFaces().getWidth(), juce::roundToInt (750 * meter.getDisplayScale()));
    EXPECT_EQ (meter.getCachedFaces().getHeight(), juce::roundToInt (190 * meter.getDisplayScale()));

    meter.setLevels (0.5f, 0.5f, 0.5f, 0.5f);
    paintTimes (2);
    EXPECT_EQ (meter.getCachedFaces().getPixelData(), firstFaces) << "new levels only move the needles";

    // A gap change within half a pixel is no change.
    meter.setMeterGap (150.4f);
    EXPECT_FALSE (meter.facesNeedRedraw());
    EXPECT_EQ (meter.getMeterGap(), 150.0f);

    const struct
    {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        { "gap", [this] { meter.setMeterGap (151.0f); } },
        { "size", [this] { meter.setSize (751, 190); } },
    };
    for (const auto& c : changes)
    {
        const auto* before = meter.getCachedFaces().getPixelData();
        c.change();
        EXPECT_TRUE (meter.facesNeedRedraw()) << c.what;
        paintTimes (1);
        EXPECT_FALSE (meter.facesNeedRedraw()) << c.what;
        EXPECT_NE (meter.getCachedFaces().getPixelData(), before) << c.what;
    }
}

TEST_F (MeterFixture, TheArcRunsFromTheAccentToTheOverColour)
{
    const auto image = paintTimes (1);
    for (int d = 0; d < 2; ++d)
    {
        const auto g = dial (d);
        const struct
        {
            float angle;
            juce::Colour colour;
        } probes[] = {
            // Off the very ends, where the resting needles lie over the arc.
            { -0.45f, levelToColour (-34.2f) },
            { 0.0f, levelToColour (-18.0f) },
            { 0.45f, levelToColour (-1.8f) },
        };
        for (const auto& p : probes)
        {
            const auto ink = inkNear (image, g.at (p.angle, g.radius));
            EXPECT_LE (colourDistance (ink.withAlpha (1.0f), p.colour), 30) << "dial " << d << " angle " << p.angle << " " << ink.toDisplayString (true);
            EXPECT_GE (ink.getAlpha(), 230);
        }
    }
}

TEST (RmsMeter, WithoutALayoutTheDialsAreSixteenUnitsApart)
{
    RmsMeter meter;
    meter.setSize (750, 190);
    EXPECT_LT (meter.getMeterGap(), 0.0f);
    const auto image = render (meter);
    // u = 1.875, gap 30, faces 352.5 wide: the right dial's top is at x 566.25,
    // y 1.85 x 190 - 15 - 0.9 x 352.5 = 19.25.
    EXPECT_GT (strongestInk (image, { 564, 17, 5, 5 }, juce::Colours::transparentBlack).getAlpha(), 200);
    // Where it would be with the editor's gap there is nothing.
    EXPECT_EQ (strongestInk (image, { 594, 71, 5, 5 }, juce::Colours::transparentBlack).getAlpha(), 0);
}

TEST (RmsMeterPictures, RenderAtBothScales)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        RmsMeter meter;
        meter.setSize (juce::roundToInt (750 * scale), juce::roundToInt (190 * scale));
        meter.setMeterGap (150.0f * scale);
        meter.setLevels (0.1f, 0.2f, 0.4f, 0.7f);
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        for (int paint = 0; paint < 3; ++paint)
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff181a1d));
            meter.paintEntireComponent (g, true);
        }
        // The labels of the dial are drawn: "-18" sits over the middle.
        const auto u = 0.0025f * static_cast<float> (meter.getWidth());
        const auto labelCentreY = 1.85f * static_cast<float> (meter.getHeight()) - 8.0f * u - (0.9f * (static_cast<float> (meter.getWidth()) - 8.0f * u - 150.0f * scale) / 2.0f + 18.0f * u);
        const auto labelCentreX = 4.0f * u + (static_cast<float> (meter.getWidth()) - 8.0f * u - 150.0f * scale) / 4.0f;
        const auto labelBox = juce::Rectangle<float> (32.0f * u, 16.0f * u).withCentre ({ labelCentreX, labelCentreY }).toNearestInt();
        EXPECT_GT (inkPixels (image, labelBox, juce::Colour (0xff181a1d)), 5);
        writeUiSnapshot (image, scale == 1.0f ? "rms-meter-100" : "rms-meter-150");
    }
}
} // namespace
