// Host state: the parameter tree with the settings and mute flags as root
// attributes, in the framework's binary XML wrapper ("VC2!", length, one-line
// XML, NUL).
#include "processor/LinkCoupling.h"
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

#include <thread>

namespace
{
// The framework's magic for its binary XML wrapper: "VC2!" read as a
// little-endian 32-bit integer.
constexpr juce::uint32 stateBlockMagic = 0x21324356;

// The framework's getXmlFromBinary checks, made strict: a stored length
// beyond the data and a document that does not parse cleanly (truncated, for
// instance) are refused rather than half applied.
std::unique_ptr<juce::XmlElement> decodeStateBlock (const void* data, int sizeInBytes, const juce::String& rootTag)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return nullptr;

    // A length beyond the data means the block was cut short or damaged.
    const auto storedLength = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0 || storedLength > sizeInBytes - 8)
        return nullptr;

    const auto text = stateTextFromBytes (static_cast<const char*> (data) + 8, (size_t) storedLength);
    return text.has_value() ? parseStateDocument (*text, rootTag) : nullptr;
}

void writeAllSettings (const TessivarProcessor& processor, juce::ValueTree& state)
{
    for (const auto& setting : settingsRegister())
        writeSetting (processor, setting, state);
}

// The parameter tree with every value as the parameters hold it at one
// moment between link rules, and the settings and mute flags. The tree's own
// copy brings everything else it carries (further root attributes, entries
// of newer versions); its values may lag the parameters, so each is set from
// the values read, unless it already stands for the same number (a value
// restored as text then saves again as it came).
juce::ValueTree copyOfLiveState (TessivarProcessor& processor)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    auto copy = processor.apvts.copyState();
    std::vector<juce::ValueTree> entries;
    std::vector<std::atomic<float>*> raws;
    for (auto child : copy)
        if (auto* raw = processor.apvts.getRawParameterValue (child.getProperty (idKey).toString()))
        {
            entries.push_back (child);
            raws.push_back (raw);
        }

    std::vector<float> values;
    processor.readValuesBetweenLinkRules (raws, values);
    for (size_t i = 0; i < entries.size(); ++i)
        if ((float) entries[i].getProperty (valueKey) != values[i])
            entries[i].setProperty (valueKey, values[i], nullptr);

    writeAllSettings (processor, copy);
    processor.writeMuteFlags (copy);
    return copy;
}
} // namespace

void TessivarProcessor::writeMuteFlags (juce::ValueTree& state)
{
    for (const auto& flag : muteFlagRegister())
        state.setProperty (flag.key, (this->*flag.member).load(), nullptr);
}

void TessivarProcessor::readMuteFlags (const juce::ValueTree& state)
{
    for (const auto& flag : muteFlagRegister())
    {
        auto& member = this->*flag.member;
        if (! state.hasProperty (flag.key))
        {
            member.store (false);
            continue;
        }
        // An unreadable flag keeps its value, like every unreadable entry.
        if (const auto stored = readStateNumber (state.getProperty (flag.key), true))
            member.store (*stored != 0.0);
    }
    mutesChanged.store (true);
}

void TessivarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Each state saved is one the instance was in at some moment: never half
    // a restore, preset load or compare switch, never half a link rule.
    juce::ValueTree snapshot;
    for (;;)
    {
        {
            // A save that meets a restore in flight returns the state being
            // restored, without waiting: the restoring thread may be inside
            // a host notification that waits for this very save.
            const juce::SpinLock::ScopedLockType lock (stateLock);
            if (restoreInFlight())
            {
                snapshot = stateBeingRestored.createCopy();
                break;
            }
        }
        // While this is held nothing replaces the parameters or the settings.
        // Only tried, for the reason above: a restore that holds it is about
        // to be in flight.
        if (stateReplacementLock.tryEnter())
        {
            snapshot = copyOfLiveState (*this);
            stateReplacementLock.exit();
            break;
        }
        std::this_thread::yield();
    }

    if (auto xml = snapshot.createXml())
        copyXmlToBinary (*xml, destData);
}

void TessivarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Restores, preset loads and compare switches take turns: each replaces
    // the parameter tree and reads it back.
    const juce::ScopedLock replacing (stateReplacementLock);

    auto xml = decodeStateBlock (data, sizeInBytes, stateRootTag);
    if (xml == nullptr)
        return; // not ours or damaged: nothing changes, not even a setting

    auto restored = juce::ValueTree::fromXml (*xml);
    if (! restored.isValid())
        return;
    removeLegacyStateEntries (restored);
    restored = rebuildStateElement (restored, apvts);

    // The settings this state gives, each clamped to what the plug-in can
    // handle; a key that is missing takes its restore default, one that is
    // unreadable keeps the current value.
    std::vector<std::optional<int>> settingValues;
    for (const auto& setting : settingsRegister())
        settingValues.push_back (
            readSetting (restored, setting, setting.valueWhenAbsentOnRestore, loadSetting (*this, setting)));

    applyRestoredState (restored, settingValues);
}

void TessivarProcessor::applyRestoredState (const juce::ValueTree& restored,
                                            const std::vector<std::optional<int>>& settingValues)
{
    // Settings, mute flags and parameters change one after the other; a save
    // on another thread meanwhile must not mix old and new, so until the
    // parameters are in place it returns the state being applied, whole.
    bool outermost = false;
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        outermost = ! restoreInFlight();
        for (size_t i = 0; i < settingValues.size(); ++i)
            if (settingValues[i].has_value())
                storeSetting (*this, settingsRegister()[i], *settingValues[i]);
        readMuteFlags (restored);

        // As the restore will leave it: with the group bypass applied.
        auto beingRestored = restored.createCopy();
        applyBypassLinksTo (beingRestored);
        writeAllSettings (*this, beingRestored);
        writeMuteFlags (beingRestored);
        stateBeingRestored = beingRestored;
        if (outermost)
            ++restoreGeneration;
    }

    struct EndOfRestore
    {
        TessivarProcessor& processor;
        bool outermost;
        ~EndOfRestore()
        {
            if (! outermost)
                return;
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            processor.stateBeingRestored = {};
            ++processor.restoreGeneration;
        }
    } endOfRestore { *this, outermost };

    replaceParametersInBulk (*this, restored);
}
