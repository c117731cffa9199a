// Typed values: read with each parameter's own text conversion, clamped into
// its range, and ignored when there is no number; the field refuses what
// cannot be part of a number; a commit is one gesture and one undo step.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "editor/entry/UserEdit.h"
#include "editor/entry/ValueEntry.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

TEST (ValueEntry, TypedTextThroughTheParametersOwnConversion)
{
    TessivarProcessor processor;
    auto& state = processor.apvts;

    // NaN marks cases where parse must return nothing and commit must leave the value as it was.
    // The checks use std::isnan because NaN never compares equal, not even to itself.
    constexpr float unchanged = NAN;
    struct Case
    {
        const char* parameterID;
        const char* text;
        float expected; // plain value, or unchanged
    };
    // Out-of-range numbers clamp to the range: -99 becomes inputTrim's -24, and 1e999 becomes +24.
    // Text after the number, such as "dB" or "%", is ignored, and ".5" reads as 0.5. Blank text, a
    // lone sign or dot, "+-", "nan" and letters give no number at all. For the ceiling, -6 dBFS
    // lies halfway along -12..0 and so maps to raw 50. Then +5 clamps to 100 and -30 clamps to 0.
    const Case cases[] = {
        { "inputTrim", "+3.5", 3.5f },
        { "inputTrim", "-99", -24.0f },
        { "inputTrim", "3.5 dB", 3.5f },
        { "inputTrim", "1e999", 24.0f },
        { "inputTrim", "-1e999", -24.0f },
        { "inputTrim", "", unchanged },
        { "inputTrim", "   ", unchanged },
        { "inputTrim", "-", unchanged },
        { "inputTrim", ".", unchanged },
        { "inputTrim", "+-", unchanged },
        { "inputTrim", "nan", unchanged },
        { "inputTrim", "-nan", unchanged },
        { "inputTrim", "abc", unchanged },
        { "inputTrim", ".5", 0.5f },
        // The ceiling shows dBFS (-12..0) over a raw 0..100 range.
        { "analogClipCeil", "-6", 50.0f },
        { "analogClipCeil", "-6.0 dBFS", 50.0f },
        { "analogClipCeil", "0", 100.0f },
        { "analogClipCeil", "-30", 0.0f },
        { "analogClipCeil", "5", 100.0f },
        { "tubeDrive", "150", 100.0f },
        { "tubeDrive", "-5", 0.0f },
        { "tubeDrive", "42.5 %", 42.5f },
    };
    for (const auto& c : cases)
    {
        // Each failure is tagged with the parameter and the quoted text, so a broken case in the
        // table can be found.
        SCOPED_TRACE (juce::String (c.parameterID) + " \"" + c.text + "\"");
        auto* parameter = state.getParameter (c.parameterID);
        ASSERT_NE (parameter, nullptr);
        // before is read for each case, because earlier commits in the loop have already moved the
        // value.
        const float before = plainValue (state, c.parameterID);

        // parse and commit must agree: both succeed exactly when the text holds a number.
        const auto parsed = ValueEntry::parse (*parameter, c.text);
        EXPECT_EQ (parsed.has_value(), ! std::isnan (c.expected));
        EXPECT_EQ (ValueEntry::commit (state, c.parameterID, c.text), ! std::isnan (c.expected));
        // The tolerance allows for rounding in the trip through the parameter's normalised range.
        EXPECT_NEAR (plainValue (state, c.parameterID), std::isnan (c.expected) ? before : c.expected, 1.0e-4f);
    }
}

TEST (ValueEntry, ACommitIsOneGestureAndOneUndoStep)
{
    TessivarProcessor processor;
    auto& state = processor.apvts;
    EditRecorder recorder (processor);
    const float before = plainValue (state, "outputTrim");

    ASSERT_TRUE (ValueEntry::commit (state, "outputTrim", "-4.5"));
    EXPECT_NEAR (plainValue (state, "outputTrim"), -4.5f, 1.0e-4f);
    EXPECT_EQ (recorder.gesturesOf ("outputTrim").begins, 1);
    EXPECT_EQ (recorder.gesturesOf ("outputTrim").ends, 1);

    // A failed commit starts no gesture, so the begin count stays at 1.
    EXPECT_FALSE (ValueEntry::commit (state, "outputTrim", "garbage"));
    EXPECT_EQ (recorder.gesturesOf ("outputTrim").begins, 1) << "no number, no edit";

    // Undo returns outputTrim to its value before the commit, which shows the commit was an undo
    // step of its own.
    UserEdit::undo (state);
    EXPECT_EQ (plainValue (state, "outputTrim"), before);
}

TEST (ValueEntry, FieldTakesTwelveCharactersOfDigitsDotsAndSigns)
{
    // The second argument is the editor width, which scales the field. At 1078 the field is 80 by
    // 24, and at 1617, which is 1.5 times that width, it is 120 by 36.
    auto field = ValueEntry::createField ("-6.0 dBFS", 1078, juce::Font (12.0f));
    EXPECT_EQ (field->getText(), "-6.0 dBFS");
    EXPECT_EQ (field->getHighlightedText(), "-6.0 dBFS") << "all selected, so typing replaces it";
    EXPECT_EQ (field->getWidth(), 80);
    EXPECT_EQ (field->getHeight(), 24);

    field->setText ({}, false);
    // The filter drops the letters and keeps the digits, the dot and the sign, so "ab+3.5c"
    // becomes "+3.5".
    field->insertTextAtCaret ("ab+3.5c");
    EXPECT_EQ (field->getText(), "+3.5");

    field->setText ({}, false);
    // Thirteen characters are cut to the first twelve, and a further insertion leaves the length
    // at 12.
    field->insertTextAtCaret ("1234567890123");
    EXPECT_EQ (field->getText(), "123456789012");
    field->insertTextAtCaret ("4");
    EXPECT_EQ (field->getText().length(), 12);

    auto wide = ValueEntry::createField ("0", 1617, juce::Font (12.0f));
    EXPECT_EQ (wide->getWidth(), 120);
    EXPECT_EQ (wide->getHeight(), 36);
}

TEST (ValueEntry, ReturnCommitsAndClosesEscapeOnlyCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a call-out box needs a display";

    TessivarProcessor processor;
    auto& state = processor.apvts;
    juce::Component editor;
    editor.setSize (1078, 590);
    // addToDesktop gives the editor a window of its own, in which the call-out box can open.
    editor.addToDesktop (0);
    editor.setVisible (true);
    juce::Slider knob;
    editor.addAndMakeVisible (knob);
    knob.setBounds (100, 100, 80, 80);
    // The attachment ties the knob to inputTrim, so a committed value must show up on the knob
    // too.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (state, "inputTrim", knob);

    // findField looks among the editor's direct children for a call-out box holding a text editor.
    // nullptr means the box is closed.
    auto findField = [&]() -> juce::TextEditor*
    {
        for (auto* child : editor.getChildren())
            if (auto* callOut = dynamic_cast<juce::CallOutBox*> (child))
                for (auto* inner : callOut->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*> (inner))
                        return field;
        return nullptr;
    };
    // pump runs the message loop for 50 ms, so the call-out's opening and closing, which happen
    // later on the message thread, take effect.
    auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); };

    ValueEntry::launch (state, "inputTrim", knob, editor, juce::Font (12.0f), nullptr);
    pump();
    auto* field = findField();
    ASSERT_NE (field, nullptr);
    // The field opens with the knob's own text for its current value.
    EXPECT_EQ (field->getText(), knob.getTextFromValue (knob.getValue()));
    field->setText ("-7.5", false);
    field->onReturnKey();
    pump();
    EXPECT_NEAR (plainValue (state, "inputTrim"), -7.5f, 1.0e-4f);
    EXPECT_NEAR (knob.getValue(), -7.5, 1.0e-4);
    EXPECT_EQ (findField(), nullptr) << "Return closes the call-out";

    ValueEntry::launch (state, "inputTrim", knob, editor, juce::Font (12.0f), nullptr);
    pump();
    field = findField();
    ASSERT_NE (field, nullptr);
    field->setText ("3", false);
    // Escape discards the typed "3", so inputTrim keeps the -7.5 committed earlier.
    field->onEscapeKey();
    pump();
    EXPECT_NEAR (plainValue (state, "inputTrim"), -7.5f, 1.0e-4f);
    EXPECT_EQ (findField(), nullptr);
}
