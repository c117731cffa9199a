// The editor in-process with the software renderer: a full repaint at 100 %
// and 150 %, one second of timer ticks with the meters moving (each tick
// followed by painting what it invalidates), and the second row's opening.
// Budgets: a full repaint under 10 ms at 100 %; with audio playing the
// message thread busy under 10 % of one core ("busyShare" below).

#include <benchmark/benchmark.h>

#include "bench/PreparedProcessor.h"
#include "editor/TessivarEditor.h"
#include "editor/layout/EditorLayout.h"

#include <cmath>

namespace
{
struct EditorFixture
{
    explicit EditorFixture (int scalePercent, bool row2 = true)
    {
        benchsupport::juceRuntime();
        processor = std::make_unique<TessivarProcessor>();
        processor->useOpenGL = false;
        processor->row2Expanded = row2;
        processor->editorScale = scalePercent;
        editor = std::make_unique<TessivarEditor> (*processor);
        canvas = juce::Image (juce::Image::RGB, editor->getWidth(), 1275, false);
    }

    void paint (juce::Rectangle<int> area)
    {
        juce::Graphics g (canvas);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
    }

    // Levels as program material moves them: two slow sines, peaks above.
    void moveMeters (int tick)
    {
        const float t = (float) tick * 0.033f;
        for (int c = 0; c < 2; ++c)
        {
            const float level = 0.12f + 0.1f * std::sin (2.0f * t + (float) c);
            processor->inputRmsLevel[c] = level;
            processor->outputRmsLevel[c] = level * 1.3f;
            processor->inputPeakHold[c] = level * 2.5f;
            processor->outputPeakHold[c] = level * 3.0f;
            processor->clipReductionHold[c] = 0.05f + 0.04f * std::sin (t);
        }
    }

    std::unique_ptr<TessivarProcessor> processor;
    std::unique_ptr<TessivarEditor> editor;
    juce::Image canvas;
};

void BM_EditorFullRepaint (benchmark::State& state)
{
    EditorFixture fixture ((int) state.range (0));
    const auto bounds = fixture.editor->getLocalBounds();
    fixture.paint (bounds);   // the cached background and knob shadows are built once
    for (auto _ : state)
        fixture.paint (bounds);
    state.counters["width"] = (double) bounds.getWidth();
}
BENCHMARK (BM_EditorFullRepaint)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

void BM_EditorSecondOfTicks (benchmark::State& state)
{
    EditorFixture fixture ((int) state.range (0));
    auto& editor = *fixture.editor;
    const auto layout = computeEditorLayout (editor.getWidth(), editor.getHeight(), 1.0f);
    // What a tick with moving meters repaints: the dials, the peak display,
    // the trim knobs' rings and the level texts above the dials.
    const juce::Rectangle<int> regions[] = {
        layout.rmsMeter, layout.peakMeterArea, layout.inputTrimKnob.expanded (4), layout.outputTrimKnob.expanded (4),
        layout.inputRmsLeftLabel.getUnion (layout.outputRmsRightLabel), layout.sections[4].knob.expanded (14),
    };
    fixture.paint (editor.getLocalBounds());
    int tick = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 30; ++i, ++tick)
        {
            fixture.moveMeters (tick);
            editor.timerCallback();
            for (const auto& region : regions)
                fixture.paint (region);
        }
    }
    // Share of one core spent per second of ticks.
    state.counters["busyShare"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate
                                                                                      | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EditorSecondOfTicks)->Arg (100)->Arg (150)->Unit (benchmark::kMillisecond);

void BM_EditorSecondRowOpening (benchmark::State& state)
{
    EditorFixture fixture (100, false);
    auto& editor = *fixture.editor;
    fixture.paint (editor.getLocalBounds());
    bool open = true;
    for (auto _ : state)
    {
        editor.setRow2Expanded (open);
        for (int i = 0; i < 9; ++i)
        {
            editor.timerCallback();
            fixture.paint (editor.getLocalBounds());
        }
        open = ! open;
    }
}
BENCHMARK (BM_EditorSecondRowOpening)->Unit (benchmark::kMillisecond);
} // namespace
