// Cost of painting each editor widget once, at 100 % and 150 % of the design
// size (the benchmark argument is the scale in percent). Everything paints into
// an in-memory image with the software renderer, as a repaint does.

#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/widgets/OptionsPanel.h"
#include "editor/widgets/RmsMeter.h"
#include "editor/widgets/SlideToggle.h"

#include <benchmark/benchmark.h>

namespace
{
// JUCE stays up until the process ends: shutting it down from a static
// destructor would run after the framework's own statics are gone.
void initialiseOnce()
{
    static const auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

float scaleOf (const benchmark::State& state)
{
    return static_cast<float> (state.range (0)) / 100.0f;
}

int scaled (float units, float scale)
{
    return juce::roundToInt (units * scale);
}

void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

// The model-mode toggle of the header: three segments, 276 x 28 units.
void slideTogglePaint (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    SlideToggle toggle;
    toggle.setLabels ("Standard", "Hybrid", "Professional");
    toggle.typeface = EmbeddedTypefaces::latin();
    toggle.fontHeight = 12.0f * scale;
    toggle.setSelectedIndex (1, false);
    toggle.setSize (scaled (276, scale), scaled (28, scale));
    paintRepeatedly (state, toggle);
}
BENCHMARK (slideTogglePaint)->Arg (100)->Arg (150);

// The options menu with its 24 visible rows.
void optionsPanelPaint (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    juce::Component editor;
    editor.setSize (scaled (1078, scale), scaled (850, scale));
    OptionsPanel panel;
    editor.addChildComponent (panel);
    for (int i = 0; i < 24; ++i)
    {
        if (i % 6 == 5)
        {
            panel.addSeparator();
            continue;
        }
        OptionsPanel::Item item;
        item.text = "Edit While Bypassed " + juce::String (i);
        item.kind = i % 3 == 0 ? OptionsPanel::Action : OptionsPanel::Toggle;
        item.ticked = i % 2 == 0;
        panel.addItem (std::move (item));
    }
    panel.scale = scale;
    panel.showAt (editor.getWidth() - 10, 40, editor.getHeight());
    paintRepeatedly (state, panel);
}
BENCHMARK (optionsPanelPaint)->Arg (100)->Arg (150);

// A timer tick's repaint of the meter: the cached faces and eight needle strokes.
void rmsMeterPaint (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    RmsMeter meter;
    meter.setSize (scaled (750, scale), scaled (190, scale));
    meter.setMeterGap (150.0f * scale);
    meter.setLevels (0.1f, 0.2f, 0.4f, 0.7f);
    paintRepeatedly (state, meter);
}
BENCHMARK (rmsMeterPaint)->Arg (100)->Arg (150);

// After a resize: both faces drawn again (50 arc segments, 37 ticks, 7 labels each).
void rmsMeterFaceRebuild (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    RmsMeter meter;
    meter.setSize (scaled (750, scale), scaled (190, scale));
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    float gap = 150.0f * scale;
    for (auto _ : state)
    {
        gap = gap > 150.0f * scale ? 150.0f * scale : 151.0f * scale;
        meter.setMeterGap (gap);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
    }
}
BENCHMARK (rmsMeterFaceRebuild)->Arg (100)->Arg (150);

// One knob (a 120 x 120 unit slider) with its shadow already cached, as every
// repaint of the editor draws it; and the one-off shadow render per diameter.
void knobPaint (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    CustomLookAndFeel look;
    look.scale = scale;
    juce::Slider knob;
    knob.getProperties().set ("knobType", 1);
    const auto side = scaled (120, scale);
    juce::Image image (juce::Image::ARGB, side, side, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        look.drawRotarySlider (g, 0, 0, side, side, 0.6f, -2.4f, 2.4f, knob);
    }
}
BENCHMARK (knobPaint)->Arg (100)->Arg (150);

void knobShadowRender (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    const auto diameter = scaled (100, scale);
    const PathShadow shadow (juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)), 4, { 0, 8 });
    juce::Path disc;
    disc.addEllipse (12.0f, 12.0f, static_cast<float> (diameter), static_cast<float> (diameter));
    for (auto _ : state)
        benchmark::DoNotOptimize (shadow.renderToImage (disc, diameter + 24, diameter + 24));
}
BENCHMARK (knobShadowRender)->Arg (100)->Arg (150);

// A pill text button with its caption, as a section's Bypass button.
void textButtonPaint (benchmark::State& state)
{
    initialiseOnce();
    const auto scale = scaleOf (state);
    CustomLookAndFeel look;
    look.scale = scale;
    juce::TextButton button ("Bypass");
    button.setLookAndFeel (&look);
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    button.setSize (scaled (140, scale), scaled (26, scale));
    paintRepeatedly (state, button);
    button.setLookAndFeel (nullptr);
}
BENCHMARK (textButtonPaint)->Arg (100)->Arg (150);
} // namespace
