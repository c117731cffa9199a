#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

class TessivarProcessor;

// The processor's eleven settings: not host parameters, but saved with the
// host state (all of them) and with preset files (some). Each is stored under
// a key equal to its member's name; booleans as 1 or 0, integers in decimal.
struct SettingDescriptor
{
    const char* key;
    std::atomic<bool> TessivarProcessor::*boolMember; // one of the two is set
    std::atomic<int> TessivarProcessor::*intMember;
    int valueWhenAbsentOnRestore;
    int minimum, maximum; // the values the rest of the plug-in can handle

    bool isBool() const { return boolMember != nullptr; }
};

// All eleven, in the order in which a state that carries none of them yet
// receives them.
const std::vector<SettingDescriptor>& settingsRegister();
const SettingDescriptor& findSetting (const char* key);

int loadSetting (const TessivarProcessor& processor, const SettingDescriptor& setting);
void storeSetting (TessivarProcessor& processor, const SettingDescriptor& setting, int value);

// Sets one setting on the tree's root from its current value (no undo).
void writeSetting (const TessivarProcessor& processor, const SettingDescriptor& setting, juce::ValueTree& state);

// The value a state gives one setting: `whenAbsent` without the key,
// `whenUnreadable` when the stored text is not a number (nor, for a boolean,
// true/yes/false/no), else the stored number clamped to the setting's range
// (an integer keeps its whole part, a boolean is on for any non-zero number).
int readSetting (const juce::ValueTree& state, const SettingDescriptor& setting, int whenAbsent, int whenUnreadable);

// The six mute flags, in their order of writing and reading.
struct MuteFlagDescriptor
{
    const char* key;
    std::atomic<bool> TessivarProcessor::*member;
};
const std::vector<MuteFlagDescriptor>& muteFlagRegister();
