#pragma once

#include <juce_graphics/juce_graphics.h>

// The help popup: a rounded panel with a soft shadow, the English text in
// the Latin typeface and, after the first blank line, the Japanese text in
// the Japanese typeface. Faded as a whole by `alpha`.
namespace HelpPopupPainter
{
// `shadowCache` keeps the blurred shadow between paints; it is rendered
// again only when the popup's size changes.
void paint (juce::Graphics& g, juce::Rectangle<int> popupBounds, const juce::String& text, float alpha, float scale,
            juce::Image& shadowCache);
} // namespace HelpPopupPainter
