// The editor's bounds as a function of its size: the design-size table, the
// compact variant without the second row, the scaled sizes and limits, and
// the second row's height animation.

#include <gtest/gtest.h>

#include "editor/layout/EditorLayout.h"

namespace
{
using Rect = juce::Rectangle<int>;

// One row of the layout table: a name shown on failure, a pointer to the EditorLayout member it
// checks, and that member's expected bounds. The member pointer lets one table drive the checks of
// several layouts.
struct Expected
{
    const char* name;
    Rect EditorLayout::*member;
    Rect bounds;
};

// The whole table at 1078 x 850 with the second row shown.
const Expected designTable[] = {
    { "masterBypassButton", &EditorLayout::masterBypassButton, { 10, 6, 32, 28 } },
    { "polarityButton", &EditorLayout::polarityButton, { 46, 6, 32, 28 } },
    { "undoButton", &EditorLayout::undoButton, { 90, 6, 32, 28 } },
    { "redoButton", &EditorLayout::redoButton, { 126, 6, 32, 28 } },
    { "presetBox", &EditorLayout::presetBox, { 170, 6, 196, 28 } },
    { "savePresetButton", &EditorLayout::savePresetButton, { 378, 6, 32, 28 } },
    { "loadPresetButton", &EditorLayout::loadPresetButton, { 414, 6, 32, 28 } },
    { "abToggle", &EditorLayout::abToggle, { 458, 6, 56, 28 } },
    { "abCopyButton", &EditorLayout::abCopyButton, { 518, 6, 41, 28 } },
    { "modelModeToggle", &EditorLayout::modelModeToggle, { 592, 6, 276, 28 } },
    { "subLpfButton", &EditorLayout::subLpfButton, { 892, 6, 61, 28 } },
    { "oversampleButton", &EditorLayout::oversampleButton, { 977, 6, 31, 28 } },
    { "helpButton", &EditorLayout::helpButton, { 1012, 6, 26, 28 } },
    { "settingsButton", &EditorLayout::settingsButton, { 1042, 6, 26, 28 } },
    { "inputTrimKnob", &EditorLayout::inputTrimKnob, { 24, 76, 119, 82 } },
    { "outputTrimKnob", &EditorLayout::outputTrimKnob, { 930, 76, 119, 82 } },
    { "inputTrimLabel", &EditorLayout::inputTrimLabel, { 24, 166, 119, 18 } },
    { "outputTrimLabel", &EditorLayout::outputTrimLabel, { 930, 166, 119, 18 } },
    { "compensateGainButton", &EditorLayout::compensateGainButton, { 26, 190, 115, 26 } },
    { "autoLevelButton", &EditorLayout::autoLevelButton, { 932, 190, 115, 26 } },
    { "unityButton", &EditorLayout::unityButton, { 26, 220, 115, 26 } },
    { "clipOrderButton", &EditorLayout::clipOrderButton, { 932, 220, 115, 26 } },
    { "bypassLinkedButton", &EditorLayout::bypassLinkedButton, { 26, 250, 115, 26 } },
    { "deltaButton", &EditorLayout::deltaButton, { 932, 250, 115, 26 } },
    { "rmsMeter", &EditorLayout::rmsMeter, { 159, 50, 755, 204 } },
    { "inputRmsLeftLabel", &EditorLayout::inputRmsLeftLabel, { 250, 50, 52, 26 } },
    { "inputRmsRightLabel", &EditorLayout::inputRmsRightLabel, { 318, 50, 52, 26 } },
    { "outputRmsLeftLabel", &EditorLayout::outputRmsLeftLabel, { 703, 50, 52, 26 } },
    { "outputRmsRightLabel", &EditorLayout::outputRmsRightLabel, { 771, 50, 52, 26 } },
    { "rmsInCaptionLabel", &EditorLayout::rmsInCaptionLabel, { 282, 262, 56, 14 } },
    { "rmsOutCaptionLabel", &EditorLayout::rmsOutCaptionLabel, { 735, 262, 56, 14 } },
    { "peakMeterArea", &EditorLayout::peakMeterArea, { 469, 76, 135, 178 } },
    { "inputPeakLabel", &EditorLayout::inputPeakLabel, { 486, 50, 48, 26 } },
    { "outputPeakLabel", &EditorLayout::outputPeakLabel, { 538, 50, 48, 26 } },
    { "inputCaptionLabel", &EditorLayout::inputCaptionLabel, { 492, 262, 36, 14 } },
    { "outputCaptionLabel", &EditorLayout::outputCaptionLabel, { 544, 262, 36, 14 } },
    { "row2Button", &EditorLayout::row2Button, { 519, 522, 40, 22 } },
    { "dryWetOverlay", &EditorLayout::dryWetOverlay, { 906, 172, 166, 156 } },
    { "clipCeilingOverlay", &EditorLayout::clipCeilingOverlay, { 604, 410, 166, 156 } },
    { "eqResponseOverlay", &EditorLayout::eqResponseOverlay, { 300, 532, 322, 258 } },
    { "clipCharOverlay", &EditorLayout::clipCharOverlay, { 753, 532, 322, 258 } },
    { "homeButton", &EditorLayout::homeButton, { 10, 816, 26, 28 } },
    { "creditLabel", &EditorLayout::creditLabel, { 38, 816, 160, 28 } },
    { "footerLabel", &EditorLayout::footerLabel, { 198, 816, 752, 28 } },
    { "resizer", &EditorLayout::resizer, { 1062, 834, 16, 16 } },
};
} // namespace

TEST (EditorLayout, DesignSizeWithSecondRowMatchesTheTable)
{
    // The third argument is the second row's open fraction: 1.0 fully shown and 0.0 hidden. The
    // tests below also use 0.01 and 0.45 while it animates.
    const auto layout = computeEditorLayout (1078, 850, 1.0f);
    EXPECT_FLOAT_EQ (layout.scale, 1.0f);
    // Each of the seven section columns starts 151 px after the previous one (16, 167, 318, …).
    EXPECT_EQ (layout.columnWidth, 151);
    // The second row ends at 550 + 234 = 784. The footer controls sit below it, at 816.
    EXPECT_EQ (layout.rowTop, (std::array<int, 3> { 50, 314, 550 }));
    EXPECT_EQ (layout.rowHeight, (std::array<int, 3> { 226, 226, 234 }));
    // `.*` reads the member this table row points to, and the row's name is printed on a mismatch.
    for (const auto& row : designTable)
        EXPECT_EQ (layout.*(row.member), row.bounds) << row.name;

    const int columnX[] = { 16, 167, 318, 469, 620, 771, 922 };
    for (int k = 0; k < 7; ++k)
    {
        const auto& column = layout.sections[(size_t) k];
        // Each column is stacked down from row 1's top at 314. The knob is 82 tall, then comes an
        // 8 px gap, so the label starts at 404 and is 18 tall. After a 6 px gap come three 26 px
        // buttons every 30 px (428, 458, 488), each inset 2 px on both sides of the 135 px knob
        // width (135 − 4 = 131).
        EXPECT_EQ (column.knob, Rect (columnX[k], 314, 135, 82)) << k;
        EXPECT_EQ (column.label, Rect (columnX[k], 404, 135, 18)) << k;
        EXPECT_EQ (column.option, Rect (columnX[k] + 2, 428, 131, 26)) << k;
        EXPECT_EQ (column.bypass, Rect (columnX[k] + 2, 458, 131, 26)) << k;
        EXPECT_EQ (column.link, Rect (columnX[k] + 2, 488, 131, 26)) << k;
    }

    // ASSERT stops the test here, so the stacked knobs are never read when row 2 was not laid out.
    ASSERT_TRUE (layout.row2Laid);
    // The stacked knobs sit in columns 0, 1 and 4 (x = 16, 167, 620).
    const std::pair<const EditorLayout::StackedKnobs*, int> stacks[] = {
        { &layout.expansionColumn, 16 }, { &layout.hysteresisColumn, 167 }, { &layout.clipperColumn, 620 }
    };
    for (const auto& [stack, x] : stacks)
    {
        // The same spacing as row 1, starting at 550: upper label 550 + 82 + 8 = 640, lower knob
        // 640 + 18 + 6 = 664, lower label 664 + 82 + 8 = 754.
        EXPECT_EQ (stack->upperKnob, Rect (x, 550, 135, 82));
        EXPECT_EQ (stack->upperLabel, Rect (x, 640, 135, 18));
        EXPECT_EQ (stack->lowerKnob, Rect (x, 664, 135, 82));
        EXPECT_EQ (stack->lowerLabel, Rect (x, 754, 135, 18));
    }
    EXPECT_FLOAT_EQ (layout.meterGap, 151.0f);
    EXPECT_EQ (layout.overlayMargin, 14);
}

TEST (EditorLayout, CompactHeightKeepsTheUpperRowsAndMovesTheFooter)
{
    const auto full = computeEditorLayout (1078, 850, 1.0f);
    // Height 590 with the row closed: row 2 keeps its top at 544 but gets zero height and is not
    // laid out.
    const auto compact = computeEditorLayout (1078, 590, 0.0f);
    EXPECT_FALSE (compact.row2Laid);
    EXPECT_EQ (compact.rowTop[2], 544);
    EXPECT_EQ (compact.rowHeight[2], 0);
    for (const auto& row : designTable)
    {
        const juce::String name (row.name);
        // These six entries are skipped because they move with the height: the four footer items
        // and the two overlays that lie in row 2.
        if (name == "homeButton" || name == "creditLabel" || name == "footerLabel" || name == "resizer"
            || name == "eqResponseOverlay" || name == "clipCharOverlay")
            continue;
        EXPECT_EQ (compact.*(row.member), full.*(row.member)) << row.name;
    }
    // The footer moves up by 850 − 590 = 260, from 816 to 556. The resizer stays in the
    // bottom-right corner: 590 − 16 = 574.
    EXPECT_EQ (compact.homeButton.getY(), 556);
    EXPECT_EQ (compact.footerLabel.getY(), 556);
    EXPECT_EQ (compact.resizer, Rect (1062, 574, 16, 16));
}

TEST (EditorLayout, EveryUnitIsRoundedOnItsOwnAtOtherScales)
{
    // 150 %: u(82) = 123, u(8) = 12, u(26) = 39.
    const auto large = computeEditorLayout (1617, 1275, 1.0f);
    // 1617 / 1078 = 1.5.
    EXPECT_NEAR (large.scale, 1.5f, 1.0e-6f);
    EXPECT_EQ (large.sections[0].knob.getHeight(), 123);
    // The first knob's x is two 8-unit steps, each rounded on its own (12 + 12), rather than one
    // rounded 16.
    EXPECT_EQ (large.sections[0].knob.getX(), 12 + 12);
    // Every field of (10, 6, 32, 28) is multiplied by 1.5.
    EXPECT_EQ (large.masterBypassButton, Rect (15, 9, 48, 42));
    // The resizer stays 16 x 16 at every scale and keeps to the corner: 1617 − 16 = 1601 and 1275
    // − 16 = 1259.
    EXPECT_EQ (large.resizer, Rect (1601, 1259, 16, 16));

    // 75 % (808 wide, s = 0.7495): u(82) = 61, u(26) = 19.
    const auto small = computeEditorLayout (808, 638, 1.0f);
    // 82 × 0.7495 = 61.46 rounds to 61, and 26 × 0.7495 = 19.49 rounds to 19.
    EXPECT_EQ (small.sections[0].knob.getHeight(), 61);
    EXPECT_EQ (small.sections[0].bypass.getHeight(), 19);

    // Nothing ever gets a negative size, however small the window.
    for (const auto& size : { std::pair { 0, 0 }, std::pair { 40, 30 }, std::pair { 808, 100 } })
    {
        // Covers a zero size, a tiny window, and a normal width with almost no height.
        const auto tiny = computeEditorLayout (size.first, size.second, 1.0f);
        for (const auto& row : designTable)
        {
            EXPECT_GE ((tiny.*(row.member)).getWidth(), 0) << row.name;
            EXPECT_GE ((tiny.*(row.member)).getHeight(), 0) << row.name;
        }
    }
}

TEST (EditorLayout, SizeLimitsAndStoredScale)
{
    const auto full = editorSizeLimits (850);
    EXPECT_EQ (full.minimumWidth, 808);   // 808.5 rounds to the even neighbour
    // 850 × 0.75 = 637.5 rounds to the even 638. The maximum is 1.5 times the design size, and the
    // aspect ratio is 1078 over the given height.
    EXPECT_EQ (full.minimumHeight, 638);
    EXPECT_EQ (full.maximumWidth, 1617);
    EXPECT_EQ (full.maximumHeight, 1275);
    EXPECT_DOUBLE_EQ (full.aspectRatio, 1078.0 / 850.0);
    const auto compact = editorSizeLimits (590);
    // 590 × 0.75 = 442.5 rounds to the even 442, and 590 × 1.5 = 885.
    EXPECT_EQ (compact.minimumHeight, 442);
    EXPECT_EQ (compact.maximumHeight, 885);
    // A zero height gives a ratio of 0 instead of dividing by zero.
    EXPECT_EQ (editorSizeLimits (0).aspectRatio, 0.0);

    // The percent follows width / 1078, clamped to 75…150. For example, 1348 / 1078 = 1.2505 gives
    // 125, and both 0 and 5000 land on a limit.
    const std::pair<int, int> widthToPercent[] = { { 1078, 100 }, { 1617, 150 }, { 808, 75 }, { 1348, 125 },
                                                   { 0, 75 },     { 5000, 150 } };
    for (const auto& [width, percent] : widthToPercent)
        EXPECT_EQ (scalePercentForWidth (width), percent) << width;
    // Stored percents outside 75…150, including zero and negatives, open at the nearer limit.
    for (const auto& [stored, opened] : { std::pair { 0, 75 }, std::pair { -20, 75 }, std::pair { 100, 100 },
                                          std::pair { 999, 150 } })
        EXPECT_EQ (clampedScalePercent (stored), opened) << stored;
}

TEST (EditorLayout, SecondRowAnimationSettlesOnTheNinthTickAndReverses)
{
    float position = 0.0f;
    int ticks = 0;
    bool finished = false;
    // The 50-tick cap turns an animation that never finishes into a failure instead of a hang.
    while (! finished && ticks < 50)
    {
        // Returns the next position toward the target (here 1.0) and whether it has arrived.
        const auto step = stepRow2Animation (position, 1.0f);
        position = step.position;
        finished = step.finished;
        ++ticks;
    }
    EXPECT_EQ (ticks, 9);
    // Exact equality: the last tick lands on 1.0 itself, not merely near it.
    EXPECT_EQ (position, 1.0f);
    // Maps the open fraction to a design height, from 590 when closed to 850 when open (a span of
    // 260).
    EXPECT_FLOAT_EQ (row2DesignHeight (position), 850.0f);
    EXPECT_FLOAT_EQ (row2DesignHeight (0.0f), 590.0f);

    // Reversing half-way continues from the current fraction.
    auto opening = stepRow2Animation (stepRow2Animation (0.0f, 1.0f).position, 1.0f);
    auto closing = stepRow2Animation (opening.position, 0.0f);
    EXPECT_LT (closing.position, opening.position);
    EXPECT_GT (closing.position, 0.0f);

    // While the row grows, its components are laid out from the first 1 %.
    EXPECT_FALSE (computeEditorLayout (1078, 593, 0.01f).row2Laid);
    EXPECT_TRUE (computeEditorLayout (1078, 707, 0.45f).row2Laid);
}
