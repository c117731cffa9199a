// Host state: the parameter tree with the settings and mute flags as root
// attributes, in the framework's binary XML wrapper ("VC2!", length, one-line
// XML, NUL).
#include "processor/LinkCoupling.h"
#include "processor/SettingsRegister.h"
#include "processor/StateElement.h"
#include "processor/TessivarProcessor.h"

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
    // Neither step may hold stateLock across a call into the framework: a
    // restore on another thread holds the parameter tree's lock while the
    // host is notified, and that notification may ask for the state. A save
    // that meets a restore in flight returns the state being restored; one
    // that ran while a restore completed takes its copy again.
    juce::ValueTree snapshot;
    for (int attempt = 0; ! snapshot.isValid(); ++attempt)
    {
        juce::uint32 generationBefore = 0;
        {
            const juce::SpinLock::ScopedLockType lock (stateLock);
            if (restoresInFlight > 0)
            {
                snapshot = stateBeingRestored.createCopy();
                break;
            }
            generationBefore = restoreGeneration;
        }

        auto copy = apvts.copyState();

        const juce::SpinLock::ScopedLockType lock (stateLock);
        if (restoresInFlight > 0)
        {
            snapshot = stateBeingRestored.createCopy();
        }
        else if (restoreGeneration == generationBefore || attempt >= 3)
        {
            writeAllSettings (*this, copy);
            writeMuteFlags (copy);
            snapshot = copy;
        }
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
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        for (size_t i = 0; i < settingValues.size(); ++i)
            if (settingValues[i].has_value())
                storeSetting (*this, settingsRegister()[i], *settingValues[i]);
        readMuteFlags (restored);

        auto beingRestored = restored.createCopy();
        writeAllSettings (*this, beingRestored);
        writeMuteFlags (beingRestored);
        stateBeingRestored = beingRestored;
        ++restoresInFlight;
        ++restoreGeneration;
    }

    struct EndOfRestore
    {
        TessivarProcessor& processor;
        ~EndOfRestore()
        {
            const juce::SpinLock::ScopedLockType lock (processor.stateLock);
            if (--processor.restoresInFlight == 0)
                processor.stateBeingRestored = {};
            ++processor.restoreGeneration;
        }
    } endOfRestore { *this };

    replaceParametersInBulk (*this, restored);
}
