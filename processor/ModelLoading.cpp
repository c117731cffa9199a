// Every network, curve and coefficient document is compiled into the module
// and loaded once, at construction. A missing or malformed document leaves
// its target as constructed; the chain then falls back as it must.

#include "processor/TessivarProcessor.h"
#include "models/CurveDocumentLoader.h"
#include "models/FilmDocumentLoader.h"
#include "models/FilterCoefficientLoader.h"
#include "models/LstmStateDictLoader.h"

#include <BinaryData.h>

namespace
{
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

Resource resource (const char* name)
{
    Resource r;
    r.data = TessivarProcessor::resourceLookup (name, r.size);
    if (r.data == nullptr)
        r.size = 0;
    return r;
}

LstmStateDictLoader::Text lstmText (const char* name)
{
    const auto r = resource (name);
    return { r.data, r.size };
}

FilmDocumentText filmText (const char* name)
{
    const auto r = resource (name);
    return { r.data, r.size };
}

} // namespace

TessivarProcessor::ResourceLookup TessivarProcessor::resourceLookup = &BinaryData::getNamedResource;

void TessivarProcessor::loadEmbeddedModels()
{
    const auto fallback = lstmText ("default_model_json");
    LstmStateDictLoader::loadTubeLstm (lstmText ("model_tube_R_lstm_sd_json"), fallback, lstm32Bank);
    LstmStateDictLoader::loadTransformerLstm (lstmText ("model_trans_A_lstm_sd_json"),
                                              lstmText ("model_trans_B_lstm_sd_json"), fallback, lstm32Bank);

    FilterCoefficients filters;
    const auto filterDocument = resource ("filter_coefficients_json");
    loadFilterCoefficients (filterDocument.data, filterDocument.size, filters);
    tubeLpfFrequency = filters.tubeLpfFrequency;
    tubeLpfMaxQ = filters.tubeLpfMaxQ;
    tubeLpfQ = filters.tubeLpfQ;
    xfmrHpfFrequency = filters.xfmrHpfFrequency;
    xfmrHpfMaxQ = filters.xfmrHpfMaxQ;
    xfmrHpfQ = filters.xfmrHpfQ;
    tubeHpfFrequency = filters.tubeHpfFrequency;
    tubeHpfMaxQ = filters.tubeHpfMaxQ;
    tubeHpfQ = filters.tubeHpfQ;

    const std::pair<const char*, StaticCurveSet*> curveSets[] = { { "static_curves_tube_R_json", &tubeCurves },
                                                                  { "static_curves_trans_A_json", &transCurvesA },
                                                                  { "static_curves_trans_B_json", &transCurvesB } };
    for (const auto& [name, set] : curveSets)
    {
        const auto document = resource (name);
        loadStaticCurves (document.data, document.size, *set);
    }
    tubeCurves.computeNormalisation (tubeCurveNorms);
    transCurvesA.computeNormalisation (transCurveNormsA);
    transCurvesB.computeNormalisation (transCurveNormsB);

    loadFilmBank (filmBank, filmText ("film_tube_R_json"), filmText ("film_trans_A_json"), filmText ("film_trans_B_json"));
    loadFilmBank (filmPlusBank, filmText ("film_tube_R_plus_json"), filmText ("film_trans_A_plus_json"),
                  filmText ("film_trans_B_plus_json"));
    loadFilmBank (film10L8Bank, filmText ("film_tube_R_10L8ch_json"), filmText ("film_trans_A_10L8ch_json"),
                  filmText ("film_trans_B_10L8ch_json"));

    LstmStateDictLoader::loadLstmBank (lstmText ("model_tube_R_lstm_sd_64_json"),
                                       lstmText ("model_trans_A_lstm_sd_64_json"),
                                       lstmText ("model_trans_B_lstm_sd_64_json"), lstm64Bank);
    LstmStateDictLoader::loadLstmBank (lstmText ("model_tube_R_lstm_sd_96_json"),
                                       lstmText ("model_trans_A_lstm_sd_96_json"),
                                       lstmText ("model_trans_B_lstm_sd_96_json"), lstm96Bank);

    const auto expansion = resource ("expansion_diff_hardware_json");
    loadExpansionDiffCurve (expansion.data, expansion.size, expansionDiffCurve);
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
    // Every loaded network starts from the state that 512 steps of silence
    // leave (computed once, when the weights were loaded).
    lstm32Bank.restoreWarmStates();
    lstm64Bank.restoreWarmStates();
    lstm96Bank.restoreWarmStates();

    // Room for a chunk at 4x oversampling.
    const int frames = 4 * juce::jmax (samplesPerBlock, 1);
    prepareFilmHybridBuffers (frames);
    prepareFilmHybridPlusBuffers (frames);
    prepareFilmHybridMinusBuffers (frames);
}

void TessivarProcessor::resetModelStates()
{
    // Only the 32-unit networks restart here; the larger ones restart at the
    // next mode change or preparation.
    lstm32Bank.resetLoadedModels();
    resetFilmHybridState();
    resetFilmHybridPlusState();
    resetFilmHybridMinusState();
}

void TessivarProcessor::prepareFilmHybridBuffers (int maxFrames) { filmBank.prepare (maxFrames); }
void TessivarProcessor::prepareFilmHybridPlusBuffers (int maxFrames) { filmPlusBank.prepare (maxFrames); }
void TessivarProcessor::prepareFilmHybridMinusBuffers (int maxFrames) { film10L8Bank.prepare (maxFrames); }
void TessivarProcessor::resetFilmHybridState() { filmBank.reset(); }
void TessivarProcessor::resetFilmHybridPlusState() { filmPlusBank.reset(); }
void TessivarProcessor::resetFilmHybridMinusState() { film10L8Bank.reset(); }
