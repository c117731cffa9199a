#pragma once

#include "editor/displays/OverlayPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/**
    Pop-over panel with the combined magnitude response of the low and high
    shelves, the low-pass and the high-pass filter, its line coloured by
    which filter shapes each region and how hard.

    Each response is the chain's own design evaluated at the rate its filter
    runs: the shelves and the high-pass at the oversampled rate, the low-pass
    at the host rate. The 128 points run from 3 Hz to 0.4167 x max(host rate,
    44.1 kHz) on one logarithmic axis shared with the frequency grid, and the
    line ends at half the host rate, since nothing above it reaches the
    output.

    The editor's timer calls update() on every tick while the panel is
    visible. The panel takes the pointer (for its help text) inside its
    rounded rectangle only; the shadow margin lets clicks through.
*/
class EQResponseOverlay : public juce::Component
{
public:
    static constexpr int numPoints = 128;
    static constexpr int shadowMargin = OverlayPanel::margin;
    static constexpr float lowestFrequency = 3.0f;

    using Curve = std::array<float, numPoints>;

    EQResponseOverlay();
    ~EQResponseOverlay() override;

    /** The timer's feed. lowShelfGain and highShelfGain are the knob values in
        dB; lpfFrequency the low-pass corner for the host rate (a corner asked
        for at the oversampled rate is limited to what the host-rate filter
        uses); hpfFrequency and hpfQ those of the high-pass variant in use;
        the resonances the knob values 0..100. Redraws when a value moved by
        more than its threshold. A non-finite gain counts as 0 dB; a filter
        with a non-finite, zero or negative frequency or Q, or a corner at or
        above half its rate, draws flat. Returns true when it redrew. */
    bool update (float lowShelfGain, float highShelfGain, bool lowShelfBypassed, bool highShelfBypassed, bool lpfOn,
                 float lpfFrequency, float lpfQ, bool hpfOn, float hpfFrequency, float hpfQ, float lpfResonance,
                 float hpfResonance, float oversampledRate, float sampleRate);

    /** Recomputes the five curves from the stored values. */
    void computeResponseCurves();

    /** Frequency of plot point i (0 .. 127). */
    float pointFrequency (int i) const noexcept;
    /** The highest frequency of the plot, 0.4167 x max(host rate, 44.1 kHz). */
    float topFrequency() const noexcept;
    /** Points drawn: those at or below half the host rate. */
    int drawnPointCount() const noexcept;

    /** Plot geometry for a panel of pw x ph, in panel coordinates: the one
        frequency axis of the curve and the grid, and the level axis
        (-12 .. +12 dB). */
    float frequencyToX (float frequency, float pw) const noexcept;
    static float decibelsToY (float decibels, float ph) noexcept;

    const Curve& getLowShelfDb() const noexcept { return lowShelfDb; }
    const Curve& getHighShelfDb() const noexcept { return highShelfDb; }
    const Curve& getLpfDb() const noexcept { return lpfDb; }
    const Curve& getHpfDb() const noexcept { return hpfDb; }
    const Curve& getTotalDb() const noexcept { return totalDb; }
    const std::array<juce::Colour, 4>& getCurveColours() const noexcept { return curveColours; }

    /** Colour of each plot point from the four curves' weights. */
    std::array<juce::Colour, numPoints> computePointColours() const;

    juce::Rectangle<int> getPanelBounds() const noexcept { return getLocalBounds().reduced (shadowMargin); }

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

private:
    float lowGainDb = -999.0f, highGainDb = -999.0f;
    bool lpfOn = false, hpfOn = false;
    float lpfFrequency = 0.0f, lpfQ = 0.0f, hpfFrequency = 0.0f, hpfQ = 0.0f;
    float lpfResonance = -1.0f, hpfResonance = -1.0f;
    float oversampledRate = 0.0f;
    float sampleRate = 48000.0f;
    std::array<juce::Colour, 4> curveColours;
    Curve lowShelfDb {}, highShelfDb {}, lpfDb {}, hpfDb {}, totalDb {};
    OverlayPanel panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQResponseOverlay)
};
