#pragma once

#include <juce_core/juce_core.h>

// Where presets live: <application data>/Quillfen/ORV-707/Presets, with the
// user default "User Default.qfpd" in it and the factory file
// "Vocal/Vocal Chain.qfpd" below it. Every function returns an empty
// juce::File when the application-data folder cannot be had; preset input and
// output are then off. Names are matched without regard to case, so a file
// renamed to "user default.QFPD" is still the user default. Computing a place
// creates nothing.

inline constexpr const char* presetFileExtension = ".qfpd";
inline constexpr const char* presetFilePattern = "*.qfpd";
inline constexpr const char* userDefaultFileName = "User Default.qfpd";

juce::File getPresetsFolder();
juce::File getUserDefaultFile();
juce::File getFactoryPresetFile();

// The presets folder below a given application-data folder (empty for an
// empty or unusable one).
juce::File presetsFolderIn (const juce::File& applicationDataFolder);

// The child of `folder` whose name equals `name` without regard to case, or
// folder / name when there is none.
juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name);

bool isPresetFile (const juce::File& file);
bool isUserDefaultFile (const juce::File& file);

// The preset files directly in `folder` (extension matched without regard to
// case), in ascending order of their full paths compared without case.
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

// The file a name typed into the save dialog stands for: the name as typed
// when it already ends in ".qfpd" (any case), else the name with ".qfpd"
// added, so that "Bass 1.5" becomes "Bass 1.5.qfpd" and never "Bass 1.qfpd".
juce::File presetFileForChosenName (const juce::File& chosen);
