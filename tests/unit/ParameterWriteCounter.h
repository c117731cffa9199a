/*
 * Listens to every parameter of one processor and records the index of each value change in
 * arrival order. Listeners are added in the constructor and removed in the destructor, so the
 * processor must outlive the counter. Gesture changes are ignored.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Counts every parameter change the processor hears of, by parameter index.
struct ParameterWriteCounter : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWriteCounter (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~ParameterWriteCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // Each notification appends, so repeated writes to one parameter appear repeatedly.
    void parameterValueChanged (int index, float) override { written.add (index); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    juce::Array<int> written;
};
