#include "editor/displays/ClipCharOverlay.h"

#include "dsp/ClipperShape.h"
#include "dsp/SoftClip.h"
#include "editor/displays/OverlayPanel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <cmath>

namespace
{
const juce::Colour& captionColour = OverlayPanel::captionColour;
const juce::Colour smallTextColour { 0x90ddddee };
const juce::Colour gridColour { 0x20ffffff };
const juce::Colour unityColour { 0x18ffffff };
const juce::Colour ceilingColour { 0x30ff6060 };
const juce::Colour kneeZoneColour { 0x10ffcc00 };
const juce::Colour driveMarkerColour { 0x60ffffff };
const juce::Colour wellColour { 0x20ffffff };
constexpr float barAlpha = 0.85f; // 216.75 of 255

// The display's own lowering of the negative half: 1 .. 1.0943 over the
// symmetry range. The chain lowers its negative saturation level by up to
// 1/1.1 instead; the panel keeps its smaller figure, which the dashed
// negative ceiling and the even harmonics are drawn from.
constexpr float negativeDivisorPerSymmetry = 0.0009433997f;

// Construction values, which a non-finite feed falls back to.
constexpr float defaultCharacter = -1.0f, defaultDrive = 0.0f, defaultCeiling = 100.0f, defaultSymmetry = 0.0f;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

// Reduction in dB that colours the curve and the bar: the coldest colour at
// none, the hottest from 6 dB on.
juce::Colour reductionColour (float gainReductionDb) noexcept
{
    return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, gainReductionDb / 6.0f) - 36.0f);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                      juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (EmbeddedTypefaces::latinFont (height));
    g.drawText (text, area, juce::Justification::centred, false);
}

struct TransferPlot
{
    float left, top, width, height;

    float x (float v) const noexcept { return left + width * (v / 4.0f + 0.5f); }
    float y (float v) const noexcept { return top + height / 2.0f - height * v / 4.0f; }
};
} // namespace

ClipCharOverlay::ClipCharOverlay()
{
    // Takes the pointer inside the panel (hitTest) so the editor can show its
    // help text; it has no children.
    setInterceptsMouseClicks (true, false);
}

ClipCharOverlay::~ClipCharOverlay() = default;

float ClipCharOverlay::gainReductionDbForHold (float r) noexcept
{
    if (! std::isfinite (r) || r <= 1.0e-6f)
        return 0.0f;
    return -20.0f * std::log10 (juce::jmax (1.0f - r, 0.001f));
}

bool ClipCharOverlay::update (float newCharacter, float newDrive, float newCeiling, float newSymmetry,
                              float newGainReductionDb)
{
    newCharacter = finiteOr (newCharacter, defaultCharacter);
    newDrive = finiteOr (newDrive, defaultDrive);
    newCeiling = finiteOr (newCeiling, defaultCeiling);
    newSymmetry = finiteOr (newSymmetry, defaultSymmetry);
    newGainReductionDb = finiteOr (newGainReductionDb, 0.0f);

    const bool moved = std::abs (newCharacter - character) >= 0.001f || std::abs (newDrive - drive) >= 0.01f
                       || std::abs (newCeiling - ceiling) >= 0.01f || std::abs (newSymmetry - symmetry) >= 0.01f;
    const bool reductionMoved = std::abs (newGainReductionDb - gainReductionDb) >= 0.1f;

    if (moved || reductionMoved)
    {
        character = newCharacter;
        drive = newDrive;
        ceiling = newCeiling;
        symmetry = newSymmetry;
        gainReductionDb = newGainReductionDb;
    }

    bool analysed = false;
    if (moved)
    {
        // While the knobs move, every third change is analysed (the analysis
        // is 1280 multiply-adds, but there is no point in redoing it 30 times
        // a second); ...
        ++changeCount;
        harmonicsPending = changeCount % 3 != 0;
        if (! harmonicsPending)
        {
            analyseClipperHarmonics();
            analysed = true;
        }
    }
    else if (harmonicsPending)
    {
        // ... and the first tick after they stop analyses the last change, so
        // the bars never stay behind the curve.
        harmonicsPending = false;
        analyseClipperHarmonics();
        analysed = true;
    }

    if (! (moved || reductionMoved || analysed))
        return false;
    repaint();
    return true;
}

ClipCharOverlay::CurveParameters ClipCharOverlay::computeCurveParameters() const noexcept
{
    CurveParameters p;
    // Before the first update (character -1) the knee of character 0, -6 dB.
    p.threshold = clipperKnee (character < 0.0f ? 0.0f : character);
    p.preGain = (float) clipperPreGain (drive, ceiling);
    // Drive and ceiling both far beyond their ranges divide infinity by
    // infinity; such a drive counts as none.
    if (std::isnan (p.preGain))
        p.preGain = 0.0f;
    p.negativeDivisor = 1.0f + symmetry * negativeDivisorPerSymmetry;
    return p;
}

float ClipCharOverlay::clip (float v, const CurveParameters& parameters, bool lowerNegativeHalf) noexcept
{
    // The chain's curve with both knees at the threshold and both halves
    // saturating at 1.
    const double t = parameters.threshold;
    double y = softClip (v, t, t, 1.0);
    if (y < 0.0 && lowerNegativeHalf)
        y /= parameters.negativeDivisor;
    return (float) y;
}

void ClipCharOverlay::analyseClipperHarmonics()
{
    constexpr int cycle = 256;
    const auto p = computeCurveParameters();
    const float amplitude = juce::jmin (p.preGain, 4.0f);
    harmonicsDb.fill (harmonicFloorDb);
    if (! (amplitude >= 0.01f))
        return;

    // One cycle of the sine through the curve, the negative half always lowered.
    static const auto sineTable = []
    {
        std::array<float, cycle> table {};
        for (int n = 0; n < cycle; ++n)
            table[(size_t) n] = (float) std::sin (juce::MathConstants<double>::twoPi * n / cycle);
        return table;
    }();
    std::array<float, cycle> x {};
    for (int n = 0; n < cycle; ++n)
        x[(size_t) n] = clip (amplitude * sineTable[(size_t) n], p, true);

    // Correlations with the first five harmonics; the phase index k n wraps
    // around the table, cos at a quarter cycle ahead of sin.
    float magnitude[6] {};
    for (int k = 1; k <= 5; ++k)
    {
        float re = 0.0f, im = 0.0f;
        for (int n = 0; n < cycle; ++n)
        {
            const int phase = (k * n) % cycle;
            re += x[(size_t) n] * sineTable[(size_t) ((phase + cycle / 4) % cycle)];
            im -= x[(size_t) n] * sineTable[(size_t) phase];
        }
        magnitude[k] = std::sqrt (re * re + im * im);
    }

    const float reference = juce::jmax (magnitude[1], 1.0e-10f);
    for (int k = 2; k <= 5; ++k)
    {
        const float ratio = magnitude[k] / reference;
        const float level = ratio > 1.0e-10f ? 20.0f * std::log10 (ratio) : harmonicFloorDb;
        harmonicsDb[(size_t) (k - 2)] = std::isfinite (level) ? juce::jmax (level, harmonicFloorDb) : harmonicFloorDb;
    }
}

bool ClipCharOverlay::hitTest (int x, int y)
{
    return OverlayPanel::contains (getLocalBounds(), x, y);
}

void ClipCharOverlay::paint (juce::Graphics& g)
{
    const auto area = panel.drawAndEnter (g, getLocalBounds(), OverlayPanel::contentFill, OverlayPanel::contentBorder);
    if (area.isEmpty())
        return;
    const float pw = area.getWidth(), ph = area.getHeight();

    // The transfer plot takes 58 % of the width less the margins, the GR bar
    // and the four harmonic bars share the rest in fifths.
    const float share = (pw - 18.0f) * 0.42f;
    const float plotW0 = (pw - 18.0f) - share;
    const float grX = plotW0 + 12.0f;
    const float barW = (share - 8.0f) * 0.2f;
    const float plotH = ph - 22.0f;
    const TransferPlot plot { 8.0f, 16.0f, plotW0 - 4.0f, plotH };
    const float plotRight = plot.left + plot.width, plotBottom = plot.top + plot.height;
    const auto p = computeCurveParameters();

    drawCentredText (g, "Transfer", { 6.0f, 6.0f, plotW0, 10.0f }, 9.0f, captionColour);

    g.setColour (gridColour);
    g.drawLine (plot.left, plot.y (0.0f), plotRight, plot.y (0.0f), 0.5f);
    g.drawLine (plot.x (0.0f), plot.top, plot.x (0.0f), plotBottom, 0.5f);
    g.setColour (unityColour);
    g.drawLine (plot.left, plotBottom, plotRight, plot.top, 0.5f);
    g.setColour (ceilingColour);
    g.drawLine (plot.left, plot.y (1.0f), plotRight, plot.y (1.0f), 0.5f);

    const bool lowered = p.negativeDivisor > 1.001f;
    if (lowered)
    {
        const float dashes[] = { 3.0f, 3.0f };
        const float y = plot.y (-1.0f / p.negativeDivisor);
        g.drawDashedLine ({ plot.left, y, plotRight, y }, dashes, 2, 0.5f);
    }

    g.setColour (kneeZoneColour);
    const auto zone = [&] (float from, float to)
    { g.fillRect (juce::Rectangle<float>::leftTopRightBottom (plot.x (from), plot.top, plot.x (to), plotBottom)); };
    zone (p.threshold, juce::jmin (2.0f - p.threshold, 2.0f));
    zone (juce::jmax (p.threshold - 2.0f, -2.0f), -p.threshold);

    juce::Path curve;
    for (int i = 0; i <= 128; ++i)
    {
        const float v = -2.0f + (float) i / 32.0f;
        const juce::Point<float> point { plot.x (v), plot.y (clip (v, p, lowered)) };
        if (i == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (reductionColour (gainReductionDb));
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));

    if (p.preGain > 0.01f && p.preGain < 4.0f)
    {
        g.setColour (driveMarkerColour);
        for (const float x : { plot.x (juce::jmin (p.preGain, 2.0f)), plot.x (juce::jmax (-p.preGain, -2.0f)) })
            for (float y = plot.top; y < plotBottom; y += 4.0f)
                g.drawLine (x, y, x, juce::jmin (y + 2.0f, plotBottom), 0.5f);
    }

    const float wellHeight = ph - 34.0f, wellBottom = 16.0f + wellHeight;
    const auto bar = [&] (float x, float fraction, juce::Colour colour)
    {
        g.setColour (wellColour);
        g.fillRect (x, 16.0f, barW, wellHeight);
        const float height = juce::jlimit (0.0f, 1.0f, fraction) * wellHeight;
        if (height > 0.0f)
        {
            g.setColour (Palette::withAlphaFraction (colour, barAlpha));
            g.fillRect (x, wellBottom - height, barW, height);
        }
    };

    drawCentredText (g, "GR", { grX, 6.0f, barW, 10.0f }, 9.0f, captionColour);
    if (gainReductionDb > 0.01f)
        bar (grX, gainReductionDb / 12.0f, reductionColour (gainReductionDb));
    else
        bar (grX, 0.0f, {});
    if (gainReductionDb > 0.1f)
        drawCentredText (g, juce::String (gainReductionDb, 1), { grX - 2.0f, ph - 17.0f, barW + 4.0f, 10.0f }, 7.5f,
                         smallTextColour);

    const float harmonicsX = grX + barW + 2.0f;
    drawCentredText (g, "Harmonics",
                     juce::Rectangle<float> (harmonicsX, 6.0f, 4.0f * barW + 6.0f, 10.0f).toNearestInt().toFloat(), 9.0f,
                     captionColour);
    for (int j = 0; j < 4; ++j)
    {
        const float x = harmonicsX + (float) j * (barW + 2.0f);
        const float level = harmonicsDb[(size_t) j];
        bar (x, 1.0f + level / 60.0f, levelToColour (level));
        drawCentredText (g, "H" + juce::String (j + 2),
                         juce::Rectangle<float> (x, ph - 17.0f, barW, 10.0f).toNearestInt().toFloat(), 7.5f,
                         smallTextColour);
    }
}
