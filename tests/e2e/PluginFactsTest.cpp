/*
 * Checks what a host sees of the built bundle through the fixture's `host`: the plug-in's
 * description and MIDI flags, the parameter list, the host bypass parameter, text conversions in
 * both directions, and the bus layouts it accepts. The `parameterFacts` table is read by index
 * against the host's parameter order, so a row's place in the table is part of what is checked.
 */
#include "tests/e2e/BundleFixture.h"

namespace
{
// One row per parameter. Row i must describe the parameter the host lists at index i.
struct ParameterFact
{
    const char* id;
    // Compared with `getName (100)`, so names up to 100 characters are checked whole.
    const char* name;
    // Compared with the current value's text after trimming, so spaces the plug-in pads around its
    // text do not matter.
    const char* defaultText;
};

// Host order, names and the default value's text of every parameter.
const ParameterFact parameterFacts[] = {
    { "inputTrim", "Input Trim", "0.0" },           { "invertPolarity", "Polarity Invert", "Off" },
    { "tubeDrive", "Tube Drive", "50.0 %" },         { "transTolerance", "Transformer Tolerance", "50.0 %" },
    { "analogExpansion", "Analog Expansion", "50.0 %" }, { "analogExpansionMS", "Expansion M/S", "On" },
    { "hysteresis", "Hysteresis", "2.5" },           { "lpfResonance", "LPF Resonance", "50.0" },
    { "hpfResonance", "HPF Resonance", "50.0" },     { "dryWet", "Dry/Wet", "100.0 %" },
    { "hysteresisBloom", "Hysteresis Bloom", "0.0" }, { "hystSubLPF", "Hyst Sub LPF", "4P" },
    { "deltaMonitor", "Delta Monitor", "Off" },      { "outputTrim", "Output Trim", "0.0" },
    { "unityMode", "Unity Gain", "Off" },            { "lpfBypass", "LPF Bypass", "Off" },
    { "hpfBypass", "HPF Bypass", "Off" },            { "hpfTight", "HPF Tight", "Off" },
    { "clipperPos", "Clipper Position", "Off" },     { "transPattern", "Trans Pattern", "Off" },
    { "loudnessMatch", "Loudness Match", "Off" },    { "compensateGain", "Compensate Gain", "Off" },
    { "standardMode", "Standard Mode", "Off" },      { "analogClipCeil", "Analog Clip Ceiling", "0.0 dBFS" },
    { "tubeBypass", "Tube Bypass", "On" },           { "tubeLink", "Tube Link", "Off" },
    { "transBypass", "Transformer Bypass", "Off" },  { "transLink", "Transformer Link", "Off" },
    { "expansionBypass", "Expansion Bypass", "Off" }, { "expansionLink", "Expansion Link", "Off" },
    { "clipBypass", "Clipper Bypass", "Off" },       { "clipLink", "Clipper Link", "Off" },
    { "hysteresisBypass", "Hysteresis Bypass", "Off" }, { "hysteresisLink", "Hysteresis Link", "Off" },
    { "lowShelfBypass", "Low Shelf Bypass", "On" },  { "lowShelfLink", "Low Shelf Link", "Off" },
    { "highShelfBypass", "High Shelf Bypass", "On" }, { "highShelfLink", "High Shelf Link", "Off" },
    { "filterLink", "HPF Link", "Off" },             { "lpfLink", "LPF Link", "Off" },
    { "bypass", "Main Bypass", "Off" },              { "bypassLinked", "Bypass Linked", "Off" },
    { "analogClipChar", "Analog Clip Character", "0.0" }, { "oversample", "Oversampling", "2x" },
    { "analogClipTone", "Clip Drive", "0.0 dB" },    { "clipSymmetry", "Clip Symmetry", "50.0 %" },
    { "clipPostOutput", "Clip Post Output", "Off" }, { "lpfScale", "LPF Scale", "18.97kHz" },
    { "amplitudeLfo", "Amplitude LFO", "1.0" },      { "lowShelfGain", "Low Shelf", "0.0" },
    { "highShelfGain", "High Shelf", "0.0" },        { "lowShelfPreTrans", "Low Shelf Pre Trans", "Off" },
    { "highShelfPreTrans", "High Shelf Pre Trans", "Off" }, { "modelMode", "Model Mode", "Hybrid-" },
};
} // namespace

// The plug-in is an effect with no MIDI in or out, and it must offer double-precision processing.
TEST_F (BundleTest, HostSeesNameVendorVersionAndNoMidi)
{
    const auto& description = host.description();
    EXPECT_EQ (description.name, "ORV-707 Tessivar");
    EXPECT_EQ (description.manufacturerName, "Quillfen");
    EXPECT_EQ (description.version, "1.1.0");
    EXPECT_FALSE (description.isInstrument);
    auto* plugin = host.plugin();
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
}

// The count 54 appears in both the assertion and the loop. A new parameter needs both numbers
// raised and a row inserted at its host index. The assertion stops the loop before it could read
// past the table.
TEST_F (BundleTest, HostSeesExactly54ParametersInOrderWithTheirDefaults)
{
    const auto& parameters = host.plugin()->getParameters();
    ASSERT_EQ (parameters.size(), 54);
    for (int i = 0; i < 54; ++i)
    {
        const auto& fact = parameterFacts[i];
        SCOPED_TRACE (fact.id);
        // The id lookup and the list position must give the same object, which ties each id to its
        // host order.
        EXPECT_EQ (host.findParameter (fact.id), parameters[i]);
        EXPECT_EQ (parameters[i]->getName (100), fact.name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText().trim(), fact.defaultText);
    }
}

// The host's own bypass control must be the `bypass` parameter, not a separate one the host adds.
TEST_F (BundleTest, MainBypassIsTheHostBypassParameter)
{
    auto* bypass = host.plugin()->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, host.findParameter ("bypass"));
}

TEST_F (BundleTest, TextConversionsReachTheHost)
{
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
    };
    // Normalised value to text. For `analogClipCeil`, 0.0 gives "-12.0 dBFS" and 0.5 gives "-6.0
    // dBFS". The 0.995 and 0.996 pair marks where the text changes from "-0.1 dBFS" to "0.0 dBFS".
    const Case cases[] = {
        { "analogClipCeil", 0.996f, "0.0 dBFS" }, { "analogClipCeil", 0.995f, "-0.1 dBFS" },
        { "analogClipCeil", 0.5f, "-6.0 dBFS" },  { "analogClipCeil", 0.0f, "-12.0 dBFS" },
        { "tubeDrive", 0.75f, "75.0 %" },         { "analogClipTone", 0.25f, "6.0 dB" },
        { "hysteresis", 0.1f, "1.0" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = host.findParameter (c.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getText (c.normalised, 64).trim(), c.text) << c.id << " at " << c.normalised;
    }

    struct ParseCase
    {
        const char* id;
        const char* text;
        float normalised;
    };
    // Text to normalised value. Numbers outside the range clamp: "3" gives 1.0 and "-20" gives
    // 0.0. "loud" also gives 1.0. For `analogClipChar`, the words "cold" and "hot" are matched
    // regardless of case and surrounding spaces, and "4.5" gives 0.45.
    const ParseCase parses[] = {
        { "analogClipCeil", "-6", 0.5f },   { "analogClipCeil", "3", 1.0f },   { "analogClipCeil", "-20", 0.0f },
        { "analogClipCeil", "loud", 1.0f }, { "analogClipChar", " cOLd ", 0.0f }, { "analogClipChar", "HOT", 1.0f },
        { "analogClipChar", "4.5", 0.45f }, { "tubeDrive", "75 %", 0.75f },
    };
    for (const auto& p : parses)
        EXPECT_NEAR (host.findParameter (p.id)->getValueForText (p.text), p.normalised, 1.0e-4f) << p.id << " " << p.text;
}

TEST_F (BundleTest, AcceptsMonoAndStereoLayoutsOnly)
{
    struct Layout
    {
        int in, out;
        bool accepted;
    };
    // With n channels per bus, mono in to mono or stereo out is accepted, and so is stereo to
    // stereo. Stereo to mono is rejected, as is any layout with more than two channels.
    const Layout layouts[] = { { 1, 1, true }, { 1, 2, true }, { 2, 2, true }, { 2, 1, false }, { 3, 3, false },
                               { 2, 6, false } };
    for (const auto& layout : layouts)
    {
        juce::AudioProcessor::BusesLayout buses;
        // `canonicalChannelSet` turns a channel count into JUCE's standard set for that count,
        // such as mono for 1 and stereo for 2.
        buses.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.in));
        buses.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (layout.out));
        EXPECT_EQ (host.plugin()->checkBusesLayoutSupported (buses), layout.accepted) << layout.in << " -> " << layout.out;
    }
}
