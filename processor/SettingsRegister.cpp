/*
 * Holds the table of per-instance settings, each tied to an atomic member of TessivarProcessor
 * through a pointer to member. Helpers find, load, store, write and read these settings. Bool
 * settings are handled as the ints 0 and 1 with a range of 0 to 1. Each entry built here holds
 * either a bool member or an int member, and a null pointer in the other. readSetting tells an
 * absent property from an unreadable one and clamps int values to their range. The mute flags have
 * a separate register of their own.
 */
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

namespace
{
SettingDescriptor boolSetting (const char* key, std::atomic<bool> TessivarProcessor::*member, bool whenAbsent)
{
    // whenAbsent becomes 1 or 0, and the range is fixed at 0 to 1.
    return { key, member, nullptr, whenAbsent ? 1 : 0, 0, 1 };
}

SettingDescriptor intSetting (const char* key, std::atomic<int> TessivarProcessor::*member, int whenAbsent,
                              int minimum, int maximum)
{
    // The bool member pointer is null, which marks an int setting.
    return { key, nullptr, member, whenAbsent, minimum, maximum };
}
} // namespace

const std::vector<SettingDescriptor>& settingsRegister()
{
    // helpMode is off in a new instance but on when a restored state lacks
    // it, so a project saved before the setting existed opens with the help
    // texts shown. editorScale spans the editor's size limits
    // (808.5 to 1617 px on the 1078 px design width); refLevel has two
    // choices; bounceModel numbers "Match Realtime" and six models.
    static const std::vector<SettingDescriptor> settings {
        boolSetting ("row2Expanded", &TessivarProcessor::row2Expanded, false),
        intSetting ("editorScale", &TessivarProcessor::editorScale, 100, 75, 150),
        boolSetting ("helpMode", &TessivarProcessor::helpMode, true),
        intSetting ("refLevel", &TessivarProcessor::refLevel, 1, 0, 1),
        boolSetting ("proPlusEnabled", &TessivarProcessor::proPlusEnabled, false),
        boolSetting ("editWhileBypassed", &TessivarProcessor::editWhileBypassed, false),
        boolSetting ("showValues", &TessivarProcessor::showValues, false),
        boolSetting ("bounceAutoOS", &TessivarProcessor::bounceAutoOS, false),
        intSetting ("bounceModel", &TessivarProcessor::bounceModel, 0, 0, 6),
        boolSetting ("clipBiasMode", &TessivarProcessor::clipBiasMode, false),
        boolSetting ("useOpenGL", &TessivarProcessor::useOpenGL, true),
    };
    // The vector is built once on the first call, and the same one is returned after that.
    // loadPresetFile collects its per-setting values in this order.
    return settings;
}

const SettingDescriptor& findSetting (const char* key)
{
    // The key is compared by its text through juce::String, not by pointer, so any equal string
    // literal matches.
    for (const auto& setting : settingsRegister())
        if (juce::String (setting.key) == key)
            return setting;
    // An unknown key asserts in debug builds. In release builds it falls back to the first entry.
    jassertfalse;
    return settingsRegister().front();
}

int loadSetting (const TessivarProcessor& processor, const SettingDescriptor& setting)
{
    return setting.isBool() ? ((processor.*setting.boolMember).load() ? 1 : 0)
                            : (processor.*setting.intMember).load();
}

void storeSetting (TessivarProcessor& processor, const SettingDescriptor& setting, int value)
{
    // Any non-zero value stores true, so 2 becomes true.
    if (setting.isBool())
        (processor.*setting.boolMember).store (value != 0);
    else
        (processor.*setting.intMember).store (value);
}

void writeSetting (const TessivarProcessor& processor, const SettingDescriptor& setting, juce::ValueTree& state)
{
    const int value = loadSetting (processor, setting);
    // Bool settings are written as bool properties and int settings as int properties.
    if (setting.isBool())
        state.setProperty (setting.key, value != 0, nullptr);
    else
        state.setProperty (setting.key, value, nullptr);
}

int readSetting (const juce::ValueTree& state, const SettingDescriptor& setting, int whenAbsent, int whenUnreadable)
{
    // A missing property and an unreadable one get separate fallbacks. loadPresetFile passes the
    // current value for both.
    if (! state.hasProperty (setting.key))
        return whenAbsent;

    const auto stored = readStateNumber (state.getProperty (setting.key), setting.isBool());
    // An empty result from readStateNumber counts as unreadable.
    if (! stored.has_value())
        return whenUnreadable;
    if (setting.isBool())
        return *stored != 0.0 ? 1 : 0;

    // The value is clamped before it is truncated. For editorScale (75 to 150), 160.7 gives 150
    // and 99.9 gives 99. For refLevel, -3 gives 0.
    const auto clamped = juce::jlimit ((double) setting.minimum, (double) setting.maximum, *stored);
    return (int) std::trunc (clamped);
}

const std::vector<MuteFlagDescriptor>& muteFlagRegister()
{
    // Pairs each of the six mute flag keys with its atomic member.
    static const std::vector<MuteFlagDescriptor> flags {
        { "muteExpansion", &TessivarProcessor::muteExpansion }, { "muteLfo", &TessivarProcessor::muteLfo },
        { "muteHyst", &TessivarProcessor::muteHyst },           { "muteBloom", &TessivarProcessor::muteBloom },
        { "muteClipCh", &TessivarProcessor::muteClipCh },       { "muteClipSym", &TessivarProcessor::muteClipSym },
    };
    return flags;
}
