// Every trained network embedded in the plug-in, loaded through the project's
// own loaders from the embedded resource, must reproduce the outputs the
// trainer computed for it at export (tests/data/trained_models/). The trainer
// writes a document and its expected outputs together, so a change on either
// side (export layout, gate order, bias merge, transposes, tap order, FiLM
// layout, warm-up, norm factor) shows up here as a mismatch.

#include "BinaryData.h"
#include "models/FilmDocumentLoader.h"
#include "models/FilmModelBank.h"
#include "models/LstmModelBank.h"
#include "models/LstmStateDictLoader.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Which network a document feeds. The fallback is loaded through the tube loader, and it is the
// only stage whose model is expected to be non-residual.
enum class Stage
{
    tube,
    transA,
    transB,
    fallback
};

struct TrainedDocument
{
    const char* fileName;
    int size; // LSTM hidden units, or FiLM channels (8, 16, 24)
    // Selects the FiLM document loader and bank when true, and the LSTM state-dict loader and bank
    // when false.
    bool film;
    Stage stage;
};

// Each entry needs a sibling ".expected.json" in the trained-models data folder. The size chooses
// the template instance in the test body, and any size other than 16/24 (FiLM) or 32/64 (LSTM)
// takes that branch's last case.
const TrainedDocument trainedDocuments[] = {
    { "default_model.json", 32, false, Stage::fallback },
    { "model_tube_R_lstm_sd.json", 32, false, Stage::tube },
    { "model_trans_A_lstm_sd.json", 32, false, Stage::transA },
    { "model_trans_B_lstm_sd.json", 32, false, Stage::transB },
    { "model_tube_R_lstm_sd_64.json", 64, false, Stage::tube },
    { "model_trans_A_lstm_sd_64.json", 64, false, Stage::transA },
    { "model_trans_B_lstm_sd_64.json", 64, false, Stage::transB },
    { "model_tube_R_lstm_sd_96.json", 96, false, Stage::tube },
    { "model_trans_A_lstm_sd_96.json", 96, false, Stage::transA },
    { "model_trans_B_lstm_sd_96.json", 96, false, Stage::transB },
    { "film_tube_R.json", 16, true, Stage::tube },
    { "film_trans_A.json", 16, true, Stage::transA },
    { "film_trans_B.json", 16, true, Stage::transB },
    { "film_tube_R_plus.json", 24, true, Stage::tube },
    { "film_trans_A_plus.json", 24, true, Stage::transA },
    { "film_trans_B_plus.json", 24, true, Stage::transB },
    { "film_tube_R_10L8ch.json", 8, true, Stage::tube },
    { "film_trans_A_10L8ch.json", 8, true, Stage::transA },
    { "film_trans_B_10L8ch.json", 8, true, Stage::transB },
};

// Holds one trainer export: the resource name to load, the conditioning and norm factor it used,
// the allowed error, and three equally long sample arrays.
struct ExpectedRun
{
    std::string resource;
    float conditioning = 0.0f;
    float normFactor = 1.0f;
    double tolerance = 0.0;
    std::vector<float> signal, input, output;
};

bool readExpectedRun (const char* fileName, ExpectedRun& run)
{
    std::string name (fileName);
    // The last ".json" is swapped, so "default_model.json" becomes "default_model.expected.json".
    name.replace (name.rfind (".json"), 5, ".expected.json");
    std::ifstream in (std::string (TESSIVAR_SOURCE_DIR) + "/tests/data/trained_models/" + name);

    if (! in)
        return false;

    const auto doc = nlohmann::json::parse (in);
    run.resource = doc.at ("resource").get<std::string>();
    run.conditioning = doc.at ("conditioning").get<float>();
    run.normFactor = doc.at ("norm_factor").get<float>();
    run.tolerance = doc.at ("tolerance").get<double>();
    run.signal = doc.at ("signal").get<std::vector<float>>();
    run.input = doc.at ("input").get<std::vector<float>>();
    run.output = doc.at ("output").get<std::vector<float>>();
    // Succeeds only for a non-empty output with input and signal of the same length, which the
    // checks rely on when they index input and signal by output position.
    return ! run.output.empty() && run.input.size() == run.output.size() && run.signal.size() == run.output.size();
}

LstmStateDictLoader::Text embeddedLstmText (const std::string& resource)
{
    int size = 0;
    // A name that is not embedded gives a null pointer, and each check asserts on that before
    // loading.
    const char* data = BinaryData::getNamedResource (resource.c_str(), size);
    return { data, size };
}

FilmDocumentText embeddedFilmText (const std::string& resource)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resource.c_str(), size);
    return { data, size };
}

// Largest absolute difference; a non-finite output counts as infinitely far.
double largestDifference (const std::vector<float>& got, const std::vector<float>& expected)
{
    double worst = 0.0;

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double d = std::abs (double (got[i]) - double (expected[i]));
        // A NaN or infinite difference sets worst to INFINITY, and max keeps it there for every
        // later sample.
        worst = std::isfinite (d) ? std::max (worst, d) : INFINITY;
    }

    return worst;
}

template <int H>
void checkLstm (const TrainedDocument& entry, const ExpectedRun& run)
{
    // A fresh bank per document, so no recurrent state carries over between parameterised cases.
    auto bank = std::make_unique<LstmModelBank<H>>();
    const auto text = embeddedLstmText (run.resource);
    ASSERT_NE (text.data, nullptr) << run.resource << " is not embedded";

    LstmModel<H>* model = nullptr;
    float normFactor = 1.0f;
    bool residual = false;

    if constexpr (H == 32)
    {
        // The fallback is only ever read in place of a missing 32-unit
        // document, so load it that way.
        if (entry.stage == Stage::fallback)
        {
            // Loads through the tube loader with an empty first argument, which reads the fallback
            // in its place.
            ASSERT_TRUE (LstmStateDictLoader::loadTubeLstm ({}, text, *bank));
            model = &bank->tube;
            normFactor = bank->tubeNormFactor;
            residual = bank->tubeResidual;
        }
    }

    if (model == nullptr)
    {
        // The fallback never reaches here, because it only appears with 32 units and is handled
        // above.
        model = entry.stage == Stage::tube ? &bank->tube : entry.stage == Stage::transA ? &bank->transA : &bank->transB;
        ASSERT_TRUE (LstmStateDictLoader::loadLstmModels<H> (text, *model, normFactor, residual));
    }

    EXPECT_FLOAT_EQ (normFactor, run.normFactor);
    // Every trained stage document must come out residual, and the fallback must not.
    EXPECT_EQ (residual, entry.stage != Stage::fallback);

    // The expected outputs start from the warmed-up state, so stepping without this would shift
    // every sample.
    model->warmUp();
    std::vector<float> got (run.output.size());

    for (size_t i = 0; i < got.size(); ++i)
        got[i] = model->step (0, run.input[i], run.conditioning);

    // The tolerance comes from the expected-output file, so each document carries its own bound.
    EXPECT_LE (largestDifference (got, run.output), run.tolerance) << entry.fileName;
}

template <int Layers, int Channels>
void checkFilm (const TrainedDocument& entry, const ExpectedRun& run)
{
    using Bank = FilmModelBank<Layers, Channels>;
    auto bank = std::make_unique<Bank>();
    const auto text = embeddedFilmText (run.resource);
    ASSERT_NE (text.data, nullptr) << run.resource << " is not embedded";

    const int count = int (run.signal.size());
    // One channel pointing at the trainer's signal; the count of 1 passed to process matches this
    // single channel.
    const float* channels[] = { run.signal.data() };
    // Called with the sample count before any load or process call on the bank.
    bank->prepare (count);

    if (entry.stage == Stage::tube)
    {
        ASSERT_TRUE (loadFilmTube (*bank, text));
        EXPECT_FLOAT_EQ (bank->tubeNormFactor, run.normFactor);
        bank->processTube (channels, count, 1, 1.0f, run.conditioning);
    }
    else
    {
        // The transformer loader takes both patterns; the other pattern's
        // document is the embedded one of the same variant.
        const bool patternB = entry.stage == Stage::transB;
        std::string other = run.resource;
        // The first "_B" becomes "_A" or the reverse, so the B document's resource name yields its
        // A sibling of the same variant.
        other.replace (other.find (patternB ? "_B" : "_A"), 2, patternB ? "_A" : "_B");
        const auto otherText = embeddedFilmText (other);
        // The loader takes the A text first and the B text second, so the pair is swapped when the
        // B document is under test.
        ASSERT_TRUE (patternB ? loadFilmTransformer (*bank, otherText, text) : loadFilmTransformer (*bank, text, otherText));
        EXPECT_FLOAT_EQ (patternB ? bank->transNormFactorB : bank->transNormFactorA, run.normFactor);
        bank->processTransformer (channels, count, 1, 1.0f, run.conditioning, patternB);
    }

    const int stage = entry.stage == Stage::tube ? Bank::tubeStage : Bank::transformerStage;
    // Output is indexed by stage, then channel 0, and only the first count samples are compared.
    const auto& out = bank->modelOutput[size_t (stage)][0];
    const std::vector<float> got (out.begin(), out.begin() + count);
    EXPECT_LE (largestDifference (got, run.output), run.tolerance) << entry.fileName;
}

class TrainedModelOutput : public ::testing::TestWithParam<TrainedDocument>
{
};

TEST_P (TrainedModelOutput, EmbeddedNetworkMatchesTheTrainersExpectedOutput)
{
    const auto& entry = GetParam();
    ExpectedRun run;
    ASSERT_TRUE (readExpectedRun (entry.fileName, run)) << "no expected outputs for " << entry.fileName;

    if (entry.film)
    {
        // 16 channels map to 10 layers, 24 to 20 layers, and anything else to 10 layers of 8.
        if (entry.size == 16)
            checkFilm<10, 16> (entry, run);
        else if (entry.size == 24)
            checkFilm<20, 24> (entry, run);
        else
            checkFilm<10, 8> (entry, run);
    }
    else
    {
        if (entry.size == 32)
            checkLstm<32> (entry, run);
        else if (entry.size == 64)
            checkLstm<64> (entry, run);
        else
            checkLstm<96> (entry, run);
    }
}

std::string documentTestName (const ::testing::TestParamInfo<TrainedDocument>& info)
{
    std::string name;

    // Keeps the alphanumerics before the first dot, so "model_tube_R_lstm_sd_64.json" becomes
    // "modeltubeRlstmsd64". Test names must be unique, which the file names ensure.
    for (const char* c = info.param.fileName; *c != '\0' && *c != '.'; ++c)
        if (std::isalnum (static_cast<unsigned char> (*c)))
            name += *c;

    return name;
}

INSTANTIATE_TEST_SUITE_P (EveryEmbeddedNetwork, TrainedModelOutput, ::testing::ValuesIn (trainedDocuments), documentTestName);
} // namespace
