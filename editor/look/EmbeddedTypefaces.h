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

// A font's height is its ascent plus descent, a larger share of the em in IBM
// Plex Sans JP than in Play: at equal heights the Japanese glyphs come out
// about 13 % smaller. This is the height factor that evens them out (1 when
// either typeface is missing).
float japaneseHeightFactor (const juce::Typeface::Ptr& latinTypeface, const juce::Typeface::Ptr& japaneseTypeface);

// The Japanese font whose glyphs are as large as the Latin font's at `latinHeight`.
juce::Font japaneseFontMatching (float latinHeight);
} // namespace EmbeddedTypefaces
