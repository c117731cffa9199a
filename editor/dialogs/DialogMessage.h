#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The message of an editor dialog, drawn with a typeface per paragraph. The
// framework's alert window draws its whole message in one font, and a JUCE 7
// font has no fallback: the Latin typeface draws Japanese as nothing. So the
// dialogs carry their message as this component instead, English paragraphs
// in the Latin font and Japanese ones in the Japanese typeface, scaled to the
// same visual size.
class DialogMessage : public juce::Component
{
public:
    struct Paragraph
    {
        juce::String text;
        bool japanese = false;
    };

    // Lays the paragraphs out, a blank line apart, centred in `width` pixels;
    // the component takes that width and the height the text needs.
    DialogMessage (std::vector<Paragraph> paragraphs, const juce::Font& latinFont, juce::Colour colour, int width);

    // The text as one string, paragraphs separated by a blank line.
    juce::String getText() const;
    const std::vector<Paragraph>& getParagraphs() const { return paragraphs; }
    const juce::AttributedString& getAttributedText() const { return attributed; }

    void paint (juce::Graphics& g) override;

    // Plex JP at a given height draws about 15/13 smaller than the Latin face.
    static constexpr float japaneseHeightRatio = 15.0f / 13.0f;

private:
    std::vector<Paragraph> paragraphs;
    juce::AttributedString attributed;
    juce::TextLayout layout;
};
