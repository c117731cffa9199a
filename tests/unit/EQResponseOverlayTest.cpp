// The EQ display: its curves against the chain's own filters at every host
// rate and oversampling order, the update thresholds, the frequency axis
// shared by curve and grid, where the line ends, bad values, and what it draws.

#include "dsp/FilterDesigns.h"
#include "editor/displays/EQResponseOverlay.h"
#include "editor/look/LevelColours.h"
#include "tests/unit/ChunkTestSupport.h"
#include "tests/unit/DisplayTestSupport.h"

#include <limits>

using namespace chunktest;
using namespace displaytest;

namespace
{
// Knob settings given both to the processor and to the overlay in the comparison test.
struct Controls
{
    float lowShelf, highShelf, lpfResonance, hpfResonance;
    int lpfScale;
    bool tight, lpfOn, hpfOn;
};

// Prepares the processor with the controls and runs two chunks: the first
// leaves the construction-time bypass, the second designs every filter.
void prepareWith (TessivarProcessor& processor, const Controls& c, double rate, float order)
{
    setPlain (processor, "oversample", order);
    setPlain (processor, "lowShelfGain", c.lowShelf);
    setPlain (processor, "highShelfGain", c.highShelf);
    setPlain (processor, "lowShelfBypass", 0.0f);
    setPlain (processor, "highShelfBypass", 0.0f);
    setPlain (processor, "lpfResonance", c.lpfResonance);
    setPlain (processor, "hpfResonance", c.hpfResonance);
    setPlain (processor, "lpfScale", (float) c.lpfScale);
    setPlain (processor, "hpfTight", c.tight ? 1.0f : 0.0f);
    // Each switch is stored as a bypass, so "on" is written as 0. The shelves are never bypassed
    // here.
    setPlain (processor, "lpfBypass", c.lpfOn ? 0.0f : 1.0f);
    setPlain (processor, "hpfBypass", c.hpfOn ? 0.0f : 1.0f);
    prepare (processor, rate, 64);
    juce::AudioBuffer<float> silence (2, 128);
    silence.clear();
    // 128 samples in 64-sample blocks make exactly the two chunks the comment above counts on.
    processInBlocks (processor, silence, 64);
}

// What the editor's timer passes: the knob values, the processor's current
// filter data, the low-pass corner it asks for at the oversampled rate and
// both rates.
void feedFromProcessor (EQResponseOverlay& overlay, TessivarProcessor& processor, const Controls& c)
{
    // Chooses between the tube and transformer high-pass values by the processor's own last tight
    // state rather than by the control. The overlay thus gets the filter the chain actually
    // designed.
    const bool tight = processor.lastHpfTight;
    overlay.update (c.lowShelf, c.highShelf, false, false, c.lpfOn,
                    (float) processor.getLowpassCutoff (processor.oversampledRate), processor.tubeLpfQ, c.hpfOn,
                    tight ? processor.tubeHpfFrequency : processor.xfmrHpfFrequency,
                    tight ? processor.tubeHpfQ : processor.xfmrHpfQ, c.lpfResonance, c.hpfResonance,
                    (float) processor.oversampledRate, (float) processor.getSampleRate());
}

// A magnitude of zero would give minus infinity here; the caller skips such points with its -100
// dB test.
double chainDb (const BiquadFilter& filter, double frequency, double rate)
{
    return 20.0 * std::log10 (filter.coefficients->getMagnitudeForFrequency (frequency, rate));
}

// A feed with every value given, for the threshold and bad-value cases.
struct Feed
{
    float lowShelf = 0.0f, highShelf = 0.0f;
    bool lowBypassed = false, highBypassed = false, lpfOn = true;
    float lpfFrequency = 0.0f, lpfQ = 0.0f;
    bool hpfOn = true;
    float hpfFrequency = 0.0f, hpfQ = 0.0f, lpfResonance = 0.0f, hpfResonance = 0.0f;
    float oversampledRate = 96000.0f, sampleRate = 48000.0f;

    // Returns update's result, which the tests read as "the overlay redrew".
    bool into (EQResponseOverlay& overlay) const
    {
        return overlay.update (lowShelf, highShelf, lowBypassed, highBypassed, lpfOn, lpfFrequency, lpfQ, hpfOn,
                               hpfFrequency, hpfQ, lpfResonance, hpfResonance, oversampledRate, sampleRate);
    }
};

// Realistic settings used as the base for the rate, bad-value and drawing tests. The 18975.78 Hz
// corner is the one the timer asks for at the oversampled rate.
Feed typicalFeed()
{
    Feed f;
    f.lowShelf = 4.0f;
    f.highShelf = -3.0f;
    f.lpfFrequency = 18975.78f;
    f.lpfQ = 0.95f;
    f.hpfFrequency = 24.0f;
    f.hpfQ = 1.0f;
    f.lpfResonance = 40.0f;
    f.hpfResonance = 60.0f;
    return f;
}

// Compares exactly with 0, so a curve that is flat but carries rounding noise does not count.
bool allFlat (const EQResponseOverlay::Curve& curve)
{
    return std::all_of (curve.begin(), curve.end(), [] (float v) { return v == 0.0f; });
}
} // namespace

// Covers 6 host rates x 3 orders x 3 settings = 54 runs. One processor is reused and re-prepared
// for every run.
TEST (EQResponseOverlay, CurvesAreTheChainsFiltersAtEveryRateAndOrder)
{
    const Controls settings[] = {
        { 6.0f, -4.5f, 50.0f, 100.0f, 2, true, true, true },
        { -6.0f, 6.0f, 0.0f, 0.0f, 0, false, true, true },
        { 1.5f, -0.8f, 100.0f, 35.0f, 1, false, true, true },
    };
    TessivarProcessor processor;
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (float order : { order1x, order2x, order4x })
            for (const auto& c : settings)
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, order " + juce::String (order) + ", shelves "
                              + juce::String (c.lowShelf) + "/" + juce::String (c.highShelf) + (c.tight ? ", tight" : ""));
                prepareWith (processor, c, rate, order);
                EQResponseOverlay overlay;
                feedFromProcessor (overlay, processor, c);

                // The shelves and the high-pass are checked at the oversampled rate, while the
                // low-pass is checked at the host rate, where it runs in the chain.
                const double os = processor.oversampledRate;
                const int count = overlay.drawnPointCount();
                ASSERT_GT (count, 100);
                for (int i = 0; i < count; ++i)
                {
                    const double f = overlay.pointFrequency (i);
                    const double want[] = { chainDb (processor.lowShelfFilters[0], f, os),
                                            chainDb (processor.highShelfFilters[0], f, os),
                                            chainDb (processor.lpfFilters[0], f, rate),
                                            chainDb (processor.hpfFilters[0], f, os) };
                    const EQResponseOverlay::Curve* got[] = { &overlay.getLowShelfDb(), &overlay.getHighShelfDb(),
                                                              &overlay.getLpfDb(), &overlay.getHpfDb() };
                    double total = 0.0;
                    for (int k = 0; k < 4; ++k)
                    {
                        total += (*got[k])[(size_t) i];
                        // Only points above -100 dB are compared, since deeper in a stopband a
                        // tiny difference in magnitude becomes a large one in decibels. The total
                        // still adds every curve.
                        if (want[k] > -100.0)
                        {
                            EXPECT_NEAR ((*got[k])[(size_t) i], want[k], 0.01) << "curve " << k << " at " << f << " Hz";
                        }
                    }
                    // Each drawn total point must be the sum of the four filter curves at that
                    // frequency.
                    EXPECT_NEAR (overlay.getTotalDb()[(size_t) i], total, 1e-3);
                }
            }
}

TEST (EQResponseOverlay, LineEndsAtHalfTheHostRateAndTheLowpassSitsWhereItRuns)
{
    struct Case
    {
        float hostRate, oversampledRate;
        int drawn;
    };
    // The span is 3 Hz .. 0.4167 x max(rate, 44.1 kHz); below 44.1 kHz the
    // line stops at half the host rate instead of showing mirrored points.
    const Case cases[] = { { 22050.0f, 22050.0f, 120 }, { 32000.0f, 32000.0f, 125 }, { 32000.0f, 128000.0f, 125 },
                           { 44100.0f, 44100.0f, 128 }, { 48000.0f, 96000.0f, 128 },  { 192000.0f, 768000.0f, 128 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostRate) + " Hz at " + juce::String (c.oversampledRate));
        EQResponseOverlay overlay;
        Feed feed = typicalFeed();
        feed.sampleRate = c.hostRate;
        feed.oversampledRate = c.oversampledRate;
        feed.into (overlay);
        const int count = overlay.drawnPointCount();
        EXPECT_EQ (count, c.drawn);
        // The last drawn point may sit at half the host rate but not above it. When points are
        // dropped, the first dropped one must lie past that limit.
        EXPECT_LE (overlay.pointFrequency (count - 1), c.hostRate / 2.0f);
        // Worked case: at 22.05 kHz the span still reaches 0.4167 x 44.1 kHz, about 18.38 kHz, but
        // the line must stop at 11.025 kHz, so only 120 of the 128 points are drawn.
        if (count < EQResponseOverlay::numPoints)
        {
            EXPECT_GT (overlay.pointFrequency (count), c.hostRate / 2.0f);
        }
    }

    // At 32 kHz with 4x the timer asks for the 18.98 kHz corner of the
    // oversampled rate; the low-pass runs at 32 kHz with 14.4 kHz. At its
    // corner a second-order low-pass has the gain Q.
    EQResponseOverlay overlay;
    Feed feed = typicalFeed();
    feed.sampleRate = 32000.0f;
    feed.oversampledRate = 128000.0f;
    feed.lpfFrequency = 18975.78f;
    feed.lpfQ = 1.2f;
    feed.into (overlay);
    // The overlay gets the corner requested for 128 kHz but must draw a low-pass designed at 32
    // kHz with 14.4 kHz and the same Q. The reference filter is built the same way here.
    const auto hostRateLowpass = juce::dsp::IIR::Coefficients<double>::makeLowPass (32000.0, 14400.0, 1.2);
    for (int i = 0; i < overlay.drawnPointCount(); ++i)
    {
        const double f = overlay.pointFrequency (i);
        EXPECT_NEAR (overlay.getLpfDb()[(size_t) i],
                     20.0 * std::log10 (hostRateLowpass->getMagnitudeForFrequency (f, 32000.0)), 0.01)
            << f << " Hz";
    }
}

// Each value gets a step just under its threshold, which must not redraw, and a step at its
// threshold, which must. The thresholds are 0.05 dB for the gains, 0.1 Hz for the low-pass corner,
// 0.01 Hz for the high-pass corner, 0.001 for each Q, 0.1 for the resonances and 1 Hz for either
// rate.
TEST (EQResponseOverlay, RedrawsOnlyWhenAValueMovesByItsThreshold)
{
    struct Case
    {
        const char* what;
        std::function<void (Feed&, float)> move;
        float below, at;
    };
    const Case cases[] = {
        { "low shelf gain", [] (Feed& f, float d) { f.lowShelf += d; }, 0.04f, 0.05f },
        { "high shelf gain", [] (Feed& f, float d) { f.highShelf -= d; }, 0.04f, 0.05f },
        { "low-pass corner", [] (Feed& f, float d) { f.lpfFrequency += d; }, 0.09f, 0.1f },
        { "low-pass Q", [] (Feed& f, float d) { f.lpfQ += d; }, 0.0009f, 0.001f },
        { "high-pass corner", [] (Feed& f, float d) { f.hpfFrequency += d; }, 0.009f, 0.01f },
        { "high-pass Q", [] (Feed& f, float d) { f.hpfQ += d; }, 0.0009f, 0.001f },
        { "low-pass resonance", [] (Feed& f, float d) { f.lpfResonance += d; }, 0.09f, 0.1f },
        { "high-pass resonance", [] (Feed& f, float d) { f.hpfResonance += d; }, 0.09f, 0.1f },
        { "oversampled rate", [] (Feed& f, float d) { f.oversampledRate += 10.0f * d; }, 0.09f, 0.1f },
        { "host rate", [] (Feed& f, float d) { f.sampleRate += 10.0f * d; }, 0.09f, 0.1f },
        { "low-pass switch", [] (Feed& f, float d) { f.lpfOn = d < 0.05f; }, 0.0f, 0.1f },
        { "high-pass switch", [] (Feed& f, float d) { f.hpfOn = d < 0.05f; }, 0.0f, 0.1f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EQResponseOverlay overlay;
        Feed feed; // zeros, so every step is exact in single precision
        EXPECT_TRUE (feed.into (overlay)) << "the first update always redraws";
        Feed small = feed;
        c.move (small, c.below);
        EXPECT_FALSE (small.into (overlay));
        // Both probe feeds are built from the same baseline. The threshold step can only pass if
        // the rejected small update left the overlay's comparison values as they were.
        Feed enough = feed;
        c.move (enough, c.at);
        EXPECT_TRUE (enough.into (overlay));
    }

    // A bypassed shelf counts as 0 dB: bypassing a flat shelf changes nothing,
    // bypassing a boosted one redraws.
    EQResponseOverlay overlay;
    Feed feed;
    feed.into (overlay);
    feed.lowBypassed = true;
    EXPECT_FALSE (feed.into (overlay));
    feed.lowBypassed = false;
    feed.lowShelf = 3.0f;
    EXPECT_TRUE (feed.into (overlay));
    feed.lowBypassed = true;
    EXPECT_TRUE (feed.into (overlay));
    // After the boosted shelf is bypassed, its curve must be exactly 0 dB.
    EXPECT_TRUE (allFlat (overlay.getLowShelfDb()));
}

TEST (EQResponseOverlay, GridAndCurveShareOneFrequencyAxis)
{
    struct Case
    {
        float hostRate;
        std::vector<float> labels;
    };
    // 10, 100, 1 k and 10 kHz appear at every rate; 20 kHz appears from 96 kHz up and 40 kHz only
    // at 192 kHz.
    const Case cases[] = { { 44100.0f, { 10.0f, 100.0f, 1000.0f, 10000.0f } },
                           { 48000.0f, { 10.0f, 100.0f, 1000.0f, 10000.0f } },
                           { 96000.0f, { 10.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f } },
                           { 192000.0f, { 10.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f, 40000.0f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostRate) + " Hz");
        EQResponseOverlay overlay;
        overlay.setSize (322, 258);
        Feed feed; // flat, so nothing but the grid crosses the upper plot
        feed.lpfOn = feed.hpfOn = false;
        feed.sampleRate = c.hostRate;
        feed.oversampledRate = 2.0f * c.hostRate;
        feed.into (overlay);
        // pw is the plot width inside the 18-pixel margins on both sides; plotW leaves a further 6
        // pixels at each end of the curve.
        const float pw = 322.0f - 36.0f, plotW = pw - 12.0f;

        // Plot point i sits at i/127 of the width; a frequency between two
        // points sits between their x.
        for (int i = 0; i < EQResponseOverlay::numPoints; i += 9)
            EXPECT_NEAR (overlay.frequencyToX (overlay.pointFrequency (i), pw), 6.0f + plotW * (float) i / 127.0f, 1e-3f);

        const auto image = render (overlay);
        const float ph = 258.0f - 36.0f;
        int drawn = 0;
        for (float label : { 10.0f, 100.0f, 1000.0f, 10000.0f, 20000.0f, 40000.0f })
        {
            // Adds 18 to move the x from plot coordinates to overlay coordinates, matching the
            // rendered image.
            const float x = 18.0f + overlay.frequencyToX (label, pw);
            // The grid line: brighter than the plot beside it, high above the curve.
            const bool lineThere = pixel (image, x, 18.0f + 30.0f).getPerceivedBrightness()
                                   > pixel (image, x + 4.0f, 18.0f + 30.0f).getPerceivedBrightness() + 0.02f;
            // The label's ink is centred on the line (looked for within 9 pixels,
            // where the neighbouring labels at the high rates do not reach).
            float inkLeft = 1e9f, inkRight = -1e9f;
            // Looks for label ink in a band 16 to 6 pixels above the plot bottom.
            for (int py = (int) (18.0f + ph - 16.0f); py < (int) (18.0f + ph - 6.0f); ++py)
                for (int px = (int) x - 9; px <= (int) x + 9; ++px)
                    if (image.getPixelAt (px, py).getPerceivedBrightness() > 0.2f)
                    {
                        inkLeft = std::min (inkLeft, (float) px);
                        inkRight = std::max (inkRight, (float) px + 1.0f);
                    }
            const bool expected = std::find (c.labels.begin(), c.labels.end(), label) != c.labels.end();
            EXPECT_EQ (lineThere, expected) << label << " Hz";
            if (expected)
            {
                ++drawn;
                // The label's ink must be centred within 1.5 pixels of its grid line.
                EXPECT_NEAR ((inkLeft + inkRight) / 2.0f, x, 1.5f) << "label of " << label << " Hz";
            }
        }
        EXPECT_EQ (drawn, (int) c.labels.size());
    }
}

TEST (EQResponseOverlay, BadFilterValuesDrawThatFilterFlat)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        std::function<void (Feed&)> spoil;
        int flatCurve; // 0 low shelf, 1 high shelf, 2 low-pass, 3 high-pass
    };
    const Case cases[] = {
        { "NaN low shelf gain", [] (Feed& f) { f.lowShelf = nan; }, 0 },
        { "infinite high shelf gain", [] (Feed& f) { f.highShelf = -inf; }, 1 },
        { "zero low-pass Q", [] (Feed& f) { f.lpfQ = 0.0f; }, 2 },
        { "negative low-pass Q", [] (Feed& f) { f.lpfQ = -0.7f; }, 2 },
        { "zero low-pass corner", [] (Feed& f) { f.lpfFrequency = 0.0f; }, 2 },
        { "NaN low-pass corner", [] (Feed& f) { f.lpfFrequency = nan; }, 2 },
        { "zero high-pass Q", [] (Feed& f) { f.hpfQ = 0.0f; }, 3 },
        { "infinite high-pass Q", [] (Feed& f) { f.hpfQ = inf; }, 3 },
        { "negative high-pass corner", [] (Feed& f) { f.hpfFrequency = -24.0f; }, 3 },
        { "high-pass corner above Nyquist", [] (Feed& f) { f.hpfFrequency = 60000.0f; }, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EQResponseOverlay overlay;
        overlay.setSize (322, 258);
        Feed feed = typicalFeed();
        c.spoil (feed);
        // A spoiled value must still count as a change and redraw.
        EXPECT_TRUE (feed.into (overlay));
        const EQResponseOverlay::Curve* curves[] = { &overlay.getLowShelfDb(), &overlay.getHighShelfDb(),
                                                     &overlay.getLpfDb(), &overlay.getHpfDb() };
        // Only the filter that got the bad value is drawn flat; each of the others keeps a real
        // shape.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (allFlat (*curves[k]), k == c.flatCurve) << "curve " << k;
        // One bad value must not reach the summed line as NaN or infinity.
        for (float v : overlay.getTotalDb())
            ASSERT_TRUE (std::isfinite (v));
        // Drawing the spoiled state must complete; no pixels are checked.
        render (overlay);
    }

    // Broken rates fall back to those before preparation; nothing is NaN.
    EQResponseOverlay overlay;
    Feed feed = typicalFeed();
    feed.sampleRate = nan;
    feed.oversampledRate = -inf;
    feed.into (overlay);
    // With the fallback rates the full 128 points are drawn.
    EXPECT_EQ (overlay.drawnPointCount(), EQResponseOverlay::numPoints);
    for (float v : overlay.getTotalDb())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (EQResponseOverlay, ColoursTheLineByTheFilterThatShapesIt)
{
    EQResponseOverlay overlay;
    Feed feed;
    feed.lpfOn = feed.hpfOn = false;
    feed.into (overlay);
    // With all filters flat or off, every point gets the neutral translucent white.
    for (const auto& colour : overlay.computePointColours())
        ASSERT_EQ (colour, juce::Colour (0x60ffffff)) << "flat: every point neutral";

    // +6 dB low shelf at 31.45 Hz: about +6 dB at the low end, in the
    // hottest colour of the map, and neutral again where the shelf is flat.
    feed.lowShelf = 6.0f;
    feed.into (overlay);
    // Confirms the shelf corner the +6 dB setting produces, so that point 0 is well inside the
    // boosted part.
    EXPECT_NEAR (lowShelfFrequency (6.0f), 31.45, 0.01);
    EXPECT_NEAR (overlay.getTotalDb()[0], 6.0f, 0.1f);
    const auto colours = overlay.computePointColours();
    EXPECT_EQ (colours[0], levelToColour (0.0f));
    // Point 100 lies far above the shelf, where its boost has died away.
    EXPECT_EQ (colours[100], juce::Colour (0x60ffffff));
}

TEST (EQResponseOverlay, DrawsAFlatLineAndCurvesAtBothScales)
{
    struct Look
    {
        const char* name;
        Feed feed;
    };
    Feed flat;
    flat.lpfOn = flat.hpfOn = false;
    Feed extreme = typicalFeed();
    extreme.lowShelf = -6.0f;
    extreme.highShelf = 6.0f;
    extreme.lpfQ = 1.1986f;
    extreme.lpfResonance = 100.0f;
    extreme.hpfFrequency = 5.46875f;
    extreme.hpfQ = 1.2223f;
    extreme.hpfResonance = 100.0f;
    extreme.sampleRate = 44100.0f;
    extreme.oversampledRate = 44100.0f;
    // Three looks at two scales make six snapshots. The extreme look pushes both shelves, both Qs
    // and both resonances at 44.1 kHz with no oversampling.
    const Look looks[] = { { "flat", flat }, { "typical", typicalFeed() }, { "extreme", extreme } };

    for (float scale : { 1.0f, 1.5f })
        for (const auto& look : looks)
        {
            const juce::String name = juce::String ("eq-response-overlay-") + juce::String (juce::roundToInt (scale * 100))
                                      + "-" + look.name;
            SCOPED_TRACE (name);
            EQResponseOverlay overlay;
            overlay.setBounds (boundsAtScale (322, 258, scale));
            look.feed.into (overlay);
            const auto image = render (overlay, name);
            const float pw = (float) overlay.getWidth() - 36.0f, ph = (float) overlay.getHeight() - 36.0f;

            // The line sits at its level at a few points along the plot.
            const auto colours = overlay.computePointColours();
            for (int i : { 8, 40, 64, 90, 120 })
            {
                // Maps a plot point to its pixel through the same axis and decibel scale the
                // overlay draws with, plus the 18-pixel margin.
                const float x = 18.0f + overlay.frequencyToX (overlay.pointFrequency (i), pw);
                const float y = 18.0f + EQResponseOverlay::decibelsToY (overlay.getTotalDb()[(size_t) i], ph);
                // Takes the brightest nearby pixel, because the anti-aliased stroke may not hit
                // the exact centre pixel.
                const auto seen = brightestNear (image, x, y);
                if (std::string (look.name) == "flat")
                {
                    // 0x60ffffff over the panel: a mid grey.
                    EXPECT_NEAR (seen.getFloatRed(), seen.getFloatGreen(), 0.06f) << "point " << i;
                    EXPECT_GT (seen.getPerceivedBrightness(), 0.3f) << "point " << i;
                    EXPECT_LT (pixel (image, x, y - 6.0f).getPerceivedBrightness(), 0.2f) << "nothing above the line";
                }
                else if (colours[(size_t) i].isOpaque())
                {
                    EXPECT_LT (colourDistance (seen, colours[(size_t) i]), 80.0f) << "point " << i;
                }
            }
        }
}
