// Painting the help popup: the editor repaints the area around it every tick
// (meters), so a steady popup must come from its caches; while it fades (6
// ticks in and 6 out) the text is laid out again for each new opacity.

#include "editor/help/HelpPopup.h"
#include "editor/help/HelpTexts.h"
#include "editor/painting/HelpPopupPainter.h"

#include <benchmark/benchmark.h>

namespace
{
struct PopupCanvas
{
    explicit PopupCanvas (int width)
        : editorWidth (width), text (getHelpTexts().at ("analogClipTone")),
          bounds (HelpPopup::bounds (text, width, 60)), image (juce::Image::ARGB, width, bounds.getBottom() + 10, true)
    {
    }

    int editorWidth;
    juce::String text;
    juce::Rectangle<int> bounds;
    juce::Image image;
    HelpPopupPainter::Cache cache;
};

void helpPopupPaintSteady (benchmark::State& state)
{
    PopupCanvas canvas ((int) state.range (0));
    for (auto _ : state)
    {
        juce::Graphics g (canvas.image);
        HelpPopupPainter::paint (g, canvas.bounds, canvas.text, 1.0f, canvas.editorWidth, canvas.cache);
    }
}
BENCHMARK (helpPopupPaintSteady)->Arg (1078)->Arg (1617)->Unit (benchmark::kMicrosecond);

void helpPopupPaintFading (benchmark::State& state)
{
    PopupCanvas canvas ((int) state.range (0));
    int step = 0;
    for (auto _ : state)
    {
        juce::Graphics g (canvas.image);
        step = step % 6 + 1;
        HelpPopupPainter::paint (g, canvas.bounds, canvas.text, (float) step / 6.0f, canvas.editorWidth, canvas.cache);
    }
}
BENCHMARK (helpPopupPaintFading)->Arg (1078)->Arg (1617)->Unit (benchmark::kMicrosecond);
} // namespace
