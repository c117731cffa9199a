#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 7 draws a character its typeface lacks as that typeface's placeholder
// (a box, or nothing). The two embedded typefaces complement each other for
// the few marks the texts use outside their own script: Play has "±" but no
// "→", IBM Plex Sans JP the reverse. Text appended here takes each such
// character from the other font.
namespace GlyphFallback
{
// Whether the typeface has a real glyph for the character (blanks count as
// drawn): its outline differs from that of U+E000, which no font maps.
bool draws (juce::Typeface& typeface, juce::juce_wchar character);

// Appends `text` in `font`, switching to `fallback` for every character that
// `font` lacks and `fallback` has.
void append (juce::AttributedString& target, const juce::String& text, const juce::Font& font,
             const juce::Font& fallback, juce::Colour colour);
} // namespace GlyphFallback
