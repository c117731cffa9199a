// How the networks start again: every restart of the chain (preparation,
// mode change, bypass or section released, order change) and a stage that
// broke down. Kept apart from the per-sample stepping in NetworkStages.cpp,
// whose hot path the compiler inlines whole only while that file stays small.

#include "processor/TessivarProcessor.h"

void TessivarProcessor::restoreNetworksAtRest()
{
    // The conditioning the chain gives the networks in its next block.
    const float tubeCondition = rawValue (tubeDriveParam) / 100.0f;
    const float transCondition = rawValue (transToleranceParam) / 100.0f;
    lstm32Bank.restoreRestStates (tubeCondition, transCondition);
    lstm64Bank.restoreRestStates (tubeCondition, transCondition);
    lstm96Bank.restoreRestStates (tubeCondition, transCondition);
    // The FiLM stacks settle exactly, at the conditioning of their next block.
    resetFilmHybridState();
    resetFilmHybridPlusState();
    resetFilmHybridMinusState();
}

float TessivarProcessor::tubeLstmRestOutput (int size, float condition) const
{
    return size == 96 ? lstm96Bank.tube.restOutput (condition)
           : size == 64 ? lstm64Bank.tube.restOutput (condition)
                        : lstm32Bank.tube.restOutput (condition);
}

float TessivarProcessor::transformerLstmRestOutput (int size, bool patternB, float condition) const
{
    auto of = [patternB, condition] (const auto& bank) { return (patternB ? bank.transB : bank.transA).restOutput (condition); };
    return size == 96 ? of (lstm96Bank) : size == 64 ? of (lstm64Bank) : of (lstm32Bank);
}

// A stage whose output was not finite starts again: the LSTM networks of the
// channel from their rest on silence, the curve path from rest. The FiLM bank
// in use is restarted by the chain, once per call.
void TessivarProcessor::resetTubeStage (int channel)
{
    const float condition = rawValue (tubeDriveParam) / 100.0f;
    if (lstm32Bank.tubeLoaded)
        lstm32Bank.tube.restoreRestState (channel, condition);
    if (lstm64Bank.tubeLoaded)
        lstm64Bank.tube.restoreRestState (channel, condition);
    if (lstm96Bank.tubeLoaded)
        lstm96Bank.tube.restoreRestState (channel, condition);
    tubeCurvePrevInput[channel] = 0.0f;
    tubeFirHistory[channel].clear();
    tubeDryDelay[channel].clear();
}

void TessivarProcessor::resetTransformerStage (int channel)
{
    const float condition = rawValue (transToleranceParam) / 100.0f;
    auto restart = [channel, condition] (auto& bank)
    {
        if (! bank.transLoaded)
            return;
        bank.transA.restoreRestState (channel, condition);
        bank.transB.restoreRestState (channel, condition);
    };
    restart (lstm32Bank);
    restart (lstm64Bank);
    restart (lstm96Bank);
    transCurvePrevInput[channel] = 0.0f;
    transFirHistory[channel].clear();
    transDryDelay[channel].clear();
}
