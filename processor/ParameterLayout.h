#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 54 host parameters, in the order the host sees them.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Appends "<prefix>Bypass" (named "<displayName> Bypass") and the meta
// parameter "<prefix>Link" (named "<displayName> Link"), both off by default.
void addBypassAndLinkParameters (std::vector<std::unique_ptr<juce::RangedAudioParameter>>& parameters,
                                 const juce::String& prefix,
                                 const juce::String& displayName);

// Text conversions of the float parameters (the maximum length is ignored).
juce::String percentValueToText (float value, int maximumLength);
juce::String oneDecimalValueToText (float value, int maximumLength);
juce::String decibelValueToText (float value, int maximumLength);
juce::String clipCeilingToText (float value, int maximumLength);
float parseValueText (const juce::String& text);
float clipCeilingFromText (const juce::String& text);
float clipCharacterFromText (const juce::String& text);
