#pragma once

#include "editor/menus/PresetListing.h"
#include "editor/widgets/OptionsPanel.h"

class TessivarProcessor;

// The preset menu that a click on the preset box opens: the user default,
// the factory default, the factory presets in a sub-menu, a sub-menu per
// preset folder and the preset files at the top of the presets folder, the
// current preset marked. Built afresh at each opening.
namespace PresetMenu
{
inline constexpr int radioGroup = 500;

// Clears `panel` and fills it from `listing` (the folder as it is now).
// Files are offered when the box lists them (`boxFiles`, the files behind
// its ids); each row loads through the processor and selects its box entry
// only when the load worked. `box` and `boxFiles` must outlive the panel's
// rows, as members of the same editor do.
void build (OptionsPanel& panel, TessivarProcessor& processor, juce::ComboBox& box,
            const std::vector<juce::File>& boxFiles, const PresetListing& listing);
} // namespace PresetMenu
