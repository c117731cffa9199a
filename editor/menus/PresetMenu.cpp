#include "editor/menus/PresetMenu.h"

#include "editor/menus/PresetChoice.h"
#include "processor/FactoryPresets.h"

#include <memory>

namespace PresetMenu
{
namespace
{
OptionsPanel::Item presetRow (const juce::String& text, bool ticked, const juce::String& groupKey,
                              std::function<void()> action)
{
    OptionsPanel::Item item;
    item.text = text;
    item.kind = OptionsPanel::Radio;
    item.ticked = ticked;
    item.radioGroup = radioGroup;
    item.groupKey = groupKey;
    item.action = std::move (action);
    return item;
}

// The box entry each preset row stands for, by row index, looked up when it
// is needed: a file's entry moves when the box is refilled.
using RowEntries = std::vector<std::pair<int, std::function<int()>>>;

// The menu stays open after a choice and has already marked the row clicked;
// when that preset did not load, the box still names the one that is heard,
// and the mark goes back to it.
void markHeardPreset (OptionsPanel& panel, const RowEntries& rows, const juce::ComboBox& box)
{
    const int selected = box.getSelectedId();
    for (const auto& [row, entryId] : rows)
        panel.setTicked (row, selected != 0 && entryId() == selected);
}
} // namespace

void build (OptionsPanel& panel, TessivarProcessor& processor, juce::ComboBox& box,
            const std::vector<juce::File>& boxFiles, const PresetListing& listing)
{
    panel.clearItems();
    const int selected = box.getSelectedId();
    auto* p = &processor;
    auto* b = &box;
    auto* menu = &panel;
    const auto* files = &boxFiles;
    const auto rows = std::make_shared<RowEntries>();

    const auto addRow = [&] (const juce::String& text, const juce::String& groupKey, std::function<int()> entryId,
                             std::function<bool()> choose)
    {
        const bool ticked = entryId() == selected;
        rows->emplace_back ((int) panel.getItems().size(), std::move (entryId));
        panel.addItem (presetRow (text, ticked, groupKey,
                                  [menu, rows, b, choose = std::move (choose)]
                                  {
                                      if (! choose())
                                          markHeardPreset (*menu, *rows, *b);
                                  }));
    };
    const auto fixedId = [] (int id) { return [id] { return id; }; };

    addRow ("User Default", {}, fixedId (PresetChoice::userDefaultId),
            [p, b] { return PresetChoice::loadUserDefault (*p, *b); });
    addRow ("Factory Default", {}, fixedId (PresetChoice::factoryDefaultId),
            [p, b] { return PresetChoice::applyFactoryDefault (*p, *b); });

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        panel.addSeparator();
        panel.addSubmenu ("Factory", "factory");
        for (size_t i = 0; i < factory.size(); ++i)
        {
            const int index = (int) i;
            addRow (factory[i].name, "factory", fixedId (PresetChoice::firstFactoryId + index),
                    [p, b, index] { return PresetChoice::applyFactoryPreset (*p, *b, index); });
        }
    }

    if (listing.isEmpty())
        return;
    panel.addSeparator();

    auto addFileRows = [&] (const std::vector<juce::File>& folderFiles, const juce::String& groupKey)
    {
        for (const auto& file : folderFiles)
        {
            if (PresetChoice::idOfFile (boxFiles, file) == 0)
                continue; // not in the box yet: it appears after the next refresh
            addRow (presetDisplayName (file), groupKey, [files, file] { return PresetChoice::idOfFile (*files, file); },
                    [p, b, files, file] { return PresetChoice::loadFile (*p, *b, *files, file); });
        }
    };

    for (const auto& folder : listing.folders)
    {
        const auto key = "user_" + presetFolderDisplayName (folder.folder);
        panel.addSubmenu (presetFolderDisplayName (folder.folder), key);
        addFileRows (folder.files, key);
    }
    addFileRows (listing.topLevelFiles, {});
}
} // namespace PresetMenu
