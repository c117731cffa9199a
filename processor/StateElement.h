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

// The tag of the state element's root.
constexpr const char* stateRootTag = "Parameters";

// The stored state rebuilt as the parameter tree may take it, whatever the
// text held: the root's properties once each (the first of a repeated
// attribute), and one "PARAM" child (exactly "id" and "value") per
// parameter. A parameter takes its value from the first entry naming it,
// under any tag, whose value is a number (clamped to the range); entries
// that name it but hold nothing readable keep its current value, and a
// parameter no entry names gets its default (appended). Further entries
// naming a parameter are dropped; children that name none (a newer
// version's) are kept, without repeated attributes. Everything keeps the
// order in which the state gives it, so a state this plug-in saved comes
// back byte for byte.
juce::ValueTree rebuildStateElement (const juce::ValueTree& stored, juce::AudioProcessorValueTreeState& parameters);

// Stored bytes as text for parseStateDocument: UTF-8 (a byte-order mark is
// skipped) or UTF-16 with its byte-order mark. Nothing when the UTF-8 is not
// valid: the framework's string and XML readers step past the end of the
// data on a truncated or stray multi-byte sequence.
std::optional<juce::String> stateTextFromBytes (const void* data, size_t numBytes);

// Reads a stored document; nullptr unless it parses without any error and its
// root tag is `rootTag` (compared without regard to case). Refused before
// parsing, as a state never holds them: elements nested more than 32 deep or
// carrying more than 1024 attributes, a document type declaration, and
// references other than &amp; &quot; &apos; &lt; &gt; and numeric ones.
// The limits keep the reader's recursion and the tree's per-attribute
// lookups small whatever the text.
std::unique_ptr<juce::XmlElement> parseStateDocument (const juce::String& text, const juce::String& rootTag);
