/*
 * Carries out the editor's parameter and setting edits. Each batch of parameter values runs
 * through begin, set and end gestures after startUndoStep, and the tree is flushed before and
 * after, so the undo step holds only that batch. UndoStepPerGesture opens a step whenever a
 * control begins a gesture on the message thread. undo and redo flush the tree before they step
 * the history.
 */
#include "editor/entry/UserEdit.h"

#include <vector>

namespace UserEdit
{
namespace
{
void bringTreeUpToDate (juce::AudioProcessorValueTreeState& state)
{
    state.copyState(); // flushes pending parameter values into the tree
}
} // namespace

void setParameters (juce::AudioProcessorValueTreeState& state,
                    std::initializer_list<std::pair<const char*, float>> plainValues)
{
    // Values are converted to normalised form, and unknown IDs dropped, before anything begins, so
    // a list with only unknown IDs opens no gesture and no undo step.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> edits;
    for (const auto& [parameterID, plainValue] : plainValues)
        if (auto* parameter = state.getParameter (parameterID))
            edits.emplace_back (parameter, parameter->convertTo0to1 (plainValue));
    if (edits.empty())
        return;

    startUndoStep (state);

    // Every gesture begins before any value is set and ends only after all are set, so the host
    // sees all of the batch's values inside open gestures.
    for (auto& edit : edits)
        edit.first->beginChangeGesture();
    for (auto& edit : edits)
        edit.first->setValueNotifyingHost (edit.second);
    for (auto& edit : edits)
        edit.first->endChangeGesture();

    bringTreeUpToDate (state);
}

void setParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID, float plainValue)
{
    setParameters (state, { { parameterID, plainValue } });
}

bool flipParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID)
{
    const auto* raw = state.getRawParameterValue (parameterID);
    if (raw == nullptr)
        return false;
    // A raw value of 0.5 or less counts as off, so the new value is on: 0.3 becomes 1.0 and the
    // call returns true, while 0.8 becomes 0.0 and it returns false.
    const bool on = raw->load() <= 0.5f;
    setParameter (state, parameterID, on ? 1.0f : 0.0f);
    return on;
}

void startUndoStep (juce::AudioProcessorValueTreeState& state)
{
    bringTreeUpToDate (state);
    // Without an undo manager the tree is still flushed, but no step is opened.
    if (state.undoManager != nullptr)
        state.undoManager->beginNewTransaction();
}

UndoStepPerGesture::UndoStepPerGesture (juce::AudioProcessor& processorToWatch,
                                        juce::AudioProcessorValueTreeState& stateToStep)
    : processor (processorToWatch), state (stateToStep)
{
    processor.addListener (this);
}

UndoStepPerGesture::~UndoStepPerGesture()
{
    processor.removeListener (this);
}

void UndoStepPerGesture::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int)
{
    // Gesture callbacks can arrive on threads other than the message thread; only those on the
    // message thread touch the tree.
    if (juce::MessageManager::existsAndIsCurrentThread())
        startUndoStep (state);
}

void undo (juce::AudioProcessorValueTreeState& state)
{
    bringTreeUpToDate (state);
    if (state.undoManager != nullptr)
        state.undoManager->undo();
}

void redo (juce::AudioProcessorValueTreeState& state)
{
    bringTreeUpToDate (state);
    if (state.undoManager != nullptr)
        state.undoManager->redo();
}

bool toggleSetting (juce::AudioProcessor& processor, std::atomic<bool>& setting)
{
    // The new value comes from one load and is stored through setSetting, which also reports the
    // state change to the host.
    const bool value = ! setting.load();
    setSetting (processor, setting, value);
    return value;
}
} // namespace UserEdit
