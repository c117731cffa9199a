// Calls in the orders hosts really make them, on the processor itself (so
// that AddressSanitizer sees every access): preparing twice without a
// release, processing before any preparation and after a release, in every
// precision, layout, model mode and oversampling order.

#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

namespace
{
void setPlain (TessivarProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

bool setLayout (TessivarProcessor& processor, int inputs, int outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputs));
    return processor.setBusesLayout (layout);
}

// Bass, a mid tone and a little noise near -6 dBFS (times `gain`): enough to
// move every stage of the chain.
template <typename Sample>
juce::AudioBuffer<Sample> material (int channels, int numSamples, float gain = 1.0f)
{
    juce::Random random (77);
    juce::AudioBuffer<Sample> buffer (channels, numSamples);
    for (int k = 0; k < numSamples; ++k)
    {
        const double t = k / 48000.0;
        const double x = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t)
                         + 0.15 * std::sin (2.0 * juce::MathConstants<double>::pi * 1250.0 * t)
                         + 0.05 * (2.0 * random.nextDouble() - 1.0);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, k, (Sample) (gain * (c == 0 ? x : -0.8 * x)));
    }
    return buffer;
}

// Processes in host blocks of `block` samples, in place.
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

template <typename Sample>
bool allFiniteAndBelow24dBFS (const juce::AudioBuffer<Sample>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            if (! std::isfinite (buffer.getSample (c, k)) || std::abs ((double) buffer.getSample (c, k)) >= 15.85)
                return false;
    return true;
}

template <typename Sample>
void expectUnpreparedProcessingIsHarmless (TessivarProcessor& processor)
{
    for (auto [inputs, outputs] : { std::pair { 2, 2 }, std::pair { 1, 2 }, std::pair { 1, 1 } })
    {
        ASSERT_TRUE (setLayout (processor, inputs, outputs));
        for (int block : { 0, 1, 512, 513, 4096 })
        {
            SCOPED_TRACE (std::to_string (inputs) + " in, " + std::to_string (outputs) + " out, block "
                          + std::to_string (block));
            auto buffer = material<Sample> (outputs, block);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            EXPECT_TRUE (allFiniteAndBelow24dBFS (buffer));
        }
    }
    ASSERT_TRUE (setLayout (processor, 2, 2));
}
} // namespace

TEST (HostCallOrder, ProcessingBeforeAnyPreparationAndAfterAReleaseIsHarmless)
{
    // Every model mode, every oversampling order, the main bypass switched
    // both ways, dry/wet and delta (which use the dry copy): nothing the chain
    // reads may depend on a preparation having happened.
    TessivarProcessor processor;
    setPlain (processor, "tubeBypass", 0.0f);
    for (int mode = 0; mode < 7; ++mode)
    {
        SCOPED_TRACE ("model mode " + std::to_string (mode) + ", never prepared");
        setPlain (processor, "modelMode", (float) mode);
        setPlain (processor, "oversample", (float) (mode % 3));
        setPlain (processor, "dryWet", mode % 2 == 0 ? 100.0f : 40.0f);
        setPlain (processor, "deltaMonitor", mode == 3 ? 1.0f : 0.0f);
        setPlain (processor, "bypass", mode == 5 ? 1.0f : 0.0f);
        expectUnpreparedProcessingIsHarmless<float> (processor);
        expectUnpreparedProcessingIsHarmless<double> (processor);
    }

    for (int order = 0; order < 3; ++order)
    {
        SCOPED_TRACE ("oversampling order " + std::to_string (order) + ", released");
        setPlain (processor, "oversample", (float) order);
        setPlain (processor, "bypass", 0.0f);
        processor.prepareToPlay (48000.0, 256);
        auto used = material<float> (2, 4800);
        processInBlocks (processor, used, 256);
        processor.releaseResources();
        setPlain (processor, "oversample", (float) ((order + 1) % 3));
        expectUnpreparedProcessingIsHarmless<float> (processor);
        expectUnpreparedProcessingIsHarmless<double> (processor);
        setPlain (processor, "bypass", 1.0f);
        expectUnpreparedProcessingIsHarmless<float> (processor);
    }

    // And a preparation afterwards still gives a working chain.
    setPlain (processor, "bypass", 0.0f);
    processor.prepareToPlay (48000.0, 256);
    auto after = material<float> (2, 24000);
    processInBlocks (processor, after, 256);
    EXPECT_TRUE (allFiniteAndBelow24dBFS (after));
    EXPECT_GT (after.getRMSLevel (0, 12000, 12000), 0.01f);
}

TEST (HostCallOrder, PreparingTwiceWithoutAReleaseStartsTheSameChainAsAfterARelease)
{
    // Hosts may prepare again without releasing first. What is left after
    // that must not depend on the earlier preparation or the audio since:
    // it must equal a release and preparation after another history.
    TessivarProcessor processor;
    setPlain (processor, "amplitudeLfo", 0.0f); // the one source of chance
    setPlain (processor, "tubeBypass", 0.0f);
    setPlain (processor, "modelMode", 2.0f);
    setPlain (processor, "lowShelfBypass", 0.0f);
    setPlain (processor, "lowShelfGain", 4.0f);
    const auto input = material<double> (2, 19200);

    auto renderAfter = [&] (double historyRate, int historyBlock, bool releaseBetween)
    {
        setPlain (processor, "oversample", 0.0f);
        processor.prepareToPlay (historyRate, historyBlock);
        auto history = material<double> (2, 9600, 30.0f);
        processInBlocks (processor, history, historyBlock);
        if (releaseBetween)
            processor.releaseResources();

        setPlain (processor, "oversample", 2.0f);
        processor.prepareToPlay (48000.0, 480);
        auto output = input;
        processInBlocks (processor, output, 480);
        return output;
    };

    const auto withoutRelease = renderAfter (96000.0, 64, false);
    const int latencyWithoutRelease = processor.getLatencySamples();
    const auto afterRelease = renderAfter (22050.0, 4096, true);
    EXPECT_EQ (processor.getLatencySamples(), latencyWithoutRelease);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < input.getNumSamples(); ++k)
            ASSERT_EQ (withoutRelease.getSample (c, k), afterRelease.getSample (c, k)) << "channel " << c << " sample " << k;
    EXPECT_TRUE (allFiniteAndBelow24dBFS (withoutRelease));
}
