/*
 * Turns preset box ids into applied presets and keeps the box naming the sound that is heard.
 * refreshBox fills the box and returns the file list whose order fixes the file ids. The pick
 * functions apply a preset through the processor and only then select its entry. Two properties on
 * the box record the last applied id and the processor's restore generation at that time.
 * applySelected falls back to the first when a load fails, and forgetReplacedChoice clears the
 * selection when the second no longer matches.
 */
#include "editor/menus/PresetChoice.h"

#include "editor/entry/UserEdit.h"

#include "processor/FactoryPresets.h"
#include "processor/PresetFolders.h"
#include "processor/TessivarProcessor.h"

namespace PresetChoice
{
namespace
{
// Flattens the table's entries, in table order, into the parameter-id and value pairs that
// applyFactoryPreset takes.
std::vector<std::pair<juce::String, float>> valuesOf (const FactoryPreset& preset)
{
    std::vector<std::pair<juce::String, float>> values;
    for (const auto& value : preset.values)
        values.emplace_back (value.parameterID, value.value);
    return values;
}

// The entry that describes the sound, kept with the box so that a choice
// in the box's own list that fails to load can be taken back, and the
// processor's restore count once it was applied, to tell a later restore
// by other means.
const juce::Identifier appliedIdProperty ("appliedPresetId");
const juce::Identifier appliedGenerationProperty ("appliedPresetRestoreGeneration");

// Records the id as applied even when it is 0, which refreshBox uses so that a rebuilt box
// remembers no applied entry.
void select (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::dontSendNotification);
    box.getProperties().set (appliedIdProperty, id);
}

// Also stamps the restore generation, so forgetReplacedChoice can tell this apply from a later
// restore; the pick functions reach this only after a successful apply.
void select (TessivarProcessor& processor, juce::ComboBox& box, int id)
{
    select (box, id);
    box.getProperties().set (appliedGenerationProperty, (juce::int64) processor.currentRestoreGeneration());
}

// A factory preset is set value by value, not by replacing the tree (which
// clears the undo history, as loading a file does): it is one undo step of
// its own, apart from the edit before it.
void applyFactoryValues (TessivarProcessor& processor, const std::vector<std::pair<juce::String, float>>& values)
{
    UserEdit::startUndoStep (processor.apvts);
    processor.applyFactoryPreset (values);
}

bool applyFactory (TessivarProcessor& processor, int index)
{
    const auto presets = getFactoryPresets();
    // Negative or past-the-end indices apply nothing and return false, so the caller leaves the
    // box unchanged.
    if (index < 0 || index >= (int) presets.size())
        return false;
    applyFactoryValues (processor, valuesOf (presets[(size_t) index]));
    return true;
}

bool loadUserDefaultFile (TessivarProcessor& processor)
{
    const auto file = getUserDefaultFile();
    // The existence check comes first, so a missing user default never reaches loadPresetFile.
    return file.existsAsFile() && processor.loadPresetFile (file);
}
} // namespace

std::vector<juce::File> refreshBox (juce::ComboBox& box, const PresetListing& listing)
{
    box.clear (juce::dontSendNotification);
    auto* root = box.getRootMenu();
    // Fixed ids 1000 and 1; factory rows start at 2, so factory preset i gets 2 + i, and the third
    // one gets 4.
    root->addItem (userDefaultId, "User Default");
    root->addItem (factoryDefaultId, "Factory Default");

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        root->addSeparator();
        juce::PopupMenu factoryMenu;
        for (size_t i = 0; i < factory.size(); ++i)
            factoryMenu.addItem (firstFactoryId + (int) i, factory[i].name);
        root->addSubMenu ("Factory", factoryMenu);
    }

    auto files = listing.allFiles();
    // The separator before the user's files is added only when there are any.
    if (! listing.isEmpty())
        root->addSeparator();

    // The index runs on across the folders and then the top-level files, matching allFiles; two
    // files in one folder and one top-level file get ids 1001, 1002 and 1003.
    int index = 0;
    for (const auto& folder : listing.folders)
    {
        juce::PopupMenu folderMenu;
        for (const auto& file : folder.files)
            folderMenu.addItem (firstFileId + index++, presetDisplayName (file));
        root->addSubMenu (presetFolderDisplayName (folder.folder), folderMenu);
    }
    for (const auto& file : listing.topLevelFiles)
        root->addItem (firstFileId + index++, presetDisplayName (file));

    // Nothing is selected and the recorded applied id is reset to 0; the generation property is
    // left as it was.
    select (box, 0);
    return files;
}

int idOfFile (const std::vector<juce::File>& files, const juce::File& file)
{
    const int index = indexOfPresetFile (files, file);
    // The lookup's -1 becomes 0, the id of no entry.
    return index < 0 ? 0 : firstFileId + index;
}

bool loadUserDefault (TessivarProcessor& processor, juce::ComboBox& box)
{
    if (! loadUserDefaultFile (processor))
        return false;
    select (processor, box, userDefaultId);
    return true;
}

bool applyFactoryDefault (TessivarProcessor& processor, juce::ComboBox& box)
{
    // An empty value list goes through the same undo-step path, so this pick always reports
    // success.
    applyFactoryValues (processor, {});
    select (processor, box, factoryDefaultId);
    return true;
}

bool applyFactoryPreset (TessivarProcessor& processor, juce::ComboBox& box, int index)
{
    if (! applyFactory (processor, index))
        return false;
    select (processor, box, firstFactoryId + index);
    return true;
}

bool loadFile (TessivarProcessor& processor, juce::ComboBox& box, const std::vector<juce::File>& files,
               const juce::File& file)
{
    // A failed load returns before any selection, so the box keeps naming the sound still heard.
    if (! processor.loadPresetFile (file))
        return false;
    // A file saved since the list was last read has no entry yet: nothing is
    // selected rather than a wrong one.
    select (processor, box, idOfFile (files, file));
    return true;
}

bool applySelected (TessivarProcessor& processor, juce::ComboBox& box, const std::vector<juce::File>& files)
{
    const int id = box.getSelectedId();
    if (applyId (processor, id, files))
    {
        select (processor, box, id);
        return true;
    }
    // On failure, the last applied id comes back, or 0 when none was recorded: a box that showed
    // 1003 and then had 1001 picked and fail returns to 1003.
    select (box, (int) box.getProperties().getWithDefault (appliedIdProperty, 0));
    return false;
}

void showChosen (TessivarProcessor& processor, juce::ComboBox& box, int id)
{
    select (processor, box, id);
}

void forgetReplacedChoice (TessivarProcessor& processor, juce::ComboBox& box)
{
    // A box naming nothing has nothing to forget.
    if (box.getSelectedId() == 0)
        return;
    // A selection made without the generation-stamping select reads the default -1 here.
    const auto applied = (juce::int64) box.getProperties().getWithDefault (appliedGenerationProperty, -1);
    if (applied != (juce::int64) processor.currentRestoreGeneration())
        select (processor, box, 0);
}

bool applyId (TessivarProcessor& processor, int id, const std::vector<juce::File>& files)
{
    // Ids are tested from the top: 1001 and up are files and 1000 is the user default. 2 to 999
    // are tried as factory presets, what remains from 1 to 999 applies the factory default, and 0
    // applies nothing.
    if (id >= firstFileId)
    {
        const auto index = (size_t) (id - firstFileId);
        // An id past the list loads nothing and reports false.
        return index < files.size() && processor.loadPresetFile (files[index]);
    }
    if (id == userDefaultId)
        return loadUserDefaultFile (processor);
    if (id >= firstFactoryId && id < userDefaultId && applyFactory (processor, id - firstFactoryId))
        return true;
    if (id >= factoryDefaultId && id < userDefaultId)
    {
        applyFactoryValues (processor, {});
        return true;
    }
    return false;
}
} // namespace PresetChoice
