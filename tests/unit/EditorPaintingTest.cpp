// The editor's own painters over explicit state: the background with its
// grain, the bars, the icons, the knob rings with their 256-step level arcs,
// and the peak LEDs, each probed in an image.

#include <gtest/gtest.h>

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "editor/painting/EditorBackground.h"
#include "editor/painting/EditorIcons.h"
#include "editor/painting/KnobRings.h"
#include "editor/painting/NoiseTexture.h"
#include "editor/painting/PeakLeds.h"

#include <cmath>
#include <limits>

namespace
{
// The third argument clears the image to transparent, so a pixel's alpha of 0 means nothing was
// drawn there.
juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    return image;
}

// The largest of the three channels on a 0–255 scale, used as a simple measure of how lit a pixel
// is.
float brightness (juce::Colour c) { return (float) juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

// A ring around a 100-pixel knob at scale 1 with the usual rotary range.
KnobRingGeometry testRing()
{
    // Bounds (10, 10, 120, 120) at scale 1, with a sweep from −2.5 to 2.5 radians.
    return knobRingGeometry ({ 10.0f, 10.0f, 120.0f, 120.0f }, 1.0f, -2.5f, 2.5f);
}

// Angles are measured clockwise from 12 o'clock (x = cx + r·sin, y = cy − r·cos), so angle 0 is
// the top of the ring; the result is rounded to the nearest pixel.
juce::Point<int> pointOnRing (const KnobRingGeometry& ring, float angle)
{
    return { juce::roundToInt (ring.centre.x + ring.ringRadius * std::sin (angle)),
             juce::roundToInt (ring.centre.y - ring.ringRadius * std::cos (angle)) };
}
} // namespace

TEST (EditorPainting, NoiseTextureFollowsItsGeneratorColumnByColumn)
{
    const auto texture = createNoiseTexture();
    ASSERT_EQ (texture.getWidth(), 256);
    ASSERT_EQ (texture.getHeight(), 256);

    // The generator restated for three pixels: the first two of column 0
    // and the first of column 1 (the 257th draw).
    juce::uint64 state = 42;
    auto draw = [&state]
    {
        // One step of a 48-bit linear congruential generator. Each draw keeps bits 40–47, the top
        // 8 of the 48.
        state = (state * 25214903917ull + 11ull) & ((juce::uint64 (1) << 48) - 1);
        return (int) ((state >> 40) & 0xff);
    };
    const int first = draw(), second = draw();
    // The texture is filled column by column, so 256 draws fill column 0 from top to bottom and
    // the 257th lands at column 1, row 0.
    for (int i = 2; i < 256; ++i)
        draw();
    const int columnOneFirst = draw();

    juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::readOnly);
    // Reads the stored red channel of the premultiplied pixel, which is the grey value already
    // scaled by alpha.
    auto premultipliedGrey = [&] (int x, int y)
    { return (int) reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getRed(); };
    // With alpha 6, the stored value is the draw scaled by 6/255, computed as (v·6 + 127) >> 8.
    // For example, v = 255 gives 1657 >> 8 = 6, and v = 0 gives 0.
    EXPECT_EQ (premultipliedGrey (0, 0), (first * 6 + 127) >> 8);
    EXPECT_EQ (premultipliedGrey (0, 1), (second * 6 + 127) >> 8);
    EXPECT_EQ (premultipliedGrey (1, 0), (columnOneFirst * 6 + 127) >> 8);
    // Seven pixels along the anti-diagonal (i = 0, 37, …, 222) all carry alpha 6.
    for (int i = 0; i < 256; i += 37)
        EXPECT_EQ (reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (i, 255 - i))->getAlpha(), 6);
}

TEST (EditorPainting, BackgroundIsCachedPerPixelSizeAndBarsScale)
{
    const auto noise = createNoiseTexture();
    juce::Image image;
    bool dirty = true;
    // Returns true when it redraws, and clears the dirty flag in doing so.
    EXPECT_TRUE (EditorBackground::refresh (image, 1078, 1.0f, 1.0f, noise, dirty));
    EXPECT_FALSE (dirty);
    EXPECT_EQ (image.getWidth(), 1078);
    EXPECT_EQ (image.getHeight(), 850) << "always the full design height";
    EXPECT_FALSE (EditorBackground::refresh (image, 1078, 1.0f, 1.0f, noise, dirty))
        << "an unchanged width reuses the image";
    // Display scale 2 doubles the pixel width, to 2156.
    EXPECT_TRUE (EditorBackground::refresh (image, 1078, 1.0f, 2.0f, noise, dirty))
        << "another display scale needs more pixels";
    EXPECT_EQ (image.getWidth(), 2156);
    // At 1617 wide the height is 850 × 1.5 = 1275.
    EXPECT_TRUE (EditorBackground::refresh (image, 1617, 1.5f, 1.0f, noise, dirty)) << "a new width";
    EXPECT_EQ (image.getHeight(), 1275);
    // Setting the flag forces a redraw even though the size is unchanged.
    dirty = true;
    EXPECT_TRUE (EditorBackground::refresh (image, 1617, 1.5f, 1.0f, noise, dirty)) << "marked dirty";

    // The glows tint the dark base: the warm glow on the left, the blue one
    // on the right; the grain alone would leave it near 0x101018.
    bool clean = true;
    // The flag is set to true so this call redraws at 1078 wide instead of keeping the 1617 image.
    EditorBackground::refresh (image, 1078, 1.0f, 1.0f, noise, clean);
    // Samples lower left and mid right; each must lean toward its hue by more than 30.
    const auto warm = image.getPixelAt (120, 550), cold = image.getPixelAt (920, 400);
    EXPECT_GT (warm.getRed(), warm.getBlue() + 30);
    EXPECT_GT (cold.getBlue(), cold.getRed() + 30);

    // Bars: 40 and 1 pixels at 100 %, 60 and 2 at 150 % (1.5 rounds to the
    // even 2), 30 and 1 at 75 %.
    struct Case { int width, height; float scale; int bar, line; };
    for (const auto& c : { Case { 1078, 850, 1.0f, 40, 1 }, Case { 1617, 1275, 1.5f, 60, 2 },
                           Case { 808, 638, 0.7495f, 30, 1 } })
    {
        // A fresh transparent canvas for each case, so only the bars themselves show.
        auto canvas = blank (c.width, c.height);
        juce::Graphics g (canvas);
        EditorBackground::paintBars (g, c.width, c.height, c.scale);
        const int x = c.width / 2;
        // At 100 %, rows 0–39 are opaque bar and row 40 is the line at alpha 64, with row 41
        // clear. At the bottom, row 849 is bar, row 810 is the line at alpha 64, and row 809 is
        // clear.
        EXPECT_EQ (canvas.getPixelAt (x, c.bar - 1), Palette::controlBackgroundColour) << c.width;
        EXPECT_EQ (canvas.getPixelAt (x, c.bar + c.line - 1).getAlpha(), 64) << c.width;
        EXPECT_EQ (canvas.getPixelAt (x, c.bar + c.line).getAlpha(), 0) << c.width;
        EXPECT_EQ (canvas.getPixelAt (x, c.height - c.bar).getAlpha(), 64) << c.width;
        EXPECT_EQ (canvas.getPixelAt (x, c.height - 1), Palette::controlBackgroundColour) << c.width;
        EXPECT_EQ (canvas.getPixelAt (x, c.height - c.bar - 1).getAlpha(), 0) << c.width;
    }
}

TEST (EditorPainting, EightDistinctIconsInsideTheirButton)
{
    const EditorIcon icons[] = { EditorIcon::power, EditorIcon::polarity, EditorIcon::undo, EditorIcon::redo,
                                 EditorIcon::save,  EditorIcon::load,     EditorIcon::home, EditorIcon::gear };
    std::vector<juce::Image> drawn;
    // Bounds are checked at both scales; images are drawn only at scale 1 for the comparison
    // below.
    for (const float scale : { 1.0f, 1.5f })
        for (auto icon : icons)
        {
            const auto path = editorIconPath (icon, { 50.0f, 50.0f }, scale);
            ASSERT_FALSE (path.isEmpty());
            const auto box = path.getBounds();
            // Drawn on a 14-unit square; stems and arrow tips may reach a
            // little beyond it, never beyond the 26-unit button.
            const float half = 9.0f * scale;
            EXPECT_GE (box.getX(), 50.0f - half);
            EXPECT_LE (box.getRight(), 50.0f + half);
            EXPECT_GE (box.getY(), 50.0f - half);
            EXPECT_LE (box.getBottom(), 50.0f + half);
            if (scale == 1.0f)
            {
                auto image = blank (100, 100);
                juce::Graphics g (image);
                // Drawn into the 28 x 28 square from 36 to 64, the same square the comparison
                // scans.
                paintEditorIcon (g, icon, { 36.0f, 36.0f, 28.0f, 28.0f }, 1.0f, juce::Colours::white);
                drawn.push_back (image);
            }
        }
    // The 8 icons make 28 pairs; each pair must differ in more than 10 of the 784 pixels.
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
        {
            int differing = 0;
            for (int y = 36; y < 64; ++y)
                for (int x = 36; x < 64; ++x)
                    differing += drawn[i].getPixelAt (x, y) != drawn[j].getPixelAt (x, y) ? 1 : 0;
            EXPECT_GT (differing, 10) << "icons " << i << " and " << j << " look alike";
        }

    // The power symbol's ring is open at the top, where its stem stands.
    auto power = blank (100, 100);
    {
        juce::Graphics g (power);
        paintEditorIcon (g, EditorIcon::power, { 36.0f, 36.0f, 28.0f, 28.0f }, 1.0f, juce::Colours::white);
    }
    // Below the centre the ring is drawn; up and to the left, beside the stem, nothing is.
    EXPECT_GT (power.getPixelAt (50, 56 + 0).getAlpha(), 0) << "ring bottom";
    EXPECT_EQ (power.getPixelAt (47, 44).getAlpha(), 0) << "gap beside the stem";
}

TEST (EditorPainting, LevelArcMergesStepsWithinTheColourTolerance)
{
    // Each segment covers steps [firstStep, endStep) in a single colour, and the segments cover
    // the steps without gaps.
    const auto full = levelArcSegments (256);
    ASSERT_FALSE (full.empty());
    EXPECT_EQ (full.front().firstStep, 0);
    EXPECT_EQ (full.back().endStep, 256);
    EXPECT_LT (full.size(), 256u) << "neighbouring steps of near-equal colour are merged";
    EXPECT_GT (full.size(), 20u) << "the arc still climbs the level colours";
    for (size_t i = 0; i < full.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_EQ (full[i].firstStep, full[i - 1].endStep);
        }
        for (int step = full[i].firstStep; step < full[i].endStep; ++step)
        {
            // Step i is coloured at its midpoint, i/256 + 1/512, mapped onto −36…0 dB. For
            // example, step 128 gives 0.502 × 36 − 36 ≈ −17.9 dB.
            const auto colour = levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, step / 256.0f + 1.0f / 512.0f) - 36.0f);
            // Every step in a merged segment must be within 1 of the segment colour in each
            // channel.
            EXPECT_LE (std::abs ((int) colour.getRed() - (int) full[i].colour.getRed()), 1) << step;
            EXPECT_LE (std::abs ((int) colour.getGreen() - (int) full[i].colour.getGreen()), 1) << step;
            EXPECT_LE (std::abs ((int) colour.getBlue() - (int) full[i].colour.getBlue()), 1) << step;
        }
    }
    // A shorter arc is the same run of segments, its last one cut short.
    const auto part = levelArcSegments (100);
    // Only the last segment is cut at step 100; every earlier segment ends where the full arc's
    // segment does.
    EXPECT_EQ (part.back().endStep, 100);
    for (size_t i = 0; i + 1 < part.size(); ++i)
        EXPECT_EQ (part[i].endStep, full[i].endStep);

    // Proportions map onto 0…256 steps. 0.003 × 256 = 0.77 gives no step, and values beyond the
    // range, as well as NaN, land on 0 or 256.
    const std::pair<float, int> steps[] = { { 0.0f, 0 }, { 0.003f, 0 }, { 0.5f, 128 }, { 1.0f, 256 }, { 1.7f, 256 },
                                            { -0.2f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& [proportion, expected] : steps)
        EXPECT_EQ (levelArcSteps (proportion), expected) << proportion;
}

TEST (EditorPainting, RingsShowTheirValueAndGreyWhenDisabled)
{
    const auto ring = testRing();
    // The start marker is drawn only when no step is lit or the proportion is below 0.004, which
    // is just over one step (1/256 ≈ 0.0039).
    auto paintArc = [&] (float proportion, bool disabled)
    {
        auto image = blank (140, 140);
        juce::Graphics g (image);
        KnobRingPainter::paintLevelArc (g, ring, proportion, disabled);
        if (levelArcSteps (proportion) == 0 || proportion < 0.004f)
            KnobRingPainter::paintKnobMarker (g, ring, ring.startAngle, disabled);
        return image;
    };
    // Probes just past the start, 0.05 rad before the end, and at the top of the ring.
    const auto atStart = pointOnRing (ring, ring.startAngle + 0.005f);
    const auto nearEnd = pointOnRing (ring, ring.endAngle - 0.05f);
    const auto middle = pointOnRing (ring, 0.0f);

    // At the minimum: the dark track and the cyan start marker only.
    const auto empty = paintArc (0.0f, false);
    EXPECT_LT (brightness (empty.getPixelAt (middle.x, middle.y)), 40.0f);
    // The cyan marker shows as a green channel above 150.
    EXPECT_GT (empty.getPixelAt (atStart.x, atStart.y).getGreen(), 150);

    // Full: lit to the end in the hot colours.
    const auto full = paintArc (1.0f, false);
    const auto end = full.getPixelAt (nearEnd.x, nearEnd.y);
    EXPECT_GT (end.getRed(), 200);
    EXPECT_LT (end.getBlue(), 200);
    EXPECT_GT (brightness (full.getPixelAt (middle.x, middle.y)), 150.0f);

    // Disabled: bands greyed, no glow outside the band.
    const auto greyed = paintArc (1.0f, true);
    const auto greyEnd = greyed.getPixelAt (nearEnd.x, nearEnd.y);
    // Greyed means red and blue end up within 30 of each other.
    EXPECT_LE (std::abs ((int) greyEnd.getRed() - (int) greyEnd.getBlue()), 30);
    const auto outsideBand = pointOnRing (knobRingGeometry ({ 14.0f, 14.0f, 120.0f, 120.0f }, 1.0f, -2.5f, 2.5f), 0.0f);
    juce::ignoreUnused (outsideBand);
    // Four pixels above the ring's top point, where only the glow can reach.
    const juce::Point<int> glowOnly (middle.x, middle.y - 4);
    EXPECT_GT (full.getPixelAt (glowOnly.x, glowOnly.y).getAlpha(), 0) << "glow reaches beyond the band";
    EXPECT_EQ (greyed.getPixelAt (glowOnly.x, glowOnly.y).getAlpha(), 0);

    const auto grey = greyedColour (Palette::knobDefaultColour);
    EXPECT_EQ (grey.getAlpha(), 255);
    // The bound is 128 × 5/6 + 14 ≈ 120.7 on the largest channel.
    EXPECT_LE (brightness (grey), 128.0f * 5.0f / 6.0f + 14.0f);
    EXPECT_LE (std::abs ((int) grey.getGreen() - (int) grey.getRed()), 25);
}

TEST (EditorPainting, CentredRingsAndClipReductionColours)
{
    const auto ring = testRing();
    auto paintCentred = [&] (float proportion)
    {
        auto image = blank (140, 140);
        juce::Graphics g (image);
        KnobRingPainter::paintCentredRing (g, ring, proportion, levelToColour (0.0f), false);
        return image;
    };
    // Points at 30 % and 70 % of the sweep, either side of the top.
    const auto quarterLeft = pointOnRing (ring, ring.angleAt (0.3f));
    const auto quarterRight = pointOnRing (ring, ring.angleAt (0.7f));
    // At 0.5 the ring is lit only near the top; at 1.0 it is lit to the right and dark on the
    // left; at 0.0 it is lit on the left.
    const auto atZero = paintCentred (0.5f);
    EXPECT_LT (brightness (atZero.getPixelAt (quarterLeft.x, quarterLeft.y)), 40.0f);
    EXPECT_GT (brightness (atZero.getPixelAt (ring.centre.toInt().x, (int) (ring.centre.y - ring.ringRadius))), 150.0f);
    const auto boosted = paintCentred (1.0f);
    EXPECT_GT (brightness (boosted.getPixelAt (quarterRight.x, quarterRight.y)), 150.0f);
    EXPECT_LT (brightness (boosted.getPixelAt (quarterLeft.x, quarterLeft.y)), 40.0f);
    const auto cut = paintCentred (0.0f);
    EXPECT_GT (brightness (cut.getPixelAt (quarterLeft.x, quarterLeft.y)), 150.0f);

    // The gain reduction for 6 dB, 1 − 10^(−6/20) ≈ 0.499, maps to the 0 dB colour.
    const float sixDecibels = 1.0f - std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_EQ (clipReductionColour (sixDecibels), levelToColour (0.0f));
    EXPECT_EQ (clipReductionColour (0.0f), levelToColour (-36.0f));
    // NaN and infinity both fall back to the −36 dB colour, the same as no reduction.
    EXPECT_EQ (clipReductionColour (std::numeric_limits<float>::quiet_NaN()), levelToColour (-36.0f));
    EXPECT_EQ (clipReductionColour (std::numeric_limits<float>::infinity()), levelToColour (-36.0f));
}

TEST (EditorPainting, PeakLedsLightByLevelAndDrawBrokenLevelsAsSilence)
{
    const int count = PeakLeds::ledCount (178.0f, 1.0f);
    // 178 px of height at one row every 2.5 px gives 71.2, so 71 LEDs.
    EXPECT_EQ (count, 71);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // Levels of 1 and above light every LED. 0, negatives, NaN and both infinities light none. A
    // level of −18 dB lights half of them: 71 / 2 = 35.
    const std::pair<float, int> levels[] = { { 1.0f, count }, { 2.0f, count }, { 0.0f, 0 }, { -0.5f, 0 },
                                             { std::pow (10.0f, -18.0f / 20.0f), count / 2 }, { nan, 0 },
                                             { infinity, 0 }, { -infinity, 0 } };
    for (const auto& [level, lit] : levels)
        EXPECT_EQ (PeakLeds::litCount (level, count), lit) << level;

    // Probed in the picture: one LED row every 2.5 pixels; a lit LED is
    // drawn at 0.9 alpha, an unlit one at 0.12.
    const juce::Rectangle<int> area (469, 76, 135, 178);
    const float peaks[4] = { 1.0f, nan, 0.0f, std::pow (10.0f, -18.0f / 20.0f) };
    auto image = blank (1078, 300);
    {
        juce::Graphics g (image);
        PeakLeds::paint (g, area, 1.0f, peaks);
    }
    // cx is the area's horizontal centre, 469 + 135/2, and bw is one bar's width; the four bar
    // centres lie two on each side of cx.
    const float cx = 469.0f + 67.5f, bw = 22.5f;
    const float barCentres[] = { cx - 4.0f - 1.5f * bw, cx - 3.0f - 0.5f * bw, cx + 3.0f + 0.5f * bw,
                                 cx + 4.0f + 1.5f * bw };
    const int expectedLit[] = { count, 0, 0, count / 2 };
    for (int bar = 0; bar < 4; ++bar)
    {
        int lit = 0;
        for (int i = 0; i < count; ++i)
        {
            // LED i is probed at 254 (the area's bottom, 76 + 178) − (i + 1) × 2.5 + 0.75. For
            // example, i = 0 gives row 252.
            const int y = (int) (254.0f - (float) (i + 1) * 2.5f + 0.75f);
            // The threshold of 128 separates lit LEDs at 0.9 alpha (about 230) from unlit ones at
            // 0.12 (about 31).
            lit += image.getPixelAt ((int) barCentres[bar], y).getAlpha() > 128 ? 1 : 0;
        }
        EXPECT_EQ (lit, expectedLit[bar]) << "bar " << bar;
    }
}

TEST (EditorPainting, CachedLevelArcDrawsWhatTheDirectPainterDraws)
{
    const auto ring = testRing();
    const juce::Rectangle<int> knob (10, 10, 120, 120);
    auto direct = [&] (float proportion)
    {
        auto image = blank (140, 140);
        juce::Graphics g (image);
        KnobRingPainter::paintLevelArc (g, ring, proportion, false);
        return image;
    };
    CachedLevelArc cache;
    auto cached = [&] (float proportion)
    {
        auto image = blank (140, 140);
        juce::Graphics g (image);
        // A colour left set on the context, to show the cached drawing does not depend on earlier
        // graphics state.
        g.setColour (juce::Colours::white.withAlpha (0.3f));   // whatever was drawn before
        cache.paint (g, ring, knob, 10, proportion, false);
        return image;
    };
    // Going from 0.7 down to 0.2 and back up to 1.0 makes the cache redraw lower and higher values
    // in turn.
    for (const float proportion : { 0.7f, 0.2f, 1.0f })
    {
        const auto a = direct (proportion), b = cached (proportion);
        int differing = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // A pixel counts as differing when its alpha or green channel is off by more than
                // 2.
                differing += std::abs ((int) p.getAlpha() - (int) q.getAlpha()) > 2
                                     || std::abs ((int) p.getGreen() - (int) q.getGreen()) > 2 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0) << proportion;
    }
}
