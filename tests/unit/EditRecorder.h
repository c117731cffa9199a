/*
 * Counts what a host would see from a processor: change-gesture begins and ends per parameter
 * index, plus reports that state other than parameters changed. The recorder registers itself as a
 * listener on construction and removes itself on destruction, so it only sees events that happen
 * during its lifetime. Tests make one just before the action under test, trigger the action, then
 * read `gestures`, `gesturesOf`, `totalBegins` or `nonParameterChanges`.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// Watches a processor the way a host does: change gestures per parameter
// (begins and ends) and reports of state changes that are not parameters.
class EditRecorder : private juce::AudioProcessorListener
{
public:
    explicit EditRecorder (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }
    // The listener is removed here so the processor never calls back into a destroyed recorder.
    ~EditRecorder() override { processor.removeListener (this); }

    struct Gestures
    {
        int begins = 0;
        int ends = 0;
    };

    // Gestures by parameter index.
    std::map<int, Gestures> gestures;
    int nonParameterChanges = 0;

    // Finds the parameter's index by matching the ID among the ranged parameters. An unknown ID,
    // or a parameter that had no gesture, gives zero begins and zero ends.
    Gestures gesturesOf (const char* parameterID) const
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                ranged != nullptr && ranged->getParameterID() == parameterID)
                if (const auto found = gestures.find (parameter->getParameterIndex()); found != gestures.end())
                    return found->second;
        return {};
    }

    int totalBegins() const
    {
        int total = 0;
        for (const auto& entry : gestures)
            total += entry.second.begins;
        return total;
    }

private:
    // Value changes are not counted; only gestures and non-parameter reports are.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++nonParameterChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++gestures[index].begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++gestures[index].ends; }

    juce::AudioProcessor& processor;
};

// A parameter's plain value.
inline float plainValue (juce::AudioProcessorValueTreeState& state, const char* parameterID)
{
    return state.getRawParameterValue (parameterID)->load();
}
