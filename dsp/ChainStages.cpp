// Stages of the chain that keep state of their own: the core hysteresis at the
// oversampled rate and the random delay modulation at the host rate.

#include "processor/TessivarProcessor.h"

void TessivarProcessor::prepareChainStages (double hostSampleRate)
{
    amplitudeLfo.prepare (hostSampleRate);
    coreHysteresis.prepare (oversampledRate, getTotalNumInputChannels());
    lfoScratch.setSize (2, juce::jmax (1, preparedBlockSize));
    lfoScratchDouble.setSize (2, juce::jmax (1, preparedBlockSize));
    lfoWasRunning = false;
}

void TessivarProcessor::prepareChainStagesForOversampledRate()
{
    coreHysteresis.prepare (oversampledRate, getTotalNumInputChannels());
}

void TessivarProcessor::resetChainStages()
{
    coreHysteresis.reset();
    amplitudeLfo.reset();
    lfoWasRunning = false;
}

// The modulation delays the wet signal by 1 + depth x (a slow random value)
// samples. It only runs at full wet and outside delta monitoring, so no dry
// signal is ever mixed against it. While it does not run its delay lines keep
// listening, so that they never replay old audio when it starts again, and a
// start or stop crossfades over the chunk between the modulated and the direct
// signal, so that the one-sample step of its base delay never clicks.
template <typename Sample>
void TessivarProcessor::applyDelayModulation (juce::AudioBuffer<Sample>& chunk, int numChannels, bool run)
{
    const int N = chunk.getNumSamples();
    const float depth = amplitudeLfo.depthForControl (rawValue (amplitudeLfoParam));
    auto& scratch = lfoScratchFor<Sample>();

    if (run == lfoWasRunning && ! run)
    {
        amplitudeLfo.processBlockUnmodulated (scratchCopy (chunk, scratch, numChannels), numChannels, N);
        return;
    }
    if (run == lfoWasRunning)
    {
        amplitudeLfo.processBlock (chunk.getArrayOfWritePointers(), numChannels, N, depth);
        return;
    }

    // A start or a stop: the modulated signal in the scratch copy, then a
    // linear crossfade in the chunk.
    auto* const* modulated = scratchCopy (chunk, scratch, numChannels);
    amplitudeLfo.processBlock (modulated, numChannels, N, depth);
    for (int c = 0; c < numChannels; ++c)
    {
        auto* out = chunk.getWritePointer (c);
        for (int k = 0; k < N; ++k)
        {
            const Sample ramp = (Sample) (k + 1) / (Sample) N;
            const Sample towardsModulated = run ? ramp : Sample (1) - ramp;
            out[k] = towardsModulated * modulated[c][k] + (Sample (1) - towardsModulated) * out[k];
        }
    }
    lfoWasRunning = run;
}

template <typename Sample>
Sample* const* TessivarProcessor::scratchCopy (const juce::AudioBuffer<Sample>& chunk, juce::AudioBuffer<Sample>& scratch,
                                               int numChannels)
{
    const int N = chunk.getNumSamples();
    scratch.setSize (2, N, false, false, true);
    for (int c = 0; c < numChannels; ++c)
        scratch.copyFrom (c, 0, chunk, c, 0, N);
    return scratch.getArrayOfWritePointers();
}

template void TessivarProcessor::applyDelayModulation<float> (juce::AudioBuffer<float>&, int, bool);
template void TessivarProcessor::applyDelayModulation<double> (juce::AudioBuffer<double>&, int, bool);
