#include "editor/help/MixedScriptText.h"

#include "editor/look/CustomLookAndFeel.h"

namespace MixedScriptText
{
namespace
{
bool isJapanese (juce::juce_wchar c)
{
    return containsJapanese (juce::String::charToString (c));
}

// Characters that must not begin a line (closing marks, small kana, the
// prolonged sound mark) and those that must not end one (opening brackets).
bool mayNotStartLine (juce::juce_wchar c)
{
    static const auto marks = juce::String::fromUTF8 ("、。，．・：；？！ー）」』】〕〉》ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ");
    return marks.containsChar (c);
}

bool mayNotEndLine (juce::juce_wchar c)
{
    static const auto marks = juce::String::fromUTF8 ("（「『【〔〈《");
    return marks.containsChar (c);
}

bool breakBefore (juce::juce_wchar previous, juce::juce_wchar c)
{
    if (previous == 0 || mayNotStartLine (c) || mayNotEndLine (previous))
        return false;
    return isJapanese (c) || isJapanese (previous);
}
} // namespace

bool draws (juce::Typeface& typeface, juce::juce_wchar character)
{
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
    const bool canFallBack = primaryFace != nullptr && fallbackFace != nullptr && primaryFace != fallbackFace;

    // The layout breaks lines only between its tokens, and a token ends at a
    // blank or where one attribute run meets the next. Neighbouring runs of
    // equal font and colour are merged, so consecutive pieces alternate
    // between the colour and a twin one step apart in the blue channel,
    // which no eye can tell apart.
    const auto twin = juce::Colour (colour.getARGB() ^ 1u);
    int pieces = 0;
    juce::String piece;
    const juce::Font* pieceFont = &font;
    auto flush = [&]
    {
        if (piece.isEmpty())
            return;
        target.append (piece, *pieceFont, (pieces++ % 2) == 0 ? colour : twin);
        piece.clear();
    };

    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool useFallback = canFallBack && ! draws (*primaryFace, c) && draws (*fallbackFace, c);
        const auto* charFont = useFallback ? &fallback : &font;
        if (charFont != pieceFont || breakBefore (previous, c))
            flush();
        pieceFont = charFont;
        piece << juce::String::charToString (c);
        previous = c;
    }
    flush();
}
} // namespace MixedScriptText
