#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Helpers for the state element that host state, preset files and compare
// slots share: root "Parameters", one "PARAM" child (attributes "id" and
// "value") per parameter, settings and mute flags as root attributes.

// Drops what earlier versions stored and this one no longer reads: the
// children "hybridMode", "professionalMode" and "bypassMasterLink" (exact
// type, with case) and the root properties "professionalWarningShown" and
// "useFiLMHybrid". "PARAM" children are never touched.
void removeLegacyStateEntries (juce::ValueTree& state);

// The number a stored value stands for. Values read back from XML are text:
// only a complete decimal number counts ("12abc", "nan", "inf" and the empty
// text do not). With `acceptWords`, the words true/yes and false/no (any case)
// count as 1 and 0, as for boolean settings.
std::optional<double> readStateNumber (const juce::var& value, bool acceptWords = false);

// Makes every "PARAM" child that names one of `parameters` safe to apply:
// a value outside the parameter's range is clamped to its nearest end, and a
// value that is not a number is replaced by the parameter's current value, so
// that an unreadable entry changes nothing. Children without a value are left
// to the framework, which gives their parameters the default.
void sanitiseParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

// Reads a stored document; nullptr unless it parses without any error and its
// root tag is `rootTag` (compared without regard to case).
std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& rootTag);
