// The editor built in-process over a real processor, without a window:
// its controls and their bindings both ways, what opening it must leave
// untouched, its sizes, the second row's animation, and its painting probed
// in a snapshot.

#include <gtest/gtest.h>

#include "editor/TessivarEditor.h"
#include "editor/dialogs/EditorDialogs.h"
#include "editor/entry/ValuePopup.h"
#include "editor/layout/EditorLayout.h"
#include "editor/look/Palette.h"
#include "editor/painting/PeakLeds.h"
#include "processor/PresetFolders.h"
#include "processor/TessivarProcessor.h"
#include "tests/unit/ParameterWriteCounter.h"
#include "tests/unit/PresetFolderFixture.h"
#include "tests/unit/TessivarEditorProbe.h"
#include "tests/unit/UiSnapshot.h"
#include "tests/unit/WidgetTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using Kind = TessivarEditorProbe::Kind;

class EditorTest : public ::testing::Test
{
protected:
    // Runs before any editor is built, so every editor opened by these tests starts without a GL
    // context; the first test checks this through isOpenGLAttached.
    void SetUp() override { processor.useOpenGL = false; }

    // Each call builds a new editor over the one fixture processor. Returning a unique_ptr lets a
    // test destroy the editor partway through, with reset, and then check what closing left
    // behind: dialogs ended, modal state cleared, parameters untouched.
    std::unique_ptr<TessivarEditor> open()
    {
        return std::make_unique<TessivarEditor> (processor);
    }

    // Takes a plain value, such as 2 for the third choice or 35 for a drive, converts it to the
    // parameter's 0..1 form and writes it the way a host does, notifying listeners and
    // attachments. An ASSERT failure here returns from this helper only, not from the calling
    // test.
    void setParameter (const char* id, float plain)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    // Reads the tree's raw atomic, which holds the plain (unnormalised) value. The pointer is
    // dereferenced without a check, so the id must name an existing parameter.
    float plainValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Drives the editor's timer by hand, so the tests can count ticks exactly (nine for the second
    // row to settle) instead of waiting on a real timer. Polled state, such as toggles without
    // attachments or a preset's new size, reaches the editor only through these calls.
    static void tick (TessivarEditor& editor, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            editor.timerCallback();
    }

    // Shared by every editor a test opens. Fields set on it before open(), such as row2Expanded,
    // editorScale or the oversampling cap, are what a new editor reads when it is built.
    TessivarProcessor processor;
};

// A press on the middle of a panel row, found by its text among the panel's
// own rows. False when the panel shows no such row.
bool pressRow (OptionsPanel& panel, const juce::String& text)
{
    // Scans the panel in one-pixel steps at x = 20 and asks which item lies under each point. The
    // press goes 4 pixels below the first point that hits the row, so it lands inside the row
    // rather than on its top edge. For example, a row whose top is at 40 is first hit at 40.5 and
    // pressed at 44.5.
    const auto& items = panel.getItems();
    for (float y = 0.5f; y < (float) panel.getHeight(); y += 1.0f)
    {
        const int row = panel.getItemIndexAt ({ 20.0f, y });
        // The row index is checked before it is used as a size_t. Rows with a group key are
        // skipped, so a grouped row that shares the text is never the one pressed.
        if (row >= 0 && items[(size_t) row].text == text && items[(size_t) row].groupKey.isEmpty())
        {
            panel.mouseDown (WidgetTestSupport::mouseAt (panel, { 20.0f, y + 4.0f }));
            return true;
        }
    }
    return false;
}

// Walks the currently modal components and returns the first alert window owned by the given
// component. Returning nullptr lets tests assert that no dialog was opened.
FixedAlertWindow* modalAlertOf (juce::Component& owner)
{
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* window = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent (i)))
            if (window->getOwner() == &owner)
                return window;
    return nullptr;
}

// Returns the first row with the given text in list order, grouped or not, or nullptr. Callers
// assert non-null before they read the row or call its action, which runs the row's effect without
// a mouse press.
const OptionsPanel::Item* findRow (const OptionsPanel& panel, const juce::String& text)
{
    for (const auto& item : panel.getItems())
        if (item.text == text)
            return &item;
    return nullptr;
}
} // namespace

TEST_F (EditorTest, BuildsEveryKnobAndControlWithItsTextsAndProperties)
{
    // With the second row open, the controls that belong only to it are built and shown, so the
    // visibility checks below cover both button sets.
    processor.row2Expanded = true;
    auto editor = open();
    const auto knobs = TessivarEditorProbe::knobs (*editor);
    // ASSERT rather than EXPECT, because the loop below trusts the probe's list to match the
    // editor's knobs.
    ASSERT_EQ (knobs.size(), 17u);
    for (const auto& facts : knobs)
    {
        EXPECT_EQ (facts.knob->getName(), facts.name);
        EXPECT_EQ (facts.label->getText(), facts.caption);
        EXPECT_EQ (facts.knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << facts.name;
        EXPECT_EQ (facts.knob->getTextBoxPosition(), juce::Slider::NoTextBox) << facts.name;
        // In the probe's facts, a knobType of 0 means the knob carries no "knobType" property at
        // all. Any other value must equal the stored property as an int.
        const auto* type = facts.knob->getProperties().getVarPointer ("knobType");
        if (facts.knobType == 0)
            EXPECT_EQ (type, nullptr) << facts.name;
        else
            EXPECT_EQ (type != nullptr ? (int) *type : -1, facts.knobType) << facts.name;
    }
    // A null text in the probe's list stands for the one button whose expected label is given here
    // as UTF-8 bytes.
    for (const auto& [button, text] : TessivarEditorProbe::buttonTexts (*editor))
        EXPECT_EQ (button->getButtonText(),
                   text != nullptr ? juce::String (text) : juce::String::fromUTF8 ("\xce\x94 Delta"));
    for (auto* hidden : TessivarEditorProbe::hiddenSectionButtons (*editor))
        EXPECT_FALSE (hidden->isVisible());
    for (auto* shown : TessivarEditorProbe::visibleSectionButtons (*editor))
        EXPECT_TRUE (shown->isVisible());
    bool clicks = true, childClicks = true;
    // The preset box passes its clicks to the editor, whose mouseDown opens and closes the preset
    // menu (see the preset box test).
    TessivarEditorProbe::presetBox (*editor).getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "the preset box leaves its clicks to the editor";
    EXPECT_EQ (TessivarEditorProbe::clipOrderButton (*editor).getButtonText(), "CLIP > OUT");
    EXPECT_FALSE (editor->isOpenGLAttached());
    EXPECT_EQ (TessivarEditorProbe::row2Button (*editor).getButtonText(), juce::String::fromUTF8 ("\xe2\x96\xb2"));
    // Every knob has its help text, and 34 other controls do.
    EXPECT_EQ (TessivarEditorProbe::knobHelpCount (*editor), 17u);
    EXPECT_EQ (TessivarEditorProbe::controlHelpCount (*editor), 34u);
}

TEST_F (EditorTest, FortyThreeAttachmentsBindControlsAndParametersBothWays)
{
    auto editor = open();
    const auto bindings = TessivarEditorProbe::attachedControls (*editor);
    // For each binding, the test writes through the control and checks the parameter, then writes
    // the parameter and checks the control. No tick or dispatch loop runs between the two, so each
    // direction must apply at once.
    ASSERT_EQ (bindings.size(), 43u);
    for (const auto& binding : bindings)
    {
        auto* parameter = processor.apvts.getParameter (binding.parameterId);
        ASSERT_NE (parameter, nullptr) << binding.parameterId;
        const auto range = processor.apvts.getParameterRange (binding.parameterId);
        switch (binding.kind)
        {
            case Kind::slider:
            {
                auto& knob = *static_cast<juce::Slider*> (binding.control);
                // 0.3 on the normalised scale is mapped to a plain target, which is sent with a
                // synchronous notification so that the attachment writes the parameter before the
                // check.
                const double target = range.convertFrom0to1 (0.3f);
                knob.setValue (target, juce::sendNotificationSync);
                // Stepped parameters store the nearest legal value, so the expectation is snapped
                // too. The tolerance is 0.1 % of the range: 0.1 for a range of 0..100.
                EXPECT_NEAR (plainValue (binding.parameterId), range.snapToLegalValue ((float) target),
                             1.0e-3 * range.getRange().getLength()) << binding.parameterId;
                // This is a normalised write of 0.8. The knob must then show the plain value it
                // maps to.
                parameter->setValueNotifyingHost (0.8f);
                EXPECT_NEAR (knob.getValue(), range.convertFrom0to1 (0.8f), 1.0e-3 * range.getRange().getLength())
                    << binding.parameterId;
                break;
            }
            case Kind::button:
            {
                auto& button = *static_cast<juce::Button*> (binding.control);
                // Bool parameters count as on above 0.5. The button is flipped, and then the
                // original value is written back through the parameter, so each button binding
                // ends as it started.
                const bool was = plainValue (binding.parameterId) > 0.5f;
                button.setToggleState (! was, juce::sendNotificationSync);
                EXPECT_EQ (plainValue (binding.parameterId) > 0.5f, ! was) << binding.parameterId;
                parameter->setValueNotifyingHost (was ? 1.0f : 0.0f);
                EXPECT_EQ (button.getToggleState(), was) << binding.parameterId;
                break;
            }
            case Kind::comboBox:
            {
                auto& box = *static_cast<juce::ComboBox*> (binding.control);
                // This expects choice parameters whose plain value equals the item index. Writing
                // plain 2 afterwards requires every bound combo box to have at least three items.
                box.setSelectedItemIndex (1, juce::sendNotificationSync);
                EXPECT_EQ (juce::roundToInt (plainValue (binding.parameterId)), 1) << binding.parameterId;
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (2.0f));
                EXPECT_EQ (box.getSelectedItemIndex(), 2) << binding.parameterId;
                break;
            }
        }
    }
}

TEST_F (EditorTest, SwitchesWithoutAttachmentChangeOnlyThroughTheirCallbacks)
{
    auto editor = open();
    // The six slide-toggle switches flip on a click and the toggle follows.
    for (const char* id : { "hpfTight", "clipperPos", "analogExpansionMS", "transPattern", "lowShelfPreTrans",
                            "highShelfPreTrans" })
    {
        // These switches have no attachment. The editor changes the parameter only in onClick, and
        // the toggle's segment follows the new value.
        auto& toggle = TessivarEditorProbe::toggle (*editor, id);
        const bool was = plainValue (id) > 0.5f;
        // ASSERT, so a switch with no callback stops the test before the null function is called.
        ASSERT_TRUE (toggle.onClick != nullptr) << id;
        toggle.onClick();
        EXPECT_EQ (plainValue (id) > 0.5f, ! was) << id;
        // Segment 1 shows on and segment 0 shows off. A switch that was off must now show 1.
        EXPECT_EQ (toggle.getSelectedIndex(), was ? 0 : 1) << id;
        toggle.onClick();
        EXPECT_EQ (plainValue (id) > 0.5f, was) << id;
    }
    // A host change of one reaches its toggle through the tick.
    setParameter ("transPattern", plainValue ("transPattern") > 0.5f ? 0.0f : 1.0f);
    tick (*editor);
    EXPECT_EQ (TessivarEditorProbe::toggle (*editor, "transPattern").getSelectedIndex(),
               plainValue ("transPattern") > 0.5f ? 1 : 0);
}

TEST_F (EditorTest, OpeningWritesNoParameterAndAddsNoUndoStep)
{
    // A session whose stored choices exceed what the current rate allows:
    // the editor shows the capped choices and keeps the stored ones.
    setParameter ("lpfScale", 2.0f);
    setParameter ("oversample", 2.0f);
    setParameter ("modelMode", 3.0f);
    setParameter ("standardMode", 0.0f);
    // Lowering the caps after the writes makes the editor show clamped choices. It must show them
    // without writing the clamped values back.
    processor.maxLowpassScaleIndex = 1;
    processor.maxOversamplingOrder = 1;
    // The tree takes the values above on its own timer; flushed now, so that
    // the step it records is cleared here and not counted as the editor's.
    processor.apvts.copyState();
    processor.undoManager.clearUndoHistory();

    // The counter is attached before the editor is built, so every parameter write during
    // construction, resizing, 30 ticks, the dispatch loop and destruction is recorded.
    ParameterWriteCounter counter (processor);
    {
        auto editor = open();
        // Resizing also runs the layout path, which must not write anything either.
        editor->setSize (1348, 1063);
        tick (*editor, 30);
        // Changes posted to the message loop (combo-box notifications) land too.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // Box ids here are one above the choice index. With a cap of 1, the stored index 2 (id 3)
        // is shown as id 2, and id 3 is disabled.
        EXPECT_EQ (TessivarEditorProbe::lpfScaleBox (*editor).getSelectedId(), 2);
        EXPECT_FALSE (TessivarEditorProbe::lpfScaleBox (*editor).isItemEnabled (3));
        EXPECT_TRUE (TessivarEditorProbe::lpfScaleBox (*editor).isItemEnabled (2));
        EXPECT_EQ (TessivarEditorProbe::oversampleButton (*editor).getButtonText(), "2x");
    }
    // The message, with getFirst, is built only when the check fails, that is, only when the list
    // has an entry.
    EXPECT_TRUE (counter.written.isEmpty()) << "parameter " << counter.written.getFirst() << " was written";
    EXPECT_FLOAT_EQ (plainValue ("lpfScale"), 2.0f);
    EXPECT_FLOAT_EQ (plainValue ("oversample"), 2.0f);
    // The undo history was cleared before opening, so any step here would come from the editor.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (EditorTest, ModelModeToggleShowsTheFamilyOfTheStoredMode)
{
    // Each case gives the stored mode, the segment expected, the Professional and Hybrid modes the
    // editor remembers, and the standard flag. The rows show that when the stored mode is not of a
    // family, that family falls back to 2 (Professional) or 6 (Hybrid). For example, mode 5 gives
    // segment 1, Hybrid 5 and Professional 2.
    struct Case { float mode; int segment, professional, hybrid; bool standard; };
    for (const auto& c : { Case { 3.0f, 2, 3, 6, false }, Case { 6.0f, 1, 2, 6, false }, Case { 5.0f, 1, 2, 5, false },
                           Case { 0.0f, 0, 2, 6, true }, Case { 4.0f, 2, 4, 6, false } })
    {
        setParameter ("modelMode", c.mode);
        setParameter ("standardMode", c.standard ? 0.0f : 1.0f);   // disagreeing: opening leaves it so
        auto editor = open();
        EXPECT_EQ (TessivarEditorProbe::modelModeToggle (*editor).getSelectedIndex(), c.segment) << c.mode;
        EXPECT_EQ (TessivarEditorProbe::lastProfessionalMode (*editor), c.professional) << c.mode;
        EXPECT_EQ (TessivarEditorProbe::lastHybridMode (*editor), c.hybrid) << c.mode;
        // The flag written above must survive opening, even though it does not match the mode.
        EXPECT_EQ (plainValue ("standardMode") > 0.5f, ! c.standard) << c.mode;
    }
}

TEST_F (EditorTest, ClipOrderTextFollowsTheStoredOrder)
{
    setParameter ("clipPostOutput", 1.0f);
    auto editor = open();
    // The text is read at once after opening. After the next write no tick runs, so the button
    // follows the parameter as it changes.
    EXPECT_EQ (TessivarEditorProbe::clipOrderButton (*editor).getButtonText(), "OUT > CLIP");
    setParameter ("clipPostOutput", 0.0f);
    EXPECT_EQ (TessivarEditorProbe::clipOrderButton (*editor).getButtonText(), "CLIP > OUT");
}

TEST_F (EditorTest, StoredScaleIsKeptTo75To150WhereStoredAndRead)
{
    // The base size is 1078 x 850 with the second row open and 1078 x 590 without it. Halves round
    // to the even neighbour: 75 % gives 808.5 → 808 and 442.5 → 442. A stored 0 becomes 75 %
    // (637.5 → 638), and 400 becomes 150 % (1617 x 885).
    struct Case { int stored; bool row2; int width, height; };
    // 850 units at 125 % are 1062.5 pixels: the even neighbour, 1062.
    for (const auto& c : { Case { 100, true, 1078, 850 }, Case { 150, true, 1617, 1275 }, Case { 75, false, 808, 442 },
                           Case { 125, true, 1348, 1062 },
                           Case { 0, true, 808, 638 }, Case { 400, false, 1617, 885 } })
    {
        processor.editorScale = c.stored;
        processor.row2Expanded = c.row2;
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored;
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored;
    }
    auto editor = open();
    // Going the other way, a new width sets the stored scale, clamped to 75..150: 1348 pixels
    // stores 125, while 0 and 3000 store the limits. The height keeps the 850/1078 ratio by
    // integer division, so 1348 gives 1062.
    for (const auto& [width, stored] : { std::pair { 1348, 125 }, std::pair { 0, 75 }, std::pair { 3000, 150 } })
    {
        editor->setSize (width, width * 850 / 1078);
        EXPECT_EQ (processor.editorScale.load(), stored) << width;
    }
}

TEST_F (EditorTest, SecondRowShowsAtOnceAndTheHeightSettlesOnTheNinthTick)
{
    processor.row2Expanded = false;
    auto editor = open();
    // 590 is the collapsed height at 100 %.
    ASSERT_EQ (editor->getHeight(), 590);
    for (auto* component : TessivarEditorProbe::row2Components (*editor))
        EXPECT_FALSE (component->isVisible());

    // The processor flag and the row's components change before any tick. Only the height is
    // animated.
    editor->setRow2Expanded (true);
    EXPECT_TRUE (processor.row2Expanded.load());
    for (auto* component : TessivarEditorProbe::row2Components (*editor))
        EXPECT_TRUE (component->isVisible());
    int previous = editor->getHeight();
    // The canvas has the full opened size, so painting covers every frame of the animation.
    juce::Image canvas (juce::Image::RGB, 1078, 850, false);
    // Paints once and returns the address of the editor's cached background pixels. Comparing
    // addresses shows whether the cache was rebuilt.
    auto paint = [&]
    {
        juce::Graphics g (canvas);
        editor->paint (g);
        return TessivarEditorProbe::backgroundPixels (*editor);
    };
    const auto* background = paint();
    for (int i = 1; i <= 9; ++i)
    {
        tick (*editor);
        // Painting while the row opens reuses one background image.
        if (i < 9)
        {
            EXPECT_EQ (paint(), background) << "tick " << i;
        }
        // The height must grow on each of the nine ticks, not jump at the end.
        EXPECT_GT (editor->getHeight(), previous) << "tick " << i;
        previous = editor->getHeight();
        EXPECT_EQ (TessivarEditorProbe::row2Animating (*editor), i < 9) << "tick " << i;
    }
    EXPECT_EQ (editor->getHeight(), 850);
    EXPECT_EQ (editor->getWidth(), 1078);

    // Closing hides the row at once and shrinks the window back.
    editor->setRow2Expanded (false);
    for (auto* component : TessivarEditorProbe::row2Components (*editor))
        EXPECT_FALSE (component->isVisible());
    tick (*editor, 9);
    EXPECT_EQ (editor->getHeight(), 590);
    EXPECT_FALSE (TessivarEditorProbe::row2Animating (*editor));
    EXPECT_TRUE (TessivarEditorProbe::backgroundDirty (*editor));
}

TEST_F (EditorTest, PaintingShowsPeaksRingsAndNothingOverAnOpenPanel)
{
    processor.row2Expanded = true;
    // The tube section is bypassed by default, which dims its drive knob.
    setParameter ("tubeBypass", 0.0f);
    auto editor = open();
    // Brand-new meter readings, one of them broken: it is drawn as silence.
    processor.inputPeakHold[0] = 1.0f;
    processor.inputPeakHold[1] = std::numeric_limits<float>::quiet_NaN();
    processor.outputPeakHold[0] = std::pow (10.0f, -18.0f / 20.0f);
    processor.outputPeakHold[1] = std::numeric_limits<float>::infinity();
    processor.inputRmsLevel[0] = std::numeric_limits<float>::quiet_NaN();
    tick (*editor);
    const auto* peaks = TessivarEditorProbe::shownPeaks (*editor);
    EXPECT_FLOAT_EQ (peaks[0], 1.0f);
    // NaN and infinity both show as 0.
    EXPECT_EQ (peaks[1], 0.0f);
    EXPECT_EQ (peaks[3], 0.0f);

    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writeUiSnapshot (snapshot, "editor-in-process-100");
    const auto area = TessivarEditorProbe::peakMeterArea (*editor);
    // The LED count follows from the meter area's height at scale 1. The sampling loop places LED
    // i at bottom − 2.5·(i + 1) + 0.75, so LEDs are 2.5 pixels apart.
    const int count = PeakLeds::ledCount ((float) area.getHeight(), 1.0f);
    const float cx = (float) area.getX() + (float) area.getWidth() / 2.0f;
    // The bar width is 18 % of the area's width, at most 22.5. The four bar centres sit in pairs
    // about the meter's centre, 3 pixels from it for the inner bars and 4 for the outer ones, each
    // offset by its bar width.
    const float bw = juce::jmin (22.5f, 0.18f * (float) area.getWidth());
    const float barCentres[] = { cx - 4.0f - 1.5f * bw, cx - 3.0f - 0.5f * bw, cx + 3.0f + 0.5f * bw,
                                 cx + 4.0f + 1.5f * bw };
    // Full scale lights every LED, the broken readings light none, and −18 dB lights half: count /
    // 2, rounded down.
    const int expectedLit[] = { count, 0, count / 2, 0 };
    for (int bar = 0; bar < 4; ++bar)
    {
        int lit = 0;
        for (int i = 0; i < count; ++i)
        {
            // For a bottom of 500 and i = 0, the sample is at (int) 498.25 = 498. A pixel counts
            // as lit when its brightest channel exceeds 150.
            const int y = (int) ((float) area.getBottom() - (float) (i + 1) * 2.5f + 0.75f);
            const auto pixel = snapshot.getPixelAt ((int) barCentres[bar], y);
            lit += juce::jmax (pixel.getRed(), pixel.getGreen(), pixel.getBlue()) > 150 ? 1 : 0;
        }
        EXPECT_EQ (lit, expectedLit[bar]) << "bar " << bar;
    }

    // The tube drive ring is lit to its value (the knob's own area is not).
    auto& knob = TessivarEditorProbe::tubeDriveKnob (*editor);
    // At the maximum, the lit ring reaches its top point, which is the one sampled.
    knob.setValue (knob.getMaximum(), juce::sendNotificationSync);
    // The ring's top sits half the knob's smaller side less 20 above the centre, then 8 more. For
    // an 80 x 100 knob that is (80 − 20) / 2 + 8 = 38 above the centre.
    const auto ringTop = juce::Point<int> (knob.getBounds().getCentreX(),
                                           knob.getBounds().getCentreY() - (juce::jmin (knob.getWidth(), knob.getHeight()) - 20) / 2 - 8);
    const auto full = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    auto lit = full.getPixelAt (ringTop.x, ringTop.y);
    EXPECT_GT (juce::jmax (lit.getRed(), lit.getGreen()), 150);

    // An open menu over the knob hides its ring.
    auto& panel = TessivarEditorProbe::optionsPanel (*editor);
    // Twelve rows make the panel tall enough for the assert below to confirm that it covers the
    // ring's top.
    for (int i = 0; i < 12; ++i)
        panel.addItem ({ "Item " + juce::String (i), OptionsPanel::Action, false, true, 0, {}, [] {} });
    panel.showAt (knob.getRight() + 40, knob.getY() - 20, editor->getHeight());
    ASSERT_TRUE (panel.getBounds().contains (ringTop));
    const auto covered = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    writeUiSnapshot (covered, "editor-in-process-panel-open");
    // The pixel must be exactly the colour the test expects from the panel at that point, with no
    // trace of the lit ring through it.
    EXPECT_EQ (covered.getPixelAt (ringTop.x, ringTop.y), juce::Colour (0xff121220));
}

TEST_F (EditorTest, ClosingEndsItsDialogsFirst)
{
    auto editor = open();
    juce::Component dialog;
    dialog.setSize (100, 60);
    editor->addAndMakeVisible (dialog);
    // The dialog is made modal without being added to the desktop. Once tracked, the editor is
    // responsible for ending it.
    dialog.enterModalState (false);
    editor->trackDialog (&dialog);
    ASSERT_TRUE (dialog.isCurrentlyModal (false));
    // After removal, the dialog is no longer the editor's child. The editor reaches it only
    // through trackDialog.
    editor->removeChildComponent (&dialog);   // a window of its own, as alert windows are
    // Destroying the editor must end the dialog's modal state and hide it.
    editor.reset();
    EXPECT_FALSE (dialog.isCurrentlyModal (false));
    EXPECT_FALSE (dialog.isVisible());
}

TEST_F (EditorTest, SettingsButtonOpensTheOptionsMenuWhoseRowsReachTheEditor)
{
    processor.row2Expanded = false;
    processor.proPlusEnabled = true;
    setParameter ("modelMode", 3.0f);   // Professional+, a secret variant
    auto editor = open();
    auto& settings = TessivarEditorProbe::settingsButton (*editor);
    auto& panel = TessivarEditorProbe::optionsPanel (*editor);
    // Openers keep the focus where it is: the panel closes when it loses it.
    EXPECT_FALSE (settings.getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (TessivarEditorProbe::presetBox (*editor).getMouseClickGrabsKeyboardFocus());

    editor->onSettingsClicked();
    ASSERT_TRUE (panel.isVisible());
    // 36 rows with the second row collapsed and the secret mode on. The count changes with that
    // state.
    EXPECT_EQ (panel.getItems().size(), 36u);

    // A window size row resizes the open editor (125 % of 1078 x 590) and
    // closes the menu.
    const auto* size125 = findRow (panel, "125%");
    ASSERT_NE (size125, nullptr);
    // Calling the action directly runs the row's effect without a press. Secret Mode below goes
    // through a real press on the panel.
    size125->action();
    EXPECT_EQ (editor->getWidth(), 1348);
    EXPECT_EQ (editor->getHeight(), 738);
    EXPECT_EQ (processor.editorScale.load(), 125);
    EXPECT_FALSE (panel.isVisible());
    editor->onSettingsClicked();
    ASSERT_TRUE (panel.isVisible());

    // Turning the secret mode off takes the switch back to plain Professional.
    ASSERT_TRUE (pressRow (panel, "Secret Mode"));
    EXPECT_FALSE (processor.proPlusEnabled.load());
    // Mode 3 falls back to 2, the plain Professional mode, and the switch stays on segment 2.
    EXPECT_FLOAT_EQ (plainValue ("modelMode"), 2.0f);
    EXPECT_EQ (TessivarEditorProbe::modelModeToggle (*editor).getSelectedIndex(), 2);

    // A press on the settings button leaves the menu to the button's click,
    // which closes it.
    editor->mouseDown (WidgetTestSupport::mouseAt (settings, { 5.0f, 5.0f }));
    EXPECT_TRUE (panel.isVisible());
    editor->onSettingsClicked();
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (EditorTest, PresetBoxPressTogglesThePresetMenuAndClosesTheOptionsMenu)
{
    auto editor = open();
    auto& box = TessivarEditorProbe::presetBox (*editor);
    auto& presets = TessivarEditorProbe::presetPanel (*editor);
    auto& options = TessivarEditorProbe::optionsPanel (*editor);
    // The press goes to the editor, at the box's centre, because the box does not intercept clicks
    // itself.
    const auto pressBox = [&] { editor->mouseDown (WidgetTestSupport::mouseAt (*editor, box.getBounds().getCentre().toFloat())); };

    editor->onSettingsClicked();
    // Opening the preset menu closes the options menu, so only one menu is shown at a time.
    pressBox();
    EXPECT_FALSE (options.isVisible());
    ASSERT_TRUE (presets.isVisible());
    ASSERT_GE (presets.getItems().size(), 2u);
    EXPECT_EQ (presets.getItems()[0].text, "User Default");
    EXPECT_EQ (presets.getItems()[1].text, "Factory Default");

    // Choosing a factory preset selects its entry; the next opening marks it.
    const auto* factory = findRow (presets, "Saturated");
    ASSERT_NE (factory, nullptr);
    factory->action();
    // Choosing a preset through its row selects the box entry with id 3.
    EXPECT_EQ (box.getSelectedId(), 3);

    // Pressing the box again closes the menu; a third press reopens it with the chosen row ticked.
    pressBox();
    EXPECT_FALSE (presets.isVisible());
    pressBox();
    ASSERT_TRUE (presets.isVisible());
    EXPECT_TRUE (findRow (presets, "Saturated")->ticked);

    // A press elsewhere closes it.
    editor->mouseDown (WidgetTestSupport::mouseAt (*editor, { 2.0f, (float) editor->getHeight() - 2.0f }));
    EXPECT_FALSE (presets.isVisible());
}

TEST_F (EditorTest, LoadedPresetBringsItsSecondRowSizeAndHelpModeIntoTheOpenEditor)
{
    PresetFolderFixture folder;
    struct Case
    {
        const char* name;
        bool row2;
        int storedScale;
        bool help;
        // Width and height follow the rounding of the scale test: Huge's stored 400 becomes 150 %
        // (1617 x 885), Tiny's 10 becomes 75 % with the row (808 x 638), and Plain stays 1078 x
        // 590.
        int width, height;   // the size the open editor takes at once
    };
    // Stored sizes outside 75..150 % are kept to the range; 850 units at
    // 125 % are 1062.5 pixels, rounded to the even 1062 as the menu does.
    const Case cases[] = {
        { "Wide.qfpd", true, 125, true, 1348, 1062 },
        { "Huge.qfpd", false, 400, false, 1617, 885 },
        { "Tiny.qfpd", true, 10, true, 808, 638 },
        { "Plain.qfpd", false, 100, false, 1078, 590 },
    };
    std::vector<juce::File> files;
    for (const auto& c : cases)
    {
        processor.row2Expanded = c.row2;
        processor.editorScale = c.storedScale;
        processor.helpMode = c.help;
        // Each file captures the processor fields as they are set for its case.
        files.push_back (folder.preset (processor, c.name, 5.0f));
    }
    // The fields are reset before opening, so any size, row or help state the editor shows
    // afterwards comes from loading the files.
    processor.row2Expanded = false;
    processor.editorScale = 100;
    processor.helpMode = false;

    auto editor = open();
    ASSERT_EQ (editor->getWidth(), 1078);
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (processor.loadPresetFile (files[i]));
        // One tick shows it all, without the second row's animation.
        tick (*editor);
        EXPECT_EQ (TessivarEditorProbe::row2Expanded (*editor), c.row2);
        EXPECT_FALSE (TessivarEditorProbe::row2Animating (*editor));
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_EQ (TessivarEditorProbe::helpButton (*editor).getToggleState(), c.help);
        // Loading stores the clamped scale in the processor too, not the value in the file.
        EXPECT_EQ (processor.editorScale.load(), juce::jlimit (75, 150, c.storedScale));
        // Twelve more ticks leave the height alone, so no animation follows the jump.
        tick (*editor, 12);
        EXPECT_EQ (editor->getHeight(), c.height) << "and stays";
    }

    // A file that does not load leaves the window as it is.
    processor.editorScale = 125;
    EXPECT_FALSE (processor.loadPresetFile (folder.text ("Broken.qfpd", "not a preset")));
    tick (*editor, 2);
    EXPECT_EQ (editor->getWidth(), 1078);
}

TEST_F (EditorTest, ThePresetBoxNamesAPresetOnlyWhileItIsTheOneHeard)
{
    // A sound that replaced the chosen preset by other means (the Load
    // button's file dialog, the host restoring a state) is not that preset:
    // the box then names none. Its own choices keep their names.
    // The files sit in the presets folder, where the box lists them.
    const auto folder = getPresetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    // Sets the drive and then saves, so Warm holds 33 and Soft holds 44.
    const auto save = [&] (const char* name, float drive)
    {
        setParameter ("tubeDrive", drive);
        const auto file = folder.getChildFile (name);
        processor.onSavePresetChosen (file);
        return file;
    };
    const auto warm = save ("Warm.qfpd", 33.0f);
    const auto soft = save ("Soft.qfpd", 44.0f);
    // The host state is captured with a drive of 50, which matches neither file.
    setParameter ("tubeDrive", 50.0f);
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    auto editor = open();
    auto& box = TessivarEditorProbe::presetBox (*editor);
    const auto idOf = [&] (const juce::String& text) { return TessivarEditorProbe::presetBoxIdOf (*editor, text); };
    ASSERT_GT (idOf ("Warm"), 0);
    tick (*editor);   // takes up the notice of the saves above

    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* named;   // "" for none
    };
    const Step steps[] = {
        { "a factory preset chosen in the box", [&] { box.setSelectedId (idOf ("Saturated"), juce::sendNotificationSync); },
          "Saturated" },
        { "a file loaded through the Load button", [&] { processor.onLoadPresetChosen (soft); }, "" },
        { "a file chosen in the box", [&] { box.setSelectedId (idOf ("Warm"), juce::sendNotificationSync); }, "Warm" },
        { "a state the host restores",
          [&] { processor.setStateInformation (hostState.getData(), (int) hostState.getSize()); }, "" },
        { "the file chosen again", [&] { box.setSelectedId (idOf ("Warm"), juce::sendNotificationSync); }, "Warm" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        tick (*editor, 3);
        // When no preset is named, the text is empty and the selected id is 0.
        EXPECT_EQ (box.getText(), juce::String (step.named));
        EXPECT_EQ (box.getSelectedId(), juce::String (step.named).isEmpty() ? 0 : idOf (step.named));
    }
    // The last step loaded Warm, so the drive ends at its 33.
    EXPECT_EQ (plainValue ("tubeDrive"), 33.0f);
    warm.deleteFile();
    soft.deleteFile();
}

TEST_F (EditorTest, EachCompareSlotKeepsTheNameOfItsPreset)
{
    auto editor = open();
    auto& box = TessivarEditorProbe::presetBox (*editor);
    tick (*editor);
    const auto choose = [&box] (int id) { box.setSelectedId (id, juce::sendNotificationSync); };
    // Entry ids in the box: 2 is a second factory entry and 3 is Saturated, as in the preset menu
    // test.
    const int gentle = 2, saturated = 3;

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int named;
    };
    // The slot changes four times in all, so the run ends on slot A, as the final check confirms.
    const Step steps[] = {
        { "a preset in slot A", [&] { choose (saturated); }, saturated },
        { "slot B, first heard: A's sound", [&] { editor->onAbSlotChanged(); }, saturated },
        { "another preset in slot B", [&] { choose (gentle); }, gentle },
        { "back to slot A", [&] { editor->onAbSlotChanged(); }, saturated },
        { "slot B again", [&] { editor->onAbSlotChanged(); }, gentle },
        { "B copied into A", [&] { editor->onAbCopyClicked(); }, gentle },
        { "slot A, now B's sound", [&] { editor->onAbSlotChanged(); }, gentle },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        tick (*editor, 3);
        EXPECT_EQ (box.getSelectedId(), step.named);
    }
    EXPECT_FALSE (processor.abStateBActive.load());
}

TEST_F (EditorTest, PressesStepTheCyclingButtonsMuteKnobsAndResetThePeakHold)
{
    setParameter ("hystSubLPF", 0.0f);
    auto editor = open();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    auto& subLpf = TessivarEditorProbe::subLpfButton (*editor);

    // Sub LPF: forwards 0 -> 1 -> 2 -> 0 with the left button, backwards with
    // the right, each press one undo step.
    struct Step { juce::ModifierKeys mods; float expected; };
    // Left presses go 0 → 1 → 2 → 0 and right presses go 0 → 2 → 1, wrapping at both ends.
    for (const auto& step : { Step { left, 1.0f }, Step { left, 2.0f }, Step { left, 0.0f }, Step { right, 2.0f },
                              Step { right, 1.0f } })
    {
        editor->mouseDown (WidgetTestSupport::mouseAt (subLpf, { 3.0f, 3.0f }, step.mods));
        EXPECT_FLOAT_EQ (plainValue ("hystSubLPF"), step.expected);
    }
    // One undo reverts only the last press (2 → 1), so each press is its own undo step.
    editor->onUndoClicked();
    EXPECT_FLOAT_EQ (plainValue ("hystSubLPF"), 2.0f);

    // Oversampling stays within what the rate allows.
    processor.maxOversamplingOrder = 1;
    setParameter ("oversample", 0.0f);
    auto& oversample = TessivarEditorProbe::oversampleButton (*editor);
    for (const float expected : { 1.0f, 0.0f, 1.0f })
    {
        editor->mouseDown (WidgetTestSupport::mouseAt (oversample, { 3.0f, 3.0f }, left));
        EXPECT_FLOAT_EQ (plainValue ("oversample"), expected);
    }

    // A right press mutes a knob (also through its value popup) and a second
    // one unmutes it; a left press does not.
    auto& expansion = TessivarEditorProbe::analogExpansionKnob (*editor);
    editor->mouseDown (WidgetTestSupport::mouseAt (expansion, { 3.0f, 3.0f }, left));
    EXPECT_FALSE (processor.muteExpansion.load());
    editor->mouseDown (WidgetTestSupport::mouseAt (expansion, { 3.0f, 3.0f }, right));
    EXPECT_TRUE (processor.muteExpansion.load());
    EXPECT_FALSE (expansion.isEnabled());
    // Hovering sets the popup's knob, so the right press on the popup acts on the expansion knob.
    TessivarEditorProbe::hover (*editor, &expansion);
    editor->mouseDown (WidgetTestSupport::mouseAt (TessivarEditorProbe::valuePopupLabel (*editor), { 1.0f, 1.0f }, right));
    EXPECT_FALSE (processor.muteExpansion.load());
    EXPECT_TRUE (expansion.isEnabled());

    // A press on the peak readout drops the held peaks.
    processor.outputPeakHold[0] = 0.9f;
    // The tick moves the 0.9 output peak into the shown slot 2, so the reset below has a non-zero
    // value to drop.
    tick (*editor);
    ASSERT_GT (TessivarEditorProbe::shownPeaks (*editor)[2], 0.5f);
    editor->mouseDown (WidgetTestSupport::mouseAt (TessivarEditorProbe::peakMeterHitArea (*editor), { 2.0f, 2.0f }, left));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (TessivarEditorProbe::shownPeaks (*editor)[i], 0.0f);
}

TEST_F (EditorTest, FirstProfessionalClickAsksFirstAndTheAnswerDecides)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the warning is a window of its own";
    // Runs the message loop long enough for the alert's asynchronous result callback to reach the
    // editor.
    const auto pump = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); };
    setParameter ("modelMode", 0.0f);
    auto editor = open();
    editor->setTopLeftPosition (200, 100);
    // On the desktop, the screen bounds of the editor and its warning are meaningful for the
    // centring check.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& toggle = TessivarEditorProbe::modelModeToggle (*editor);

    // Cancelled: the mode and the switch stay on Standard.
    editor->onModelModeToggleChanged (2);
    auto* warning = modalAlertOf (*editor);
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (toggle.getSelectedIndex(), 0);
    // Moving the warning away lets the next tick show that the editor recentres its dialog over
    // itself.
    warning->setTopLeftPosition (0, 0);
    tick (*editor);   // the editor keeps its own dialog centred over itself
    EXPECT_EQ (warning->getScreenBounds().getCentre(), editor->getScreenBounds().getCentre());
    warning->exitModalState (EditorDialogs::cancelled);
    pump();
    EXPECT_FLOAT_EQ (plainValue ("modelMode"), 0.0f);

    // Confirmed: Professional is written and shown.
    editor->onModelModeToggleChanged (2);
    warning = modalAlertOf (*editor);
    ASSERT_NE (warning, nullptr);
    warning->exitModalState (EditorDialogs::confirmed);
    pump();
    EXPECT_FLOAT_EQ (plainValue ("modelMode"), 2.0f);
    // Confirming Professional also writes standardMode 0.
    EXPECT_FLOAT_EQ (plainValue ("standardMode"), 0.0f);
    EXPECT_EQ (toggle.getSelectedIndex(), 2);

    // Once answered, the editor does not ask again.
    editor->onModelModeToggleChanged (0);
    editor->onModelModeToggleChanged (2);
    EXPECT_EQ (modalAlertOf (*editor), nullptr);
    EXPECT_FLOAT_EQ (plainValue ("modelMode"), 2.0f);

    // A new editor asks again; closing it with the warning open ends the
    // warning without writing the mode.
    setParameter ("modelMode", 0.0f);
    auto second = open();
    second->onModelModeToggleChanged (2);
    ASSERT_NE (modalAlertOf (*second), nullptr);
    // Destroying the editor with the warning still open ends it. The pump then confirms that no
    // modal component is left and the mode was never written.
    second.reset();
    pump();
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FLOAT_EQ (plainValue ("modelMode"), 0.0f);
}

TEST_F (EditorTest, DoubleClickOnTheValuePopupTypesTheHoveredKnobsValue)
{
    // The tube section is bypassed by default; its drive knob is live here.
    setParameter ("tubeBypass", 0.0f);
    auto editor = open();
    auto& knob = TessivarEditorProbe::tubeDriveKnob (*editor);
    auto& popup = TessivarEditorProbe::valuePopupLabel (*editor);
    // The value field's call-out box is looked for among the editor's own children.
    const auto callOutIn = [] (juce::Component& parent) -> juce::CallOutBox*
    {
        for (auto* child : parent.getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    };
    // Double-clicks the popup, takes the last text field in the call-out box, sets its text
    // without notification and sends the key. The loop run afterwards lets the box's results
    // arrive. An ASSERT inside this lambda returns from the lambda only.
    const auto typeInto = [&] (const juce::String& text, int key)
    {
        editor->mouseDoubleClick (WidgetTestSupport::mouseAt (popup, { 2.0f, 2.0f }));
        auto* box = callOutIn (*editor);
        ASSERT_NE (box, nullptr);
        juce::TextEditor* field = nullptr;
        for (auto* child : box->getChildren())
            if (auto* f = dynamic_cast<juce::TextEditor*> (child))
                field = f;
        ASSERT_NE (field, nullptr);
        field->setText (text, false);
        field->keyPressed (juce::KeyPress (key));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    };

    // Nothing without a hovered knob.
    editor->mouseDoubleClick (WidgetTestSupport::mouseAt (popup, { 2.0f, 2.0f }));
    EXPECT_EQ (callOutIn (*editor), nullptr);

    TessivarEditorProbe::hover (*editor, &knob);
    struct Case { const char* typed; int key; float expected; };
    // Typing 35 with Return stores 35. Typing −99 stores the range's low end, 0. Typing 80 with
    // Escape leaves the 0 from before.
    for (const auto& c : { Case { "35", juce::KeyPress::returnKey, 35.0f },
                           Case { "-99", juce::KeyPress::returnKey, 0.0f },    // clamped to the range
                           Case { "80", juce::KeyPress::escapeKey, 0.0f } })   // Escape keeps the value
    {
        typeInto (c.typed, c.key);
        EXPECT_FLOAT_EQ (plainValue ("tubeDrive"), c.expected) << c.typed;
    }

    // A disabled knob offers no field; an open field goes with the editor.
    knob.setEnabled (false);
    editor->mouseDoubleClick (WidgetTestSupport::mouseAt (popup, { 2.0f, 2.0f }));
    EXPECT_EQ (callOutIn (*editor), nullptr);
    knob.setEnabled (true);
    editor->mouseDoubleClick (WidgetTestSupport::mouseAt (popup, { 2.0f, 2.0f }));
    // The SafePointer clears when the box is deleted, which shows that destroying the editor
    // removed the open field.
    juce::Component::SafePointer<juce::Component> open = callOutIn (*editor);
    ASSERT_NE (open.getComponent(), nullptr);
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    EXPECT_EQ (open.getComponent(), nullptr);
}

TEST_F (EditorTest, AboutRowOpensTheAboutBoxThatGoesWithItsEditor)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "the about box is a window of its own";
    auto editor = open();
    editor->onSettingsClicked();
    // The About row is pressed through the panel, so the dialog comes from the row's action.
    ASSERT_TRUE (pressRow (TessivarEditorProbe::optionsPanel (*editor), "About"));
    auto* about = modalAlertOf (*editor);
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getName(), EditorDialogs::aboutTitle());
    // Destroying the editor must also end the About box it owns. The loop run gives the ending
    // time to land.
    juce::Component::SafePointer<juce::Component> open = about;
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    EXPECT_EQ (open.getComponent(), nullptr);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (EditorTest, HoverFollowsKnobsAndKeepsTheLastOneWhileValueEditIsOn)
{
    auto editor = open();
    auto& knob = TessivarEditorProbe::tubeDriveKnob (*editor);
    auto& popup = TessivarEditorProbe::valuePopupLabel (*editor);
    // In the knob's coordinates, so the exit is reported just outside its top-left corner.
    const auto outside = juce::Point<float> (-5.0f, -5.0f);   // just off the knob's corner

    for (const bool valueEdit : { false, true })
    {
        processor.showValues = valueEdit;
        editor->mouseEnter (WidgetTestSupport::mouseAt (knob, { 4.0f, 4.0f }));
        EXPECT_EQ (TessivarEditorProbe::hoveredKnob (*editor), &knob);
        // Entering the popup keeps the hovered knob, which is the one whose value it shows.
        editor->mouseEnter (WidgetTestSupport::mouseAt (popup, { 1.0f, 1.0f }));
        EXPECT_EQ (TessivarEditorProbe::hoveredKnob (*editor), &knob) << "the popup belongs to its knob";
        editor->mouseExit (WidgetTestSupport::mouseAt (knob, outside));
        // With Value Edit on, the knob stays hovered after the pointer leaves; with it off, the
        // hover clears.
        EXPECT_EQ (TessivarEditorProbe::hoveredKnob (*editor), valueEdit ? &knob : nullptr) << valueEdit;
        // Clears the hover so the next pass starts with none.
        TessivarEditorProbe::hover (*editor, nullptr);
    }

    // Turning "Value Edit" off lets go of the knob kept for it, which the
    // pointer has left: its popup goes.
    processor.showValues = true;
    editor->mouseEnter (WidgetTestSupport::mouseAt (knob, { 4.0f, 4.0f }));
    editor->mouseExit (WidgetTestSupport::mouseAt (knob, outside));
    // The first tick keeps the knob while Value Edit is on. After the flag is turned off, the next
    // tick lets it go.
    tick (*editor);
    ASSERT_EQ (TessivarEditorProbe::hoveredKnob (*editor), &knob);
    processor.showValues = false;
    tick (*editor);
    EXPECT_EQ (TessivarEditorProbe::hoveredKnob (*editor), nullptr);

    // A help-registered control is remembered until the pointer leaves it.
    auto& subLpf = TessivarEditorProbe::subLpfButton (*editor);
    editor->mouseEnter (WidgetTestSupport::mouseAt (subLpf, { 2.0f, 2.0f }));
    EXPECT_EQ (TessivarEditorProbe::lastHovered (*editor), &subLpf);
    editor->mouseExit (WidgetTestSupport::mouseAt (subLpf, outside));
    EXPECT_EQ (TessivarEditorProbe::lastHovered (*editor), nullptr);
}

TEST_F (EditorTest, ValuePopupShowsTheHoveredKnobsValueColouredByItsStageUnderIt)
{
    processor.row2Expanded = true;
    auto editor = open();
    // 1348 x 1062 is the 125 % size with the second row, so the popup's width is checked at that
    // scale.
    editor->setSize (1348, 1062);
    // The RMS levels set here are the ones each trim case expects its reading to carry: 0.5 for
    // the input side and 0.01 for the output side.
    processor.inputRmsLevel[1] = 0.5f;
    processor.outputRmsLevel[0] = 0.01f;
    auto& popup = TessivarEditorProbe::valuePopupLabel (*editor);

    struct Case
    {
        const char* knob;
        double value;
        ValuePopup::Role role;
        float level;   // of the knob's side, for the trims
    };
    const Case cases[] = {
        { "tubeDriveKnob", 100.0, ValuePopup::Role::position, 0.0f },
        { "lowShelfKnob", -3.0, ValuePopup::Role::shelf, 0.0f },
        { "inputTrimKnob", 0.0, ValuePopup::Role::signalLevel, 0.5f },
        { "outputTrimKnob", 0.0, ValuePopup::Role::signalLevel, 0.01f },
        { "clipDriveKnob", 50.0, ValuePopup::Role::clipper, 0.0f },
        // Inside its pop-over: placed under the knob's area in the editor.
        { "clipCeilingKnob", 50.0, ValuePopup::Role::clipper, 0.0f },
        { "dryWetKnob", 40.0, ValuePopup::Role::plain, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        // Finds the knob by its component name and treats it as a slider.
        auto& knob = static_cast<juce::Slider&> (*TessivarEditorProbe::named (*editor, c.knob));
        knob.setValue (c.value, juce::sendNotificationSync);
        editor->mouseEnter (WidgetTestSupport::mouseAt (knob, { 3.0f, 3.0f }));
        EXPECT_EQ (TessivarEditorProbe::hoveredKnob (*editor), &knob);
        // The popup text must be the knob's own text for its current value.
        EXPECT_EQ (popup.getText(), knob.getTextFromValue (knob.getValue()));

        ValuePopup::Reading reading;
        reading.value = knob.getValue();
        reading.rangeMaximum = knob.getMaximum();
        reading.level = c.level;
        // The colour is computed with the same ValuePopup function, so this checks that the editor
        // passes the right role and reading, not the colour formula.
        EXPECT_EQ (popup.findColour (juce::Label::textColourId), ValuePopup::textColour (c.role, reading));

        // Mapping the knob's bounds into the editor's space covers knobs inside the clipper
        // pop-over, whose popup is placed by their area in the editor.
        const auto knobArea = editor->getLocalArea (&knob, knob.getLocalBounds());
        EXPECT_EQ (popup.getBounds(), ValuePopup::bounds (knobArea, editor->getWidth()));
        EXPECT_EQ (popup.getWidth(), 88);   // 70 units of a 1348-pixel width: 87.5 and a little more
    }
}
