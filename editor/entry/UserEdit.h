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
