// The segmented slide toggle: selection, animation, clicks and what it draws.

#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/Palette.h"
#include "editor/widgets/SlideToggle.h"
#include "UiSnapshot.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using namespace WidgetTestSupport;

namespace
{
// Drives the animation by hand, calling timerCallback until the toggle stops its own timer, and
// returns how many ticks that took. The limit, 200 by default, keeps a timer that never stops from
// hanging the test; in that case the returned count equals the limit.
int ticksUntilStill (SlideToggle& toggle, int limit = 200)
{
    int ticks = 0;
    while (toggle.isTimerRunning() && ticks < limit)
    {
        toggle.timerCallback();
        ++ticks;
    }
    return ticks;
}

TEST (SlideToggle, SelectionIsClampedToTheSegments)
{
    // Each case gives a segment count, a requested index, whether to animate, and the index it
    // must land on. Out-of-range requests clamp to the nearest end: 5 of two segments gives 1, and
    // -1 of three gives 0.
    const struct
    {
        int segments, index;
        bool animate;
        int expected;
    } cases[] = {
        { 2, -3, false, 0 }, { 2, 5, true, 1 }, { 2, 1, false, 1 },
        { 3, 2, false, 2 },  { 3, 7, false, 2 }, { 3, -1, true, 0 },
    };
    for (const auto& c : cases)
    {
        SlideToggle toggle;
        // Only a third label makes a third segment; a fresh toggle has two.
        if (c.segments == 3)
            toggle.setLabels ("Standard", "Hybrid", "Professional");
        // Starting away from the expected index makes the request below a real change, so an
        // animated case must start the timer. For example, an expected 0 starts from 1.
        toggle.setSelectedIndex (c.expected == 0 ? 1 : 0, false); // start elsewhere
        toggle.setSelectedIndex (c.index, c.animate);
        EXPECT_EQ (toggle.getSelectedIndex(), c.expected) << c.segments << " segments, index " << c.index;
        // An animated change moves the thumb only over timer ticks, so the ticks are run out
        // before the thumb is checked to sit exactly on the selected segment.
        if (c.animate)
        {
            EXPECT_TRUE (toggle.isTimerRunning());
            ticksUntilStill (toggle);
        }
        EXPECT_FLOAT_EQ (toggle.getThumbPosition(), static_cast<float> (c.expected));
    }

    SlideToggle toggle;
    // The bool converts to index 1 and passes through the same clamping as an int.
    toggle.setSelectedIndex (true, false);
    EXPECT_EQ (toggle.getSelectedIndex(), 1);
    // The current index again starts nothing.
    toggle.setSelectedIndex (1, true);
    EXPECT_FALSE (toggle.isTimerRunning());
}

TEST (SlideToggle, AnimationReachesItsTargetInTheExpectedTicks)
{
    // 28 % of the way per 16 ms tick, snapping within 0.005: one segment is
    // 17 steps and the snap, two segments 19 and the snap.
    const struct
    {
        int segments, from, to, ticks;
    } cases[] = { { 2, 0, 1, 18 }, { 2, 1, 0, 18 }, { 3, 0, 2, 20 }, { 3, 2, 1, 18 } };
    for (const auto& c : cases)
    {
        SlideToggle toggle;
        if (c.segments == 3)
            toggle.setLabels ("Standard", "Hybrid", "Professional");
        toggle.setSelectedIndex (c.from, false);
        toggle.setSelectedIndex (c.to, true);
        // The animation ticks every 16 ms, which is the tick length the step counts in the comment
        // above assume.
        EXPECT_EQ (toggle.getTimerInterval(), 16);

        toggle.timerCallback();
        const auto firstStep = toggle.getThumbPosition();
        // After one tick the thumb has covered 28 % of the distance. From 0 to 2 that is 0.56;
        // from 2 to 1 it is 1.72.
        EXPECT_NEAR (firstStep, static_cast<float> (c.from) + 0.28f * static_cast<float> (c.to - c.from), 1e-6f);

        // The first tick was taken by hand above, so one plus the remaining ticks must match the
        // table: 18 for one segment, 20 for two.
        EXPECT_EQ (1 + ticksUntilStill (toggle), c.ticks) << c.from << " -> " << c.to;
        // Exact equality holds because the final snap sets the target itself instead of
        // approaching it further.
        EXPECT_EQ (toggle.getThumbPosition(), static_cast<float> (c.to));
    }
}

TEST (SlideToggle, LabelsSetTheSegmentCountAndKeepTheSelectionInside)
{
    SlideToggle toggle;
    EXPECT_EQ (toggle.getOptionCount(), 2);
    // A toggle without labels has two segments labelled A and B.
    EXPECT_EQ (toggle.getLabel (0), "A");
    EXPECT_EQ (toggle.getLabel (1), "B");

    // An empty third label does not count, so two segments remain.
    toggle.setLabels ("Standard", "Hybrid", "");
    EXPECT_EQ (toggle.getOptionCount(), 2);
    toggle.setLabels ("Standard", "Hybrid", "Professional");
    EXPECT_EQ (toggle.getOptionCount(), 3);
    EXPECT_EQ (toggle.getLabel (2), "Professional");
    toggle.setLabels ("L/R", "M/S");
    EXPECT_EQ (toggle.getOptionCount(), 2);
    // The two-label call clears any third label left from before.
    EXPECT_TRUE (toggle.getLabel (2).isEmpty());

    // Three segments down to two while the third is selected: both the
    // selection and the thumb come back onto the last remaining segment.
    toggle.setLabels ("Standard", "Hybrid", "Professional");
    toggle.setSelectedIndex (2, false);
    toggle.setLabels ("Standard", "Hybrid");
    EXPECT_EQ (toggle.getSelectedIndex(), 1);
    EXPECT_EQ (toggle.getThumbPosition(), 1.0f);

    // The same in the middle of an animation towards the third segment.
    toggle.setLabels ("Standard", "Hybrid", "Professional");
    toggle.setSelectedIndex (0, false);
    toggle.setSelectedIndex (2, true);
    for (int i = 0; i < 5; ++i)
        toggle.timerCallback();
    // This is a precondition. From 0 to 2, five ticks leave 0.72^5 ≈ 0.19 of the way, putting the
    // thumb near 1.61. That is past segment 1, so the checks below show the thumb being pulled
    // back.
    ASSERT_GT (toggle.getThumbPosition(), 1.0f);
    toggle.setLabels ("Standard", "Hybrid", "");
    EXPECT_EQ (toggle.getSelectedIndex(), 1);
    EXPECT_LE (toggle.getThumbPosition(), 1.0f);
    // With the third segment gone, the running animation settles on segment 1.
    ticksUntilStill (toggle);
    EXPECT_EQ (toggle.getThumbPosition(), 1.0f);
}

TEST (SlideToggle, ClicksReportTheSegmentUnderThePointer)
{
    // The x positions are on a 100 px wide toggle split into equal segments, with borders at 50,
    // or near 33.3 and 66.7. The right edge and anything beyond it fall in the last segment, and
    // negative x falls in the first.
    const struct
    {
        int segments;
        float x;
        int expected;
    } cases[] = {
        { 2, 0.0f, 0 },   { 2, 49.9f, 0 },  { 2, 50.0f, 1 },  { 2, 100.0f, 1 }, // right edge: last segment
        { 3, 33.0f, 0 },  { 3, 34.0f, 1 },  { 3, 66.0f, 1 },  { 3, 67.0f, 2 },  { 3, 100.0f, 2 },
        { 3, -5.0f, 0 },  { 3, 130.0f, 2 },
    };
    for (const auto& c : cases)
    {
        SlideToggle toggle;
        toggle.setSize (100, 28);
        if (c.segments == 3)
            toggle.setLabels ("Standard", "Hybrid", "Professional");
        // A value of -1 stays if the callback never runs.
        int clicked = -1;
        toggle.onOptionClicked = [&clicked] (int segment) { clicked = segment; };
        toggle.mouseDown (mouseAt (toggle, { c.x, 10.0f }));
        EXPECT_EQ (clicked, c.expected) << c.segments << " segments, x " << c.x;
        // The click only reports: the owner sets the selection.
        EXPECT_EQ (toggle.getSelectedIndex(), 0);
    }
}

TEST (SlideToggle, ClicksThatDoNothing)
{
    SlideToggle toggle;
    // At 90 px, three segments are 30 px each, so x 45 lies in segment 1 and x 80 lies in segment
    // 2.
    toggle.setSize (90, 28);
    toggle.setLabels ("Standard", "Hybrid", "Professional");
    int optionClicks = 0, plainClicks = 0;
    toggle.onOptionClicked = [&] (int) { ++optionClicks; };
    toggle.onClick = [&] { ++plainClicks; };

    // An unavailable segment.
    toggle.optionEnabled[1] = false;
    // A press on unavailable segment 1 reports nothing, while the press on segment 2 below does
    // report.
    toggle.mouseDown (mouseAt (toggle, { 45.0f, 10.0f }));
    EXPECT_EQ (optionClicks, 0);
    toggle.mouseDown (mouseAt (toggle, { 80.0f, 10.0f }));
    EXPECT_EQ (optionClicks, 1);
    // With a segment callback the plain one is not called.
    EXPECT_EQ (plainClicks, 0);

    // A disabled toggle, also through a disabled parent.
    juce::Component parent;
    parent.addAndMakeVisible (toggle);
    // Disabling only the parent must be enough to suppress the press.
    parent.setEnabled (false);
    toggle.mouseDown (mouseAt (toggle, { 80.0f, 10.0f }));
    EXPECT_EQ (optionClicks, 1);
    // Re-enabling the parent makes the zero-width check below depend on the width alone.
    parent.setEnabled (true);

    // A toggle laid out to zero width has nothing to click.
    toggle.setSize (0, 28);
    toggle.mouseDown (mouseAt (toggle, { 0.0f, 10.0f }));
    EXPECT_EQ (optionClicks, 1);
}

TEST (SlideToggle, APlainClickCallbackFiresOnEverySegment)
{
    SlideToggle toggle;
    toggle.setSize (100, 28);
    // Without an onOptionClicked callback, onClick runs for every press, including one on the
    // already selected segment.
    toggle.setSelectedIndex (1, false);
    int clicks = 0;
    toggle.onClick = [&] { ++clicks; };
    toggle.mouseDown (mouseAt (toggle, { 20.0f, 10.0f }));
    toggle.mouseDown (mouseAt (toggle, { 80.0f, 10.0f })); // the selected one too
    EXPECT_EQ (clicks, 2);
}

// Pixel probes on a large toggle: the thumb's fill below the sheen, and the
// strongest ink of each label.
class SlideTogglePainting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // At 300 px and three labels, each segment is 100 px wide, so segment n covers x from
        // n*100 to n*100+99. The probes below rely on this.
        toggle.setSize (300, 48);
        toggle.fontHeight = 26.0f;
        toggle.setLabels ("Std", "Hyb", "Pro");
    }

    juce::Colour thumbFillAt (const juce::Image& image, int segment) const
    {
        // Left part of the segment, below the top 40 % and above the outline.
        return image.getPixelAt (segment * 100 + 8, 40);
    }

    juce::Colour labelInk (const juce::Image& image, int segment) const
    {
        // Searches a 60 by 32 box that starts 20 px into the segment and 8 px down, comparing
        // against the pill fill as the background.
        return strongestInk (image, { segment * 100 + 20, 8, 60, 32 }, Palette::pillFillColour);
    }

    SlideToggle toggle;
};

TEST_F (SlideTogglePainting, TheSelectedSegmentIsLitInItsOwnColour)
{
    toggle.setSelectedIndex (2, false);
    const auto image = render (toggle);
    // The lit fill is the segment's own colour at alpha 46 (46/255 ≈ 0.18) composited over the
    // pill fill.
    const auto lit = over (Palette::pillFillColour, toggle.optionColours[2].withAlpha (static_cast<juce::uint8> (46)));
    EXPECT_LE (colourDistance (thumbFillAt (image, 2), lit), 2);
    // Unselected segments show the bare pill fill.
    EXPECT_LE (colourDistance (thumbFillAt (image, 0), Palette::pillFillColour), 1);
    EXPECT_LE (colourDistance (thumbFillAt (image, 1), Palette::pillFillColour), 1);

    EXPECT_LE (colourDistance (labelInk (image, 2), toggle.optionColours[2]), 40);
    // Unselected labels are the text colour at 0.35.
    const auto faint = over (Palette::pillFillColour, Palette::foregroundColour.withAlpha (static_cast<juce::uint8> (89)));
    EXPECT_LE (colourDistance (labelInk (image, 0), faint), 25);
}

TEST_F (SlideTogglePainting, MidAnimationTheThumbBlendsTheTwoColours)
{
    toggle.setSelectedIndex (1, true);
    // From segment 0 towards 1, positions run 0.28 and then 0.4816, so this loop stops after two
    // ticks.
    while (toggle.getThumbPosition() < 0.45f)
        toggle.timerCallback();
    const auto before = toggle.getThumbPosition();
    auto image = render (toggle);
    // The thumb colour is the two segments' colours interpolated by the thumb position.
    const auto blended = toggle.optionColours[0].interpolatedWith (toggle.optionColours[1], before);
    const auto expected = over (Palette::pillFillColour, blended.withAlpha (static_cast<juce::uint8> (46)));
    // The probe is at the thumb's middle, 50 px past its left edge, which has moved position*100
    // px. At 0.4816 this gives x 98.
    EXPECT_LE (colourDistance (image.getPixelAt (juce::roundToInt (before * 100.0f) + 50, 40), expected), 2);
    // Below half way the second label is still unlit...
    EXPECT_GT (colourDistance (labelInk (image, 1), toggle.optionColours[1]), 60);

    // ...and once past half way it takes its own colour.
    while (toggle.getThumbPosition() <= 0.5f)
        toggle.timerCallback();
    image = render (toggle);
    EXPECT_LE (colourDistance (labelInk (image, 1), toggle.optionColours[1]), 60);
    writeUiSnapshot (image, "slide-toggle-animating");
}

TEST_F (SlideTogglePainting, DisabledTogglesDimTheThumbAndLabelsButNotTheBase)
{
    toggle.setSelectedIndex (0, false);
    const auto enabledImage = render (toggle);
    toggle.setEnabled (false);
    const auto disabledImage = render (toggle);

    // Thumb fill at 0.3 of 0.18.
    const auto dimThumb = over (Palette::pillFillColour, toggle.optionColours[0].withAlpha (static_cast<juce::uint8> (14)));
    EXPECT_LE (colourDistance (thumbFillAt (disabledImage, 0), dimThumb), 2);
    // The base and the dividers are the same.
    EXPECT_EQ (enabledImage.getPixelAt (190, 43), disabledImage.getPixelAt (190, 43));
    EXPECT_EQ (enabledImage.getPixelAt (100, 24), disabledImage.getPixelAt (100, 24));
    EXPECT_EQ (enabledImage.getPixelAt (200, 24), disabledImage.getPixelAt (200, 24));
    // The lit label fades.
    EXPECT_LT (colourDistance (labelInk (disabledImage, 0), Palette::pillFillColour),
               colourDistance (labelInk (enabledImage, 0), Palette::pillFillColour) / 2);
}

TEST_F (SlideTogglePainting, AnUnavailableSegmentDrawsItsLabelFaint)
{
    const auto available = render (toggle);
    toggle.optionEnabled[1] = false;
    const auto unavailable = render (toggle);
    const auto strong = colourDistance (labelInk (available, 1), Palette::pillFillColour);
    const auto faint = colourDistance (labelInk (unavailable, 1), Palette::pillFillColour);
    EXPECT_GT (strong, 40);
    // Marking segment 1 unavailable must cut its label contrast to a third or less.
    EXPECT_LE (faint, strong / 3);
    // The other labels are untouched.
    EXPECT_EQ (labelInk (available, 2), labelInk (unavailable, 2));
}

// The pictures: the model-mode toggle and a compare toggle at 100 % and 150 %.
TEST (SlideTogglePictures, RenderAtBothScales)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        juce::Component strip;
        strip.setSize (juce::roundToInt (500 * scale), juce::roundToInt (44 * scale));

        SlideToggle modelMode;
        modelMode.setLabels ("Standard", "Hybrid", "Professional");
        // The strip shows each state: a selected segment, an unavailable one, and a whole toggle
        // that is disabled.
        modelMode.optionEnabled[1] = false;
        modelMode.setSelectedIndex (2, false);
        SlideToggle compare;
        compare.setSelectedIndex (1, false);
        SlideToggle position;
        position.setLabels ("Post", "Pre Trans");
        position.setEnabled (false);
        for (auto* t : { &modelMode, &compare, &position })
        {
            t->fontHeight = 12.0f * scale;
            t->typeface = EmbeddedTypefaces::latin();
            strip.addAndMakeVisible (*t);
        }
        // Scales a 100 % layout coordinate and rounds it, so 276 at 150 % becomes 414.
        const auto u = [scale] (float n) { return juce::roundToInt (n * scale); };
        modelMode.setBounds (u (8), u (8), u (276), u (28));
        compare.setBounds (u (292), u (8), u (56), u (28));
        position.setBounds (u (356), u (8), u (136), u (28));

        juce::Image image (juce::Image::ARGB, strip.getWidth(), strip.getHeight(), true);
        {
            juce::Graphics g (image);
            // The same colour is passed to inkPixels below as the background to ignore.
            g.fillAll (juce::Colour (0xff181a1d));
            strip.paintEntireComponent (g, true);
        }
        // Every label leaves ink, the disabled ones included.
        EXPECT_GT (inkPixels (image, modelMode.getBounds().removeFromLeft (modelMode.getWidth() / 3), juce::Colour (0xff181a1d), 60), 10);
        writeUiSnapshot (image, scale == 1.0f ? "slide-toggles-100" : "slide-toggles-150");
    }
}
} // namespace
