/*
 * Joins the paragraphs into one attributed string, passing each paragraph's own script font to
 * MixedScriptText::append first and the other font second, then lays that string out once at the
 * given width. Paint draws that cached layout, so changing the text means building a new
 * component.
 */
#include "editor/dialogs/DialogMessage.h"

#include "editor/help/MixedScriptText.h"
#include "editor/look/EmbeddedTypefaces.h"

#include <cmath>

DialogMessage::DialogMessage (std::vector<Paragraph> paragraphsToShow, const juce::Font& latinFont, juce::Colour colour,
                              int width)
    : paragraphs (std::move (paragraphsToShow))
{
    // The Japanese height is the Latin height times 15/13: a 13 px Latin font gives a 15 px
    // Japanese font.
    const auto japaneseFont = EmbeddedTypefaces::japaneseFont (latinFont.getHeight() * japaneseHeightRatio);

    attributed.setJustification (juce::Justification::centredTop);
    attributed.setWordWrap (juce::AttributedString::byWord);
    for (size_t i = 0; i < paragraphs.size(); ++i)
    {
        const auto& paragraph = paragraphs[i];
        // Only paragraphs before the last get the blank-line separator, so no trailing empty lines
        // add to the measured height.
        const auto text = i + 1 < paragraphs.size() ? paragraph.text + "\n\n" : paragraph.text;
        if (paragraph.japanese)
            MixedScriptText::append (attributed, text, japaneseFont, latinFont, colour);
        else
            MixedScriptText::append (attributed, text, latinFont, japaneseFont, colour);
    }

    layout.createLayout (attributed, (float) width);
    // Rounding the height up keeps the last line from being clipped; for example, a layout 61.3 px
    // high gives a 62 px component.
    setSize (width, (int) std::ceil (layout.getHeight()));
    // Clicks pass through to the alert window underneath.
    setInterceptsMouseClicks (false, false);
}

juce::String DialogMessage::getText() const
{
    juce::StringArray texts;
    for (const auto& paragraph : paragraphs)
        texts.add (paragraph.text);
    // Uses the same separator as the constructor.
    return texts.joinIntoString ("\n\n");
}

void DialogMessage::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
}
