#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TessivarProcessor;

// Preset files hold the state element in the framework's default text XML.
// A real preset is a few KiB; a file above this size is not read at all.
inline constexpr juce::int64 maximumPresetFileBytes = 1024 * 1024;

// The version a user default must carry to be applied; older ones are
// replaced by the current state.
inline constexpr int currentUserDefaultVersion = 3;

// The settings a preset file carries; the others belong to the instance.
inline constexpr const char* presetFileSettingKeys[] = { "row2Expanded", "editorScale", "helpMode", "refLevel",
                                                         "proPlusEnabled" };

enum class PresetDocumentKind
{
    // The live parameters with the settings of presetFileSettingKeys and the
    // six mute flags.
    userPreset,
    // The same with "userDefaultVersion", so that the next instance applies it.
    userDefault,
};

std::unique_ptr<juce::XmlElement> createPresetDocument (TessivarProcessor& processor, PresetDocumentKind kind);

// The factory file "Vocal Chain": every parameter at its default, then the
// file's own values; no settings and no mute flags, whatever the instance
// writing it holds.
std::unique_ptr<juce::XmlElement> createFactoryFileDocument (juce::AudioProcessor& processor);

// Marks a document as a valid user default (adds "userDefaultVersion").
void markAsUserDefault (juce::XmlElement& document);

// Reads a preset file: nullptr when it is missing, too large, not clean XML
// or its root is not `rootTag` (compared without regard to case).
std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, const juce::String& rootTag);

// Writes in the framework's default text format (declaration, CR LF, lines
// wrapped at 60 characters) through a temporary file, so a failed write
// leaves an existing file whole.
bool writePresetDocument (const juce::XmlElement& document, const juce::File& file);
