#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor is drawn on a design canvas 1078 units wide, 850 high with the
// second control row and 590 without. Every bound comes from the one
// function below, so a change of scale touches one place and the table can
// be checked without building any component.
namespace EditorDesign
{
inline constexpr int width = 1078;
inline constexpr int fullHeight = 850;
inline constexpr int compactHeight = 590;
// 1/1078 as the single-precision factor the layout has always used.
inline constexpr float unitsPerPixel = 0.0009276438f;
inline constexpr int minimumScalePercent = 75;
inline constexpr int maximumScalePercent = 150;
} // namespace EditorDesign

// Design units to pixels for one editor width. Each constant is rounded on
// its own (halves to the even neighbour, as roundToInt does), so a position
// is a sum of separately rounded units.
struct DesignUnits
{
    explicit DesignUnits (int editorWidth) noexcept : scale ((float) editorWidth * EditorDesign::unitsPerPixel) {}
    int operator() (float units) const noexcept { return juce::roundToInt (units * scale); }
    float scale;
};

// Window limits for one design height: 75 % to 150 % of the design size,
// with the design aspect ratio fixed.
struct EditorSizeLimits
{
    int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    double aspectRatio;
};
EditorSizeLimits editorSizeLimits (int designHeight) noexcept;

// The window-size percentage the editor stores from its width, and the one
// it opens with from a stored value: both kept to 75..150, so a host that
// squeezes a window to nothing cannot make the next editor open at nothing.
int scalePercentForWidth (int editorWidth) noexcept;
int clampedScalePercent (int storedPercent) noexcept;

// One step of the second row's height animation: the remaining distance
// shrinks by 0.45 per tick and snaps within 0.005.
struct Row2AnimationStep
{
    float position;
    bool finished;
};
Row2AnimationStep stepRow2Animation (float position, float target) noexcept;
// Design height while the second row shows `fraction` of itself.
float row2DesignHeight (float fraction) noexcept;

struct EditorLayout
{
    float scale = 1.0f;
    int columnWidth = 0;
    std::array<int, 3> rowTop {}, rowHeight {};

    // Header strip.
    juce::Rectangle<int> masterBypassButton, polarityButton, undoButton, redoButton, presetBox, savePresetButton,
        loadPresetButton, abToggle, abCopyButton, settingsButton, helpButton, oversampleButton, subLpfButton,
        modelModeToggle;

    // Row 0: trim columns, meters and peak display.
    juce::Rectangle<int> inputTrimKnob, inputTrimLabel, compensateGainButton, unityButton, bypassLinkedButton;
    juce::Rectangle<int> outputTrimKnob, outputTrimLabel, autoLevelButton, clipOrderButton, deltaButton;
    juce::Rectangle<int> rmsMeter;
    float meterGap = 0.0f;
    juce::Rectangle<int> inputRmsLeftLabel, inputRmsRightLabel, outputRmsLeftLabel, outputRmsRightLabel,
        rmsInCaptionLabel, rmsOutCaptionLabel;
    juce::Rectangle<int> peakMeterArea, inputPeakLabel, outputPeakLabel, inputCaptionLabel, outputCaptionLabel;

    // Row 1: seven section columns (tube, transformer, low shelf, high
    // shelf, clipper, high-pass, low-pass), five controls each.
    struct SectionColumn
    {
        juce::Rectangle<int> knob, label, option, bypass, link;
    };
    std::array<SectionColumn, 7> sections;

    // Pop-overs over the output trim and the clip drive knob.
    juce::Rectangle<int> dryWetOverlay, clipCeilingOverlay;
    juce::Rectangle<int> row2Button;

    // Row 2, laid out only while more than 1 % of it shows: two knobs over
    // each other in the expansion, hysteresis and clipper columns, and the
    // two displays over two columns each.
    bool row2Laid = false;
    struct StackedKnobs
    {
        juce::Rectangle<int> upperKnob, upperLabel, lowerKnob, lowerLabel;
    };
    StackedKnobs expansionColumn, hysteresisColumn, clipperColumn;
    juce::Rectangle<int> eqResponseOverlay, clipCharOverlay;

    // Footer and corner.
    juce::Rectangle<int> homeButton, creditLabel, footerLabel, resizer;
    int overlayMargin = 12;
};

// Bounds of every control for an editor of width x height whose second row
// shows `row2Fraction` (0 hidden, 1 shown, between while it animates).
EditorLayout computeEditorLayout (int width, int height, float row2Fraction);
