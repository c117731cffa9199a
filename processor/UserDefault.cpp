// The user default applied by every new instance, and the factory preset file
// installed beside it.
#include "processor/LinkCoupling.h"
#include "processor/PresetDocuments.h"
#include "processor/PresetFolders.h"
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

void TessivarProcessor::loadUserDefault()
{
    const auto file = getUserDefaultFile();
    if (file == juce::File())
        return; // no application-data folder: presets are off

    file.getParentDirectory().createDirectory();
    if (! file.existsAsFile())
    {
        saveUserDefault();
        return;
    }

    // A file that does not parse is the user's to mend: it is left alone.
    const juce::ScopedLock replacing (stateReplacementLock);

    auto xml = readPresetDocument (file, stateRootTag);
    if (xml == nullptr)
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);
    if (! loaded.isValid())
        return;

    // Files of earlier versions are replaced by the current state (at
    // construction, the defaults) and not applied.
    const auto version = readStateNumber (loaded.getProperty ("userDefaultVersion"));
    if (! version.has_value() || *version < currentUserDefaultVersion)
    {
        saveUserDefault();
        return;
    }

    removeLegacyStateEntries (loaded);
    loaded = rebuildStateElement (loaded, apvts);

    // Of the settings, only the reference level and the further model modes
    // follow the user default; window size, second row and help stay with
    // the instance.
    for (auto* key : { "refLevel", "proPlusEnabled" })
    {
        const auto& setting = findSetting (key);
        storeSetting (*this, setting,
                      readSetting (loaded, setting, setting.valueWhenAbsentOnRestore, loadSetting (*this, setting)));
    }
    readMuteFlags (loaded);

    replaceParametersInBulk (*this, loaded);
}

void TessivarProcessor::saveUserDefault()
{
    const auto file = getUserDefaultFile();
    if (file == juce::File())
        return;

    auto document = createPresetDocument (*this, PresetDocumentKind::userDefault);
    file.getParentDirectory().createDirectory();
    writePresetDocument (*document, file);
}

void TessivarProcessor::installFactoryPresetFiles()
{
    const auto file = getFactoryPresetFile();
    if (file == juce::File() || file.existsAsFile())
        return; // presets off, or the file is there (an edited one is the user's)

    file.getParentDirectory().createDirectory();
    if (auto document = createFactoryFileDocument (*this))
        writePresetDocument (*document, file);
}
