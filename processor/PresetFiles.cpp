// Preset files: loading one into the live state, and the save and load
// dialogs with their callbacks.
#include "processor/AppDataFolders.h"
#include "processor/LinkCoupling.h"
#include "processor/PresetDocuments.h"
#include "processor/PresetFolders.h"
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

#include <algorithm>
#include <cstring>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using SharedDocument = std::shared_ptr<const juce::XmlElement>;
using AliveFlag = std::shared_ptr<std::atomic<bool>>;

// Writes the document prepared when the dialog opened. Runs after the dialog
// closes, possibly after the processor is gone: the processor is touched only
// while the alive flag reads true.
void writeChosenPreset (TessivarProcessor* processor, const AliveFlag& alive, const SharedDocument& document,
                        const juce::File& target)
{
    // The user default written from the dialog must stay a valid user
    // default, or the next instance would replace it with the defaults.
    bool written = false;
    if (isUserDefaultFile (target))
    {
        juce::XmlElement userDefault (*document);
        markAsUserDefault (userDefault);
        written = writePresetDocument (userDefault, target);
    }
    else
    {
        written = writePresetDocument (*document, target);
    }

    // The user chose to save and the dialog has closed: a preset that was not
    // written must not pass as saved. Any earlier file of that name is whole.
    if (! written)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Preset",
                                                "The preset could not be saved as \"" + target.getFullPathName()
                                                    + "\".");

    if (alive->load())
        processor->presetListChanged.store (true);
}

void finishPresetSave (TessivarProcessor* processor, const AliveFlag& alive, const SharedDocument& document,
                       const juce::File& chosen, bool askBeforeReplacing)
{
    if (chosen.getFullPathName().isEmpty())
        return; // cancelled

    const auto target = presetFileForChosenName (chosen);

    // The dialog warned about the name as typed; when the extension was added
    // here, the file that will really be replaced has not been asked about.
    if (askBeforeReplacing && target != chosen && target.exists())
    {
        juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::WarningIcon, "Save Preset",
            "\"" + target.getFileName() + "\" already exists. Do you want to replace it?", "Replace", "Cancel",
            nullptr,
            juce::ModalCallbackFunction::create (
                [processor, alive, document, target] (int choice)
                {
                    if (choice == 1)
                        writeChosenPreset (processor, alive, document, target);
                }));
        return;
    }

    writeChosenPreset (processor, alive, document, target);
}
} // namespace

bool TessivarProcessor::loadPresetFile (const juce::File& file)
{
    const juce::ScopedLock replacing (stateReplacementLock);

    auto xml = readPresetDocument (file, stateRootTag);
    if (xml == nullptr)
        return false;

    auto loaded = juce::ValueTree::fromXml (*xml);
    if (! loaded.isValid())
        return false;
    removeLegacyStateEntries (loaded);
    loaded = rebuildStateElement (loaded, apvts);

    // A setting the file does not carry, or carries unreadably, stays as it
    // is, and so does every setting a preset file never holds.
    std::vector<std::optional<int>> settingValues;
    for (const auto& setting : settingsRegister())
    {
        const bool inPresetFiles = std::any_of (std::begin (presetFileSettingKeys), std::end (presetFileSettingKeys),
                                                [&] (const char* key) { return std::strcmp (key, setting.key) == 0; });
        const int current = loadSetting (*this, setting);
        settingValues.push_back (inPresetFiles ? std::optional<int> (readSetting (loaded, setting, current, current))
                                               : std::nullopt);
    }

    applyRestoredState (loaded, settingValues);

    // The active compare slot follows the loaded state (the same tree, no copy).
    (abStateBActive.load() ? abStateB : abStateA) = apvts.state;
    return true;
}

void TessivarProcessor::showSavePresetDialog()
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return; // no application-data folder: presets are off

    // What is saved is the state at the moment the dialog opens.
    SharedDocument document = createPresetDocument (*this, PresetDocumentKind::userPreset);
    folder.createDirectory();

    auto chooser = std::make_shared<juce::FileChooser> ("Save Preset", folder, presetFilePattern, true);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    // The callback owns the chooser until it has run.
    chooser->launchAsync (flags,
                          [processor = this, alive = aliveFlag, document, chooser] (const juce::FileChooser& finished)
                          { finishPresetSave (processor, alive, document, finished.getResult(), true); });
}

void TessivarProcessor::showLoadPresetDialog()
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return; // no application-data folder: presets are off

    auto startFolder = folder.isDirectory() ? folder : getUserDocumentsFolder();
    auto chooser = std::make_shared<juce::FileChooser> ("Load Preset", startFolder, presetFilePattern, true);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    chooser->launchAsync (flags,
                          [processor = this, alive = aliveFlag, chooser] (const juce::FileChooser& finished)
                          {
                              if (alive->load())
                                  processor->onLoadPresetChosen (finished);
                          });
}

void TessivarProcessor::onSavePresetChosen (const juce::FileChooser& chooser)
{
    finishPresetSave (this, aliveFlag, createPresetDocument (*this, PresetDocumentKind::userPreset),
                      chooser.getResult(), true);
}

void TessivarProcessor::onSavePresetChosen (const juce::File& chosenFile)
{
    finishPresetSave (this, aliveFlag, createPresetDocument (*this, PresetDocumentKind::userPreset), chosenFile,
                      false);
}

void TessivarProcessor::onLoadPresetChosen (const juce::FileChooser& chooser)
{
    onLoadPresetChosen (chooser.getResult());
}

void TessivarProcessor::onLoadPresetChosen (const juce::File& chosenFile)
{
    if (aliveFlag->load() && chosenFile.getFullPathName().isNotEmpty())
        loadPresetFile (chosenFile);
}
