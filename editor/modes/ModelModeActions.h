#pragma once

#include "editor/modes/ModelModeRules.h"

class TessivarProcessor;

// The model-mode changes the user makes: a click on the mode switch, the
// confirmed Professional warning and the secret mode. "modelMode" and
// "standardMode" are written together, only here and only on a user's
// choice, as one change gesture and one undo step.
namespace ModelModeActions
{
// Writes a mode (and "standardMode" with it) as one user edit.
void writeMode (TessivarProcessor& processor, int mode);

// A click on segment `segment`: applies what the rules decide (a setMode
// outcome is written and remembered) and returns the outcome, so the caller
// can move the switch to `segmentOf (outcome.mode)` or, for
// askForConfirmation, keep it on `keepSegment` and open the warning.
ModelModeRules::ClickOutcome click (TessivarProcessor& processor, int segment, ModelModeRules::Memory& memory);

// The warning was answered with OK: remembered, and the Professional variant
// chosen and written. Returns that mode.
int confirmProfessional (TessivarProcessor& processor, ModelModeRules::Memory& memory);

// Stores the "Secret Mode" setting. Turning it off takes the secret variants
// back to their family's plain mode, as current mode and as remembered ones.
void setSecretMode (TessivarProcessor& processor, bool on, ModelModeRules::Memory& memory);

// The current "modelMode" value as a mode index.
int currentMode (const TessivarProcessor& processor);
} // namespace ModelModeActions
