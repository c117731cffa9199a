// The model-mode switch's rules: which click leads to which mode with which
// networks loaded, what the secret mode's end does, and what the switch shows.

#include <gtest/gtest.h>

#include "ResourceGaps.h"
#include "editor/modes/ModelModeRules.h"

using namespace ModelModeRules;

namespace
{
// Starts from a default Availability and ORs in the flag of each listed mode: 1 hybrid, 3
// professionalPlus, 4 extreme, 5 hybridPlus, 6 hybridMinus. Other numbers set nothing, so only ({
// 1, 6 }) offers just Hybrid and Hybrid- and only ({}) adds no flag.
Availability only (std::initializer_list<int> modes)
{
    Availability a;
    for (const int mode : modes)
    {
        a.hybrid |= mode == 1;
        a.professionalPlus |= mode == 3;
        a.extreme |= mode == 4;
        a.hybridPlus |= mode == 5;
        a.hybridMinus |= mode == 6;
    }
    return a;
}

// Gives kinds as text so that a failed EXPECT_STREQ prints readable names. The trailing "?" covers
// a value outside the enum.
const char* kindName (ClickOutcome::Kind kind)
{
    switch (kind)
    {
        case ClickOutcome::nothing: return "nothing";
        case ClickOutcome::setMode: return "setMode";
        case ClickOutcome::askForConfirmation: return "ask";
    }
    return "?";
}
} // namespace

// The table shows repeat clicks stepping within a family: Hybrid 1→6→1 without the secret mode,
// 1→5→6→1 with it, and Professional 2→3→4→2 only with it. A missing target is skipped. When
// skipping returns to the current mode, the result is nothing. A click on another family restores
// its remembered variant, or its base mode 1 or 2 when that variant is missing.
TEST (ModelModeRules, ClicksOnTheSwitch)
{
    // fresh is a default memory. confirmed has shown the warning. rememberedPlus also remembers 3
    // and 5 as the last variants.
    const Memory fresh;
    Memory confirmed;
    confirmed.professionalWarningShown = true;
    Memory rememberedPlus = confirmed;
    rememberedPlus.lastProfessionalMode = 3;
    rememberedPlus.lastHybridMode = 5;

    struct Case
    {
        const char* what;
        int segment, mode;
        bool secret;
        Memory memory;
        Availability availability;
        ClickOutcome::Kind kind;
        // For outcomes other than setMode this is -1 and is never checked.
        int expectedMode; // for setMode
    };
    const Case cases[] = {
        { "Hybrid- again, Hybrid missing", 1, 6, false, fresh, only ({ 6 }), ClickOutcome::nothing, -1 },
        { "Hybrid- again", 1, 6, false, fresh, Availability::all(), ClickOutcome::setMode, 1 },
        { "Hybrid again without secret", 1, 1, false, fresh, Availability::all(), ClickOutcome::setMode, 6 },
        { "Hybrid again with secret", 1, 1, true, fresh, Availability::all(), ClickOutcome::setMode, 5 },
        { "Hybrid again with secret, Hybrid+ missing", 1, 1, true, fresh, only ({ 1, 6 }), ClickOutcome::setMode, 6 },
        { "Hybrid+ again", 1, 5, true, fresh, Availability::all(), ClickOutcome::setMode, 6 },
        // Stepping never lands on a variant whose networks are missing.
        { "Hybrid again, Hybrid- missing", 1, 1, false, fresh, only ({ 1 }), ClickOutcome::nothing, -1 },
        { "Hybrid+ again, Hybrid- missing", 1, 5, true, fresh, only ({ 1, 5 }), ClickOutcome::setMode, 1 },
        { "Professional again without secret", 2, 2, false, confirmed, Availability::all(), ClickOutcome::nothing, -1 },
        { "Professional again with secret", 2, 2, true, confirmed, Availability::all(), ClickOutcome::setMode, 3 },
        { "Professional+ again", 2, 3, true, confirmed, Availability::all(), ClickOutcome::setMode, 4 },
        { "Professional+ again, Extreme missing", 2, 3, true, confirmed, only ({ 3 }), ClickOutcome::setMode, 2 },
        { "Extreme again", 2, 4, true, confirmed, Availability::all(), ClickOutcome::setMode, 2 },
        { "Professional again, Professional+ missing", 2, 2, true, confirmed, only ({}), ClickOutcome::nothing, -1 },
        { "Standard again", 0, 0, true, fresh, Availability::all(), ClickOutcome::nothing, -1 },
        { "to Standard", 0, 4, false, confirmed, Availability::all(), ClickOutcome::setMode, 0 },
        { "to Hybrid, fresh memory", 1, 0, false, fresh, Availability::all(), ClickOutcome::setMode, 6 },
        { "to Hybrid, remembered Hybrid+", 1, 0, true, rememberedPlus, Availability::all(), ClickOutcome::setMode, 5 },
        { "to Hybrid, remembered Hybrid+ missing", 1, 0, true, rememberedPlus, only ({ 1 }), ClickOutcome::setMode, 1 },
        { "to Hybrid, only Hybrid- loaded", 1, 0, false, Memory { 1, 2, false }, only ({ 6 }), ClickOutcome::setMode, 6 },
        { "first Professional", 2, 1, false, fresh, Availability::all(), ClickOutcome::askForConfirmation, -1 },
        { "to Professional, confirmed", 2, 0, false, confirmed, Availability::all(), ClickOutcome::setMode, 2 },
        { "to Professional, remembered Professional+", 2, 0, false, rememberedPlus, Availability::all(),
          ClickOutcome::setMode, 3 },
        { "to Professional, remembered Professional+ missing", 2, 0, false, rememberedPlus, only ({}),
          ClickOutcome::setMode, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The outcome depends only on the arguments: the segment clicked, the current mode, the
        // secret flag, the memory and which networks loaded.
        const auto outcome = onSegmentClicked (c.segment, c.mode, c.secret, c.memory, c.availability);
        EXPECT_STREQ (kindName (outcome.kind), kindName (c.kind));
        if (c.kind == ClickOutcome::setMode)
        {
            EXPECT_EQ (outcome.mode, c.expectedMode);
            // keepSegment follows the new mode, so the switch moves to the family of the result.
            // Example: setting 5 keeps segment 1.
            EXPECT_EQ (outcome.keepSegment, segmentOf (c.expectedMode));
        }
        if (c.kind == ClickOutcome::askForConfirmation)
        {
            // When the click only asks, keepSegment stays on the segment of the current mode until
            // the warning is confirmed.
            EXPECT_EQ (outcome.keepSegment, segmentOf (c.mode)) << "the switch stays where it was";
        }
    }
}

// The remembered variant is used when available and otherwise 2. Example: remembered 4 with only 3
// loaded gives 2, not the neighbouring 3.
TEST (ModelModeRules, ConfirmedWarningChoosesTheRememberedProfessionalVariant)
{
    struct Case
    {
        int remembered;
        Availability availability;
        int expected;
    };
    for (const auto& c : { Case { 2, Availability::all(), 2 }, Case { 3, Availability::all(), 3 },
                           Case { 4, Availability::all(), 4 }, Case { 4, only ({ 3 }), 2 }, Case { 3, only ({ 4 }), 2 } })
    {
        Memory memory;
        memory.lastProfessionalMode = c.remembered;
        EXPECT_EQ (confirmedProfessionalMode (memory, c.availability), c.expected) << c.remembered;
    }
}

// secretModeTurnedOff returns the mode to switch to, or -1 when the current mode may stay. It
// rewrites any remembered secret variant to its family's ordinary one: Hybrid+ to 6, or to 1 when
// Hybrid- is missing, and 3 or 4 to 2.
TEST (ModelModeRules, SecretModeOffReturnsSecretVariantsToTheirFamilyWhateverTheCurrentMode)
{
    struct Case
    {
        int mode, lastHybrid, lastProfessional;
        Availability availability;
        int expectedMode, expectedLastHybrid, expectedLastProfessional;
    };
    const Case cases[] = {
        { 4, 6, 4, Availability::all(), 2, 6, 2 },
        { 3, 6, 3, Availability::all(), 2, 6, 2 },
        { 5, 5, 2, Availability::all(), 6, 6, 2 },
        { 6, 6, 2, Availability::all(), -1, 6, 2 },
        { 1, 1, 2, Availability::all(), -1, 1, 2 },
        { 2, 6, 2, Availability::all(), -1, 6, 2 },
        // Remembered secret variants are forgotten even while another family is on.
        { 0, 5, 4, Availability::all(), -1, 6, 2 },
        { 1, 5, 3, Availability::all(), -1, 6, 2 },
        // Without Hybrid- loaded, Hybrid+ goes back to Hybrid.
        { 5, 5, 2, only ({ 1, 5 }), 1, 1, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.lastHybrid) + " " + juce::String (c.lastProfessional));
        // The third field, the warning flag, is set but takes no part in the expected values.
        Memory memory { c.lastHybrid, c.lastProfessional, true };
        EXPECT_EQ (secretModeTurnedOff (c.mode, memory, c.availability), c.expectedMode);
        EXPECT_EQ (memory.lastHybridMode, c.expectedLastHybrid);
        EXPECT_EQ (memory.lastProfessionalMode, c.expectedLastProfessional);
    }
}

// Segment 0 is fixed. Segments 1 and 2 show the current mode when it belongs to their family and
// the remembered variant otherwise. Example: mode 3 with lastHybrid 1 shows Hybrid and
// Professional+, while mode 0 with 5 and 4 shows Hybrid+ and Extreme.
TEST (ModelModeRules, SwitchShowsTheCurrentOrRememberedVariantOfEachFamily)
{
    struct Case
    {
        int mode, lastHybrid, lastProfessional;
        const char* hybridLabel;
        juce::uint32 hybridColour;
        const char* professionalLabel;
        juce::uint32 professionalColour;
    };
    const Case cases[] = {
        { 0, 6, 2, "Hybrid-", 0xff1976d2, "Professional", 0xffff8800 },
        { 1, 6, 2, "Hybrid", 0xff4db6ac, "Professional", 0xffff8800 },
        { 5, 6, 2, "Hybrid+", 0xffffc107, "Professional", 0xffff8800 },
        { 3, 1, 2, "Hybrid", 0xff4db6ac, "Professional+", 0xffe91e70 },
        { 0, 5, 4, "Hybrid+", 0xffffc107, "Extreme", 0xffe53935 },
        { 6, 5, 3, "Hybrid-", 0xff1976d2, "Professional+", 0xffe91e70 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto look = switchLook (c.mode, Memory { c.lastHybrid, c.lastProfessional, false });
        EXPECT_EQ (look.labels[0], "Standard");
        EXPECT_EQ (look.colours[0], juce::Colour (0xff4fc3f7));
        EXPECT_EQ (look.labels[1], c.hybridLabel);
        EXPECT_EQ (look.colours[1], juce::Colour (c.hybridColour));
        EXPECT_EQ (look.labels[2], c.professionalLabel);
        EXPECT_EQ (look.colours[2], juce::Colour (c.professionalColour));
    }
}

// Modes 2 to 4 belong to the Professional segment and 5 and 6 to Hybrid. A negative mode maps to
// Standard. modeFromRaw rounds to the nearest mode, so 2.5 gives 3, and caps above at 6.
// standardModeValueFor gives 1 for mode 0 and 0 for mode 6.
TEST (ModelModeRules, SegmentsAndRawValues)
{
    const int segments[] = { 0, 1, 2, 2, 2, 1, 1 };
    for (int mode = 0; mode < 7; ++mode)
        EXPECT_EQ (segmentOf (mode), segments[mode]) << mode;
    EXPECT_EQ (segmentOf (-3), 0);
    EXPECT_EQ (modeFromRaw (2.49f), 2);
    EXPECT_EQ (modeFromRaw (2.5f), 3);
    EXPECT_EQ (modeFromRaw (9.0f), 6);
    EXPECT_EQ (standardModeValueFor (0), 1.0f);
    EXPECT_EQ (standardModeValueFor (6), 0.0f);
}

// With every resource present, each flag is true. The cases below then remove documents and
// compare each flag on its own.
TEST (ModelModeRules, AvailabilityFollowsTheNetworksThatLoaded)
{
    {
        TessivarProcessor complete;
        const auto a = Availability::of (complete);
        EXPECT_TRUE (a.hybrid && a.hybridPlus && a.hybridMinus && a.professionalPlus && a.extreme);
    }
    struct Case
    {
        const char* what;
        std::set<std::string> missing;
        Availability expected;
    };
    const Case cases[] = {
        { "no FiLM banks", unite ({ hybridDocuments(), hybridPlusDocuments(), hybridMinusDocuments() }),
          only ({ 3, 4 }) },
        { "no 64- and 96-unit networks", unite ({ professionalPlusDocuments(), extremeDocuments() }),
          only ({ 1, 5, 6 }) },
        // One half of a bank is enough to offer it.
        { "Hybrid+ tube only", { "film_trans_A_plus_json", "film_trans_B_plus_json" }, Availability::all() },
        { "Hybrid- missing", hybridMinusDocuments(), only ({ 1, 3, 4, 5 }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The gaps object lives inside the loop, so each processor is built with only its own
        // case's documents missing, and they come back at the end of the iteration.
        const WithoutResources gaps (c.missing);
        TessivarProcessor processor;
        const auto a = Availability::of (processor);
        EXPECT_EQ (a.hybrid, c.expected.hybrid);
        EXPECT_EQ (a.hybridPlus, c.expected.hybridPlus);
        EXPECT_EQ (a.hybridMinus, c.expected.hybridMinus);
        EXPECT_EQ (a.professionalPlus, c.expected.professionalPlus);
        EXPECT_EQ (a.extreme, c.expected.extreme);
        EXPECT_EQ (a.anyHybrid(), c.expected.anyHybrid());
        // Modes 0 and 2 have no flag in Availability, yet has reports them available in every
        // case.
        for (const int mode : { 0, 2 })
            EXPECT_TRUE (a.has (mode)) << "Standard and Professional are never refused";
    }
}
