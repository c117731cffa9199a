// The editor's tick on the message thread while the audio thread renders,
// automates and re-prepares the same processor: the test that
// ThreadSanitizer watches for the editor (tools/scripts/run-sanitizer-tests.sh).
// In any build it checks that the tick always reads the published rates
// whole and that the editor ends up showing what the audio thread left.
//
// TESSIVAR_CONCURRENCY_SECONDS sets the run time (default 1.5 s); it runs
// longer where needed (under the thread checker) until the audio thread has
// rendered 100 blocks and prepared at three new rates.

#include <gtest/gtest.h>

#include "editor/TessivarEditor.h"
#include "editor/modes/ModelModeRules.h"
#include "processor/TessivarProcessor.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
double runSeconds()
{
    const char* text = std::getenv ("TESSIVAR_CONCURRENCY_SECONDS");
    const double seconds = text != nullptr ? juce::String (text).getDoubleValue() : 0.0;
    return seconds > 0.0 ? seconds : 1.5;
}

void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plain)
{
    if (auto* parameter = state.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

bool isOneOf (double value, std::initializer_list<double> allowed)
{
    return std::find (allowed.begin(), allowed.end(), value) != allowed.end();
}
} // namespace

TEST (EditorTimerConcurrency, TicksWhileAudioRendersSwitchesModesRatesAndBypassesOnAnotherThread)
{
    TessivarProcessor processor;
    processor.useOpenGL = false;
    processor.row2Expanded = true;   // both displays are fed every tick
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    TessivarEditor editor (processor);
    editor.setVisible (true);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, preparations { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        // As a host does it: automation and block processing on the audio
        // thread, and a new rate between blocks now and then.
        const double rates[] = { 48000.0, 44100.0, 96000.0 };
        const char* const bypasses[] = { "bypass", "tubeBypass", "transBypass", "clipBypass", "lpfBypass",
                                         "hpfBypass", "lowShelfBypass", "hysteresisBypass" };
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; running.load(); ++block)
        {
            if (block % 29 == 28)
            {
                const double rate = rates[(block / 29) % 3];
                processor.setPlayConfigDetails (2, 2, rate, 256);
                processor.prepareToPlay (rate, 256);
                ++preparations;
            }
            if (block % 3 == 0)
            {
                const int step = block / 3;
                setPlain (processor.apvts, "modelMode", (float) (step % 7));
                setPlain (processor.apvts, "oversample", (float) (step % 3));
                setPlain (processor.apvts, bypasses[step % 8], (float) ((step / 8) % 2));
                setPlain (processor.apvts, "hpfTight", (float) ((step / 2) % 2));
                setPlain (processor.apvts, "lpfScale", (float) ((step / 5) % 3));
                setPlain (processor.apvts, "dryWet", step % 5 == 0 ? 60.0f : 100.0f);
                setPlain (processor.apvts, "lpfResonance", random.nextFloat() * 100.0f);
            }
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < buffer.getNumSamples(); ++k)
                    buffer.setSample (c, k, 0.5f * std::sin (0.05f * (float) (block * 256 + k)) + 0.1f * random.nextFloat());
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < buffer.getNumSamples(); ++k)
                    nonFinite += std::isfinite (buffer.getSample (c, k)) ? 0 : 1;
            ++blocks;
        }
    });

    // The message thread: ticks by hand, the editor's own timer and the
    // framework's queued updates in between, and the settings and mute
    // flags the editor's menus and clicks write.
    int ticks = 0, tornReads = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [start] { return (juce::Time::getMillisecondCounterHiRes() - start) * 0.001; };
    while (elapsed() < 120.0 && (elapsed() < runSeconds() || blocks.load() < 100 || preparations.load() < 3))
    {
        editor.timerCallback();
        ++ticks;
        const auto published = processor.publishedFilterValues.read();
        if (! isOneOf (published.hostRate, { 44100.0, 48000.0, 96000.0 })
            || ! isOneOf (published.oversampledRate / published.hostRate, { 1.0, 2.0, 4.0 }))
            ++tornReads;
        if (ticks % 5 == 0)
        {
            processor.muteHyst = ! processor.muteHyst.load();
            processor.mutesChanged = true;
            processor.editWhileBypassed = (ticks / 5) % 2 == 0;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    running = false;
    audio.join();

    EXPECT_GE (blocks.load(), 100);
    EXPECT_GE (preparations.load(), 3);
    EXPECT_GT (ticks, 30);
    EXPECT_EQ (tornReads, 0);
    EXPECT_EQ (nonFinite.load(), 0);

    // With the audio thread gone, one tick shows where it left the mode.
    editor.timerCallback();
    const int mode = ModelModeRules::modeFromRaw (processor.apvts.getRawParameterValue ("modelMode")->load());
    // The model-mode toggle is the editor's only three-way one.
    SlideToggle* toggle = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* t = dynamic_cast<SlideToggle*> (child); t != nullptr && t->getOptionCount() == 3)
            toggle = t;
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getSelectedIndex(), ModelModeRules::segmentOf (mode));
}
