#pragma once

#include "editor/displays/OverlayPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    Pop-over panel showing the analog clipper at its current settings: the
    "Transfer" plot of the curve with its knee zones, ceiling lines and drive
    markers, the gain-reduction bar ("GR") and bars of the 2nd to 5th
    harmonics ("Harmonics").

    The curve is the chain's soft clip with the chain's knee and pre-gain;
    only the negative half is lowered by the display's own divisor (see
    computeCurveParameters). The editor's timer calls update() on every tick
    while the panel is visible.

    The panel takes the pointer (for its help text) inside its rounded
    rectangle only; the 18-pixel shadow margin around it lets clicks through
    to the controls underneath.
*/
class ClipCharOverlay : public juce::Component
{
public:
    static constexpr int shadowMargin = OverlayPanel::margin;
    static constexpr float harmonicFloorDb = -60.0f;

    struct CurveParameters
    {
        float threshold;        // knee of both halves, 0.501 .. 1
        float preGain;          // drive divided by the ceiling gain
        float negativeDivisor;  // 1 .. 1.0943 over the symmetry range
    };

    ClipCharOverlay();
    ~ClipCharOverlay() override;

    /** The timer's feed, once per tick while visible: the character, drive,
        ceiling and symmetry knob values and the gain reduction in dB. Stores
        them and repaints when a knob moved (character by 0.001, the others by
        0.01) or the reduction moved by 0.1 dB. While the knobs move, every
        third change re-analyses the harmonics; the first tick after they stop
        analyses the last change if that was not done yet. Non-finite values
        count as the construction defaults. Returns true when it repainted. */
    bool update (float character, float drive, float ceiling, float symmetry, float gainReductionDb);

    /** The reduction in dB shown for the clipper's held relative reduction r
        (0 .. 1): -20 log10 (1 - r), at most 60 dB; 0 for r up to 1e-6 or not finite. */
    static float gainReductionDbForHold (float r) noexcept;

    CurveParameters computeCurveParameters() const noexcept;

    /** Recomputes the four harmonic levels from one cycle of a sine of the
        drive's amplitude through the display curve. */
    void analyseClipperHarmonics();

    /** The display curve at a pre-gained input v; the negative half divided by
        the negative divisor when `lowerNegativeHalf`. */
    static float clip (float v, const CurveParameters& parameters, bool lowerNegativeHalf) noexcept;

    float getCharacter() const noexcept { return character; }
    float getDrive() const noexcept { return drive; }
    float getCeiling() const noexcept { return ceiling; }
    float getSymmetry() const noexcept { return symmetry; }
    float getGainReductionDb() const noexcept { return gainReductionDb; }
    int getChangeCount() const noexcept { return changeCount; }
    const std::array<float, 4>& getHarmonicsDb() const noexcept { return harmonicsDb; }

    /** The panel: the local bounds less the shadow margin. */
    juce::Rectangle<int> getPanelBounds() const noexcept { return getLocalBounds().reduced (shadowMargin); }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

private:
    float character = -1.0f;
    float drive = 0.0f;
    float ceiling = 100.0f;
    float symmetry = 0.0f;
    float gainReductionDb = 0.0f;
    int changeCount = 2;
    std::array<float, 4> harmonicsDb { harmonicFloorDb, harmonicFloorDb, harmonicFloorDb, harmonicFloorDb };
    OverlayPanel panel;
    // A knob change whose harmonics are not analysed yet.
    bool harmonicsPending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipCharOverlay)
};
