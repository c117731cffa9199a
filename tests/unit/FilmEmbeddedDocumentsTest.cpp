// The FiLM documents compiled into the plug-in load completely into the bank
// of their variant: the trainer's exporter and the loader agree on names,
// shapes and metadata. Every one of them is shipped: a missing one fails here.

#include "BinaryData.h"
#include "models/FilmDocumentLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
FilmDocumentText resource (const char* name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name, size);
    return { data, size };
}

// A resource counts as embedded only when its pointer is non-null and it holds more than two
// bytes.
bool present (FilmDocumentText text)
{
    return text.data != nullptr && text.size > 2;
}

// True when no value is NaN or infinite; an empty vector also passes.
bool finiteOutputs (const std::vector<float>& outputs)
{
    for (const float value : outputs)
        if (! std::isfinite (value))
            return false;
    return true;
}

// Loads one variant's tube document and both pattern documents into a fresh bank, prepares it for
// 512-sample blocks, then runs each model once and checks its normalisation factors and outputs.
// An ASSERT failing here returns only from this helper, so the test still goes on to the next
// variant.
template <typename Bank>
void expectBankLoads (const char* tubeName, const char* patternAName, const char* patternBName)
{
    SCOPED_TRACE (tubeName);
    const auto tube = resource (tubeName), patternA = resource (patternAName), patternB = resource (patternBName);
    ASSERT_TRUE (present (tube)) << tubeName << " is not embedded";
    ASSERT_TRUE (present (patternA)) << patternAName << " is not embedded";
    ASSERT_TRUE (present (patternB)) << patternBName << " is not embedded";
    auto bank = std::make_unique<Bank>();
    loadFilmBank (*bank, tube, patternA, patternB);
    // Preparing for 512 frames matches the block length that processTube and processTransformer
    // are given below.
    bank->prepare (512);

    std::vector<float> signal (512);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.5f * std::sin (0.03f * float (i));
    // The same buffer feeds both channels.
    const float* channels[] = { signal.data(), signal.data() };

    EXPECT_TRUE (bank->tubeLoaded);
    EXPECT_TRUE (std::isfinite (bank->tubeNormFactor) && bank->tubeNormFactor > 0.0f);
    bank->processTube (channels, 512, 2, 1.0f, 0.5f);
    EXPECT_TRUE (finiteOutputs (bank->modelOutput[Bank::tubeStage][1]));

    EXPECT_TRUE (bank->transLoaded);
    EXPECT_TRUE (std::isfinite (bank->transNormFactorA) && bank->transNormFactorA > 0.0f);
    EXPECT_TRUE (std::isfinite (bank->transNormFactorB) && bank->transNormFactorB > 0.0f);

    // Both patterns run on the same loaded bank, so pattern B is checked after pattern A has
    // already processed the signal.
    for (const bool usePatternB : { false, true })
    {
        bank->processTransformer (channels, 512, 2, 1.0f, 0.5f, usePatternB);
        EXPECT_TRUE (finiteOutputs (bank->modelOutput[Bank::transformerStage][0]));
    }
}
} // namespace

TEST (FilmEmbeddedDocuments, EveryEmbeddedFilmDocumentLoadsIntoItsVariant)
{
    // Each bank type is paired with the three resource names of its own documents.
    expectBankLoads<FilmHybridBank> ("film_tube_R_json", "film_trans_A_json", "film_trans_B_json");
    expectBankLoads<FilmHybridPlusBank> ("film_tube_R_plus_json", "film_trans_A_plus_json", "film_trans_B_plus_json");
    expectBankLoads<FilmHybridMinusBank> ("film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json");
}
