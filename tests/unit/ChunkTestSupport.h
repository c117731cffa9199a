#pragma once

// Helpers for in-process tests of the chunk processing: a processor prepared
// for a layout, rate and block size, parameters set by their plain values,
// and blocks run through processBlock in either precision.

#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

#include <functional>
#include <memory>

namespace chunktest
{
inline void setPlain (TessivarProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float plainValue (TessivarProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

// "oversample" choice values.
constexpr float order1x = 0.0f, order2x = 1.0f, order4x = 2.0f;

// Every stage of the chain off and both host-rate filters bypassed: the
// signal only passes the input stage, the latency delays and the mix.
inline void makeChainIdle (TessivarProcessor& processor)
{
    for (auto* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "lowShelfBypass",
                      "highShelfBypass", "lpfBypass", "hpfBypass" })
        setPlain (processor, id, 1.0f);
}

inline void prepare (TessivarProcessor& processor, double rate, int block, int inputs = 2, int outputs = 2)
{
    processor.setPlayConfigDetails (inputs, outputs, rate, block);
    processor.prepareToPlay (rate, block);
}

// Runs a buffer through processBlock in host blocks of `block` samples.
template <typename Sample>
void processInBlocks (TessivarProcessor& processor, juce::AudioBuffer<Sample>& buffer, int block)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        const int length = juce::jmin (block, buffer.getNumSamples() - start);
        juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }
}

// A buffer of `channels` x `samples` filled by value(channel, index).
template <typename Sample>
juce::AudioBuffer<Sample> makeSignal (int channels, int samples, const std::function<double (int, int)>& value)
{
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            buffer.setSample (c, k, (Sample) value (c, k));
    return buffer;
}

// Deterministic noise in [-peak, peak], different per channel.
inline std::function<double (int, int)> noise (double peak, juce::int64 seed = 7)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [random, peak] (int, int) { return peak * (2.0 * random->nextDouble() - 1.0); };
}

inline std::function<double (int, int)> sine (double rate, double frequency, double peak)
{
    return [=] (int, int k) { return peak * std::sin (juce::MathConstants<double>::twoPi * frequency * k / rate); };
}

// Runs `seconds` of a signal (continuing from `position`) through the processor.
template <typename Sample>
void run (TessivarProcessor& processor, const std::function<double (int, int)>& value, double seconds, int block,
          int& position)
{
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    const int samples = (int) (seconds * processor.getSampleRate());
    auto buffer = makeSignal<Sample> (channels, samples,
                                      [&, start = position] (int c, int k) { return value (c, start + k); });
    processInBlocks (processor, buffer, block);
    position += samples;
}
} // namespace chunktest
