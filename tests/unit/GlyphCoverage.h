#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// Whether a font really draws a character. JUCE 7 has no glyph fallback: a
// character missing from the typeface draws the font's placeholder (a box, or
// nothing), the same as a private-use code point no font maps. So a character
// is covered when its rendering differs from that of U+E000.
class GlyphCoverage
{
public:
    explicit GlyphCoverage (juce::Font fontToUse) : font (fontToUse.withHeight (24.0f))
    {
        placeholder = render (juce::juce_wchar (0xe000));
    }

    bool covers (juce::juce_wchar character)
    {
        if (const auto known = cache.find (character); known != cache.end())
            return known->second;
        const auto image = render (character);
        bool differs = false;
        for (int y = 0; y < image.getHeight() && ! differs; ++y)
            for (int x = 0; x < image.getWidth() && ! differs; ++x)
                differs = image.getPixelAt (x, y) != placeholder.getPixelAt (x, y);
        cache[character] = differs;
        return differs;
    }

    // The characters of `text` (blanks aside) the font does not draw.
    juce::String missingIn (const juce::String& text)
    {
        juce::String missing;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! juce::CharacterFunctions::isWhitespace (c) && ! covers (c) && ! missing.containsChar (c))
                missing << juce::String::charToString (c);
        }
        return missing;
    }

private:
    juce::Image render (juce::juce_wchar character) const
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (juce::String::charToString (character), 4, 30);
        return image;
    }

    juce::Font font;
    juce::Image placeholder;
    std::map<juce::juce_wchar, bool> cache;
};
