#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Typing a knob's value: a small text field in a call-out over the knob,
// opened by a double-click on the value popup. What is typed is read with the
// parameter's own text conversion, so the field means what it shows: "-6" on
// the clip ceiling (shown in dBFS) is -6 dBFS, not 6 % of the raw range.
namespace ValueEntry
{
inline constexpr int maxCharacters = 12;
inline constexpr const char* allowedCharacters = "0123456789.-+";

// True when the text starts (after blanks and one sign) with a digit, or a
// dot and a digit.
bool hasLeadingNumber (const juce::String& text);

// The parameter's normalised value for the text, clamped into its range
// (a huge number such as "1e999" gives the end of the range). Nothing when
// the text holds no number ("", "-", ".", "nan"): the value stays.
std::optional<float> parse (const juce::RangedAudioParameter& parameter, const juce::String& text);

// Writes the typed value as one gesture and one undo step. Returns whether
// the text held a number.
bool commit (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& text);

// The field, 80 x 24 design units of an editor `editorWidth` pixels wide,
// holding `initialText` all selected, restricted to 12 characters of
// digits, dots and signs.
std::unique_ptr<juce::TextEditor> createField (const juce::String& initialText, int editorWidth, const juce::Font& font);

// Opens the field for `knob` (bound to `parameterID`) in a call-out inside
// `editor`, pointing at the knob. Return commits and closes, Escape closes;
// a click outside closes as call-outs do. The callbacks hold safe pointers
// and do nothing once the editor has gone. Returns the call-out (it deletes
// itself when dismissed) for callers that track it.
juce::CallOutBox& launch (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterID,
                          juce::Slider& knob,
                          juce::Component& editor,
                          const juce::Font& font,
                          juce::LookAndFeel* lookAndFeel);
} // namespace ValueEntry
