// Every network, curve and coefficient document is compiled into the module
// and loaded once per process (EmbeddedModelSet); each instance takes the
// shared set at construction. A missing or malformed document leaves its
// target as constructed; the chain then falls back as it must.

#include "processor/TessivarProcessor.h"

#include <BinaryData.h>

TessivarProcessor::ResourceLookup TessivarProcessor::resourceLookup = &BinaryData::getNamedResource;

std::shared_ptr<const EmbeddedModelSet> TessivarProcessor::obtainEmbeddedModels()
{
    try
    {
        // The embedded table's texts are part of the module and never move.
        return EmbeddedModelSet::obtain (resourceLookup, resourceLookup == &BinaryData::getNamedResource);
    }
    catch (...)
    {
        return std::shared_ptr<const EmbeddedModelSet> (new EmbeddedModelSet());
    }
}

void TessivarProcessor::loadEmbeddedModels()
{
    const auto& loaded = *embeddedModels;

    // Copies of the loaded banks run the same weights (shared, not copied)
    // and start in the warmed state computed once per network.
    lstm32Bank = loaded.lstm32Bank;
    lstm64Bank = loaded.lstm64Bank;
    lstm96Bank = loaded.lstm96Bank;
    filmBank.shareWeightsOf (loaded.filmBank);
    filmPlusBank.shareWeightsOf (loaded.filmPlusBank);
    film10L8Bank.shareWeightsOf (loaded.film10L8Bank);

    const auto& filters = loaded.filters;
    tubeLpfFrequency = filters.tubeLpfFrequency;
    tubeLpfMaxQ = filters.tubeLpfMaxQ;
    tubeLpfQ = filters.tubeLpfQ;
    xfmrHpfFrequency = filters.xfmrHpfFrequency;
    xfmrHpfMaxQ = filters.xfmrHpfMaxQ;
    xfmrHpfQ = filters.xfmrHpfQ;
    tubeHpfFrequency = filters.tubeHpfFrequency;
    tubeHpfMaxQ = filters.tubeHpfMaxQ;
    tubeHpfQ = filters.tubeHpfQ;
    publishFilterValues();
}

bool TessivarProcessor::tubeStageAvailable() const
{
    return lstm32Bank.tubeLoaded;
}

bool TessivarProcessor::transStageAvailable() const
{
    return lstm32Bank.transLoaded;
}

void TessivarProcessor::prepareModels (int samplesPerBlock)
{
    // Room for a chunk at 4x oversampling.
    const int frames = 4 * juce::jmax (samplesPerBlock, 1);
    prepareFilmHybridBuffers (frames);
    prepareFilmHybridPlusBuffers (frames);
    prepareFilmHybridMinusBuffers (frames);

    // Every network starts from its rest on silence (the resting states were
    // found once per network, when the weights were loaded).
    restoreNetworksAtRest();

    // A FiLM model's histories are written only when it first runs, so an
    // instance holds memory only for the modes it uses. The bank of the mode
    // selected now gets its memory here, off the audio thread; one first
    // used after a later mode change clears it in its first block.
    bool standard = isOn (standardModeParam);
    switch (effectiveModelMode (standard))
    {
        case 1: if (! standard) filmBank.claimRuns(); break;
        case 5: if (! standard) filmPlusBank.claimRuns(); break;
        case 6: if (! standard) film10L8Bank.claimRuns(); break;
        default: break;
    }
}

void TessivarProcessor::resetModelStates()
{
    // Every network of every size, not only the one in use: a bank left with
    // the state of the moment the audio stopped would replay it when its
    // mode is chosen next.
    restoreNetworksAtRest();
}

void TessivarProcessor::prepareFilmHybridBuffers (int maxFrames) { filmBank.prepare (maxFrames); }
void TessivarProcessor::prepareFilmHybridPlusBuffers (int maxFrames) { filmPlusBank.prepare (maxFrames); }
void TessivarProcessor::prepareFilmHybridMinusBuffers (int maxFrames) { film10L8Bank.prepare (maxFrames); }
// The chain restarts a bank at rest rather than from empty histories (see
// FilmModelBank::startAtRest).
void TessivarProcessor::resetFilmHybridState() { filmBank.startAtRest(); }
void TessivarProcessor::resetFilmHybridPlusState() { filmPlusBank.startAtRest(); }
void TessivarProcessor::resetFilmHybridMinusState() { film10L8Bank.startAtRest(); }
