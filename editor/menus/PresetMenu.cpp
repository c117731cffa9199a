#include "editor/menus/PresetMenu.h"

#include "editor/menus/PresetChoice.h"
#include "processor/FactoryPresets.h"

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
} // namespace

void build (OptionsPanel& panel, TessivarProcessor& processor, juce::ComboBox& box,
            const std::vector<juce::File>& boxFiles, const PresetListing& listing)
{
    panel.clearItems();
    const int selected = box.getSelectedId();
    auto* p = &processor;
    auto* b = &box;
    const auto* files = &boxFiles;

    panel.addItem (presetRow ("User Default", selected == PresetChoice::userDefaultId, {},
                              [p, b] { PresetChoice::loadUserDefault (*p, *b); }));
    panel.addItem (presetRow ("Factory Default", selected == PresetChoice::factoryDefaultId, {},
                              [p, b] { PresetChoice::applyFactoryDefault (*p, *b); }));

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        panel.addSeparator();
        panel.addSubmenu ("Factory", "factory");
        for (size_t i = 0; i < factory.size(); ++i)
        {
            const int index = (int) i;
            panel.addItem (presetRow (factory[i].name, selected == PresetChoice::firstFactoryId + index, "factory",
                                      [p, b, index] { PresetChoice::applyFactoryPreset (*p, *b, index); }));
        }
    }

    if (listing.isEmpty())
        return;
    panel.addSeparator();

    auto addFileRows = [&] (const std::vector<juce::File>& folderFiles, const juce::String& groupKey)
    {
        for (const auto& file : folderFiles)
        {
            const int id = PresetChoice::idOfFile (boxFiles, file);
            if (id == 0)
                continue; // not in the box yet: it appears after the next refresh
            panel.addItem (presetRow (presetDisplayName (file), selected == id, groupKey,
                                      [p, b, files, file] { PresetChoice::loadFile (*p, *b, *files, file); }));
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
