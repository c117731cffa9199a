/*
 * Turns typed text into a parameter edit. hasLeadingNumber and parse screen the text and clamp its
 * normalised value. commit converts that value back to plain units and hands it to UserEdit as one
 * gesture and one undo step. launch builds the field, wires Return to commit and Escape to
 * dismiss, and opens it in a self-deleting call-out that points at the knob.
 */
#include "editor/entry/ValueEntry.h"

#include "editor/entry/UserEdit.h"
#include "editor/look/Palette.h"

namespace ValueEntry
{
namespace
{
// Closes the call-out that holds the field, found by walking up its parents. A field that is
// already gone, or not inside a call-out, is ignored.
void dismissCallOutOf (juce::Component* field)
{
    if (field == nullptr)
        return;
    if (auto* callOut = field->findParentComponentOfClass<juce::CallOutBox>())
        callOut->dismiss();
}
} // namespace

bool hasLeadingNumber (const juce::String& text)
{
    // Skips leading blanks, one sign and one dot, then requires a digit. "-.5" and " 3" pass; "-",
    // ".", "+-3" and "e5" fail.
    auto p = text.trimStart().getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit (*p);
}

std::optional<float> parse (const juce::RangedAudioParameter& parameter, const juce::String& text)
{
    if (! hasLeadingNumber (text))
        return std::nullopt;
    // The screen is needed because the parameter's conversion returns a number for any text. A
    // non-finite result is refused, and a finite one outside 0..1 is pinned to the nearer end.
    const float normalised = parameter.getValueForText (text.trim());
    if (! std::isfinite (normalised))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, normalised);
}

bool commit (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& text)
{
    auto* parameter = state.getParameter (parameterID);
    if (parameter == nullptr)
        return false;
    const auto normalised = parse (*parameter, text);
    if (! normalised)
        return false;
    // parse works in normalised units, while setParameter takes plain ones. With a linear 0..10
    // range, a normalised 0.25 becomes 2.5 here and is normalised again inside setParameters.
    UserEdit::setParameter (state, parameterID.toRawUTF8(), parameter->convertFrom0to1 (*normalised));
    return true;
}

std::unique_ptr<juce::TextEditor> createField (const juce::String& initialText, int editorWidth, const juce::Font& font)
{
    auto field = std::make_unique<juce::TextEditor>();
    // The factors are 80/1078 and 24/1078 of the editor width. At 1078 pixels wide the field is 80
    // by 24; at 2156 it is 160 by 48.
    field->setSize (juce::roundToInt ((float) editorWidth * 0.0742115f), juce::roundToInt ((float) editorWidth * 0.02226345f));
    field->setFont (font);
    field->setColour (juce::TextEditor::backgroundColourId, Palette::controlBackgroundColour);
    field->setColour (juce::TextEditor::textColourId, Palette::accentColour);
    field->setColour (juce::TextEditor::outlineColourId, Palette::withAlphaFraction (Palette::accentColour, 0.5f));
    field->setColour (juce::TextEditor::highlightColourId, Palette::withAlphaFraction (Palette::accentColour, 0.3f));
    field->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentColour);
    field->setColour (juce::CaretComponent::caretColourId, Palette::accentColour);
    field->setJustification (juce::Justification::centred);
    field->setInputRestrictions (maxCharacters, allowedCharacters);
    field->setText (initialText, juce::dontSendNotification);
    // The text starts fully selected, so typing replaces the shown value instead of adding to it.
    field->selectAll();
    return field;
}

juce::CallOutBox& launch (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterID,
                          juce::Slider& knob,
                          juce::Component& editor,
                          const juce::Font& font,
                          juce::LookAndFeel* lookAndFeel)
{
    auto field = createField (knob.getTextFromValue (knob.getValue()), editor.getWidth(), font);
    auto* fieldPointer = field.get();

    // The callbacks outlive this call, so they capture safe pointers, which turn null once the
    // editor or field is deleted. The raw state pointer is used only after the editor pointer has
    // been checked.
    juce::Component::SafePointer<juce::Component> editorRef (&editor);
    juce::Component::SafePointer<juce::Component> fieldRef (fieldPointer);
    auto* stateRef = &state;

    fieldPointer->onReturnKey = [editorRef, fieldRef, stateRef, parameterID]
    {
        if (editorRef == nullptr || fieldRef == nullptr)
            return;
        // The safe pointer holds a plain Component, so it is cast back to a TextEditor to read the
        // text. A failed commit still closes the call-out and leaves the value as it was.
        if (auto* textField = dynamic_cast<juce::TextEditor*> (fieldRef.getComponent()))
            commit (*stateRef, parameterID, textField->getText());
        dismissCallOutOf (fieldRef.getComponent());
    };
    fieldPointer->onEscapeKey = [fieldRef] { dismissCallOutOf (fieldRef.getComponent()); };

    // The knob's bounds are converted into the editor's coordinates, because the call-out's target
    // area is given relative to its parent, the editor.
    const auto knobArea = editor.getLocalArea (&knob, knob.getLocalBounds());
    auto& callOut = juce::CallOutBox::launchAsynchronously (std::move (field), knobArea, &editor);
    // A null look-and-feel leaves the call-out with the one it inherits.
    if (lookAndFeel != nullptr)
        callOut.setLookAndFeel (lookAndFeel);
    return callOut;
}
} // namespace ValueEntry
