// The per-sample chain at the oversampled rate.

#include "processor/TessivarProcessor.h"

namespace
{
// A short fixed delay kept in a plain history array (newest first), as the
// chain's matching delays are.
inline double delayThroughHistory (double* history, int length, double x)
{
    if (length <= 0)
        return x;
    const double out = history[length - 1];
    for (int i = length - 1; i > 0; --i)
        history[i] = history[i - 1];
    history[0] = x;
    return out;
}
} // namespace

void TessivarProcessor::processAnalogChain (juce::dsp::AudioBlock<float>& block, float outputGain, float tubeAmount,
                                            float transAmount)
{
    processAnalogChainImpl (block, outputGain, tubeAmount, transAmount);
}

void TessivarProcessor::processAnalogChain (juce::dsp::AudioBlock<double>& block, float outputGain, float tubeAmount,
                                            float transAmount)
{
    processAnalogChainImpl (block, outputGain, tubeAmount, transAmount);
}

template <typename Sample>
void TessivarProcessor::processAnalogChainImpl (juce::dsp::AudioBlock<Sample>& block, float outputGain, float, float)
{
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());
    const int numSamples = (int) block.getNumSamples();
    outputGainSmoother.setTargetValue (outputGain);

    for (int k = 0; k < numSamples; ++k)
    {
        const double gain = (double) outputGainSmoother.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            double x = (double) block.getSample (c, k);
            // Every anti-aliased section delays by the compensation filter's
            // half length; with the sections idle the chain keeps that delay
            // so the latency does not depend on which stages run.
            x = delayThroughHistory (tubeDryDelay[c], compensationDelay, x);
            x = delayThroughHistory (transDryDelay[c], compensationDelay, x);
            x = delayThroughHistory (clipBypassDelay[c], compensationDelay, x);
            x = delayThroughHistory (alignmentHistory[c], alignmentPad, x);
            block.setSample (c, k, (Sample) (x * gain));
        }
    }
}

template void TessivarProcessor::processAnalogChainImpl<float> (juce::dsp::AudioBlock<float>&, float, float, float);
template void TessivarProcessor::processAnalogChainImpl<double> (juce::dsp::AudioBlock<double>&, float, float, float);
