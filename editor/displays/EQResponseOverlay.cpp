#include "editor/displays/EQResponseOverlay.h"

#include "dsp/FilterDesigns.h"
#include "editor/displays/OverlayPanel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"

#include <cmath>

namespace
{
const juce::Colour& captionColour = OverlayPanel::captionColour;
const juce::Colour zeroLineColour { 0x40ffffff };
const juce::Colour gridColour { 0x20ffffff };
const juce::Colour gridLabelColour { 0x40ffffff };
const juce::Colour neutralColour { 0x60ffffff };
constexpr juce::uint8 fillAlpha = 20;

constexpr float plotLeft = 6.0f, plotTop = 16.0f;

// A shelf within 0.05 dB of flat is drawn flat: the chain redesigns a shelf
// only when its gain moves by more than that, so it may run up to 0.05 dB
// away from the knob anyway.
constexpr float shelfFlatDb = 0.05f;

// Rate used for the chain's oversampled filters before the processor has
// reported one.
constexpr double unpreparedOversampledRate = 96000.0;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// A design needs a finite positive corner below half its rate and a finite
// positive Q; anything else (a broken filter document, a rate not known yet)
// is drawn flat.
bool designable (double corner, double q, double rate) noexcept
{
    return std::isfinite (corner) && std::isfinite (q) && std::isfinite (rate) && corner > 0.0 && q > 0.0
           && rate > 0.0 && corner < 0.5 * rate;
}

// Colour of a curve from how hard it works: the coldest level colour at
// none, the hottest from `amount` 1 on.
juce::Colour amountColour (float amount) noexcept
{
    return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, amount) - 36.0f);
}

struct GridEntry
{
    float frequency;
    const char* text;
};
const GridEntry gridEntries[] = { { 10.0f, "10" },       { 100.0f, "100" },     { 1000.0f, "1k" },
                                  { 10000.0f, "10k" },   { 20000.0f, "20k" },   { 40000.0f, "40k" } };
} // namespace

EQResponseOverlay::EQResponseOverlay()
{
    // Takes the pointer inside the panel (hitTest) so the editor can show its
    // help text; it has no children.
    setInterceptsMouseClicks (true, false);
    curveColours.fill (amountColour (0.0f));
}

EQResponseOverlay::~EQResponseOverlay() = default;

bool EQResponseOverlay::update (float lowShelfGain, float highShelfGain, bool lowShelfBypassed, bool highShelfBypassed,
                                bool newLpfOn, float newLpfFrequency, float newLpfQ, bool newHpfOn,
                                float newHpfFrequency, float newHpfQ, float newLpfResonance, float newHpfResonance,
                                float newOversampledRate, float newSampleRate)
{
    const float gainLow = lowShelfBypassed ? 0.0f : finiteOr (lowShelfGain, 0.0f);
    const float gainHigh = highShelfBypassed ? 0.0f : finiteOr (highShelfGain, 0.0f);
    // Broken filter values become 0, which draws that filter flat; a broken
    // rate the value before any was known.
    newLpfFrequency = finiteOr (newLpfFrequency, 0.0f);
    newLpfQ = finiteOr (newLpfQ, 0.0f);
    newHpfFrequency = finiteOr (newHpfFrequency, 0.0f);
    newHpfQ = finiteOr (newHpfQ, 0.0f);
    newLpfResonance = finiteOr (newLpfResonance, 0.0f);
    newHpfResonance = finiteOr (newHpfResonance, 0.0f);
    if (! std::isfinite (newOversampledRate) || newOversampledRate < 0.0f)
        newOversampledRate = 0.0f;
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0f)
        newSampleRate = 48000.0f;

    const bool moved = std::abs (gainLow - lowGainDb) >= 0.05f || std::abs (gainHigh - highGainDb) >= 0.05f
                       || newLpfOn != lpfOn || newHpfOn != hpfOn || std::abs (newLpfFrequency - lpfFrequency) >= 0.1f
                       || std::abs (newLpfQ - lpfQ) >= 0.001f || std::abs (newHpfFrequency - hpfFrequency) >= 0.01f
                       || std::abs (newHpfQ - hpfQ) >= 0.001f || std::abs (newLpfResonance - lpfResonance) >= 0.1f
                       || std::abs (newHpfResonance - hpfResonance) >= 0.1f
                       || std::abs (newOversampledRate - oversampledRate) >= 1.0f
                       || std::abs (newSampleRate - sampleRate) >= 1.0f;
    if (! moved)
        return false;

    lowGainDb = gainLow;
    highGainDb = gainHigh;
    lpfOn = newLpfOn;
    hpfOn = newHpfOn;
    lpfFrequency = newLpfFrequency;
    lpfQ = newLpfQ;
    hpfFrequency = newHpfFrequency;
    hpfQ = newHpfQ;
    lpfResonance = newLpfResonance;
    hpfResonance = newHpfResonance;
    oversampledRate = newOversampledRate;
    sampleRate = newSampleRate;

    // The shelves glow as their gain reaches 6 dB either way, the filters as
    // their resonance reaches 100 %.
    curveColours = { amountColour (std::abs (gainLow) / 6.0f), amountColour (std::abs (gainHigh) / 6.0f),
                     amountColour (lpfResonance * 0.01f), amountColour (hpfResonance * 0.01f) };

    computeResponseCurves();
    repaint();
    return true;
}

float EQResponseOverlay::topFrequency() const noexcept
{
    // The span does not shrink below that of 44.1 kHz, so the grid keeps its
    // labels at low host rates; the curve then ends short of the right edge.
    return (float) (lowestFrequency * juce::jmax ((double) sampleRate, 44100.0) * 0.1388889);
}

float EQResponseOverlay::pointFrequency (int i) const noexcept
{
    const double ratio = (double) topFrequency() / lowestFrequency;
    return (float) (lowestFrequency * std::pow (ratio, (double) i / (numPoints - 1)));
}

int EQResponseOverlay::drawnPointCount() const noexcept
{
    // Every curve ends at half of the rate its filter runs at; the low-pass
    // runs at the host rate, the others at the oversampled rate, never lower.
    const double rate = oversampledRate > 0.0f ? (double) oversampledRate : unpreparedOversampledRate;
    const double nyquist = 0.5 * juce::jmin ((double) sampleRate, rate);
    int count = 0;
    while (count < numPoints && pointFrequency (count) <= nyquist)
        ++count;
    return count;
}

float EQResponseOverlay::frequencyToX (float frequency, float pw) const noexcept
{
    // One logarithmic axis from the first plot point (3 Hz) to the last, for
    // the curve and the grid alike.
    const float plotW = pw - 12.0f;
    const float position = std::log (frequency / lowestFrequency) / std::log (topFrequency() / lowestFrequency);
    return plotLeft + plotW * juce::jlimit (0.0f, 1.0f, std::isfinite (position) ? position : 0.0f);
}

float EQResponseOverlay::decibelsToY (float decibels, float ph) noexcept
{
    const float plotH = ph - 22.0f;
    const float level = std::isfinite (decibels) ? juce::jlimit (-12.0f, 12.0f, decibels) : 0.0f;
    return plotTop + plotH - plotH * (level + 12.0f) / 24.0f;
}

void EQResponseOverlay::computeResponseCurves()
{
    const double rate = oversampledRate > 0.0f ? (double) oversampledRate : unpreparedOversampledRate;
    const double hostRate = sampleRate;

    // One design per filter, as the chain makes it: shelves and high-pass at
    // the oversampled rate, the low-pass at the host rate with the corner
    // the host-rate filter uses.
    struct Response
    {
        Curve* curve;
        bool on;
        BiquadDesign design;
        double rate;
    };
    const double lpfCorner = limitLowpassCutoff (lpfFrequency, hostRate);
    Response responses[] = {
        { &lowShelfDb, std::abs (lowGainDb) > shelfFlatDb, {}, rate },
        { &highShelfDb, std::abs (highGainDb) > shelfFlatDb, {}, rate },
        { &lpfDb, lpfOn && designable (lpfCorner, lpfQ, hostRate), {}, hostRate },
        { &hpfDb, hpfOn && designable (hpfFrequency, hpfQ, rate), {}, rate },
    };
    if (responses[0].on)
        responses[0].design = lowShelfDesign (rate, lowGainDb);
    if (responses[1].on)
        responses[1].design = highShelfDesign (rate, highGainDb);
    if (responses[2].on)
        responses[2].design = lowpassDesign (hostRate, lpfCorner, lpfQ);
    if (responses[3].on)
        responses[3].design = highpassDesign (rate, hpfFrequency, hpfQ);

    for (int i = 0; i < numPoints; ++i)
    {
        const double frequency = pointFrequency (i);
        float total = 0.0f;
        for (auto& r : responses)
        {
            float level = 0.0f;
            // Above half its rate a design would show its mirror image.
            if (r.on && frequency <= 0.5 * r.rate)
            {
                level = (float) biquadResponseDb (r.design, juce::MathConstants<double>::twoPi * frequency / r.rate);
                if (! std::isfinite (level))
                    level = 0.0f;
            }
            (*r.curve)[(size_t) i] = level;
            total += level;
        }
        totalDb[(size_t) i] = total;
    }
}

std::array<juce::Colour, EQResponseOverlay::numPoints> EQResponseOverlay::computePointColours() const
{
    const int count = drawnPointCount();
    const Curve* curves[] = { &lowShelfDb, &highShelfDb, &lpfDb, &hpfDb };

    // A curve counts once it is 0.3 dB away from flat, growing with the
    // square of its level up to 6.3 dB, smoothed over five points so the
    // colour changes gradually along the line.
    std::array<std::array<float, numPoints>, 4> weights {};
    for (size_t c = 0; c < 4; ++c)
    {
        std::array<float, numPoints> raw {};
        for (int i = 0; i < count; ++i)
        {
            const float w = juce::jmin (juce::jmax (std::abs ((*curves[c])[(size_t) i]) - 0.3f, 0.0f), 6.0f);
            raw[(size_t) i] = w * w;
        }
        for (int i = 0; i < count; ++i)
        {
            const int from = juce::jmax (0, i - 2), to = juce::jmin (count - 1, i + 2);
            float sum = 0.0f;
            for (int k = from; k <= to; ++k)
                sum += raw[(size_t) k];
            weights[c][(size_t) i] = sum / (float) (to - from + 1);
        }
    }

    std::array<juce::Colour, numPoints> colours;
    colours.fill (neutralColour);
    for (int i = 0; i < count; ++i)
    {
        float sum = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
        for (size_t c = 0; c < 4; ++c)
        {
            const float w = weights[c][(size_t) i];
            sum += w;
            red += w * curveColours[c].getFloatRed();
            green += w * curveColours[c].getFloatGreen();
            blue += w * curveColours[c].getFloatBlue();
        }
        if (sum >= 0.01f)
            colours[(size_t) i] = juce::Colour::fromFloatRGBA (red / sum, green / sum, blue / sum, 1.0f);
    }
    return colours;
}

bool EQResponseOverlay::hitTest (int x, int y)
{
    return OverlayPanel::contains (getLocalBounds(), x, y);
}

void EQResponseOverlay::paint (juce::Graphics& g)
{
    const auto area = panel.drawAndEnter (g, getLocalBounds(), OverlayPanel::contentFill, OverlayPanel::contentBorder);
    if (area.isEmpty())
        return;
    const float pw = area.getWidth(), ph = area.getHeight();

    const float plotW = pw - 12.0f;
    g.setColour (captionColour);
    g.setFont (EmbeddedTypefaces::latinFont (9.0f));
    g.drawText ("EQ Response", juce::Rectangle<float> (plotLeft, 6.0f, plotW, 10.0f).toNearestInt(),
                juce::Justification::centred, false);

    g.setColour (zeroLineColour);
    g.drawLine (plotLeft, decibelsToY (0.0f, ph), plotLeft + plotW, decibelsToY (0.0f, ph), 0.5f);

    const float top = topFrequency();
    g.setFont (EmbeddedTypefaces::latinFont (7.0f));
    for (const auto& entry : gridEntries)
    {
        if (entry.frequency > 0.95f * top)
            break;
        const float x = frequencyToX (entry.frequency, pw);
        g.setColour (gridColour);
        g.drawLine (x, plotTop, x, ph - 6.0f, 0.5f);
        g.setColour (gridLabelColour);
        g.drawText (entry.text, juce::Rectangle<float> (x - 12.0f, ph - 16.0f, 24.0f, 10.0f).toNearestInt(),
                    juce::Justification::centred, false);
    }

    const auto colours = computePointColours();
    const int count = drawnPointCount();
    const float zeroY = decibelsToY (0.0f, ph);
    for (int j = 0; j + 1 < count; ++j)
    {
        const float x0 = frequencyToX (pointFrequency (j), pw), x1 = frequencyToX (pointFrequency (j + 1), pw);
        const float y0 = decibelsToY (totalDb[(size_t) j], ph), y1 = decibelsToY (totalDb[(size_t) j + 1], ph);
        const auto colour = colours[(size_t) j].interpolatedWith (colours[(size_t) j + 1], 0.5f);

        juce::Path area;
        area.startNewSubPath (x0, zeroY);
        area.lineTo (x0, y0);
        area.lineTo (x1, y1);
        area.lineTo (x1, zeroY);
        area.closeSubPath();
        g.setColour (colour.withAlpha (fillAlpha));
        g.fillPath (area);

        g.setColour (colour);
        g.drawLine (x0, y0, x1, y1, 1.5f);
    }
}
