#pragma once

#include "editor/menus/PresetListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TessivarProcessor;

// The presets the user can pick, as ids of the preset box, and what picking
// one does. The box shows the current preset's name; a load that fails
// leaves the box and the sound as they were.
namespace PresetChoice
{
inline constexpr int userDefaultId = 1000;
inline constexpr int factoryDefaultId = 1;
inline constexpr int firstFactoryId = 2;   // + index in the factory table
inline constexpr int firstFileId = 1001;   // + index in the listed files

// Rebuilds the box: "User Default", "Factory Default", the "Factory"
// sub-menu, a sub-menu per preset folder and the top-level files, nothing
// selected. Returns the files behind the ids from 1001 on.
std::vector<juce::File> refreshBox (juce::ComboBox& box, const PresetListing& listing);

// The id of a listed file at this moment (0 when it is not listed).
int idOfFile (const std::vector<juce::File>& files, const juce::File& file);

// Picks, each selecting its entry (without notification) only when the
// preset was applied. Return whether it was.
bool loadUserDefault (TessivarProcessor& processor, juce::ComboBox& box);
bool applyFactoryDefault (TessivarProcessor& processor, juce::ComboBox& box);
bool applyFactoryPreset (TessivarProcessor& processor, juce::ComboBox& box, int index);
// The file's id is looked up in `files` when this runs, so a menu built
// before the list was refreshed still selects the right entry.
bool loadFile (TessivarProcessor& processor, juce::ComboBox& box, const std::vector<juce::File>& files,
               const juce::File& file);

// Applies the preset the box's own list selected. When it does not load, the
// box goes back to the entry it showed before (the last one applied through
// these functions), since the sound is still that one. Returns whether the
// preset was applied.
bool applySelected (TessivarProcessor& processor, juce::ComboBox& box, const std::vector<juce::File>& files);

// Selects `id` (without notification) as the entry naming the sound heard
// now, which it already is: the sound of a compare slot brought back.
void showChosen (TessivarProcessor& processor, juce::ComboBox& box, int id);

// A state restored by other means than these functions (a file from the
// Load button's dialog, a state the host restores) replaced the preset the
// box names: the box then names none. Run when the processor's restore
// count has moved.
void forgetReplacedChoice (TessivarProcessor& processor, juce::ComboBox& box);

// Applies the preset behind a box id (the box's own selection changed);
// returns whether anything was applied.
bool applyId (TessivarProcessor& processor, int id, const std::vector<juce::File>& files);
} // namespace PresetChoice
