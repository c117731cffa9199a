#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The help popup: its timing in timer ticks and its text layout. The editor
// keeps the popup's opacity and dwell counter as members and advances them
// here once per 33 ms tick.
namespace HelpPopup
{
// Ticks the pointer must rest on a control before its text shows (about
// half a second), and the fade length in ticks.
inline constexpr int restTicks = 15;
inline constexpr int fadeTicks = 6;

// One tick. `hasText` is whether the hovered knob or control has a help
// text. Returns true when the popup should show that text this tick. With
// help mode off the popup is gone at once (opacity and dwell 0), not faded:
// the "?" button hides it in the same click and no later tick brings it back.
bool advance (float& alpha, int& dwell, bool helpMode, bool hasText);

// The text as the popup draws it: the English part and a blank line in the
// Latin typeface at 13 design units, the Japanese part in the Japanese
// typeface at 15 (Plex JP draws smaller at the same height), in `colour`,
// word-wrapped, Japanese between any two characters. A text without a
// newline is all English.
juce::AttributedString makeText (const juce::String& text, int editorWidth,
                                 juce::Colour colour = juce::Colours::white);

// Width of the text block: 300 design units less 12 of inner padding on
// either side.
int textWidth (int editorWidth);

// makeText laid out at textWidth. The popup is sized from this layout and
// paints this same layout, so the panel always holds every line it draws.
juce::TextLayout layOut (const juce::String& text, int editorWidth, juce::Colour colour = juce::Colours::white);

// The popup's bounds in the editor: the text block with 12 units of inner
// and 18 of outer padding and 8 units of gap above and below the text,
// centred across the editor, its top 18 units above `anchorBottom` (the
// bottom of the input RMS readout).
juce::Rectangle<int> bounds (const juce::String& text, int editorWidth, int anchorBottom);
} // namespace HelpPopup
