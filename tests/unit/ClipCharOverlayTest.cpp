// The clipper display: its curve parameters, its curve against the chain's
// clipper, the harmonic analysis against a plain DFT, the timer's update
// rule, bad values, and what it draws.

#include "editor/displays/ClipCharOverlay.h"
#include "editor/look/LevelColours.h"
#include "tests/unit/ChunkTestSupport.h"
#include "tests/unit/DisplayTestSupport.h"

#include <complex>
#include <limits>

using namespace chunktest;
using namespace displaytest;

namespace
{
// Plain knob values in the order update() takes them, ahead of the gain reduction.
struct Knobs
{
    float character, drive, ceiling, symmetry;
};

// Feeds one update so the knobs, and the reduction (0 dB unless given), are in place before any
// curve or analysis is asked for.
std::unique_ptr<ClipCharOverlay> overlayWith (const Knobs& k, float gainReductionDb = 0.0f)
{
    auto overlay = std::make_unique<ClipCharOverlay>();
    overlay->update (k.character, k.drive, k.ceiling, k.symmetry, gainReductionDb);
    return overlay;
}

// Harmonic levels of one cycle of the curve, by a DFT in double precision
// over the same 256 samples: |X_k| / |X_1| in dB with the -60 dB floor.
std::array<double, 4> referenceHarmonicsDb (const ClipCharOverlay::CurveParameters& p)
{
    constexpr int cycle = 256;
    // The test sine's amplitude is the pre-gain capped at 4, and below 0.01 all four levels stay
    // at the -60 dB floor.
    const double amplitude = std::min ((double) p.preGain, 4.0);
    std::array<double, 4> levels { -60.0, -60.0, -60.0, -60.0 };
    if (amplitude < 0.01)
        return levels;
    // Only bins 1 to 5 are summed; index 0 stays unused so that an index is its harmonic number.
    std::complex<double> bins[6];
    for (int n = 0; n < cycle; ++n)
    {
        const double phase = juce::MathConstants<double>::twoPi * n / cycle;
        const double x = ClipCharOverlay::clip ((float) (amplitude * std::sin (phase)), p, true);
        for (int k = 1; k <= 5; ++k)
            bins[k] += x * std::polar (1.0, -k * phase);
    }
    for (int k = 2; k <= 5; ++k)
    {
        // The fundamental is floored at 1e-10 so a silent curve cannot divide by zero; H2 to H5
        // land in slots 0 to 3, and a ratio of 0.01 gives -40 dB while 0.001 or less gives the -60
        // dB floor.
        const double ratio = std::abs (bins[k]) / std::max (std::abs (bins[1]), 1e-10);
        levels[(size_t) (k - 2)] = ratio > 1e-10 ? std::max (20.0 * std::log10 (ratio), -60.0) : -60.0;
    }
    return levels;
}

// The processor with only the clipper working: no filters, shelves, stages,
// modulation or mix, 1x, unity trims.
void makeClipperOnly (TessivarProcessor& processor, const Knobs& k)
{
    makeChainIdle (processor);
    setPlain (processor, "clipBypass", 0.0f);
    setPlain (processor, "oversample", order1x);
    for (auto* id : { "inputTrim", "outputTrim", "amplitudeLfo" })
        setPlain (processor, id, 0.0f);
    setPlain (processor, "dryWet", 100.0f);
    setPlain (processor, "analogClipChar", k.character);
    setPlain (processor, "analogClipTone", k.drive);
    setPlain (processor, "analogClipCeil", k.ceiling);
    setPlain (processor, "clipSymmetry", k.symmetry);
}
} // namespace

TEST (ClipCharOverlay, CurveParametersFollowCharacterDriveCeilingAndSymmetry)
{
    struct Case
    {
        Knobs knobs;
        double threshold, preGain, negativeDivisor;
    };
    // Threshold 10^(-0.3 + 0.03 character) (1.0 from character 9.99 on),
    // pre-gain 10^(0.05 drive + 0.6 - 0.006 ceiling), divisor 1 + 0.000943 symmetry.
    const Case cases[] = {
        { { 0.0f, 0.0f, 100.0f, 0.0f }, std::pow (10.0, -0.3), 1.0, 1.0 },
        { { 5.0f, 6.0f, 100.0f, 50.0f }, std::pow (10.0, -0.15), std::pow (10.0, 0.3), 1.0 + 50 * 0.0009433997 },
        { { 9.98f, 12.0f, 50.0f, 100.0f }, std::pow (10.0, -0.3 + 0.2994), std::pow (10.0, 0.6 + 0.6 - 0.3), 1.0943397 },
        { { 9.99f, 24.0f, 0.0f, 100.0f }, 1.0, std::pow (10.0, 1.2 + 0.6), 1.0943397 },
        { { 10.0f, 3.0f, 75.0f, 10.0f }, 1.0, std::pow (10.0, 0.15 + 0.6 - 0.45), 1.0 + 10 * 0.0009433997 },
    };
    // Worked example from the second case: character 5 gives 10^(-0.3 + 0.15) ≈ 0.708, drive 6 at
    // ceiling 100 gives 10^(0.3 + 0.6 - 0.6) ≈ 2.0, and symmetry 50 a divisor of about 1.047;
    // threshold and pre-gain are checked to a relative 1e-5.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("character " + juce::String (c.knobs.character) + ", drive " + juce::String (c.knobs.drive)
                      + ", ceiling " + juce::String (c.knobs.ceiling) + ", symmetry " + juce::String (c.knobs.symmetry));
        const auto p = overlayWith (c.knobs)->computeCurveParameters();
        EXPECT_NEAR (p.threshold, c.threshold, c.threshold * 1e-5);
        EXPECT_NEAR (p.preGain, c.preGain, c.preGain * 1e-5);
        EXPECT_NEAR (p.negativeDivisor, c.negativeDivisor, 1e-6);
    }

    // Before the first update (character -1) the knee is that of character 0.
    ClipCharOverlay fresh;
    EXPECT_NEAR (fresh.computeCurveParameters().threshold, std::pow (10.0, -0.3), 1e-6);
}

TEST (ClipCharOverlay, CurveIsTheChainClipperOnADcSweep)
{
    // DC levels through the processor with only the clipper working: the
    // output is ceiling x clip(preGain x level). The display's curve at the
    // pre-gained level, scaled by the ceiling, must be that output. The
    // negative half is compared at symmetry 0 only: with symmetry the display
    // lowers it by its own divisor.
    const Knobs settings[] = {
        { 0.0f, 0.0f, 100.0f, 0.0f }, { 4.0f, 9.0f, 60.0f, 0.0f }, { 10.0f, 6.0f, 100.0f, 0.0f },
        { 7.5f, 18.0f, 0.0f, 100.0f }, { 2.0f, 3.0f, 30.0f, 40.0f },
    };
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    for (const auto& k : settings)
    {
        SCOPED_TRACE ("character " + juce::String (k.character) + ", drive " + juce::String (k.drive) + ", ceiling "
                      + juce::String (k.ceiling) + ", symmetry " + juce::String (k.symmetry));
        TessivarProcessor processor;
        makeClipperOnly (processor, k);
        prepare (processor, rate, block);
        const auto overlay = overlayWith (k);
        const auto p = overlay->computeCurveParameters();
        // Ceiling maps to -12 dB at 0 and 0 dB at 100, so ceiling 60 scales the output by
        // 10^(-4.8/20) ≈ 0.575; dividing by it at the comparison leaves the bare clip.
        const double ceilingGain = std::pow (10.0, (k.ceiling * 0.12 - 12.0) / 20.0);

        int position = 0;
        // Runs 0.05 s of silence, 2400 samples at this rate, before the sweep starts.
        run<float> (processor, [] (int, int) { return 0.0; }, 0.05, block, position);
        // 65 pre-gained levels from -2 to 2 in steps of 0.0625; the 1e-9 margin keeps the end
        // point 2 in the loop.
        for (double v = -2.0; v <= 2.0 + 1e-9; v += 0.0625)
        {
            if (v < 0.0 && k.symmetry > 0.0f)
                continue;
            // Dividing by the pre-gain makes the clipper inside the chain see v itself: v = 1 at
            // pre-gain 2 is fed as a DC level of 0.5.
            const double level = v / p.preGain;
            // Six blocks of one level with only the last sample read, so the output compared is
            // the one after the chain has run those blocks at that level.
            juce::AudioBuffer<float> dc (2, block * 6);
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (dc.getWritePointer (c), (float) level, dc.getNumSamples());
            processInBlocks (processor, dc, block);
            const double chain = dc.getSample (0, dc.getNumSamples() - 1) / ceilingGain;
            EXPECT_NEAR (ClipCharOverlay::clip ((float) v, p, true), chain, 2e-5) << "pre-gained level " << v;
        }
    }
}

TEST (ClipCharOverlay, HarmonicAnalysisMatchesADftOfTheSameCurveWithItsFloor)
{
    const Knobs settings[] = {
        { 0.0f, 6.0f, 100.0f, 0.0f },   { 0.0f, 6.0f, 100.0f, 100.0f }, { 5.0f, 12.0f, 50.0f, 30.0f },
        { 10.0f, 24.0f, 0.0f, 100.0f }, { 3.0f, 0.0f, 100.0f, 60.0f },  { 8.0f, 18.0f, 20.0f, 0.0f },
        { 10.0f, 0.0f, 100.0f, 100.0f }, // pre-gain 1 on a hard clip at 1: a clean sine
        { 2.0f, -60.0f, 100.0f, 50.0f }, // pre-gain below 0.01: no analysis
    };
    for (const auto& k : settings)
    {
        SCOPED_TRACE ("character " + juce::String (k.character) + ", drive " + juce::String (k.drive) + ", ceiling "
                      + juce::String (k.ceiling) + ", symmetry " + juce::String (k.symmetry));
        const auto overlay = overlayWith (k);
        overlay->analyseClipperHarmonics();
        // The reference runs on the overlay's own curve parameters, so only the analysis is under
        // test, to 0.1 dB per harmonic; in the last setting drive -60 at ceiling 100 makes the
        // pre-gain 10^-3, below the reference's 0.01 cut-off, so every level is the floor.
        const auto want = referenceHarmonicsDb (overlay->computeCurveParameters());
        for (size_t j = 0; j < 4; ++j)
            EXPECT_NEAR (overlay->getHarmonicsDb()[j], want[j], 0.1) << "H" << j + 2;

        // Slots 0 and 2 hold H2 and H4.
        if (k.symmetry == 0.0f)
        {
            // A symmetric curve has no even harmonics.
            EXPECT_EQ (overlay->getHarmonicsDb()[0], -60.0f);
            EXPECT_EQ (overlay->getHarmonicsDb()[2], -60.0f);
        }
    }

    // Character 10 puts the knee at 1, and drive 0 at ceiling 100 gives pre-gain 1, so the unit
    // sine never reaches the knee.
    const auto clean = overlayWith ({ 10.0f, 0.0f, 100.0f, 0.0f });
    clean->analyseClipperHarmonics();
    for (float level : clean->getHarmonicsDb())
        EXPECT_EQ (level, -60.0f) << "a sine below a hard clip at 1 stays clean";
    // Character 0 puts the knee near 0.5 and drive 12 gives a pre-gain of about 3.98, so the sine
    // is driven far past it; slot 1 is H3.
    const auto driven = overlayWith ({ 0.0f, 12.0f, 100.0f, 0.0f });
    driven->analyseClipperHarmonics();
    EXPECT_GT (driven->getHarmonicsDb()[1], -40.0f) << "a driven soft clip makes a third harmonic";
}

TEST (ClipCharOverlay, UpdateRepaintsOnItsThresholdsAndAnalysesTheLastChange)
{
    ClipCharOverlay overlay;
    // The first feed moves the character from -1 and is the third change
    // counted from construction: it repaints and analyses.
    EXPECT_TRUE (overlay.update (0.0f, 6.0f, 100.0f, 0.0f, 0.0f));
    EXPECT_EQ (overlay.getChangeCount(), 3);
    EXPECT_EQ (overlay.getHarmonicsDb()[0], -60.0f);

    struct Step
    {
        const char* what;
        Knobs knobs;
        float gainReductionDb;
        bool repaints;
        int changeCount;
    };
    // Knob values are absolute, each step naming what it moves from the first feed's settings: a
    // character move of 0.0005, a drive move of 0.005 and 0.05 dB of reduction do nothing, 0.1 dB
    // of reduction repaints without being counted, and character by 0.001, ceiling by 0.01 and
    // symmetry by 0.01 each repaint and add one to the count.
    const Step steps[] = {
        { "nothing moved", { 0.0f, 6.0f, 100.0f, 0.0f }, 0.0f, false, 3 },
        { "character by 0.0005", { 0.0005f, 6.0f, 100.0f, 0.0f }, 0.0f, false, 3 },
        { "drive by 0.005", { 0.0f, 6.005f, 100.0f, 0.0f }, 0.0f, false, 3 },
        { "reduction by 0.05 dB", { 0.0f, 6.0f, 100.0f, 0.0f }, 0.05f, false, 3 },
        { "reduction by 0.1 dB, not counted", { 0.0f, 6.0f, 100.0f, 0.0f }, 0.1f, true, 3 },
        { "character by 0.001", { 0.001f, 6.0f, 100.0f, 0.0f }, 0.1f, true, 4 },
        { "ceiling by 0.01", { 0.001f, 6.0f, 99.99f, 0.0f }, 0.1f, true, 5 },
        { "symmetry by 0.01", { 0.001f, 6.0f, 99.99f, 0.01f }, 0.1f, true, 6 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        EXPECT_EQ (overlay.update (s.knobs.character, s.knobs.drive, s.knobs.ceiling, s.knobs.symmetry, s.gainReductionDb),
                   s.repaints);
        EXPECT_EQ (overlay.getChangeCount(), s.changeCount);
    }

    // A change that is not the third is not analysed while the knobs move...
    EXPECT_TRUE (overlay.update (0.001f, 6.0f, 99.99f, 100.0f, 0.1f));
    EXPECT_EQ (overlay.getChangeCount(), 7);
    EXPECT_EQ (overlay.getHarmonicsDb()[0], -60.0f) << "still the symmetric curve's bars";
    // ... but the first tick after they stop analyses it.
    EXPECT_TRUE (overlay.update (0.001f, 6.0f, 99.99f, 100.0f, 0.1f));
    EXPECT_GT (overlay.getHarmonicsDb()[0], -60.0f) << "the lowered negative half makes a second harmonic";
    EXPECT_EQ (overlay.getChangeCount(), 7);
    EXPECT_FALSE (overlay.update (0.001f, 6.0f, 99.99f, 100.0f, 0.1f)) << "and then nothing is left to do";
}

TEST (ClipCharOverlay, BadValuesDrawTheDefaultCurveAndNoReduction)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        Knobs knobs;
        float gainReductionDb;
    };
    const Case cases[] = {
        { "all NaN", { nan, nan, nan, nan }, nan },
        { "infinities", { inf, -inf, inf, -inf }, inf },
        { "NaN drive only", { 5.0f, nan, 50.0f, 20.0f }, 3.0f },
        { "drive far below range", { 5.0f, -1.0e30f, 50.0f, 20.0f }, -inf },
        { "drive and ceiling far above range", { 5.0f, 1.0e30f, 1.0e30f, 1.0e30f }, 1.0e30f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ClipCharOverlay overlay;
        // A size is set so the render has an area to draw into.
        overlay.setSize (322, 258);
        overlay.update (c.knobs.character, c.knobs.drive, c.knobs.ceiling, c.knobs.symmetry, c.gainReductionDb);
        overlay.analyseClipperHarmonics();
        const auto p = overlay.computeCurveParameters();
        // Threshold and divisor must be finite, while the pre-gain is only required not to be NaN.
        EXPECT_TRUE (std::isfinite (p.threshold) && std::isfinite (p.negativeDivisor));
        EXPECT_FALSE (std::isnan (p.preGain));
        EXPECT_TRUE (std::isfinite (overlay.getGainReductionDb()));
        for (float level : overlay.getHarmonicsDb())
            EXPECT_TRUE (std::isfinite (level) && level >= -60.0f);
        for (float v = -2.0f; v <= 2.0f; v += 0.25f)
            EXPECT_TRUE (std::isfinite (ClipCharOverlay::clip (v, p, true)));
        render (overlay); // must not assert or crash
    }

    struct Hold
    {
        float r, decibels;
    };
    // The expected decibels follow -20·log10(1 - r), capped at 60 dB: 0.5 gives 6.0206, 0.999
    // reaches the cap, r of 1 or more holds it, and NaN or -inf give 0.
    const Hold holds[] = { { 0.0f, 0.0f },  { 1e-7f, 0.0f }, { 0.5f, 6.0206f }, { 0.999f, 60.0f },
                           { 1.0f, 60.0f }, { 2.0f, 60.0f }, { nan, 0.0f },     { -inf, 0.0f } };
    for (const auto& h : holds)
        EXPECT_NEAR (ClipCharOverlay::gainReductionDbForHold (h.r), h.decibels, 1e-3) << "hold " << h.r;
}

TEST (ClipCharOverlay, DrawsTheCurveThroughItsKneeAndBarsToTheirLevels)
{
    struct Look
    {
        const char* name;
        Knobs knobs;
        float gainReductionDb;
    };
    const Look looks[] = {
        { "typical", { 3.0f, 6.0f, 80.0f, 30.0f }, 3.0f },
        { "extreme", { 10.0f, 24.0f, 0.0f, 100.0f }, 14.0f },
        { "idle", { 0.0f, 0.0f, 100.0f, 0.0f }, 0.0f },
    };
    // Every look is drawn at scale 1 and 1.5; a name such as clip-char-overlay-150-extreme labels
    // the rendered image.
    for (float scale : { 1.0f, 1.5f })
        for (const auto& look : looks)
        {
            const juce::String name = juce::String ("clip-char-overlay-") + juce::String (juce::roundToInt (scale * 100))
                                      + "-" + look.name;
            SCOPED_TRACE (name);
            const auto overlay = overlayWith (look.knobs, look.gainReductionDb);
            overlay->setBounds (boundsAtScale (322, 258, scale));
            const auto image = render (*overlay, name);

            // Geometry of the plot and bars in image pixels (panel origin at 18, 18).
            const float pw = (float) overlay->getWidth() - 36.0f, ph = (float) overlay->getHeight() - 36.0f;
            // At scale 1 the panel is 286 by 222: the bars take 0.42 of 268, 112.56, leaving a
            // plot 151.44 wide and 200 high, and each bar is 20.912 wide.
            const float share = (pw - 18.0f) * 0.42f, plotW0 = pw - 18.0f - share, plotW = plotW0 - 4.0f;
            const float plotH = ph - 22.0f, grX = plotW0 + 12.0f, barW = (share - 8.0f) * 0.2f;
            // Both maps span -2 to 2: at scale 1, x(0) is 101.72 and y(2) is 34, the plot's top.
            const auto x = [&] (float v) { return 18.0f + 8.0f + plotW * (v / 4.0f + 0.5f); };
            const auto y = [&] (float v) { return 18.0f + 16.0f + plotH / 2.0f - plotH * v / 4.0f; };
            const auto p = overlay->computeCurveParameters();
            // Curve colour follows the reduction: 0 dB gives level -36, 3 dB gives -18, and 6 dB
            // or more gives 0.
            const auto curveColour = levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, look.gainReductionDb / 6.0f) - 36.0f);

            // The curve passes through its knee and bends below the unity line above it.
            EXPECT_LT (colourDistance (brightestNear (image, x (p.threshold), y (p.threshold)), curveColour), 90.0f)
                << "knee at " << p.threshold;
            // 0.8 above the knee, held at 1.9 or below so the point stays inside the plotted ±2.
            const float driven = juce::jmin (p.threshold + 0.8f, 1.9f);
            EXPECT_LT (colourDistance (brightestNear (image, x (driven), y (ClipCharOverlay::clip (driven, p, false))),
                                       curveColour),
                       90.0f);
            EXPECT_GT (colourDistance (pixel (image, x (driven), y (driven) - 3.0f), curveColour), 120.0f)
                << "nothing of the curve on the unity line above the knee";

            // Each harmonic bar fills its well up to 1 + level / 60 of the height.
            const float wellTop = 18.0f + 16.0f, wellHeight = ph - 34.0f, wellBottom = wellTop + wellHeight;
            for (int j = 0; j < 4; ++j)
            {
                const float level = overlay->getHarmonicsDb()[(size_t) j];
                // A level of -30 dB fills half the well, 94 of 188 pixels at scale 1, and -60 dB
                // or below leaves it empty.
                const float barTop = wellBottom - juce::jlimit (0.0f, 1.0f, 1.0f + level / 60.0f) * wellHeight;
                // Bar j, for harmonic j + 2, sits one bar width and a 2-pixel gap past the
                // reduction bar at grX, then one width plus gap further for each harmonic.
                const float centreX = 18.0f + grX + barW + 2.0f + (float) j * (barW + 2.0f) + barW / 2.0f;
                const auto barColour = levelToColour (level);
                // A probe is skipped when the bar top is within 4 pixels of the well's bottom or
                // top, where 2 pixels inside or 3 above would leave the bar or the well.
                if (barTop < wellBottom - 4.0f)
                {
                    EXPECT_LT (colourDistance (pixel (image, centreX, barTop + 2.0f), barColour), 60.0f) << "H" << j + 2;
                }
                if (barTop > wellTop + 4.0f)
                {
                    EXPECT_GT (colourDistance (pixel (image, centreX, barTop - 3.0f), barColour), 60.0f) << "H" << j + 2;
                }
            }

            // The reduction bar: 12 dB fills the well.
            const float grTop = wellBottom - juce::jlimit (0.0f, 1.0f, look.gainReductionDb / 12.0f) * wellHeight;
            // The reduction bar is first in the row at grX; its probe 2 pixels below the top is
            // kept at least 1 pixel above the well's bottom, so an empty bar samples inside the
            // well.
            const auto grProbe = pixel (image, 18.0f + grX + barW / 2.0f, juce::jmin (grTop + 2.0f, wellBottom - 1.0f));
            // Above 0.01 dB the bar must show the curve's colour; at 0 dB nothing of it may.
            if (look.gainReductionDb > 0.01f)
                EXPECT_LT (colourDistance (grProbe, curveColour), 60.0f);
            else
                EXPECT_GT (colourDistance (grProbe, curveColour), 60.0f);
        }
}
