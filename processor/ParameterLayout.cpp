/*
 * Builds the host's parameter layout. Small helpers create each float, bool or choice parameter,
 * and `add` wraps every one in FiniteValueParameter before it enters the list. Float parameters
 * share a linear range on a 0.1 grid. They read typed text through `parseValueText`, which turns
 * NaN into 0, or through a converter built on it. The clip ceiling shows and reads dBFS, and the
 * clip character also accepts the words Cold and Hot. `createParameterLayout` appends everything
 * in one fixed sequence, which is the order the host lists the parameters in.
 */
#include "processor/ParameterLayout.h"

#include "processor/FiniteValueParameter.h"

#include <cmath>

namespace
{
using Parameters = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// Every parameter the host sees holds only finite values on its own grid,
// whatever the host sends.
void add (Parameters& parameters, std::unique_ptr<juce::RangedAudioParameter> kind)
{
    // The wrapper takes ownership of the framework parameter, so the layout holds only wrappers
    // and never a bare parameter.
    parameters.push_back (std::make_unique<FiniteValueParameter> (std::move (kind)));
}

// Every ID gets this version hint unless its caller passes another; `hystSubLPF` is given 2.
constexpr int currentVersionHint = 1;

juce::ParameterID id (const char* name, int versionHint = currentVersionHint)
{
    return { name, versionHint };
}

// Every float parameter moves linearly on a 0.1 grid.
juce::NormalisableRange<float> range (float minimum, float maximum)
{
    // Interval 0.1 with skew 1.0, so the mapping stays linear; on the 0..10 hysteresis range, for
    // example, a value of 2.53 snaps to 2.5.
    return { minimum, maximum, 0.1f, 1.0f };
}

using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

void addFloat (Parameters& parameters, const char* paramId, const char* name, float minimum, float maximum,
               float defaultValue, const char* label = nullptr, ToText toText = nullptr, FromText fromText = nullptr)
{
    auto attributes = juce::AudioParameterFloatAttributes();
    // The unit label is set only when one is given; the empty string passed for the clip ceiling
    // still sets a label, an empty one.
    if (label != nullptr)
        attributes = attributes.withLabel (label);
    if (toText != nullptr)
        attributes = attributes.withStringFromValueFunction (toText);
    // Never the framework's own reader, which lets typed "nan" through.
    attributes = attributes.withValueFromStringFunction (fromText != nullptr ? fromText : parseValueText);
    add (parameters, std::make_unique<juce::AudioParameterFloat> (id (paramId), name, range (minimum, maximum),
                                                                  defaultValue, attributes));
}

void addBool (Parameters& parameters, const char* paramId, const char* name, bool defaultValue, bool meta = false)
{
    add (parameters, std::make_unique<juce::AudioParameterBool> (id (paramId), name, defaultValue,
                                                                 juce::AudioParameterBoolAttributes().withMeta (meta)));
}

void addChoice (Parameters& parameters, juce::ParameterID paramId, const char* name, const juce::StringArray& choices,
                int defaultIndex)
{
    add (parameters, std::make_unique<juce::AudioParameterChoice> (paramId, name, choices, defaultIndex));
}

void addPercent (Parameters& parameters, const char* paramId, const char* name, float defaultValue)
{
    // Range 0..100, shown as, for example, "50.0 %".
    addFloat (parameters, paramId, name, 0.0f, 100.0f, defaultValue, nullptr, percentValueToText, parseValueText);
}

void addOneDecimal (Parameters& parameters, const char* paramId, const char* name, float maximum, float defaultValue)
{
    // The range always starts at 0 and goes up to `maximum`; the value is shown with one decimal
    // and no unit.
    addFloat (parameters, paramId, name, 0.0f, maximum, defaultValue, nullptr, oneDecimalValueToText, parseValueText);
}
} // namespace

juce::String percentValueToText (float value, int)
{
    return juce::String (value, 1) + " %";
}

juce::String oneDecimalValueToText (float value, int)
{
    return juce::String (value, 1);
}

juce::String decibelValueToText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String clipCeilingToText (float value, int)
{
    // 0..100 maps linearly onto -12..0 dBFS; single precision on purpose so
    // that 99.6 (-0.048 dB) still reads as 0.0.
    const float decibels = value / 100.0f * 12.0f - 12.0f;
    // Example: a value of 50 gives 50 / 100 * 12 - 12 = -6, shown as "-6.0 dBFS"; a value of 100
    // gives 0 and takes this branch.
    if (decibels > -0.05f)
        return "0.0 dBFS";
    return juce::String (decibels, 1) + " dBFS";
}

// The number at the start of the text, or 0 when there is none. The string
// parser reads "nan" (any case, any sign) as NaN, and no range clamp stops a
// NaN, so it counts as no number. Infinities stay: the range clamps them.
float parseValueText (const juce::String& text)
{
    const float value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

float clipCeilingFromText (const juce::String& text)
{
    // Example: "-6 dB" reads as -6 and maps to (-6 + 12) / 12 * 100 = 50. "+3" is clamped to 0 and
    // gives 100, and text with no number reads as 0 dB, which also gives 100.
    const float decibels = juce::jlimit (-12.0f, 0.0f, parseValueText (text.trim()));
    return (decibels + 12.0f) / 12.0f * 100.0f;
}

float clipCharacterFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // The words map to the two ends of the 0..10 character range; any other text is read as a
    // number.
    if (trimmed.equalsIgnoreCase ("Cold"))
        return 0.0f;
    if (trimmed.equalsIgnoreCase ("Hot"))
        return 10.0f;
    return parseValueText (trimmed);
}

// The tube, low-shelf and high-shelf sections are added by hand instead, because their Bypass
// switch defaults to on, while this helper always defaults to off.
void addBypassAndLinkParameters (Parameters& parameters, const juce::String& prefix, const juce::String& displayName)
{
    add (parameters, std::make_unique<juce::AudioParameterBool> (juce::ParameterID (prefix + "Bypass", currentVersionHint),
                                                                 displayName + " Bypass", false));
    add (parameters, std::make_unique<juce::AudioParameterBool> (juce::ParameterID (prefix + "Link", currentVersionHint),
                                                                 displayName + " Link", false,
                                                                 juce::AudioParameterBoolAttributes().withMeta (true)));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Parameters p;

    // Parameters appear to the host in this order, so one inserted mid-list moves every parameter
    // after it.
    addFloat (p, "inputTrim", "Input Trim", -24.0f, 24.0f, 0.0f, "dB");
    addBool (p, "invertPolarity", "Polarity Invert", false);
    addPercent (p, "tubeDrive", "Tube Drive", 50.0f);
    addPercent (p, "transTolerance", "Transformer Tolerance", 50.0f);
    addPercent (p, "analogExpansion", "Analog Expansion", 50.0f);
    addBool (p, "analogExpansionMS", "Expansion M/S", true);
    addOneDecimal (p, "hysteresis", "Hysteresis", 10.0f, 2.5f);
    addFloat (p, "lpfResonance", "LPF Resonance", 0.0f, 100.0f, 50.0f, "%");
    addFloat (p, "hpfResonance", "HPF Resonance", 0.0f, 100.0f, 50.0f, "%");
    addPercent (p, "dryWet", "Dry/Wet", 100.0f);
    addOneDecimal (p, "hysteresisBloom", "Hysteresis Bloom", 10.0f, 0.0f);
    // Added after the first release: hosts must not mistake it for an old ID.
    addChoice (p, id ("hystSubLPF", 2), "Hyst Sub LPF", { "Off", "2P", "4P" }, 2);
    addBool (p, "deltaMonitor", "Delta Monitor", false);
    addFloat (p, "outputTrim", "Output Trim", -24.0f, 24.0f, 0.0f, "dB");
    addBool (p, "unityMode", "Unity Gain", false);
    addBool (p, "lpfBypass", "LPF Bypass", false);
    addBool (p, "hpfBypass", "HPF Bypass", false);
    addBool (p, "hpfTight", "HPF Tight", false);
    addBool (p, "clipperPos", "Clipper Position", false);
    addBool (p, "transPattern", "Trans Pattern", false);
    addBool (p, "loudnessMatch", "Loudness Match", false);
    addBool (p, "compensateGain", "Compensate Gain", false);
    addBool (p, "standardMode", "Standard Mode", false);
    // The default of 100 is a ceiling of 0 dBFS (see `clipCeilingToText`).
    addFloat (p, "analogClipCeil", "Analog Clip Ceiling", 0.0f, 100.0f, 100.0f, "", clipCeilingToText,
              clipCeilingFromText);
    // Bypassed by default, unlike the sections built by `addBypassAndLinkParameters`.
    addBool (p, "tubeBypass", "Tube Bypass", true);
    addBool (p, "tubeLink", "Tube Link", false, true);
    addBypassAndLinkParameters (p, "trans", "Transformer");
    addBypassAndLinkParameters (p, "expansion", "Expansion");
    addBypassAndLinkParameters (p, "clip", "Clipper");
    addBypassAndLinkParameters (p, "hysteresis", "Hysteresis");
    addBool (p, "lowShelfBypass", "Low Shelf Bypass", true);
    addBool (p, "lowShelfLink", "Low Shelf Link", false, true);
    addBool (p, "highShelfBypass", "High Shelf Bypass", true);
    addBool (p, "highShelfLink", "High Shelf Link", false, true);
    addBool (p, "filterLink", "HPF Link", false, true);
    addBool (p, "lpfLink", "LPF Link", false, true);
    addBool (p, "bypass", "Main Bypass", false);
    addBool (p, "bypassLinked", "Bypass Linked", false, true);
    // Range 0..10; text input also takes Cold (0) and Hot (10).
    addFloat (p, "analogClipChar", "Analog Clip Character", 0.0f, 10.0f, 0.0f, nullptr, oneDecimalValueToText,
              clipCharacterFromText);
    // The default is index 1, "2x".
    addChoice (p, id ("oversample"), "Oversampling", { "1x", "2x", "4x" }, 1);
    addFloat (p, "analogClipTone", "Clip Drive", 0.0f, 24.0f, 0.0f, nullptr, decibelValueToText, parseValueText);
    addPercent (p, "clipSymmetry", "Clip Symmetry", 50.0f);
    addBool (p, "clipPostOutput", "Clip Post Output", false);
    addChoice (p, id ("lpfScale"), "LPF Scale", { "18.97kHz", "37.95kHz", "75.90kHz" }, 0);
    addOneDecimal (p, "amplitudeLfo", "Amplitude LFO", 10.0f, 1.0f);
    addFloat (p, "lowShelfGain", "Low Shelf", -6.0f, 6.0f, 0.0f, "dB");
    addFloat (p, "highShelfGain", "High Shelf", -6.0f, 6.0f, 0.0f, "dB");
    addBool (p, "lowShelfPreTrans", "Low Shelf Pre Trans", false);
    addBool (p, "highShelfPreTrans", "High Shelf Pre Trans", false);
    // The choice texts follow ModelMode's numbering, so the default index 6, "Hybrid-", is
    // ModelMode::HybridMinus.
    addChoice (p, id ("modelMode"), "Model Mode",
               { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" }, 6);

    // The wrappers are handed over to the layout in list order, and the list is left empty.
    return { p.begin(), p.end() };
}
