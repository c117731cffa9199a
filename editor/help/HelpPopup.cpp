/*
 * Drives the help popup. advance steps its opacity and rest counter once per tick, and makeText
 * builds the two-language attributed text. layOut and bounds measure that same text, so the panel
 * is sized to what gets painted. Every size scales from design units of a 1078-wide layout to the
 * editor's actual width.
 */
#include "editor/help/HelpPopup.h"

#include "editor/help/MixedScriptText.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/popups/PopupTiming.h"

#include <cmath>

namespace
{
// Multiplying by this scales as dividing by 1078 would. For example, 300 units at 2156 pixels wide
// is 600.
constexpr float designUnit = 0.0009276438f; // 1 / 1078, the design width

int units (int editorWidth, float n)
{
    return juce::roundToInt (n * (float) editorWidth * designUnit);
}
} // namespace

namespace HelpPopup
{
bool advance (float& alpha, int& dwell, bool helpMode, bool hasText)
{
    if (! helpMode)
    {
        alpha = 0.0f;
        dwell = 0;
        return false;
    }

    // While a text is present, the counter climbs to restTicks and keeps the popup hidden until it
    // gets there: 15 ticks of 33 ms, about half a second. Losing the text resets the counter, so
    // the next hover waits again.
    bool show = hasText;
    if (! hasText)
        dwell = 0;
    else if (dwell < restTicks)
    {
        ++dwell;
        show = false;
    }

    // The step passed in is 1/fadeTicks, one sixth per tick.
    alpha = PopupTiming::fadeTowards (alpha, show, 1.0f / (float) fadeTicks);
    return show;
}

juce::AttributedString makeText (const juce::String& text, int editorWidth, juce::Colour colour)
{
    const float width = (float) editorWidth;
    const auto latin = EmbeddedTypefaces::latinFont (width * 13.0f / 1078.0f);
    const auto japanese = EmbeddedTypefaces::japaneseFont (width * 15.0f / 1078.0f);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    // Only the first newline separates the languages; a text without one goes in whole as English.
    const int newline = text.indexOfChar ('\n');
    if (newline < 0)
    {
        MixedScriptText::append (attributed, text, latin, japanese, colour);
        return attributed;
    }
    // One blank line between the languages, however many newlines the text
    // holds there: the English line ends with one and the blank line is the
    // other.
    MixedScriptText::append (attributed, text.substring (0, newline) + "\n\n", latin, japanese, colour);
    // For the Japanese part the font pair is swapped, so that the Japanese font is primary and
    // marks it lacks fall back to the Latin font.
    MixedScriptText::append (attributed, text.substring (newline + 1).trimCharactersAtStart ("\n"), japanese, latin,
                             colour);
    return attributed;
}

int textWidth (int editorWidth)
{
    return units (editorWidth, 300.0f) - 2 * units (editorWidth, 12.0f);
}

juce::TextLayout layOut (const juce::String& text, int editorWidth, juce::Colour colour)
{
    juce::TextLayout layout;
    // The height limit is effectively unbounded, so every wrapped line is laid out and the full
    // text height can be read back.
    layout.createLayout (makeText (text, editorWidth, colour), (float) textWidth (editorWidth), 10000000.0f);
    return layout;
}

juce::Rectangle<int> bounds (const juce::String& text, int editorWidth, int anchorBottom)
{
    const int pad = units (editorWidth, 18.0f);
    const int gap = units (editorWidth, 8.0f);
    const int block = units (editorWidth, 300.0f);
    // The text height is rounded up, so the panel is never a fraction of a pixel short of the
    // laid-out lines.
    const int textHeight = (int) std::ceil (layOut (text, editorWidth).getHeight());

    // The width is the 300-unit block plus outer padding on both sides, and the panel is centred.
    // At 1078 pixels wide it is 336 wide, starting at x 371, and 52 taller than the text.
    const int width = block + 2 * pad;
    return { (editorWidth - width) / 2, anchorBottom - pad, width, textHeight + 2 * pad + 2 * gap };
}
} // namespace HelpPopup
