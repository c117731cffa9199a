/*
 * Decides what each click on the three-segment switch does, and keeps no state of its own.
 * Availability::of reads which banks loaded, and onSegmentClicked and familyMode pick a mode from
 * that, the current mode and the caller's Memory. onSegmentClicked only reads the Memory, so
 * callers apply remember after a setMode outcome. secretModeTurnedOff resets it, and switchLook
 * turns mode and Memory into labels and colours.
 */
#include "editor/modes/ModelModeRules.h"

#include "editor/look/Palette.h"
#include "processor/TessivarProcessor.h"

namespace ModelModeRules
{
namespace
{
template <typename Bank>
bool loaded (const Bank& bank)
{
    return bank.tubeLoaded || bank.transLoaded;
}

bool isHybridVariant (int mode) { return mode == 1 || mode == 5 || mode == 6; }
bool isProfessionalVariant (int mode) { return mode >= 2 && mode <= 4; }

// The next Hybrid variant of the cycle Hybrid -> Hybrid+ -> Hybrid- that has
// its network; -1 when none but the current one does.
int nextHybridVariant (int mode, bool secretMode, const Availability& availability)
{
    // Example: on mode 1 with the secret mode off and no Hybrid- bank, -1 comes back and the click
    // does nothing. Hybrid+ is reached only from 1 with the secret mode on.
    switch (mode)
    {
        case 6: return availability.hybrid ? 1 : -1;
        case 1:
            if (secretMode && availability.hybridPlus)
                return 5;
            return availability.hybridMinus ? 6 : -1;
        case 5:
            if (availability.hybridMinus)
                return 6;
            return availability.hybrid ? 1 : -1;
        default: return -1;
    }
}

int nextProfessionalVariant (int mode, const Availability& availability)
{
    // Professional needs no network, so 3 falls back to 2 when Extreme did not load, and 4 always
    // returns to 2. Only 2 can end the cycle, when Professional+ is missing.
    switch (mode)
    {
        case 2: return availability.professionalPlus ? 3 : -1;
        case 3: return availability.extreme ? 4 : 2;
        case 4: return 2;
        default: return -1;
    }
}
} // namespace

Availability Availability::of (const TessivarProcessor& processor)
{
    Availability availability;
    availability.hybrid = loaded (processor.filmBank);
    availability.hybridPlus = loaded (processor.filmPlusBank);
    availability.hybridMinus = loaded (processor.film10L8Bank);
    availability.professionalPlus = loaded (processor.lstm64Bank);
    availability.extreme = loaded (processor.lstm96Bank);
    return availability;
}

Availability Availability::all()
{
    return { true, true, true, true, true };
}

bool Availability::has (int mode) const
{
    switch (mode)
    {
        // Standard and Professional run without networks, so they are always available. An index
        // outside 0..6 is not.
        case 0:
        case 2: return true;
        case 1: return hybrid;
        case 3: return professionalPlus;
        case 4: return extreme;
        case 5: return hybridPlus;
        case 6: return hybridMinus;
        default: return false;
    }
}

int modeFromRaw (float rawValue)
{
    // Adding 0.5 before truncating rounds to nearest, and the clamp follows: 2.4 gives 2, 2.5
    // gives 3, and -0.7 truncates to 0.
    return juce::jlimit (0, 6, (int) (rawValue + 0.5f));
}

int segmentOf (int mode)
{
    if (isHybridVariant (mode))
        return hybridSegment;
    return juce::jlimit (0, 2, mode);
}

ClickOutcome onSegmentClicked (int segment, int currentMode, bool secretMode, const Memory& memory,
                               const Availability& availability)
{
    const int current = segmentOf (currentMode);
    // A click on the segment already lit steps within its family. Standard has no variants, so
    // next stays -1 and nothing happens.
    if (segment == current)
    {
        int next = -1;
        if (segment == hybridSegment)
            next = nextHybridVariant (currentMode, secretMode, availability);
        else if (segment == professionalSegment && secretMode)
            next = nextProfessionalVariant (currentMode, availability);

        if (next < 0 || next == currentMode)
            return {};
        return { ClickOutcome::setMode, next, segmentOf (next) };
    }

    // Reached only on a change of family, so stepping within Professional never asks. keepSegment
    // is the current segment, so the switch stays put.
    if (segment == professionalSegment && ! memory.professionalWarningShown)
        return { ClickOutcome::askForConfirmation, -1, current };

    const int mode = familyMode (segment, memory, availability);
    return { ClickOutcome::setMode, mode, segmentOf (mode) };
}

int familyMode (int segment, const Memory& memory, const Availability& availability)
{
    if (segment == hybridSegment)
    {
        const int remembered = memory.lastHybridMode;
        if ((remembered == 5 || remembered == 6) && availability.has (remembered))
            return remembered;
        // The segment is only offered with some FiLM bank loaded; prefer one
        // that is over a plain Hybrid that would fall back.
        if (! availability.hybrid && availability.hybridMinus)
            return 6;
        // Example: with only Hybrid- loaded and memory holding 1, the result is 6. With only
        // Hybrid loaded, the result is 1 even when memory holds the default 6.
        return 1;
    }
    if (segment == professionalSegment)
    {
        const int remembered = memory.lastProfessionalMode;
        if ((remembered == 3 || remembered == 4) && availability.has (remembered))
            return remembered;
        return 2;
    }
    return 0;
}

int confirmedProfessionalMode (const Memory& memory, const Availability& availability)
{
    return familyMode (professionalSegment, memory, availability);
}

void remember (int mode, Memory& memory)
{
    if (isHybridVariant (mode))
        memory.lastHybridMode = mode;
    else if (isProfessionalVariant (mode))
        memory.lastProfessionalMode = mode;
}

int secretModeTurnedOff (int currentMode, Memory& memory, const Availability& availability)
{
    // Hybrid- is preferred, and plain Hybrid is chosen only when Hybrid- did not load but Hybrid
    // did. With neither loaded the result is 6.
    const int plainHybrid = availability.hybridMinus || ! availability.hybrid ? 6 : 1;
    // The remembered variants are reset first, whatever the current mode, so a later family click
    // cannot return to a secret variant.
    if (memory.lastHybridMode == 5)
        memory.lastHybridMode = plainHybrid;
    if (memory.lastProfessionalMode == 3 || memory.lastProfessionalMode == 4)
        memory.lastProfessionalMode = 2;

    if (currentMode == 5)
    {
        memory.lastHybridMode = plainHybrid;
        return plainHybrid;
    }
    if (currentMode == 3 || currentMode == 4)
    {
        memory.lastProfessionalMode = 2;
        return 2;
    }
    return -1;
}

SwitchLook switchLook (int mode, const Memory& memory)
{
    // The Hybrid segment shows the current variant when in that family, else a remembered 5 or 6,
    // else plain Hybrid. With a default Memory it reads Hybrid- before any choice.
    int hybrid = 1;
    if (isHybridVariant (mode))
        hybrid = mode;
    else if (memory.lastHybridMode == 5 || memory.lastHybridMode == 6)
        hybrid = memory.lastHybridMode;

    int professional = 2;
    if (isProfessionalVariant (mode))
        professional = mode;
    else if (isProfessionalVariant (memory.lastProfessionalMode))
        professional = memory.lastProfessionalMode;

    SwitchLook look;
    look.labels[0] = "Standard";
    look.colours[0] = Palette::accentColour;

    switch (hybrid)
    {
        case 5: look.labels[1] = "Hybrid+"; look.colours[1] = juce::Colour (0xffffc107); break;
        case 6: look.labels[1] = "Hybrid-"; look.colours[1] = juce::Colour (0xff1976d2); break;
        default: look.labels[1] = "Hybrid"; look.colours[1] = juce::Colour (0xff4db6ac); break;
    }
    switch (professional)
    {
        case 3: look.labels[2] = "Professional+"; look.colours[2] = juce::Colour (0xffe91e70); break;
        case 4: look.labels[2] = "Extreme"; look.colours[2] = juce::Colour (0xffe53935); break;
        default: look.labels[2] = "Professional"; look.colours[2] = juce::Colour (0xffff8800); break;
    }
    return look;
}
} // namespace ModelModeRules
