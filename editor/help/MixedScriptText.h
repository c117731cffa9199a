#pragma once

#include <juce_graphics/juce_graphics.h>

// Text of English and Japanese for JUCE 7's text layout, which has neither
// of the two things such text needs:
// - Glyph fallback. A character missing from its typeface draws as that
//   typeface's placeholder (a box, or nothing). The two embedded typefaces
//   complement each other for the marks the texts use outside their own
//   script: Play has "±" but no "→", IBM Plex Sans JP the reverse.
// - Line breaks inside Japanese. The layout wraps only at blanks, and a
//   Japanese sentence has none, so it would run past the edge in one line.
namespace MixedScriptText
{
// Whether the typeface has a real glyph for the character (blanks count as
// drawn): its outline differs from that of U+E000, which no font maps.
bool draws (juce::Typeface& typeface, juce::juce_wchar character);

// Appends `text` in `font`, taking each character `font` lacks from
// `fallback` when that has it, and leaving the layout a place to break the
// line before every Japanese character that may start a line.
void append (juce::AttributedString& target, const juce::String& text, const juce::Font& font,
             const juce::Font& fallback, juce::Colour colour);
} // namespace MixedScriptText
