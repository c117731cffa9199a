/*
 * Checks the factory preset list against the table below and the A/B compare slots, through the
 * processor's state helpers. Each preset is applied to a processor that was made non-default
 * first. Every listed parameter must land on its value and every other parameter on its default,
 * while the first 11 settings stay untouched and the mute flags clear. The compare tests check
 * switching, copying and the group-bypass pass that runs after values are applied.
 */
#include "processor/FactoryPresets.h"
#include "tests/unit/StateTestSupport.h"

using namespace statetest;

namespace
{
// values maps parameter ids to plain values. Any id not listed is expected at its default.
struct ExpectedPreset
{
    const char* name;
    // A std::map sorts by id, so only the count check below, not this map, catches a duplicate id
    // in the real preset.
    std::map<juce::String, float> values;
};

// The presets as users know them: name, menu place and values.
const ExpectedPreset expectedPresets[] = {
    { "Gentle Warmth",
      { { "tubeDrive", 25 }, { "transTolerance", 15 }, { "hysteresis", 1.5f }, { "hysteresisBloom", 1 },
        { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 } } },
    { "Saturated",
      { { "tubeDrive", 65 }, { "transTolerance", 50 }, { "analogClipTone", 6 }, { "analogClipChar", 3 },
        { "analogClipCeil", 80 }, { "hysteresis", 4 }, { "hysteresisBloom", 3 } } },
    { "Subtle Tube", { { "tubeDrive", 15 } } },
    { "Tape Machine",
      { { "tubeDrive", 20 }, { "hysteresis", 5 }, { "hysteresisBloom", 4 }, { "amplitudeLfo", 3 },
        { "lowShelfGain", 1 }, { "lowShelfBypass", 0 } } },
    { "Bus Glue",
      { { "tubeDrive", 10 }, { "transTolerance", 10 }, { "analogClipTone", 3 }, { "analogClipChar", 1 },
        { "analogClipCeil", 90 }, { "hysteresis", 1 }, { "lowShelfGain", 0.5f }, { "lowShelfBypass", 0 } } },
    { "Aggressive",
      { { "tubeDrive", 80 }, { "transTolerance", 70 }, { "analogClipTone", 12 }, { "analogClipChar", 5 },
        { "analogClipCeil", 70 }, { "clipSymmetry", 50 }, { "hysteresis", 6 }, { "hysteresisBloom", 5 },
        { "highShelfGain", -2 }, { "highShelfBypass", 0 } } },
    { "Vintage Warmth",
      { { "tubeDrive", 30 }, { "transTolerance", 20 }, { "analogClipTone", 2 }, { "analogClipChar", 2 },
        { "analogClipCeil", 85 }, { "lowShelfGain", 2.5f }, { "lowShelfBypass", 0 }, { "amplitudeLfo", 1.5f } } },
    { "Transformer Color", { { "transTolerance", 40 }, { "hysteresis", 3 }, { "hysteresisBloom", 2 } } },
    { "Clean Presence", { { "tubeDrive", 8 }, { "highShelfGain", 3 }, { "highShelfBypass", 0 } } },
    { "Thick & Dark",
      { { "tubeDrive", 45 }, { "transTolerance", 25 }, { "lowShelfGain", 3 }, { "lowShelfBypass", 0 },
        { "highShelfGain", -3 }, { "highShelfBypass", 0 }, { "amplitudeLfo", 2 } } },
    { "Transformer Drive",
      { { "transTolerance", 65 }, { "hysteresis", 4.5f }, { "hysteresisBloom", 3.5f }, { "lowShelfGain", 1 },
        { "lowShelfBypass", 0 } } },
    { "Iron Tone",
      { { "tubeDrive", 20 }, { "transTolerance", 55 }, { "transPattern", 1 }, { "hysteresis", 3 },
        { "hysteresisBloom", 2 }, { "highShelfGain", -1.5f }, { "highShelfBypass", 0 } } },
    { "Clipper Only", { { "analogClipTone", 8 }, { "analogClipChar", 4 }, { "analogClipCeil", 75 }, { "clipSymmetry", 30 } } },
};

// Turns a preset into the (id, value) list that applyFactoryPreset takes, in the preset's own
// order.
std::vector<std::pair<juce::String, float>> asList (const FactoryPreset& preset)
{
    std::vector<std::pair<juce::String, float>> list;
    for (const auto& value : preset.values)
        list.emplace_back (value.parameterID, value.value);
    return list;
}
} // namespace

TEST (FactoryPresets, ThirteenPresetsSetTheirValuesAndEverythingElseToDefaults)
{
    const auto presets = getFactoryPresets();
    // The entries are compared by index, so the menu order is part of what is tested.
    ASSERT_EQ (presets.size(), std::size (expectedPresets));

    for (size_t i = 0; i < presets.size(); ++i)
    {
        SCOPED_TRACE (expectedPresets[i].name);
        EXPECT_STREQ (presets[i].name, expectedPresets[i].name);

        TessivarProcessor processor;
        // Making every part non-default first means a preset passes only if it resets the
        // parameters it doesn't list.
        makeEveryPartNonDefault (processor);
        setPlain (processor, "oversample", 2);
        const auto settingsBefore = settingsAndFlags (processor);
        // Cleared so the final check shows the preset itself raised the flag.
        processor.mutesChanged = false;

        processor.applyFactoryPreset (asList (presets[i]));

        for (const auto& [id, value] : allParameterValues (processor))
        {
            const auto listed = expectedPresets[i].values.find (id);
            const float expected = listed != expectedPresets[i].values.end() ? listed->second : defaultOf (processor, id);
            EXPECT_NEAR (value, expected, 1.0e-5f) << id;
        }
        EXPECT_EQ (presets[i].values.size(), expectedPresets[i].values.size());

        auto settingsAfter = settingsAndFlags (processor);
        // Entries from index 11 on are mute flags and must all be 0. The first 11 are settings
        // that must come through unchanged.
        for (size_t flag = 11; flag < settingsAfter.size(); ++flag)
            EXPECT_EQ (settingsAfter[flag], 0) << "mute flag " << flag - 11 << " not cleared";
        settingsAfter.resize (11);
        auto settingsExpected = settingsBefore;
        settingsExpected.resize (11);
        EXPECT_EQ (settingsAfter, settingsExpected) << "a factory preset touched a setting";
        EXPECT_TRUE (processor.mutesChanged.load());
    }
}

TEST (FactoryPresets, EmptyListGivesTheFactoryDefault)
{
    TessivarProcessor processor;
    makeEveryPartNonDefault (processor);
    // An empty list still resets, so it yields the factory default.
    processor.applyFactoryPreset ({});
    for (const auto& [id, value] : allParameterValues (processor))
        EXPECT_EQ (value, defaultOf (processor, id)) << id;
}

TEST (FactoryPresets, ValuesAreClampedUnknownIdsSkippedAndTheGroupPassRunsLast)
{
    TessivarProcessor processor;
    processor.applyFactoryPreset ({ { "tubeDrive", 250.0f },
                                    { "noSuchParameter", 1.0f },
                                    { "inputTrim", std::numeric_limits<float>::quiet_NaN() },
                                    { "bypassLinked", 1.0f },
                                    { "tubeLink", 1.0f },
                                    { "tubeBypass", 0.0f } });
    // 250 is clamped to the top of the range, 100. The unknown id is skipped without effect.
    EXPECT_EQ (plain (processor, "tubeDrive"), 100.0f);
    // The NaN is dropped and inputTrim keeps its fresh-processor value.
    EXPECT_NEAR (plain (processor, "inputTrim"), 0.0f, 1.0e-5f) << "a NaN was applied";
    // Listed off, but linked while the group is bypassed: the pass after the
    // values switches it on.
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f);
}

TEST (CompareSlots, FirstSwitchKeepsTheSoundAndEachSlotComesBackExactly)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 30);
    const auto soundA = allParameterValues (processor);

    // true selects B. The first switch fills B from the live state, so the sound is kept.
    processor.selectCompareSlot (true);
    EXPECT_TRUE (processor.abStateBActive.load());
    EXPECT_EQ (allParameterValues (processor), soundA) << "the first switch to B changed the sound";

    setPlain (processor, "tubeDrive", 90);
    setPlain (processor, "modelMode", 3);
    const auto soundB = allParameterValues (processor);

    processor.selectCompareSlot (false);
    // Each slot stores and restores every parameter exactly, not approximately.
    EXPECT_EQ (allParameterValues (processor), soundA);
    processor.selectCompareSlot (true);
    EXPECT_EQ (allParameterValues (processor), soundB);
    processor.selectCompareSlot (false);
    EXPECT_EQ (allParameterValues (processor), soundA);
}

TEST (CompareSlots, CopiesAreIndependentOfTheirSource)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 30);
    processor.copyAToB();
    processor.selectCompareSlot (true);
    EXPECT_EQ (plain (processor, "tubeDrive"), 30.0f);

    setPlain (processor, "tubeDrive", 80); // edit B
    processor.selectCompareSlot (false);
    // A was stored when switching away, so edits made in B don't reach it.
    EXPECT_EQ (plain (processor, "tubeDrive"), 30.0f) << "editing B altered A";

    processor.selectCompareSlot (true);
    // copyBToA while B is active copies B's live 80 into A. Editing B to 10 afterwards leaves A at
    // 80.
    processor.copyBToA(); // B is active: A becomes B's live state
    setPlain (processor, "tubeDrive", 10);
    processor.selectCompareSlot (false);
    EXPECT_EQ (plain (processor, "tubeDrive"), 80.0f);
}

TEST (CompareSlots, CopyFromAnEmptyInactiveSlotChangesNothing)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 30);
    processor.copyBToA(); // A active, B never filled
    // Copying from a slot that was never filled leaves both slots invalid and the live state
    // alone.
    EXPECT_FALSE (processor.abStateA.isValid());
    EXPECT_FALSE (processor.abStateB.isValid());
    EXPECT_EQ (plain (processor, "tubeDrive"), 30.0f);
}

TEST (CompareSlots, SwitchAppliesTheGroupBypassPass)
{
    TessivarProcessor processor;
    // Switching to B stores the defaults in A.
    processor.selectCompareSlot (true); // A holds the defaults
    setPlain (processor, "tubeLink", 1);
    setPlain (processor, "bypassLinked", 1);
    // With linking on and the group bypassed, the group pass has already forced tubeBypass on.
    ASSERT_EQ (plain (processor, "tubeBypass"), 1.0f);
    processor.selectCompareSlot (false);
    // Restoring A brings back bypassLinked off. tubeBypass then reads 1, its default.
    EXPECT_EQ (plain (processor, "bypassLinked"), 0.0f);
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f); // its default
    processor.selectCompareSlot (true);
    EXPECT_EQ (plain (processor, "bypassLinked"), 1.0f);
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f);
}
