#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>
#include <utility>

// Edits made by the user in the editor. A parameter edit is one change
// gesture (so a host records it with its begin and end) and one undo step.
// The parameter tree takes new values only on its own timer; the tree is
// brought up to date before a new undo step starts and again after the
// edit, so the step holds exactly this edit and an undo right after it undoes
// it rather than the step before.
namespace UserEdit
{
// Sets parameters, by ID and plain value (a choice's index, 0 or 1 for a
// switch), in one gesture and one undo step. Unknown IDs are skipped.
void setParameters (juce::AudioProcessorValueTreeState& state,
                    std::initializer_list<std::pair<const char*, float>> plainValues);

void setParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID, float plainValue);

// A switch parameter set to the opposite of its current value; returns the
// new value.
bool flipParameter (juce::AudioProcessorValueTreeState& state, const char* parameterID);

// Closes the current undo step: every value set so far goes into it, and the
// next change of the tree starts a step of its own. Without it the undo
// manager adds each change to the last step, however long ago it began.
void startUndoStep (juce::AudioProcessorValueTreeState& state);

// Starts an undo step at the start of every change gesture of the
// processor's parameters, the way the editor's controls begin an edit
// (a knob drag, a button or box attached to its parameter), so that each
// edit is undone on its own. Gestures begun off the message thread are left
// alone: the tree and its undo history belong to that thread.
class UndoStepPerGesture : private juce::AudioProcessorListener
{
public:
    UndoStepPerGesture (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~UndoStepPerGesture() override;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& state;

    JUCE_DECLARE_NON_COPYABLE (UndoStepPerGesture)
};

// Undo and redo against a tree that holds every value set so far.
void undo (juce::AudioProcessorValueTreeState& state);
void redo (juce::AudioProcessorValueTreeState& state);

// Settings and mute flags are not parameters: storing one tells the host
// that the plug-in's state changed, so the project counts as modified.
inline void settingsChanged (juce::AudioProcessor& processor)
{
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

template <typename Value>
void setSetting (juce::AudioProcessor& processor, std::atomic<Value>& setting, Value value)
{
    setting.store (value);
    settingsChanged (processor);
}

// Inverts a mute flag or boolean setting; returns the new value.
bool toggleSetting (juce::AudioProcessor& processor, std::atomic<bool>& setting);
} // namespace UserEdit
