/*
 * Turns the user's mode choices into parameter writes. Each entry point reads the loaded networks
 * through Availability::of, lets ModelModeRules decide, updates the caller's Memory and then
 * writes the result through writeMode.
 */
#include "editor/modes/ModelModeActions.h"

#include "editor/entry/UserEdit.h"
#include "processor/TessivarProcessor.h"

namespace ModelModeActions
{
int currentMode (const TessivarProcessor& processor)
{
    return ModelModeRules::modeFromRaw (rawValue (processor.modelModeParam));
}

void writeMode (TessivarProcessor& processor, int mode)
{
    // Both values go in one setParameters call, so the pair lands as one edit. Mode 0 gives
    // "standardMode" 1, and any other mode gives 0.
    UserEdit::setParameters (processor.apvts, { { "modelMode", (float) mode },
                                                { "standardMode", ModelModeRules::standardModeValueFor (mode) } });
}

ModelModeRules::ClickOutcome click (TessivarProcessor& processor, int segment, ModelModeRules::Memory& memory)
{
    const auto outcome = ModelModeRules::onSegmentClicked (segment, currentMode (processor),
                                                           processor.proPlusEnabled.load(), memory,
                                                           ModelModeRules::Availability::of (processor));
    if (outcome.kind == ModelModeRules::ClickOutcome::setMode)
    {
        // Remembered before the write, so leaving this family and clicking back returns to this
        // variant.
        ModelModeRules::remember (outcome.mode, memory);
        writeMode (processor, outcome.mode);
    }
    return outcome;
}

int confirmProfessional (TessivarProcessor& processor, ModelModeRules::Memory& memory)
{
    // Set first, so later Professional clicks go straight to familyMode without asking again.
    memory.professionalWarningShown = true;
    const int mode = ModelModeRules::confirmedProfessionalMode (memory, ModelModeRules::Availability::of (processor));
    writeMode (processor, mode);
    return mode;
}

void setSecretMode (TessivarProcessor& processor, bool on, ModelModeRules::Memory& memory)
{
    UserEdit::setSetting (processor, processor.proPlusEnabled, on);
    if (on)
        return;
    const int mode = ModelModeRules::secretModeTurnedOff (currentMode (processor), memory,
                                                          ModelModeRules::Availability::of (processor));
    if (mode >= 0)
        writeMode (processor, mode);
}
} // namespace ModelModeActions
