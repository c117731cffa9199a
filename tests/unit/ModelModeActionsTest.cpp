// Model-mode changes made by the user: what is written, as how many
// gestures, and what is remembered.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "ResourceGaps.h"
#include "editor/entry/UserEdit.h"
#include "editor/modes/ModelModeActions.h"

using ModelModeRules::ClickOutcome;

namespace
{
void setMode (TessivarProcessor& processor, int mode)
{
    auto* parameter = processor.apvts.getParameter ("modelMode");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
}
} // namespace

// Starting in Hybrid (1), the steps go: clicking Hybrid again steps to 6, the first Professional
// click only asks and leaves 6 in place, Standard writes 0, and returning to Hybrid writes the
// remembered 6 rather than 1.
TEST (ModelModeActions, ASessionOfClicksWritesModeAndStandardModeTogether)
{
    TessivarProcessor processor;
    auto& state = processor.apvts;
    // A default memory has not shown the Professional warning, so the second step asks instead of
    // switching.
    ModelModeRules::Memory memory;
    setMode (processor, 1);
    // The recorder is built after the initial mode is set, so its gesture counts start at zero and
    // count only the clicks.
    EditRecorder recorder (processor);

    struct Step
    {
        const char* what;
        int segment;
        ClickOutcome::Kind kind;
        int expectedMode;
    };
    const Step steps[] = {
        { "Hybrid again", 1, ClickOutcome::setMode, 6 },
        { "first Professional asks", 2, ClickOutcome::askForConfirmation, 6 },
        { "Standard", 0, ClickOutcome::setMode, 0 },
        { "back to Hybrid restores Hybrid-", 1, ClickOutcome::setMode, 6 },
    };
    // Counts the steps that wrote. A request for confirmation writes nothing, so after the four
    // steps this is 3 and every gesture count must equal it.
    int writes = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const auto outcome = ModelModeActions::click (processor, step.segment, memory);
        EXPECT_EQ (outcome.kind, step.kind);
        EXPECT_EQ (ModelModeActions::currentMode (processor), step.expectedMode);
        EXPECT_EQ (plainValue (state, "standardMode"), step.expectedMode == 0 ? 1.0f : 0.0f);
        writes += step.kind == ClickOutcome::setMode ? 1 : 0;
        // Both parameters begin a gesture on each write, and modelMode's gesture is also ended, so
        // one click is one complete change of both.
        EXPECT_EQ (recorder.gesturesOf ("modelMode").begins, writes);
        EXPECT_EQ (recorder.gesturesOf ("standardMode").begins, writes);
        EXPECT_EQ (recorder.gesturesOf ("modelMode").ends, writes);
    }
    // The Hybrid family's last variant survives the detour through Standard.
    EXPECT_EQ (memory.lastHybridMode, 6);

    // Confirming the warning switches to Professional; later clicks go at once.
    EXPECT_EQ (ModelModeActions::confirmProfessional (processor, memory), 2);
    EXPECT_TRUE (memory.professionalWarningShown);
    EXPECT_EQ (ModelModeActions::currentMode (processor), 2);
    EXPECT_EQ (plainValue (state, "standardMode"), 0.0f);
    // Leaving the Professional family first makes the next segment-2 click a family change, which
    // now switches without asking.
    ModelModeActions::click (processor, 0, memory);
    EXPECT_EQ (ModelModeActions::click (processor, 2, memory).kind, ClickOutcome::setMode);

    // Each write was one undo step of both parameters.
    UserEdit::undo (state);
    // One undo step reverts the last write, the move back to Professional, and restores mode 0 and
    // standardMode 1 together.
    EXPECT_EQ (ModelModeActions::currentMode (processor), 0);
    EXPECT_EQ (plainValue (state, "standardMode"), 1.0f);
}

TEST (ModelModeActions, StandardAndProfessionalPlusRoundTripRestoresTheVariant)
{
    TessivarProcessor processor;
    ModelModeRules::Memory memory;
    memory.professionalWarningShown = true;
    processor.proPlusEnabled = true;
    setMode (processor, 2);

    // With the secret mode on and the warning already shown, clicking the segment of the current
    // mode steps 2 to 3. After Standard, returning to Professional picks that remembered 3.
    ModelModeActions::click (processor, 2, memory);
    ASSERT_EQ (ModelModeActions::currentMode (processor), 3);
    ModelModeActions::click (processor, 0, memory);
    ModelModeActions::click (processor, 2, memory);
    EXPECT_EQ (ModelModeActions::currentMode (processor), 3);
}

TEST (ModelModeActions, SecretModeOffLeavesNoSecretVariantBehind)
{
    struct Case
    {
        int mode;
        int expectedMode;
        int expectedModeWrites;
    };
    // Extreme (4) falls back to 2 and Hybrid+ (5) to 6, each with one modelMode write. Modes 6 and
    // 0 are left as they are and write nothing.
    for (const auto& c : { Case { 4, 2, 1 }, Case { 5, 6, 1 }, Case { 6, 6, 0 }, Case { 0, 0, 0 } })
    {
        SCOPED_TRACE (c.mode);
        TessivarProcessor processor;
        processor.proPlusEnabled = true;
        setMode (processor, c.mode);
        // The fields are lastHybridMode, lastProfessionalMode and professionalWarningShown, so
        // both remembered variants start as secret ones.
        ModelModeRules::Memory memory { 5, 4, true };
        EditRecorder recorder (processor);

        ModelModeActions::setSecretMode (processor, false, memory);
        EXPECT_FALSE (processor.proPlusEnabled.load());
        // Clearing the flag counts as one non-parameter change whether or not the mode is
        // rewritten.
        EXPECT_EQ (recorder.nonParameterChanges, 1);
        EXPECT_EQ (ModelModeActions::currentMode (processor), c.expectedMode);
        EXPECT_EQ (recorder.gesturesOf ("modelMode").begins, c.expectedModeWrites);
        // The remembered secret variants become 6 and 2 in every case, even when the current mode
        // was already outside them.
        EXPECT_EQ (memory.lastHybridMode, 6);
        EXPECT_EQ (memory.lastProfessionalMode, 2);
    }
    TessivarProcessor processor;
    ModelModeRules::Memory memory;
    EditRecorder recorder (processor);
    ModelModeActions::setSecretMode (processor, true, memory);
    EXPECT_TRUE (processor.proPlusEnabled.load());
    EXPECT_EQ (recorder.totalBegins(), 0) << "turning it on changes no parameter";
}

TEST (ModelModeActions, StepsSkipNetworksThatDidNotLoad)
{
    // The missing documents must be removed before the processor is built so that it loads without
    // them. They stay removed for the whole test.
    const WithoutResources gaps (unite ({ hybridDocuments(), extremeDocuments() }));
    TessivarProcessor processor;
    processor.proPlusEnabled = true;
    ModelModeRules::Memory memory;
    memory.professionalWarningShown = true;

    setMode (processor, 6);
    // From 6 the Hybrid family steps to 1, which is missing. With no other variant to go to, the
    // click does nothing.
    EXPECT_EQ (ModelModeActions::click (processor, 1, memory).kind, ClickOutcome::nothing);
    EXPECT_EQ (ModelModeActions::currentMode (processor), 6);

    setMode (processor, 3);
    // From 3 the next step would be Extreme (4). Because it is missing, the step wraps back to 2.
    ModelModeActions::click (processor, 2, memory);
    EXPECT_EQ (ModelModeActions::currentMode (processor), 2) << "Extreme is missing";
}
