// The LSTM documents compiled into the plug-in load completely with the
// runtime's loaders: the exporter and the loader agree on names, shapes and
// metadata types. Every one of them is shipped: a missing one fails here.

#include "BinaryData.h"
#include "models/LstmStateDictLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using LstmStateDictLoader::Text;

// Looks the document up by its generated resource name; getNamedResource fills size and returns
// the data pointer.
Text resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return { data, size };
}

bool present (Text text)
{
    // A null pointer or a document of at most two bytes counts as not embedded.
    return text.data != nullptr && text.size > 2;
}

// H is the hidden size, which must match the size the document was exported with; a failed ASSERT
// returns from this function only.
template <int H>
void expectLoads (const char* name)
{
    const auto text = resource (name);

    ASSERT_TRUE (present (text)) << name << " is not embedded";

    auto model = std::make_unique<LstmModel<H>>();
    float normFactor = 0.0f;
    bool residual = false;
    EXPECT_TRUE (LstmStateDictLoader::loadLstmModels<H> (text, *model, normFactor, residual)) << name;
    // normFactor starts at 0, so this fails unless the loader stored a positive finite value.
    EXPECT_TRUE (std::isfinite (normFactor) && normFactor > 0.0f) << name;
    // One step on channel 0 with sample 0.1 and conditioning 0.5 must give a finite output, so the
    // loaded weights are usable.
    EXPECT_TRUE (std::isfinite (model->step (0, 0.1f, 0.5f))) << name;
}

TEST (LstmEmbeddedDocuments, EveryEmbeddedLstmDocumentLoads)
{
    expectLoads<32> ("model_tube_R_lstm_sd_json");
    expectLoads<32> ("model_trans_A_lstm_sd_json");
    expectLoads<32> ("model_trans_B_lstm_sd_json");
    expectLoads<64> ("model_tube_R_lstm_sd_64_json");
    expectLoads<64> ("model_trans_A_lstm_sd_64_json");
    expectLoads<64> ("model_trans_B_lstm_sd_64_json");
    expectLoads<96> ("model_tube_R_lstm_sd_96_json");
    expectLoads<96> ("model_trans_A_lstm_sd_96_json");
    expectLoads<96> ("model_trans_B_lstm_sd_96_json");
}

TEST (LstmEmbeddedDocuments, EmbeddedFallbackDocumentLoadsAsTheTubeStage)
{
    const auto fallback = resource ("default_model_json");

    ASSERT_TRUE (present (fallback)) << "default_model_json is not embedded";

    auto bank = std::make_unique<Lstm32Bank>();
    EXPECT_TRUE (LstmStateDictLoader::loadTubeLstm ({}, fallback, *bank));
    EXPECT_TRUE (bank->tubeLoaded);
    // The fallback document must load with a norm factor of exactly 1.
    EXPECT_EQ (bank->tubeNormFactor, 1.0f);
}
}
