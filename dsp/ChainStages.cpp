// Stages of the chain that keep state of their own.

#include "processor/TessivarProcessor.h"

void TessivarProcessor::prepareChainStages (double)
{
}

void TessivarProcessor::prepareChainStagesForOversampledRate()
{
}

void TessivarProcessor::resetChainStages()
{
}

template <typename Sample>
void TessivarProcessor::applyDelayModulation (juce::AudioBuffer<Sample>&, int)
{
}

template void TessivarProcessor::applyDelayModulation<float> (juce::AudioBuffer<float>&, int);
template void TessivarProcessor::applyDelayModulation<double> (juce::AudioBuffer<double>&, int);
