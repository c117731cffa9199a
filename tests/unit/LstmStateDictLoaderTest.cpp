/*
 * Tests for the state-dictionary loader: the row transpose, the bias sum, parsing exactly a given
 * byte range as one JSON document, and loading whole documents into single models or into banks of
 * tube and transformer networks. Each test builds documents with the LstmTestDocuments helpers,
 * may damage or edit them, dumps them to text and passes them to the loader as a Text of pointer
 * and size. Loaded weights are compared through fingerprints, which are the outputs for a short
 * fixed signal, against the plain scalar reference fed the same samples after the same warm-up. A
 * model that did not load is expected to give all-zero outputs.
 */
#include "models/LstmStateDictLoader.h"
#include "models/JsonDocumentReading.h"
#include "tests/unit/LstmTestDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace LstmTestDocuments;
using nlohmann::json;
using LstmStateDictLoader::Text;

// The Text points into s without copying, so s must outlive every use of the result; the size is
// narrowed to int.
Text textOf (const std::string& s)
{
    return { s.data(), (int) s.size() };
}

/** Steps a model through a short fixed signal on channel 0, from its warmed
    state, and returns the outputs: two models with the same outputs hold the
    same weights as far as anything downstream can tell. */
template <int H>
std::vector<float> fingerprint (LstmModel<H>& model, float conditioning = 0.3f)
{
    // Restoring the warm state first makes repeated fingerprints of one model comparable, as the
    // fallback test does when it fingerprints the same tube with two conditioning values.
    model.restoreWarmState();
    std::vector<float> out;
    // Samples are 0.4 * sin(0.7 i); for example i = 0 gives 0 and i = 1 gives about 0.258, all on
    // input channel 0.
    for (int i = 0; i < 16; ++i)
        out.push_back (model.step (0, 0.4f * std::sin (0.7f * (float) i), conditioning));
    return out;
}

std::vector<float> referenceFingerprint (const TorchLstm& p, float conditioning = 0.3f)
{
    // The same signal through the plain reference, after the 512 silent
    // warm-up steps the runtime also takes.
    ScalarLstm reference (p);
    for (int i = 0; i < 512; ++i)
        reference.step (0.0f, 0.0f);

    // The same samples and conditioning as fingerprint, so element i of both vectors answers the
    // same input.
    std::vector<float> out;
    for (int i = 0; i < 16; ++i)
        out.push_back (reference.step (0.4f * std::sin (0.7f * (float) i), conditioning));
    return out;
}

void expectClose (const std::vector<float>& actual, const std::vector<float>& expected)
{
    // ASSERT returns from this helper on a size mismatch, so the loop never indexes past the
    // shorter vector.
    ASSERT_EQ (actual.size(), expected.size());
    // The 1e-5 tolerance allows for rounding differences between the model's arithmetic and the
    // reference's one-loop sums.
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-5f) << "sample " << i;
}

//==============================================================================
TEST (LstmStateDictReading, TransposeRowsSwapsRowsAndColumnsAndRefusesRaggedInput)
{
    using Rows = std::vector<std::vector<float>>;

    struct Case
    {
        const char* name;
        Rows in, expected;
    };

    // A 2 x 3 input becomes 3 x 2. An empty input gives an empty result, and so does any input
    // whose first row is empty or whose later rows differ in length from the first; no partial
    // transpose is returned.
    const Case cases[] = {
        { "2 x 3", { { 1, 2, 3 }, { 4, 5, 6 } }, { { 1, 4 }, { 2, 5 }, { 3, 6 } } },
        { "one column", { { 1 }, { 2 }, { 3 } }, { { 1, 2, 3 } } },
        { "no rows", {}, {} },
        { "empty first row", { {}, { 1, 2 } }, {} },
        { "later row shorter", { { 1, 2, 3 }, { 4, 5 } }, {} },
        { "later row longer", { { 1, 2 }, { 3, 4, 5 } }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LstmStateDictLoader::transposeRows (c.in), c.expected) << c.name;
}

TEST (LstmStateDictReading, BiasIsTheSumOfInputAndRecurrentBias)
{
    // zeroLstm(8) has 4 * 8 = 32 gate rows, so both biases need 32 values.
    auto doc = toJson (zeroLstm (8));
    doc["lstm.bias_ih_l0"] = std::vector<float> (32, 0.25f);
    doc["lstm.bias_hh_l0"] = std::vector<float> (32, -1.0f);
    doc["lstm.bias_hh_l0"][5] = 2.0f;

    LstmStateDict dict;
    LstmDenseWeights dense;
    ASSERT_TRUE (LstmStateDictLoader::readLstmStateDict (doc, dict, dense));
    ASSERT_EQ (dict.bias.size(), 32u);
    // Row 0 is 0.25 + (-1.0) = -0.75 and row 5 is 0.25 + 2.0 = 2.25; both are exact in float, so
    // exact equality holds.
    EXPECT_EQ (dict.bias[0], -0.75f);
    EXPECT_EQ (dict.bias[5], 2.25f);

    // Halves of different length are not summed into a partial bias.
    doc["lstm.bias_hh_l0"] = std::vector<float> (31, 0.0f);
    // readLstmStateDict still returns true with 32 and 31 values; only the bias comes back empty,
    // and reusing dict shows that the earlier 32 values are replaced rather than kept.
    ASSERT_TRUE (LstmStateDictLoader::readLstmStateDict (doc, dict, dense));
    EXPECT_TRUE (dict.bias.empty());
}

TEST (LstmStateDictReading, ParsesExactlyTheGivenBytesAsOneDocument)
{
    struct Case
    {
        const char* name;
        Text text;
        bool parsesToA;
    };

    // The given size of 8 covers exactly {"a": 1}, so "garbage" lies beyond it and must not be
    // read.
    const std::string followedByOtherBytes = "{\"a\": 1}garbage";
    const std::string trailing = "{\"a\": 1} {}";
    const std::string truncated = "{\"a\": ";
    const std::string tiny = "[]";
    // "[]" is complete JSON, yet at two bytes it counts as missing; a null pointer with a nonzero
    // size must not be read at all.
    const Case cases[] = {
        { "bytes after the given size are ignored", { followedByOtherBytes.data(), 8 }, true },
        { "a second value inside the size", textOf (trailing), false },
        { "truncated text", textOf (truncated), false },
        { "two bytes count as missing", textOf (tiny), false },
        { "null pointer", { nullptr, 100 }, false },
    };

    for (const auto& c : cases)
    {
        const auto doc = LstmStateDictLoader::parseDocument (c.text);
        EXPECT_EQ (doc.is_object() && doc.contains ("a"), c.parsesToA) << c.name;

        if (! c.parsesToA)
        {
            // Every refused text gives a document that isEmptyJsonDocument accepts, rather than a
            // partly read one.
            EXPECT_TRUE (isEmptyJsonDocument (doc)) << c.name;
        }
    }
}

//==============================================================================
/** One damaged document per row, otherwise a valid 32-unit network. */
struct DamagedDocument
{
    const char* name;
    // Mutates its argument in place; each case receives a fresh copy of the valid document.
    std::function<void (json&)> damage;
};

std::vector<DamagedDocument> damagedDocuments()
{
    // For H = 32 the valid shapes are 128 x 2 input weights, 128 x 32 recurrent weights, two
    // biases of 128 values each, a 1 x 32 dense weight and one dense bias. Erasing index 127 drops
    // the last recurrent bias value, a mismatch that readLstmStateDict alone accepts with an empty
    // bias but that a full load refuses. The metadata cases need a numeric flag and a norm factor
    // that is positive and finite as a float.
    return {
        { "input weights with three columns", [] (json& d) { for (auto& row : d["lstm.weight_ih_l0"]) row.push_back (0.0f); } },
        { "input weights with one column", [] (json& d) { for (auto& row : d["lstm.weight_ih_l0"]) row.erase (1); } },
        { "input weights one gate row short", [] (json& d) { d["lstm.weight_ih_l0"].erase (0); } },
        { "recurrent weights one column short", [] (json& d) { for (auto& row : d["lstm.weight_hh_l0"]) row.erase (0); } },
        { "recurrent weights with a ragged row", [] (json& d) { d["lstm.weight_hh_l0"][7].erase (0); } },
        { "recurrent weights missing", [] (json& d) { d.erase ("lstm.weight_hh_l0"); } },
        { "input bias one short", [] (json& d) { d["lstm.bias_ih_l0"].erase (0); } },
        { "recurrent bias shorter than input bias", [] (json& d) { d["lstm.bias_hh_l0"].erase (127); } },
        { "recurrent bias missing", [] (json& d) { d.erase ("lstm.bias_hh_l0"); } },
        { "dense weights with two rows", [] (json& d) { d["linear.weight"].push_back (d["linear.weight"][0]); } },
        { "dense weights one short", [] (json& d) { d["linear.weight"][0].erase (0); } },
        { "dense bias with two values", [] (json& d) { d["linear.bias"].push_back (0.5f); } },
        { "dense bias empty", [] (json& d) { d["linear.bias"] = json::array(); } },
        { "a string among the input weights", [] (json& d) { d["lstm.weight_ih_l0"][3][0] = "0.1"; } },
        { "a boolean among the biases", [] (json& d) { d["lstm.bias_ih_l0"][3] = true; } },
        { "a weight beyond float range", [] (json& d) { d["lstm.weight_hh_l0"][0][0] = 1e39; } },
        { "weights as an object", [] (json& d) { d["lstm.weight_hh_l0"] = json::object(); } },
        { "residual flag as a string", [] (json& d) { d["__metadata__"]["residual"] = "yes"; } },
        { "norm factor as a string", [] (json& d) { d["__metadata__"]["norm_factor"] = "0.8"; } },
        { "norm factor zero", [] (json& d) { d["__metadata__"]["norm_factor"] = 0.0; } },
        { "norm factor negative", [] (json& d) { d["__metadata__"]["norm_factor"] = -1.0; } },
        { "norm factor beyond float range", [] (json& d) { d["__metadata__"]["norm_factor"] = 1e300; } },
        { "metadata not an object", [] (json& d) { d["__metadata__"] = "LSTM"; } },
    };
}

TEST (LstmStateDictLoading, DamagedDocumentsLoadNothing)
{
    // A 32-unit network with metadata; every case damages its own copy, never this one.
    const auto valid = withMetadata (toJson (randomLstm (32, 3u)), 0.8f, true);

    for (const auto& c : damagedDocuments())
    {
        SCOPED_TRACE (c.name);
        auto doc = valid;
        c.damage (doc);
        const auto text = doc.dump();

        auto model = std::make_unique<LstmModel<32>>();
        // The sentinel -7 shows whether a failed load wrote to normFactor at all.
        float normFactor = -7.0f;
        bool residual = false;
        EXPECT_FALSE (LstmStateDictLoader::loadLstmModels<32> (textOf (text), *model, normFactor, residual));
        EXPECT_EQ (normFactor, -7.0f);
        // A fresh model gives 16 zeros, so this check shows that no weights were copied before the
        // load was refused.
        EXPECT_EQ (fingerprint (*model), std::vector<float> (16, 0.0f)) << "model must keep its zero weights";

        // The 32-unit loader has a fallback, but only for missing documents.
        auto bank = std::make_unique<Lstm32Bank>();
        // The fallback is valid, yet the loader must not use it, because the tube text is present
        // but broken.
        const auto fallback = toJson (randomLstm (32, 4u, 2.0f, 1)).dump();
        EXPECT_FALSE (LstmStateDictLoader::loadTubeLstm (textOf (text), textOf (fallback), *bank));
        EXPECT_FALSE (bank->tubeLoaded);
    }
}

TEST (LstmStateDictLoading, MetadataGivesNormFactorAndResidualFlagWithDefaults)
{
    struct Case
    {
        const char* name;
        std::function<void (json&)> edit;
        float normFactor;
        bool residual;
    };

    // Norm factors written as doubles are expected after narrowing to float, and an integer 2 is
    // accepted as 2.0. Absent keys, or absent metadata, give the defaults 1.0 and false.
    const Case cases[] = {
        { "both present", [] (json& d) { d["__metadata__"] = { { "norm_factor", 1.3460643 }, { "residual", true } }; }, 1.3460643f, true },
        { "residual false", [] (json& d) { d["__metadata__"] = { { "norm_factor", 0.7943282 }, { "residual", false } }; }, 0.7943282f, false },
        { "integer norm factor", [] (json& d) { d["__metadata__"] = { { "norm_factor", 2 } }; }, 2.0f, false },
        { "metadata without the two keys", [] (json& d) { d["__metadata__"] = { { "hidden_size", 32 } }; }, 1.0f, false },
        { "no metadata", [] (json&) {}, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto doc = toJson (randomLstm (32, 5u));
        c.edit (doc);
        const auto text = doc.dump();

        auto model = std::make_unique<LstmModel<32>>();
        float normFactor = 0.0f;
        // The flag starts as the opposite of the expected value, so a pass proves the loader wrote
        // it, including when it writes the default.
        bool residual = ! c.residual;
        ASSERT_TRUE (LstmStateDictLoader::loadLstmModels<32> (textOf (text), *model, normFactor, residual));
        EXPECT_EQ (normFactor, c.normFactor);
        EXPECT_EQ (residual, c.residual);
    }
}

//==============================================================================
struct Documents
{
    // Distinct seeds give each network different weights, so any mix-up between bank members shows
    // in the fingerprints.
    TorchLstm tube = randomLstm (32, 11u), transA = randomLstm (32, 12u), transB = randomLstm (32, 13u);
    TorchLstm fallback = randomLstm (32, 14u, 2.0f, 1); // one input, as the fallback document has

    // The norm factors and flags differ per document, so each test can tell which document a
    // bank's value came from.
    std::string tubeText = withMetadata (toJson (tube), 0.7943282f, true).dump();
    std::string transAText = withMetadata (toJson (transA), 1.022135f, true).dump();
    std::string transBText = withMetadata (toJson (transB), 1.3460643f, false).dump();
    std::string fallbackText = toJson (fallback).dump();
};

TEST (LstmStateDictLoading, TubeDocumentLoadsIntoTheBank)
{
    Documents docs;
    auto bank = std::make_unique<Lstm32Bank>();
    ASSERT_TRUE (LstmStateDictLoader::loadTubeLstm (textOf (docs.tubeText), textOf (docs.fallbackText), *bank));

    EXPECT_TRUE (bank->tubeLoaded);
    EXPECT_TRUE (bank->tubeResidual);
    EXPECT_EQ (bank->tubeNormFactor, 0.7943282f);
    EXPECT_FALSE (bank->transLoaded);
    expectClose (fingerprint (bank->tube), referenceFingerprint (docs.tube));
}

TEST (LstmStateDictLoading, MissingTubeDocumentFallsBackToTheOneInputNetwork)
{
    Documents docs;
    // All four count as missing: empty text, an empty object, an empty array, and text that fails
    // to parse. A parseable but damaged document, by contrast, fails without falling back.
    const std::string emptyObject = "  {}  ", emptyArray = "[ ]", broken = "{\"lstm.weight_ih_l0\": [[";

    struct Case
    {
        const char* name;
        Text tube;
    };

    const Case cases[] = { { "no resource", {} }, { "empty object", textOf (emptyObject) },
                           { "empty array", textOf (emptyArray) }, { "not JSON", textOf (broken) } };

    // The fallback network has one input: its second input row is zero, so
    // the conditioning value makes no difference.
    auto expectedFallback = docs.fallback;
    for (auto& row : expectedFallback.weightIh)
        row.push_back (0.0f);
    // With inputs set to 2, the reference reads the added zero column, so its second input drops
    // out just as it does in the loaded tube.
    expectedFallback.inputs = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bank = std::make_unique<Lstm32Bank>();
        ASSERT_TRUE (LstmStateDictLoader::loadTubeLstm (c.tube, textOf (docs.fallbackText), *bank));
        EXPECT_TRUE (bank->tubeLoaded);
        // The fallback text carries no metadata, so the bank takes the defaults: residual false
        // and norm factor 1.0.
        EXPECT_FALSE (bank->tubeResidual);
        EXPECT_EQ (bank->tubeNormFactor, 1.0f);
        expectClose (fingerprint (bank->tube, 0.0f), referenceFingerprint (expectedFallback, 0.0f));
        // Exact equality, because the conditioning is multiplied only by zero weights.
        EXPECT_EQ (fingerprint (bank->tube, 0.9f), fingerprint (bank->tube, 0.0f));
    }

    auto bank = std::make_unique<Lstm32Bank>();
    // With neither a tube document nor a fallback there is nothing to load, and the flag stays
    // false.
    EXPECT_FALSE (LstmStateDictLoader::loadTubeLstm ({}, {}, *bank));
    EXPECT_FALSE (bank->tubeLoaded);
}

TEST (LstmStateDictLoading, TransformerDocumentsLoadAWithItsResidualFlagAndBWithItsNormFactor)
{
    Documents docs;
    auto bank = std::make_unique<Lstm32Bank>();
    // A and B are both present, so the fallback text must go unused.
    ASSERT_TRUE (LstmStateDictLoader::loadTransformerLstm (textOf (docs.transAText), textOf (docs.transBText),
                                                           textOf (docs.fallbackText), *bank));
    EXPECT_TRUE (bank->transLoaded);
    EXPECT_TRUE (bank->transResidual) << "taken from A; B says false";
    EXPECT_EQ (bank->transNormFactorA, 1.022135f);
    EXPECT_EQ (bank->transNormFactorB, 1.3460643f);
    EXPECT_FALSE (bank->tubeLoaded);
    expectClose (fingerprint (bank->transA), referenceFingerprint (docs.transA));
    expectClose (fingerprint (bank->transB), referenceFingerprint (docs.transB));
}

TEST (LstmStateDictLoading, OneMissingTransformerDocumentSendsBothPatternsToTheFallback)
{
    Documents docs;

    // The fallback network as the tube stage loads it.
    auto tubeBank = std::make_unique<Lstm32Bank>();
    // An empty tube Text forces the fallback path; the resulting fingerprint is what both
    // transformer networks must match.
    ASSERT_TRUE (LstmStateDictLoader::loadTubeLstm ({}, textOf (docs.fallbackText), *tubeBank));
    const auto fallbackPrint = fingerprint (tubeBank->tube);

    for (int missing = 0; missing < 2; ++missing)
    {
        SCOPED_TRACE (missing == 0 ? "A missing" : "B missing");
        const Text a = missing == 0 ? Text {} : textOf (docs.transAText);
        const Text b = missing == 1 ? Text {} : textOf (docs.transBText);

        auto bank = std::make_unique<Lstm32Bank>();
        ASSERT_TRUE (LstmStateDictLoader::loadTransformerLstm (a, b, textOf (docs.fallbackText), *bank));
        EXPECT_TRUE (bank->transLoaded);
        // The document that was present had metadata, yet the bank holds only the defaults,
        // because both networks came from the fallback.
        EXPECT_FALSE (bank->transResidual);
        EXPECT_EQ (bank->transNormFactorA, 1.0f);
        EXPECT_EQ (bank->transNormFactorB, 1.0f);
        EXPECT_EQ (fingerprint (bank->transA), fallbackPrint);
        EXPECT_EQ (fingerprint (bank->transB), fallbackPrint);
    }

    auto bank = std::make_unique<Lstm32Bank>();
    // B is missing and no fallback is given, so the load fails and A stays unloaded even though
    // its own text is valid.
    EXPECT_FALSE (LstmStateDictLoader::loadTransformerLstm (textOf (docs.transAText), {}, {}, *bank));
    EXPECT_FALSE (bank->transLoaded);
    EXPECT_EQ (fingerprint (bank->transA), std::vector<float> (16, 0.0f)) << "A must not load without B";
}

TEST (LstmStateDictLoading, LargerBanksSetEachGroupsFlagOnlyWhenTheGroupIsComplete)
{
    // These banks have 64 units and no fallback; the 96-unit document fails the shape checks.
    const auto tube = withMetadata (toJson (randomLstm (64, 21u)), 0.7943282f, true).dump();
    const auto transA = withMetadata (toJson (randomLstm (64, 22u)), 1.022135f, true).dump();
    const auto transB = withMetadata (toJson (randomLstm (64, 23u)), 1.3460643f, true).dump();
    const auto wrongSize = withMetadata (toJson (randomLstm (96, 24u)), 1.0f, true).dump();

    struct Case
    {
        const char* name;
        Text tube, a, b;
        bool tubeLoaded, transLoaded;
        float normA, normB;
    };

    const Case cases[] = {
        { "all three", textOf (tube), textOf (transA), textOf (transB), true, true, 1.022135f, 1.3460643f },
        { "B missing", textOf (tube), textOf (transA), {}, true, false, 1.022135f, 1.0f },
        { "A missing", textOf (tube), {}, textOf (transB), true, false, 1.0f, 1.3460643f },
        { "tube missing", {}, textOf (transA), textOf (transB), false, true, 1.022135f, 1.3460643f },
        { "tube of another size", textOf (wrongSize), textOf (transA), textOf (transB), false, true, 1.022135f, 1.3460643f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bank = std::make_unique<Lstm64Bank>();
        // The return value is not checked here; the test reads each group's flags instead. The
        // tube and the transformer pair load independently, so one group failing leaves the other
        // loaded.
        LstmStateDictLoader::loadLstmBank<64> (c.tube, c.a, c.b, *bank);
        EXPECT_EQ (bank->tubeLoaded, c.tubeLoaded);
        // Every document here sets residual true, so each residual flag must equal its group's
        // loaded flag, and each norm factor of an unloaded document stays 1.0.
        EXPECT_EQ (bank->tubeResidual, c.tubeLoaded);
        EXPECT_EQ (bank->tubeNormFactor, c.tubeLoaded ? 0.7943282f : 1.0f);
        EXPECT_EQ (bank->transLoaded, c.transLoaded);
        EXPECT_EQ (bank->transResidual, c.transLoaded);
        EXPECT_EQ (bank->transNormFactorA, c.normA);
        EXPECT_EQ (bank->transNormFactorB, c.normB);
    }
}
}
