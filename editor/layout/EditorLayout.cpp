/*
 * Turns an editor's pixel size, and how much of the second row shows, into the bounds of every
 * control, and also derives the window's size limits, its stored scale percentage and each step of
 * the second row's animation. Every length goes through DesignUnits, whose scale comes from the
 * width alone, so height moves only the third row and the footer. computeEditorLayout fills one
 * EditorLayout from the top down: header strip, a seven-column grid of three rows, the meters of
 * row 0, then the footer and resizer. Nothing is shared between calls, so any function can be
 * called alone and in any order.
 */
#include "editor/layout/EditorLayout.h"

#include <cmath>

EditorSizeLimits editorSizeLimits (int designHeight) noexcept
{
    const double h = designHeight;
    EditorSizeLimits limits {};
    limits.minimumWidth = juce::roundToInt (0.75 * EditorDesign::width);   // 808.5 -> 808
    limits.minimumHeight = juce::roundToInt (0.75 * h);
    // The width cap is 1617 (1.5 × 1078); jmax keeps each maximum from falling below its minimum.
    limits.maximumWidth = juce::jmax (limits.minimumWidth, juce::roundToInt (1.5 * EditorDesign::width));
    limits.maximumHeight = juce::jmax (limits.minimumHeight, juce::roundToInt (1.5 * h));
    // A zero or negative design height gives ratio 0 instead of a division by zero; 850 gives
    // about 1.268, 590 about 1.827.
    limits.aspectRatio = h > 0.0 ? EditorDesign::width / h : 0.0;
    return limits;
}

int scalePercentForWidth (int editorWidth) noexcept
{
    // Width 1617 gives 150; width 500 gives 46, which is clamped up to 75.
    return clampedScalePercent (juce::roundToInt ((float) editorWidth * EditorDesign::unitsPerPixel * 100.0f));
}

int clampedScalePercent (int storedPercent) noexcept
{
    return juce::jlimit (EditorDesign::minimumScalePercent, EditorDesign::maximumScalePercent, storedPercent);
}

Row2AnimationStep stepRow2Animation (float position, float target) noexcept
{
    // This computes position + (target − position) × 0.45. From 0 toward 1, the remaining distance
    // is 0.55ⁿ after n ticks, so it first drops below 0.005 on the ninth call (0.55⁹ ≈ 0.0046),
    // which returns exactly the target.
    position = std::fma (target - position, 0.45f, position);
    if (std::abs (position - target) < 0.005f)
        return { target, true };
    return { position, false };
}

float row2DesignHeight (float fraction) noexcept
{
    // Fraction 0 gives 590 (compactHeight) and 1 gives 850 (fullHeight).
    return std::fma (260.0f, fraction, (float) EditorDesign::compactHeight);
}

namespace
{
// A column of controls cut from the top of an area, each cut limited to
// what is left of it.
struct ColumnCutter
{
    juce::Rectangle<int> area;
    // This returns the slice cut off the top, so successive takes and skips stack downward.
    juce::Rectangle<int> take (int height) { return area.removeFromTop (height); }
    void skip (int height) { area.removeFromTop (height); }
};

// Knob, gap, label, gap, then three buttons with gaps: a trim column of
// row 0 or a section column of row 1.
void layOutControlColumn (const DesignUnits& u, juce::Rectangle<int> area, juce::Rectangle<int>& knob,
                          juce::Rectangle<int>& label, juce::Rectangle<int>& first, juce::Rectangle<int>& second,
                          juce::Rectangle<int>& third)
{
    // The column is 200 units high: 82 + 8 + 18 + 6 + 3 × 26 + 2 × 4.
    ColumnCutter column { area };
    knob = column.take (u (82));
    column.skip (u (8));
    label = column.take (u (18));
    column.skip (u (6));
    juce::Rectangle<int>* buttons[] = { &first, &second, &third };
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            column.skip (u (4));
        // Each button is its 26-unit cell inset by 2 units on both sides, with the width never
        // going below zero.
        const auto cell = column.take (u (26));
        *buttons[i] = { cell.getX() + u (2), cell.getY(), juce::jmax (0, cell.getWidth() - 2 * u (2)), cell.getHeight() };
    }
}

EditorLayout::StackedKnobs layOutStackedKnobs (const DesignUnits& u, juce::Rectangle<int> cell)
{
    EditorLayout::StackedKnobs stack;
    ColumnCutter column { cell };
    // The stack is 222 units high: two knobs of 82, two labels of 18, two gaps of 8 and one gap of
    // 6.
    stack.upperKnob = column.take (u (82));
    column.skip (u (8));
    stack.upperLabel = column.take (u (18));
    column.skip (u (6));
    stack.lowerKnob = column.take (u (82));
    column.skip (u (8));
    stack.lowerLabel = column.take (u (18));
    return stack;
}

juce::Rectangle<int> popOverBounds (const DesignUnits& u, juce::Rectangle<int> anchor, int editorWidth,
                                    int editorHeight)
{
    // The panel is 130 × 120, centred under the anchor and 32 units below it. The returned box
    // grows by 18 units on every side for the shadow, so its x can be negative.
    const int panelWidth = u (130), panelHeight = u (120), shadowMargin = u (18);
    // The panel's left edge is held between 0 and the editor width minus the panel width.
    const int x = juce::jlimit (0, juce::jmax (0, editorWidth - panelWidth),
                                anchor.getX() + anchor.getWidth() / 2 - panelWidth / 2);
    const int y = juce::jmin (editorHeight - panelHeight, anchor.getBottom() + u (32));
    return { x - shadowMargin, y - shadowMargin, panelWidth + 2 * shadowMargin, panelHeight + 2 * shadowMargin };
}
} // namespace

EditorLayout computeEditorLayout (int width, int height, float row2Fraction)
{
    const DesignUnits u (width);
    const float s = u.scale;
    EditorLayout layout;
    layout.scale = s;
    layout.overlayMargin = u (14);
    const float f = row2Fraction;

    // Header: 28 units high between margins of 8 and 6, cells from both ends.
    {
        // The header strip is 40 units high, or the whole height when the editor is shorter.
        auto strip = juce::Rectangle<int> (0, 0, width, height).removeFromTop (juce::jmin (u (40), height));
        strip = strip.withTrimmedLeft (u (8)).withTrimmedRight (u (8)).withTrimmedTop (u (6)).withTrimmedBottom (u (6));
        // Each cell gives up 2 units on both sides, so buttons that touch their neighbours show a
        // 4-unit gap.
        auto fromLeft = [&] (int cellWidth) { return strip.removeFromLeft (cellWidth).reduced (u (2), 0); };
        auto fromRight = [&] (int cellWidth) { return strip.removeFromRight (cellWidth).reduced (u (2), 0); };
        layout.masterBypassButton = fromLeft (u (36));
        layout.polarityButton = fromLeft (u (36));
        strip.removeFromLeft (u (8));
        layout.undoButton = fromLeft (u (36));
        layout.redoButton = fromLeft (u (36));
        strip.removeFromLeft (u (8));
        layout.presetBox = fromLeft (u (200));
        strip.removeFromLeft (u (8));
        layout.savePresetButton = fromLeft (u (36));
        layout.loadPresetButton = fromLeft (u (36));
        strip.removeFromLeft (u (8));
        layout.abToggle = fromLeft (u (60));
        layout.abCopyButton = fromLeft (u (45));
        // Cells taken from the right run inward: settings sits in the corner, then help, then
        // oversample.
        layout.settingsButton = fromRight (u (30));
        layout.helpButton = fromRight (u (30));
        layout.oversampleButton = fromRight (u (35));
        strip.removeFromRight (u (20));
        layout.subLpfButton = fromRight (u (65));
        strip.removeFromRight (u (20));
        layout.modelModeToggle = fromRight (u (280));
    }

    // Grid: seven columns between margins of 8, three rows.
    const int x0 = u (8);
    // The division drops any remainder; at width 1078 it gives (1078 − 16) / 7 = 151, leaving the
    // pixels after the seventh column unused.
    const int colW = (width - 2 * u (8)) / 7;
    layout.columnWidth = colW;
    const int y0 = u (40) + u (10);
    auto& rowTop = layout.rowTop;
    auto& rowHeight = layout.rowHeight;
    rowTop[0] = y0;
    // 226 units: a 26-unit band above the trim columns plus their 200-unit column, so trimHeight
    // below equals the column exactly.
    rowHeight[0] = u (8) + u (18) + u (6) + u (82) + 4 * u (26) + 2 * u (4);
    rowTop[1] = y0 + u (38) + rowHeight[0];
    // Also 226 units; the section columns fill 200 of these and the row-2 button sits below them.
    rowHeight[1] = u (8) + u (18) + u (6) + u (82) + 2 * u (4) + 3 * u (26) + u (22) + u (4);
    // The gap grows from 4 units when hidden to 10 when shown, so f = 0.5 gives 7 at scale 1.
    const int row2Gap = juce::roundToInt (f * (float) (u (10) - u (4)) + (float) u (4));
    rowTop[2] = rowTop[1] + rowHeight[1] + row2Gap;
    // At scale 1 and height 850, 850 − 616 leaves 234 for the 222 units row 2 needs; at 590 with f
    // = 0 the result is −4, which becomes 0.
    rowHeight[2] = juce::jmax (0, height - u (40) - u (40) - 2 * u (10) - juce::roundToInt (f * 16.0f * s) - rowHeight[0]
                                      - rowHeight[1] - u (38) - row2Gap);
    auto cell = [&] (int row, int column)
    {
        // A cell is its column inset by 8 units on each side.
        return juce::Rectangle<int> (x0 + column * colW + u (8), rowTop[(size_t) row], juce::jmax (0, colW - 2 * u (8)),
                                     juce::jmax (0, rowHeight[(size_t) row]));
    };

    // Row 0, the two trim columns.
    const int trimWidth = juce::jmax (0, colW - 2 * u (8)) - 2 * u (8);
    // The trim columns start 26 units down, the band that was left out of trimHeight.
    const int trimTop = y0 + u (26);
    const int trimHeight = juce::jmax (0, rowHeight[0] - u (26));
    // The two trim columns sit in columns 0 and 6, inset 8 units more than a cell on each side.
    layOutControlColumn (u, { x0 + 2 * u (8), trimTop, trimWidth, trimHeight }, layout.inputTrimKnob,
                         layout.inputTrimLabel, layout.compensateGainButton, layout.unityButton,
                         layout.bypassLinkedButton);
    layOutControlColumn (u, { x0 + 6 * colW + 2 * u (8), trimTop, trimWidth, trimHeight }, layout.outputTrimKnob,
                         layout.outputTrimLabel, layout.autoLevelButton, layout.clipOrderButton, layout.deltaButton);

    // Row 1, the sections.
    for (int k = 0; k < 7; ++k)
    {
        auto& column = layout.sections[(size_t) k];
        auto area = cell (1, k);
        layOutControlColumn (u, area, column.knob, column.label, column.option, column.bypass, column.link);
    }

    layout.dryWetOverlay = popOverBounds (u, layout.outputTrimKnob, width, height);
    // These bounds are computed whether or not row 2 shows.
    layout.clipCeilingOverlay = popOverBounds (u, layout.sections[4].knob, width, height);

    // Row 2.
    layout.row2Laid = f > 0.01f;
    // When this is false, the row-2 rectangles keep their empty defaults.
    if (layout.row2Laid)
    {
        layout.expansionColumn = layOutStackedKnobs (u, cell (2, 0));
        layout.hysteresisColumn = layOutStackedKnobs (u, cell (2, 1));
        layout.clipperColumn = layOutStackedKnobs (u, cell (2, 4));
        // 222 units, the same height as a stacked-knob column.
        const int displayHeight = 2 * (u (18) + u (8) + u (82)) + u (6);
        auto display = [&] (int firstColumn)
        {
            auto both = cell (2, firstColumn).getUnion (cell (2, firstColumn + 1));
            // The displays span columns 2–3 and 5–6 and grow by 18 units on every side.
            return both.withHeight (displayHeight).expanded (u (18));
        };
        layout.eqResponseOverlay = display (2);
        layout.clipCharOverlay = display (5);
    }

    // Meters in row 0: two dials over five columns, level texts around each.
    layout.rmsMeter = { x0 + colW, y0, 5 * colW, rowHeight[0] - u (14) - u (8) };
    // This is one column width.
    layout.meterGap = (float) colW;
    {
        // a is the boundary between grid columns 1 and 2, and b is the boundary between columns 4
        // and 5. The level texts flank each with a 16-unit gap and are 52 units wide.
        const int a = layout.rmsMeter.getX() + colW;
        const int b = layout.rmsMeter.getRight() - colW;
        const int half = u (16) / 2;
        layout.inputRmsLeftLabel = { a - half - u (52), y0, u (52), u (26) };
        layout.inputRmsRightLabel = { a + half, y0, u (52), u (26) };
        layout.outputRmsLeftLabel = { b - half - u (52), y0, u (52), u (26) };
        layout.outputRmsRightLabel = { b + half, y0, u (52), u (26) };
        // The captions use the bottom 14 units of row 0, centred on a and b.
        const int captionTop = y0 + rowHeight[0] - u (14);
        layout.rmsInCaptionLabel = { a - u (56) / 2, captionTop, u (56), u (14) };
        layout.rmsOutCaptionLabel = { b - u (56) / 2, captionTop, u (56), u (14) };

        // Peak display in the middle column.
        auto& area = layout.peakMeterArea;
        area = { x0 + 3 * colW + u (8), y0 + u (26), juce::jmax (0, colW - 2 * u (8)),
                 rowHeight[0] - u (14) - u (8) - u (26) };
        const float centre = (float) area.getX() + (float) area.getWidth() / 2.0f;
        // The bar width is 18 % of the area's width, capped at 22.5 units. At scale 1 the area is
        // 135 wide, so 24.3 is capped to 22.5 and the input caption centres 26 units left of the
        // middle.
        const float barWidth = juce::jmin (0.18f * (float) area.getWidth(), 22.5f * s);
        const int inputCentre = juce::roundToInt (centre - 3.5f * s - barWidth);
        const int outputCentre = juce::roundToInt (centre + 3.5f * s + barWidth);
        layout.inputCaptionLabel = { inputCentre - u (36) / 2, captionTop, u (36), u (14) };
        layout.outputCaptionLabel = { outputCentre - u (36) / 2, captionTop, u (36), u (14) };
        // The peak labels are 48 units wide, one on each side of the middle, 4 units apart.
        const int cx = area.getX() + area.getWidth() / 2;
        layout.inputPeakLabel = { cx - u (48) - u (2), y0, u (48), u (26) };
        layout.outputPeakLabel = { cx + u (2), y0, u (48), u (26) };
    }

    // The button is 40 × 22 and centred, 208 units below row 1's top, which is 8 units below the
    // section columns' last buttons.
    layout.row2Button = { width / 2 - u (40) / 2,
                          rowTop[1] + u (8) + u (18) + u (6) + u (82) + 3 * u (26) + 4 * u (4), u (40), u (22) };

    // Footer band.
    {
        // The footer strip is 28 units high, ending 6 units above the bottom edge.
        const int top = height + u (6) - u (40);
        juce::Rectangle<int> strip (u (8), top, juce::jmax (0, width - 2 * u (8)), juce::jmax (0, u (40) - 2 * u (6)));
        layout.homeButton = strip.removeFromLeft (u (30)).reduced (u (2), 0);
        layout.creditLabel = strip.removeFromLeft (u (160));
        layout.footerLabel = strip.withTrimmedRight (u (120));
    }
    // The resizer is a fixed 16-pixel square that does not scale.
    layout.resizer = { width - 16, height - 16, 16, 16 };
    return layout;
}
