// Edits made in the editor reach the host as one gesture and the undo
// history as one step, and settings changes mark the host's project as
// changed.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "editor/entry/UserEdit.h"
#include "processor/TessivarProcessor.h"

// One setParameters call with three IDs must send each parameter exactly one begin and one end
// gesture, and the three changes must undo and redo as a single step.
TEST (UserEdit, SeveralParametersAreOneGestureEachAndOneUndoStep)
{
    TessivarProcessor processor;
    auto& state = processor.apvts;
    EditRecorder recorder (processor);
    // modeBefore is taken from the fresh processor, so the check after the second undo holds
    // whatever the default mode is.
    const float modeBefore = plainValue (state, "modelMode");

    UserEdit::setParameters (state, { { "modelMode", 4.0f }, { "standardMode", 0.0f }, { "tubeDrive", 70.0f } });
    EXPECT_EQ (plainValue (state, "modelMode"), 4.0f);
    EXPECT_EQ (plainValue (state, "tubeDrive"), 70.0f);
    for (const auto* id : { "modelMode", "standardMode", "tubeDrive" })
    {
        EXPECT_EQ (recorder.gesturesOf (id).begins, 1) << id;
        EXPECT_EQ (recorder.gesturesOf (id).ends, 1) << id;
    }

    // A separate setParameter after the group call forms its own undo step, so the first undo
    // takes tubeDrive from 20 back to 70 and leaves modelMode at 4.
    UserEdit::setParameter (state, "tubeDrive", 20.0f);
    UserEdit::undo (state);
    EXPECT_EQ (plainValue (state, "tubeDrive"), 70.0f) << "the last edit is undone on its own";
    EXPECT_EQ (plainValue (state, "modelMode"), 4.0f);
    UserEdit::undo (state);
    // The second undo reaches the fresh processor's state, where tubeDrive is 50.
    EXPECT_EQ (plainValue (state, "tubeDrive"), 50.0f);
    EXPECT_EQ (plainValue (state, "modelMode"), modeBefore) << "the three values were one step";
    UserEdit::redo (state);
    EXPECT_EQ (plainValue (state, "modelMode"), 4.0f);
    EXPECT_EQ (plainValue (state, "tubeDrive"), 70.0f);
}

TEST (UserEdit, UndoRightAfterAKnobMoveUndoesThatMove)
{
    // A knob's attachment starts a new undo step and sets the parameter; the
    // tree hears of it only on its own timer, which has not run yet here.
    TessivarProcessor processor;
    auto& state = processor.apvts;
    UserEdit::setParameter (state, "tubeDrive", 60.0f);

    auto* drive = state.getParameter ("tubeDrive");
    // The transaction is started by hand, as the knob's attachment would. The first undo must
    // return to 60 rather than jump past it to 50, so a move that has so far reached only the
    // parameter is still undone alone.
    processor.undoManager.beginNewTransaction();
    drive->beginChangeGesture();
    drive->setValueNotifyingHost (drive->convertTo0to1 (80.0f));
    drive->endChangeGesture();

    UserEdit::undo (state);
    EXPECT_EQ (plainValue (state, "tubeDrive"), 60.0f);
    UserEdit::undo (state);
    EXPECT_EQ (plainValue (state, "tubeDrive"), 50.0f);
}

TEST (UserEdit, FlippingASwitchIsOneGesture)
{
    TessivarProcessor processor;
    EditRecorder recorder (processor);
    // hpfTight counts as on above 0.5, and the test starts from whatever its default is.
    const bool before = plainValue (processor.apvts, "hpfTight") > 0.5f;

    // flipParameter returns the switch's new state, which must match what the parameter then
    // reads.
    EXPECT_EQ (UserEdit::flipParameter (processor.apvts, "hpfTight"), ! before);
    EXPECT_EQ (plainValue (processor.apvts, "hpfTight") > 0.5f, ! before);
    EXPECT_EQ (recorder.gesturesOf ("hpfTight").begins, 1);
    EXPECT_EQ (recorder.gesturesOf ("hpfTight").ends, 1);

    UserEdit::undo (processor.apvts);
    EXPECT_EQ (plainValue (processor.apvts, "hpfTight") > 0.5f, before);
    // An unknown ID returns false instead of a new state.
    EXPECT_FALSE (UserEdit::flipParameter (processor.apvts, "noSuchParameter"));
}

TEST (UserEdit, SettingsAndMutesMarkTheProjectChanged)
{
    TessivarProcessor processor;
    EditRecorder recorder (processor);

    // setSetting and toggleSetting write the processor's own atomic settings, not parameters.
    // toggleSetting returns the new value, so true then false means muteLfo started off.
    UserEdit::setSetting (processor, processor.refLevel, 0);
    EXPECT_EQ (processor.refLevel.load(), 0);
    EXPECT_TRUE (UserEdit::toggleSetting (processor, processor.muteLfo));
    EXPECT_FALSE (UserEdit::toggleSetting (processor, processor.muteLfo));
    // Three changes are reported to the host: the setSetting and the two toggles, one each.
    EXPECT_EQ (recorder.nonParameterChanges, 3);
    EXPECT_EQ (recorder.totalBegins(), 0) << "settings are no parameter edits";
}
