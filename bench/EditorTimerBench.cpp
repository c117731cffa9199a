// The editor's tick on its own, without painting: idle (nothing new, the
// common case while no audio plays), with moving meters, and with the
// control state changing every tick (every enable rule runs); and the
// hand-over of the filter values between the audio and message threads.
// The tick runs 30 times a second: at 100 us it would take 0.3 % of a core.

#include <benchmark/benchmark.h>

#include "bench/PreparedProcessor.h"
#include "dsp/PublishedFilterValues.h"
#include "editor/TessivarEditor.h"

#include <cmath>

namespace
{
struct TickFixture
{
    TickFixture()
    {
        benchsupport::juceRuntime();
        processor = std::make_unique<TessivarProcessor>();
        processor->useOpenGL = false;
        processor->row2Expanded = true;   // both displays fed every tick
        editor = std::make_unique<TessivarEditor> (*processor);
        editor->setVisible (true);
        for (int i = 0; i < 20; ++i)
            editor->timerCallback();
    }

    std::unique_ptr<TessivarProcessor> processor;
    std::unique_ptr<TessivarEditor> editor;
};

void BM_EditorTickIdle (benchmark::State& state)
{
    TickFixture fixture;
    for (auto _ : state)
        fixture.editor->timerCallback();
}
BENCHMARK (BM_EditorTickIdle)->Unit (benchmark::kMicrosecond);

void BM_EditorTickMovingMeters (benchmark::State& state)
{
    TickFixture fixture;
    auto& p = *fixture.processor;
    int tick = 0;
    for (auto _ : state)
    {
        const float t = (float) ++tick * 0.033f;
        for (int c = 0; c < 2; ++c)
        {
            const float level = 0.12f + 0.1f * std::sin (2.0f * t + (float) c);
            p.inputRmsLevel[c] = level;
            p.outputRmsLevel[c] = level * 1.3f;
            p.inputPeakHold[c] = level * 2.5f;
            p.outputPeakHold[c] = level * 3.0f;
            p.clipReductionHold[c] = 0.05f + 0.04f * std::sin (t);
        }
        fixture.editor->timerCallback();
    }
}
BENCHMARK (BM_EditorTickMovingMeters)->Unit (benchmark::kMicrosecond);

void BM_EditorTickEveryRule (benchmark::State& state)
{
    TickFixture fixture;
    auto& p = *fixture.processor;
    bool muted = false;
    for (auto _ : state)
    {
        // A mute flag changed: the next tick re-runs every enable rule.
        muted = ! muted;
        p.muteHyst = muted;
        p.mutesChanged = true;
        fixture.editor->timerCallback();
    }
}
BENCHMARK (BM_EditorTickEveryRule)->Unit (benchmark::kMicrosecond);

void BM_FilterValuesPublish (benchmark::State& state)
{
    PublishedFilterValues published;
    FilterValues values;
    for (auto _ : state)
    {
        values.lowpassQ += 1.0e-6f;
        published.publish (values);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_FilterValuesPublish);

void BM_FilterValuesRead (benchmark::State& state)
{
    PublishedFilterValues published;
    for (auto _ : state)
        benchmark::DoNotOptimize (published.read());
}
BENCHMARK (BM_FilterValuesRead);
} // namespace
