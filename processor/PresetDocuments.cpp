/*
 * Builds, reads and writes the XML documents that hold a preset's state. createPresetDocument
 * starts from a copy of the live parameter tree and adds the preset-file settings and the mute
 * flags. createFactoryFileDocument builds a new tree from parameter defaults, overridden by the
 * vocal chain values. readPresetDocument checks the file before it loads any bytes, then decodes
 * the text and parses it against the expected root tag.
 */
#include "processor/PresetDocuments.h"
#include "processor/FactoryPresets.h"
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
// Only plain files are read: opening a named pipe waits for a writer, and a
// link to a device such as /dev/zero reports size 0 and never ends. Both
// can sit in the presets folder under a preset's name.
bool isPlainFile (const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    // stat follows symbolic links, so a link to a regular file passes. A link to a device, a pipe
    // or a directory fails S_ISREG.
    struct stat info {};
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
#endif
}
} // namespace

std::unique_ptr<juce::XmlElement> createPresetDocument (TessivarProcessor& processor, PresetDocumentKind kind)
{
    // copyState returns a separate tree, so the settings and flags added below never reach
    // apvts.state.
    auto state = processor.apvts.copyState();
    for (auto* key : presetFileSettingKeys)
        writeSetting (processor, findSetting (key), state);
    processor.writeMuteFlags (state);
    if (kind == PresetDocumentKind::userDefault)
        state.setProperty ("userDefaultVersion", currentUserDefaultVersion, nullptr);
    return state.createXml();
}

std::unique_ptr<juce::XmlElement> createFactoryFileDocument (juce::AudioProcessor& processor)
{
    juce::ValueTree state (stateRootTag);
    for (auto* parameter : processor.getParameters())
    {
        // A parameter that is not a RangedAudioParameter has no ID or range to write, so it is
        // left out of the file.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // The default is stored normalised, so it is mapped back to the real range. On a linear
        // range of -12 to 12, a default of 0.5 gives 0.
        float value = ranged->convertFrom0to1 (ranged->getDefaultValue());
        // Every entry is checked for each parameter, so the last matching entry wins. An entry
        // whose ID matches no parameter is ignored.
        for (const auto& entry : vocalChainFileValues())
            if (ranged->paramID == entry.parameterID)
                value = entry.value;

        juce::ValueTree param ("PARAM");
        param.setProperty ("id", ranged->paramID, nullptr);
        param.setProperty ("value", value, nullptr);
        state.appendChild (param, nullptr);
    }
    return state.createXml();
}

void markAsUserDefault (juce::XmlElement& document)
{
    document.setAttribute ("userDefaultVersion", currentUserDefaultVersion);
}

std::unique_ptr<juce::XmlElement> readPresetDocument (const juce::File& file, const juce::String& rootTag)
{
    // The size is checked before loading, so an oversized file is never read into memory.
    if (! isPlainFile (file) || file.getSize() > maximumPresetFileBytes)
        return nullptr;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return nullptr;
    // An empty result from stateTextFromBytes means bytes it does not accept, and the whole read
    // yields nullptr.
    const auto text = stateTextFromBytes (bytes.getData(), bytes.getSize());
    return text.has_value() ? parseStateDocument (*text, rootTag) : nullptr;
}

bool writePresetDocument (const juce::XmlElement& document, const juce::File& file)
{
    return document.writeTo (file);
}
