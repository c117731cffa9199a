/*
 * Keeps the save and load choosers in a function-local static. ScopedChoosers moves the current
 * pair aside and restores it on destruction, so nested replacements unwind in reverse order. An
 * empty chooser makes save or load do nothing.
 */
#include "editor/menus/PresetDialogs.h"

#include "processor/TessivarProcessor.h"

namespace PresetDialogs
{
Choosers& choosers()
{
    static Choosers inUse { [] (TessivarProcessor& processor) { processor.showSavePresetDialog(); },
                            [] (TessivarProcessor& processor) { processor.showLoadPresetDialog(); } };
    return inUse;
}

ScopedChoosers::ScopedChoosers (Choosers replacement) : previous (std::move (choosers()))
{
    choosers() = std::move (replacement);
}

ScopedChoosers::~ScopedChoosers()
{
    choosers() = std::move (previous);
}

void save (TessivarProcessor& processor)
{
    if (auto& chooser = choosers().save)
        chooser (processor);
}

void load (TessivarProcessor& processor)
{
    if (auto& chooser = choosers().load)
        chooser (processor);
}
} // namespace PresetDialogs
