/*
 * Splits text into runs according to which of two typefaces can draw each character, and appends
 * each run to an attributed string in the matching font. A missing glyph is detected by comparing
 * its outline with that of a private-use code point.
 */
#include "editor/help/GlyphFallback.h"

namespace GlyphFallback
{
bool draws (juce::Typeface& typeface, juce::juce_wchar character)
{
    // A blank has an empty outline, which could equal the placeholder's, so blanks are counted as
    // drawn before any comparison.
    if (juce::CharacterFunctions::isWhitespace (character))
        return true;
    juce::Path glyph, placeholder;
    typeface.getOutlineForGlyph ((int) character, glyph);
    typeface.getOutlineForGlyph (0xe000, placeholder);
    return glyph != placeholder;
}

void append (juce::AttributedString& target, const juce::String& text, const juce::Font& font,
             const juce::Font& fallback, juce::Colour colour)
{
    auto* primaryFace = font.getTypefacePtr().get();
    auto* fallbackFace = fallback.getTypefacePtr().get();
    // With a typeface missing, or both fonts sharing one face, no character could switch fonts, so
    // the text is appended whole.
    if (primaryFace == nullptr || fallbackFace == nullptr || primaryFace == fallbackFace)
    {
        target.append (text, font, colour);
        return;
    }

    juce::String run;
    bool runIsFallback = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A character moves to the fallback only when the primary lacks it and the fallback has
        // it; one that both lack stays in the primary font. Each switch flushes the run so far, so
        // "a→b" in a font without the arrow becomes three runs.
        const bool useFallback = ! draws (*primaryFace, c) && draws (*fallbackFace, c);
        if (useFallback != runIsFallback && run.isNotEmpty())
        {
            target.append (run, runIsFallback ? fallback : font, colour);
            run.clear();
        }
        runIsFallback = useFallback;
        run << juce::String::charToString (c);
    }
    if (run.isNotEmpty())
        target.append (run, runIsFallback ? fallback : font, colour);
}
} // namespace GlyphFallback
