#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's two typefaces, made once per process from the embedded font
// files: Play for Latin text, IBM Plex Sans JP for any text that may hold
// Japanese (it carries Latin glyphs too). JUCE 7 has no per-glyph fallback, so
// a Japanese string drawn with Play shows nothing. Null when the resource is
// missing; callers then use the default sans-serif font.
namespace EmbeddedTypefaces
{
juce::Typeface::Ptr latin();
juce::Typeface::Ptr japanese();

// The typeface's font at `height`, or the default sans-serif font at that
// height when the typeface is missing.
juce::Font latinFont (float height);
juce::Font japaneseFont (float height);

// The Japanese font whose glyphs are as large as the Latin font's at
// `latinHeight`. A font's height is ascent plus descent, which is about
// 1.16 em for Play but 1.5 em for IBM Plex Sans JP: at equal heights the
// Japanese text would be drawn about a quarter smaller.
juce::Font japaneseFontMatching (float latinHeight);
} // namespace EmbeddedTypefaces
