#pragma once

#include <juce_graphics/juce_graphics.h>

// The help popup: a rounded panel with a soft shadow and the help text laid
// out by HelpPopup (English in the Latin typeface, after the blank line the
// Japanese in the Japanese typeface). Faded as a whole by `alpha`.
namespace HelpPopupPainter
{
// What one paint leaves for the next: the blurred shadow, rendered again
// only when the popup's size changes, and the text layout, made again only
// when the text, the editor's width or the opacity changes (the editor
// repaints the area around the popup every tick for its meters).
struct Cache
{
    juce::Image shadow;
    juce::TextLayout layout;
    juce::String text;
    int editorWidth = 0;
    float alpha = -1.0f;
};

// `popupBounds` are the label's bounds in the editor (from HelpPopup::bounds),
// `editorWidth` the editor's width, of which every size is a fraction.
void paint (juce::Graphics& g, juce::Rectangle<int> popupBounds, const juce::String& text, float alpha, int editorWidth,
            Cache& cache);
} // namespace HelpPopupPainter
