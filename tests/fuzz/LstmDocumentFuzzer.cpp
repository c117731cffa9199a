// libFuzzer target: the LSTM state-dictionary documents. A document is
// either refused whole or gives weights of exactly the shapes the runtime
// copies by, with finite values and a usable norm factor; a loaded model then
// runs.
//
// The first byte picks the path: the checked reading for a small hidden size
// (1 to 4 units, so that short documents can be complete), or the whole
// 32-unit load into a model followed by a few steps.

#include "models/LstmStateDictLoader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <memory>

namespace
{
void checkDocument (const LstmStateDictLoader::LstmDocument& document, int hiddenSize)
{
    FUZZ_CHECK (lstmShapesMatch (document.dict, document.dense, hiddenSize), "accepted shapes the runtime cannot copy");
    FUZZ_CHECK (std::isfinite (document.normFactor) && document.normFactor > 0.0f, "unusable norm factor");
    for (const auto* rows : { &document.dict.kernelWeights, &document.dict.recurrentWeights, &document.dense.weights })
        for (const auto& row : *rows)
            for (const float v : row)
                FUZZ_CHECK (std::isfinite (v), "weight not finite");
    for (const auto* values : { &document.dict.bias, &document.dense.bias })
        for (const float v : *values)
            FUZZ_CHECK (std::isfinite (v), "bias not finite");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const LstmStateDictLoader::Text text { reinterpret_cast<const char*> (data + 1), (int) size - 1 };

    if ((data[0] & 1) == 0)
    {
        const auto document = LstmStateDictLoader::parseDocument (text);
        const int hiddenSize = 1 + (data[0] >> 1) % 4;
        for (const bool allowSingleInput : { false, true })
        {
            LstmStateDictLoader::LstmDocument contents;
            if (LstmStateDictLoader::readLstmDocument (document, hiddenSize, allowSingleInput, contents))
                checkDocument (contents, hiddenSize);
        }
        return 0;
    }

    static auto model = std::make_unique<LstmModel<32>>();
    float normFactor = -1.0f;
    bool residual = false;
    if (LstmStateDictLoader::loadLstmModels (text, *model, normFactor, residual))
    {
        FUZZ_CHECK (std::isfinite (normFactor) && normFactor > 0.0f, "unusable norm factor");
        model->restoreWarmState();
        for (int i = 0; i < 16; ++i)
        {
            model->stepPair ({ 0.3f, -0.2f }, 0.5f);
            model->step (0, -0.7f, 0.5f);
        }
    }
    return 0;
}
