// Message-thread cost of the clipper and EQ displays: the work a 33 ms timer
// tick can cause (the harmonic analysis, the 4 x 128 biquad evaluations, an
// idle update) and one repaint of each panel at 100 % (322 x 258, shadow
// cached after the first paint).

#include "bench/PreparedProcessor.h"
#include "editor/displays/ClipCharOverlay.h"
#include "editor/displays/EQResponseOverlay.h"

#include <benchmark/benchmark.h>

namespace
{
void feedEq (EQResponseOverlay& overlay, float lowShelf)
{
    overlay.update (lowShelf, -3.0f, false, false, true, 18975.78f, 0.95f, true, 24.0f, 1.0f, 40.0f, 60.0f, 96000.0f,
                    48000.0f);
}

template <typename Display>
void paintRepeatedly (benchmark::State& state, Display& display)
{
    display.setSize (322, 258);
    juce::Image image (juce::Image::ARGB, 322, 258, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}
} // namespace

static void BM_ClipHarmonicAnalysis (benchmark::State& state)
{
    benchsupport::juceRuntime();
    ClipCharOverlay overlay;
    overlay.update (4.0f, 12.0f, 60.0f, 40.0f, 3.0f);
    for (auto _ : state)
    {
        overlay.analyseClipperHarmonics();
        benchmark::DoNotOptimize (overlay.getHarmonicsDb());
    }
}
BENCHMARK (BM_ClipHarmonicAnalysis);

static void BM_EqResponseCurves (benchmark::State& state)
{
    benchsupport::juceRuntime();
    EQResponseOverlay overlay;
    feedEq (overlay, 4.0f);
    for (auto _ : state)
    {
        overlay.computeResponseCurves();
        benchmark::DoNotOptimize (overlay.getTotalDb());
    }
}
BENCHMARK (BM_EqResponseCurves);

// A tick on which nothing moved: the threshold tests only.
static void BM_EqIdleUpdate (benchmark::State& state)
{
    benchsupport::juceRuntime();
    EQResponseOverlay overlay;
    feedEq (overlay, 4.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (overlay.update (4.0f, -3.0f, false, false, true, 18975.78f, 0.95f, true, 24.0f, 1.0f,
                                                  40.0f, 60.0f, 96000.0f, 48000.0f));
}
BENCHMARK (BM_EqIdleUpdate);

static void BM_ClipPaint (benchmark::State& state)
{
    benchsupport::juceRuntime();
    ClipCharOverlay overlay;
    overlay.update (4.0f, 12.0f, 60.0f, 40.0f, 3.0f);
    paintRepeatedly (state, overlay);
}
BENCHMARK (BM_ClipPaint)->Unit (benchmark::kMicrosecond);

static void BM_EqPaint (benchmark::State& state)
{
    benchsupport::juceRuntime();
    EQResponseOverlay overlay;
    feedEq (overlay, 4.0f);
    paintRepeatedly (state, overlay);
}
BENCHMARK (BM_EqPaint)->Unit (benchmark::kMicrosecond);
