/*
 * Checks parameter text conversion and the processor's parameter layout. This covers value-to-text
 * and text-to-value rules, and the count, defaults, version hints and meta flags of a fresh
 * processor's parameters. It also checks that values snap to the grid and that malformed or
 * non-finite text never yields a normalised value outside 0..1.
 */
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

TEST (ParameterText, ValueToTextRules)
{
    struct Case
    {
        juce::String (*function) (float, int);
        float value;
        const char* expected;
    };
    // The clip ceiling maps 0..100 linearly onto -12..0 dBFS: 50 gives -6.0, 99.6 gives -0.048
    // shown as 0.0, and 99.5 gives -0.06 shown as -0.1.
    const Case cases[] = {
        { percentValueToText, 50.0f, "50.0 %" },   { oneDecimalValueToText, 2.5f, "2.5" },
        { oneDecimalValueToText, 1.0f, "1.0" },    { decibelValueToText, 6.0f, "6.0 dB" },
        { clipCeilingToText, 100.0f, "0.0 dBFS" }, { clipCeilingToText, 99.6f, "0.0 dBFS" },
        { clipCeilingToText, 99.5f, "-0.1 dBFS" }, { clipCeilingToText, 50.0f, "-6.0 dBFS" },
        { clipCeilingToText, 0.0f, "-12.0 dBFS" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.function (c.value, 3), c.expected) << c.value;
}

TEST (ParameterText, TextToValueRules)
{
    struct Case
    {
        float (*function) (const juce::String&);
        const char* text;
        float expected;
    };
    // Ceiling text out of range clamps (3 to 100, -20 to 0), and text without a number gives 100.
    // Character text accepts cold and hot in any case and with spaces as 0 and 10; otherwise it
    // reads the number.
    const Case cases[] = {
        { clipCeilingFromText, "-6", 50.0f },    { clipCeilingFromText, "3", 100.0f },
        { clipCeilingFromText, "-20", 0.0f },    { clipCeilingFromText, "no number", 100.0f },
        { clipCeilingFromText, " -12 dBFS", 0.0f },
        { clipCharacterFromText, "Cold", 0.0f }, { clipCharacterFromText, "  cOLD ", 0.0f },
        { clipCharacterFromText, "hot", 10.0f }, { clipCharacterFromText, " HOT", 10.0f },
        { clipCharacterFromText, "4.5", 4.5f },  { parseValueText, "75 %", 75.0f },
        { parseValueText, "  12.5dB", 12.5f },   { parseValueText, "abc", 0.0f },
        // Not-a-number text reads as text without a number.
        { parseValueText, "nan", 0.0f },         { parseValueText, "-NaN %", 0.0f },
        { clipCeilingFromText, "nan dBFS", 100.0f }, { clipCharacterFromText, "NaN", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.function (c.text), c.expected, 1.0e-4f) << c.text;
}

TEST (ParameterLayout, FreshInstanceStartsWithTheDocumentedDefaults)
{
    TessivarProcessor processor;
    auto& apvts = processor.apvts;
    // Adding or removing any parameter changes this count.
    EXPECT_EQ (processor.getParameters().size(), 54);

    struct Case
    {
        const char* id;
        float plain;
    };
    // Plain values, read through the raw-value atomics, not normalised ones.
    const Case defaults[] = { { "tubeBypass", 1.0f },  { "lowShelfBypass", 1.0f }, { "highShelfBypass", 1.0f },
                              { "analogExpansionMS", 1.0f }, { "dryWet", 100.0f }, { "oversample", 1.0f },
                              { "hystSubLPF", 2.0f },   { "lpfScale", 0.0f },       { "modelMode", 6.0f },
                              { "hysteresis", 2.5f },   { "amplitudeLfo", 1.0f },   { "analogClipCeil", 100.0f } };
    for (const auto& d : defaults)
        EXPECT_FLOAT_EQ (apvts.getRawParameterValue (d.id)->load(), d.plain) << d.id;
}

TEST (ParameterLayout, OnlyTheSubLowPassCarriesTheNewerVersionHint)
{
    auto layout = createParameterLayout();
    TessivarProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        // hystSubLPF alone has hint 2; every other parameter has hint 1.
        EXPECT_EQ (withId->getVersionHint(), withId->getParameterID() == "hystSubLPF" ? 2 : 1) << withId->getParameterID();
    }
}

TEST (ParameterLayout, LinkParametersAreMetaAndValuesSnapToTheGrid)
{
    TessivarProcessor processor;
    // Each link parameter must be a meta parameter; plain bypass must not.
    for (auto* id : { "tubeLink", "transLink", "expansionLink", "clipLink", "hysteresisLink", "lowShelfLink",
                      "highShelfLink", "filterLink", "lpfLink", "bypassLinked" })
        EXPECT_TRUE (processor.apvts.getParameter (id)->isMetaParameter()) << id;
    EXPECT_FALSE (processor.apvts.getParameter ("bypass")->isMetaParameter());

    auto* drive = processor.apvts.getParameter ("tubeDrive");
    // 33.333 must be stored as 33.3, so tubeDrive's range snaps written values to its grid.
    drive->setValueNotifyingHost (drive->convertTo0to1 (33.333f));
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("tubeDrive")->load(), 33.3f, 1.0e-4f);
}

// A value field (or a host passing text) must never set a parameter to NaN:
// NaN in Dry/Wet or a gain reaches the output. Infinities clamp to the ends.
TEST (ParameterText, NonFiniteTextGivesAFiniteValueForEveryParameter)
{
    TessivarProcessor processor;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        for (auto* text : { "nan", "NaN", "-nan", "inf", "-inf" })
        {
            // getValueForText returns a normalised value, so the finite 0..1 check applies to
            // discrete and continuous parameters alike.
            const float value = parameter->getValueForText (text);
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                << id << " <- " << text << ": " << value;
        }
        // Only continuous parameters must clamp infinities exactly to the range ends.
        if (! parameter->isDiscrete())
        {
            EXPECT_EQ (parameter->getValueForText ("inf"), 1.0f) << id;
            EXPECT_EQ (parameter->getValueForText ("-inf"), 0.0f) << id;
        }
    }
}
