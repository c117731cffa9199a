// Loading FiLM model documents into the banks: which documents are accepted,
// which are refused without touching the models, and what happens to the
// loaded flags and norm factors.

#include "tests/unit/FilmTestDocuments.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::json;
using SmallNetwork = FilmTestNetwork<10, 8>;

// Output of channel 0 of a stage for a fixed input, to compare what two banks hold.
std::vector<float> stageResponse (FilmHybridMinusBank& bank, bool transformer, bool patternB, int channel = 0)
{
    // Prepared for 300 frames on every call, matching the single 300-frame block below.
    bank.prepare (300);
    std::vector<float> input (300);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.4f * std::sin (0.05f * float (i));

    // The same input on both channels, so BothChannelsOfAStageHoldTheSameNetwork can compare
    // channel 0 with channel 1.
    const float* channels[] = { input.data(), input.data() };
    if (transformer)
        bank.processTransformer (channels, 300, 2, 1.0f, 0.5f, patternB);
    else
        bank.processTube (channels, 300, 2, 1.0f, 0.5f);

    // Returns a copy of stage 1 (transformer) or stage 0 (tube) for the requested channel.
    return bank.modelOutput[transformer ? 1 : 0][size_t (channel)];
}

struct DocumentCase
{
    const char* name;
    // Applied to a fresh JSON copy of the test network before it is loaded.
    std::function<void (Json&)> change;
    bool loads;
    float normFactor; // the tube norm factor afterwards
};

// Changes a document of the 10 x 8 variant; the test network's norm factor is 0.8.
const std::vector<DocumentCase>& documentCases()
{
    // Built once. Where norm_factor is valid, the factor is 0.8 even when the weights are refused
    // afterwards. Where it is absent, unusable, or there is no metadata object, the bank keeps
    // 1.0. Ranges are float ranges: 1e39 and 1e-300 are both refused. In the FiLM cases, erasing
    // index 159 leaves one of the 10 x 16 = 160 entries short.
    static const std::vector<DocumentCase> cases = {
        { "as written", [] (Json&) {}, true, 0.8f },
        { "no norm_factor", [] (Json& d) { d["__metadata__"].erase ("norm_factor"); }, true, 1.0f },
        { "no num_layers", [] (Json& d) { d["__metadata__"].erase ("num_layers"); }, true, 0.8f },
        { "unread metadata of another variant", [] (Json& d) { d["__metadata__"]["conv_channels"] = 99; d["__metadata__"]["dilations"] = "none"; }, true, 0.8f },

        { "no __metadata__", [] (Json& d) { d.erase ("__metadata__"); }, false, 1.0f },
        { "__metadata__ not an object", [] (Json& d) { d["__metadata__"] = 3; }, false, 1.0f },
        { "num_layers of another variant", [] (Json& d) { d["__metadata__"]["num_layers"] = 20; }, false, 0.8f },
        { "num_layers not an integer", [] (Json& d) { d["__metadata__"]["num_layers"] = 10.0; }, false, 0.8f },
        { "num_layers a string", [] (Json& d) { d["__metadata__"]["num_layers"] = "10"; }, false, 0.8f },
        { "norm_factor zero", [] (Json& d) { d["__metadata__"]["norm_factor"] = 0.0; }, false, 1.0f },
        { "norm_factor negative", [] (Json& d) { d["__metadata__"]["norm_factor"] = -0.5; }, false, 1.0f },
        { "norm_factor beyond float range", [] (Json& d) { d["__metadata__"]["norm_factor"] = 1e300; }, false, 1.0f },
        { "norm_factor below float range", [] (Json& d) { d["__metadata__"]["norm_factor"] = 1e-300; }, false, 1.0f },
        { "norm_factor a string", [] (Json& d) { d["__metadata__"]["norm_factor"] = "0.8"; }, false, 1.0f },
        { "norm_factor a boolean", [] (Json& d) { d["__metadata__"]["norm_factor"] = true; }, false, 1.0f },

        { "last layer's kernel missing", [] (Json& d) { d.erase ("conv9.weight"); }, false, 0.8f },
        { "a layer's bias missing", [] (Json& d) { d.erase ("conv4.bias"); }, false, 0.8f },
        { "kernel with an extra output channel", [] (Json& d) { d["conv3.weight"].push_back (d["conv3.weight"][0]); }, false, 0.8f },
        { "kernel with a missing output channel", [] (Json& d) { d["conv3.weight"].erase (0); }, false, 0.8f },
        { "layer 0 kernel with channel inputs", [] (Json& d) { d["conv0.weight"] = d["conv1.weight"]; }, false, 0.8f },
        { "ragged kernel: one input with two taps", [] (Json& d) { d["conv5.weight"][2][3].erase (0); }, false, 0.8f },
        { "kernel of four taps", [] (Json& d) { for (auto& out : d["conv2.weight"]) for (auto& in : out) in.push_back (0.0); }, false, 0.8f },
        { "kernel flat instead of nested", [] (Json& d) { d["conv1.weight"] = Json::array ({ 1.0, 2.0 }); }, false, 0.8f },
        { "bias shorter than the channels", [] (Json& d) { d["conv6.bias"].erase (7); }, false, 0.8f },
        { "residual projection of one input", [] (Json& d) { for (auto& out : d["res_proj.weight"]) out.erase (1); }, false, 0.8f },
        { "residual bias too long", [] (Json& d) { d["res_proj.bias"].push_back (0.0); }, false, 0.8f },
        { "one FiLM weight short", [] (Json& d) { d["film.weight"].erase (159); }, false, 0.8f },
        { "one FiLM bias too many", [] (Json& d) { d["film.bias"].push_back (0.0); }, false, 0.8f },
        { "FiLM weights not nested", [] (Json& d) { d["film.weight"] = d["film.bias"]; }, false, 0.8f },
        { "head of two rows", [] (Json& d) { d["linear.weight"].push_back (d["linear.weight"][0]); }, false, 0.8f },
        { "head one weight short", [] (Json& d) { d["linear.weight"][0].erase (0); }, false, 0.8f },
        { "head bias empty", [] (Json& d) { d["linear.bias"] = Json::array(); }, false, 0.8f },
        { "weight a string", [] (Json& d) { d["conv7.weight"][1][1][1] = "0.1"; }, false, 0.8f },
        { "weight a boolean", [] (Json& d) { d["film.bias"][5] = false; }, false, 0.8f },
        { "weight null", [] (Json& d) { d["res_proj.bias"][0] = nullptr; }, false, 0.8f },
        { "weight beyond float range", [] (Json& d) { d["conv8.bias"][0] = 1e39; }, false, 0.8f },
    };
    return cases;
}
} // namespace

TEST (FilmDocumentLoader, TubeDocumentsAreCheckedAgainstTheVariant)
{
    const auto network = SmallNetwork::random (3);
    FilmHybridMinusBank reference;
    ASSERT_TRUE (loadFilmTube (reference, filmText (network.toText())));
    const auto expected = stageResponse (reference, false, false);

    for (const auto& testCase : documentCases())
    {
        SCOPED_TRACE (testCase.name);
        // A fresh document for each case, so one case's change never carries over to the next.
        Json document = network.toJson();
        testCase.change (document);

        auto bank = std::make_unique<FilmHybridMinusBank>();
        const bool loaded = loadFilmTube (*bank, filmText (document.dump()));

        EXPECT_EQ (loaded, testCase.loads);
        EXPECT_EQ (bank->tubeLoaded, testCase.loads);
        EXPECT_FLOAT_EQ (bank->tubeNormFactor, testCase.normFactor);
        // Loading a tube document never marks the transformer as loaded.
        EXPECT_FALSE (bank->transLoaded);

        // An accepted document holds the network; a refused one leaves every
        // model and the head at their constructed zeros.
        const auto response = stageResponse (*bank, false, false);
        // The "no norm_factor" case loads but keeps 1.0 instead of 0.8, so it takes the middle
        // branch.
        if (testCase.loads && testCase.normFactor == network.normFactor)
        {
            EXPECT_EQ (response, expected);
        }
        else if (testCase.loads)
        {
            EXPECT_NE (response, expected) << "the inputs are scaled by the document's own norm factor";
        }
        else
        {
            // A refused document leaves the bank at its constructed zeros, so the response is all
            // zeros even though the stage was run.
            EXPECT_TRUE (std::all_of (response.begin(), response.end(), [] (float v) { return v == 0.0f; }));
        }
    }
}

TEST (FilmDocumentLoader, DocumentOfAnotherVariantIsRefused)
{
    const auto text = FilmTestNetwork<10, 16>::random (1).toText();
    auto plus = std::make_unique<FilmHybridPlusBank>();
    auto minus = std::make_unique<FilmHybridMinusBank>();
    auto hybrid = std::make_unique<FilmHybridBank>();

    // Only the hybrid bank accepts this 10 x 16 document. Both other variants refuse it.
    EXPECT_FALSE (loadFilmTube (*plus, filmText (text)));
    EXPECT_FALSE (loadFilmTube (*minus, filmText (text)));
    EXPECT_TRUE (loadFilmTube (*hybrid, filmText (text)));
}

TEST (FilmDocumentLoader, MissingOrUnreadableTextLoadsNothing)
{
    const std::string valid = SmallNetwork::random (4).toText();
    // Valid JSON followed by extra text: the whole text must be one document.
    const std::string trailing = valid + " x";

    struct Case
    {
        const char* name;
        FilmDocumentText text;
        // Cases where countsAsMissing is false parse but are not objects. For them the transformer
        // loader may still read B, so transNormFactorB is not checked.
        bool countsAsMissing; // then the transformer loader does not read the other pattern either
    };

    const std::vector<Case> cases = {
        { "null pointer", { nullptr, 100 }, true },
        { "two bytes", { "{}", 2 }, true },
        { "size cut short", { valid.data(), int (valid.size()) - 1 }, true },
        { "text after the document", filmText (trailing), true },
        { "not JSON", { "not a document", 14 }, true },
        { "empty object with spaces", { "{   }", 5 }, true },
        { "empty array", { "[ ]", 3 }, true },
        { "null", { "null", 4 }, true },
        { "an array", { "[1, 2, 3]", 9 }, false },
        { "a number", { "12345", 5 }, false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        FilmHybridMinusBank bank;
        EXPECT_FALSE (loadFilmTube (bank, testCase.text));
        // B is valid, yet the transformer is still refused because A is unreadable.
        EXPECT_FALSE (loadFilmTransformer (bank, testCase.text, filmText (valid)));
        EXPECT_FALSE (bank.tubeLoaded);
        EXPECT_FALSE (bank.transLoaded);
        // Nothing was read, so the tube norm factor stays at its default of 1.0.
        EXPECT_FLOAT_EQ (bank.tubeNormFactor, 1.0f);

        if (testCase.countsAsMissing)
        {
            EXPECT_FLOAT_EQ (bank.transNormFactorB, 1.0f);
        }
    }
}

TEST (FilmDocumentLoader, BothChannelsOfAStageHoldTheSameNetwork)
{
    FilmHybridMinusBank bank;
    ASSERT_TRUE (loadFilmTube (bank, filmText (SmallNetwork::random (5).toText())));
    ASSERT_TRUE (loadFilmTransformer (bank, filmText (SmallNetwork::random (6).toText()), filmText (SmallNetwork::random (7).toText())));

    // The tube stage and both transformer patterns each give the same output on channel 0 and
    // channel 1 for the same input.
    EXPECT_EQ (stageResponse (bank, false, false, 0), stageResponse (bank, false, false, 1));
    EXPECT_EQ (stageResponse (bank, true, false, 0), stageResponse (bank, true, false, 1));
    EXPECT_EQ (stageResponse (bank, true, true, 0), stageResponse (bank, true, true, 1));
}

TEST (FilmDocumentLoader, TransformerNeedsBothPatterns)
{
    auto a = SmallNetwork::random (8, 1.022135f);
    auto b = SmallNetwork::random (9, 1.3460643f);
    // Three different norm factors, so each value read back shows which document it came from.
    const std::string textA = a.toText(), textB = b.toText(), tube = SmallNetwork::random (10, 0.7943282f).toText();
    Json badShape = b.toJson();
    // One FiLM bias short: B still parses, but its shape does not fit.
    badShape["film.bias"].erase (0);
    const std::string textBadShape = badShape.dump();

    struct Case
    {
        const char* name;
        FilmDocumentText b;
        bool transLoaded;
        float normFactorA, normFactorB;
    };

    const std::vector<Case> cases = {
        { "both patterns", filmText (textB), true, 1.022135f, 1.3460643f },
        // A missing B leaves the transformer not loaded and A not even read.
        { "B missing", { nullptr, 0 }, false, 1.0f, 1.0f },
        // A B that parses but does not fit: both norm factors were read first.
        { "B of the wrong shape", filmText (textBadShape), false, 1.022135f, 1.3460643f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        FilmHybridMinusBank bank;
        // loadFilmBank takes the tube document, then A and B. The result is read only through the
        // bank's flags and norm factors.
        loadFilmBank (bank, filmText (tube), filmText (textA), testCase.b);

        EXPECT_TRUE (bank.tubeLoaded) << "the tube stage does not depend on the transformer documents";
        EXPECT_FLOAT_EQ (bank.tubeNormFactor, 0.7943282f);
        EXPECT_EQ (bank.transLoaded, testCase.transLoaded);
        EXPECT_FLOAT_EQ (bank.transNormFactorA, testCase.normFactorA);
        EXPECT_FLOAT_EQ (bank.transNormFactorB, testCase.normFactorB);
    }
}
