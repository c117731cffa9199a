#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

class TessivarProcessor;

// How the three-segment model-mode switch maps onto the seven model modes
// (0 Standard, 1 Hybrid, 2 Professional, 3 Professional+, 4 Extreme,
// 5 Hybrid+, 6 Hybrid-): the families, their variants and colours, and which
// variants can be chosen with the networks that actually loaded. Pure
// functions of their arguments, so the editor's click handling, its timer
// and the options menu agree on one set of rules.
namespace ModelModeRules
{
enum Segment : int
{
    standardSegment = 0,
    hybridSegment = 1,
    professionalSegment = 2
};

// Which variants have a loaded network bank (its tube or its transformer
// half is enough). Standard and Professional need none: without networks
// their stages fall back on their own.
struct Availability
{
    bool hybrid = false;           // 10 x 16 FiLM
    bool hybridPlus = false;       // 20 x 24 FiLM
    bool hybridMinus = false;      // 10 x 8 FiLM
    bool professionalPlus = false; // 64-unit LSTM
    bool extreme = false;          // 96-unit LSTM

    static Availability of (const TessivarProcessor& processor);
    static Availability all();

    bool has (int mode) const;
    // The Hybrid segment is offered when any FiLM bank loaded.
    bool anyHybrid() const { return hybrid || hybridPlus || hybridMinus; }
};

// "modelMode" raw value to a mode index, 0..6.
int modeFromRaw (float rawValue);

// 0 for Standard, 1 for the Hybrid family, 2 for the Professional family.
int segmentOf (int mode);

// What a click on segment `segment` of the switch does.
struct ClickOutcome
{
    enum Kind
    {
        nothing,            // the mode stays
        setMode,            // write `mode` (a variant step or a family change)
        askForConfirmation  // first Professional in this editor: warn, keep the switch on `keepSegment`
    };
    Kind kind = nothing;
    int mode = -1;
    int keepSegment = 0;
};

// State the click rules read besides the mode itself.
struct Memory
{
    int lastHybridMode = 6;
    int lastProfessionalMode = 2;
    bool professionalWarningShown = false;
};

// A click on the current segment steps its variants (Hybrid -> Hybrid+ ->
// Hybrid- -> Hybrid, Hybrid+ only with the secret mode; Professional ->
// Professional+ -> Extreme -> Professional, only with the secret mode),
// skipping variants whose networks did not load. A click on another segment
// goes to that family's remembered variant. On `setMode` the caller stores
// the new variant in the memory (`remember`).
ClickOutcome onSegmentClicked (int segment, int currentMode, bool secretMode, const Memory& memory,
                               const Availability& availability);

// The variant a family segment selects: the remembered one when loaded, else
// the family's plain mode (Hybrid, Professional).
int familyMode (int segment, const Memory& memory, const Availability& availability);

// The mode the confirmed Professional warning selects.
int confirmedProfessionalMode (const Memory& memory, const Availability& availability);

// Records a chosen mode as its family's remembered variant.
void remember (int mode, Memory& memory);

// Turning the secret mode off: Hybrid+ goes back to Hybrid- and
// Professional+ and Extreme to Professional, both as the current mode (the
// result; -1 when the mode stays) and as the remembered variants, whatever
// the current mode. A Hybrid- without its network gives Hybrid.
int secretModeTurnedOff (int currentMode, Memory& memory, const Availability& availability);

// What the switch shows: the labels of the three segments and the lit colour
// of each, for the current mode and the remembered variants.
struct SwitchLook
{
    std::array<juce::String, 3> labels;
    std::array<juce::Colour, 3> colours;
};
SwitchLook switchLook (int mode, const Memory& memory);

// "standardMode" follows "modelMode": 1 for Standard, else 0.
inline float standardModeValueFor (int mode) { return mode == 0 ? 1.0f : 0.0f; }
} // namespace ModelModeRules
