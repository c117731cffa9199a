/*
 * Turns JSON state-dictionary text into checked LSTM weights and copies them into a bank's models.
 * Text goes through parseDocument, readLstmStateDict gathers whatever weight parts are present
 * (transposed, biases summed), and readLstmDocument adds single-input padding, the shape check
 * against the hidden size and the metadata. The load functions then pass the checked weights to
 * LstmModel::setWeights, and set the bank's norm factors, residual flags and loaded flags only
 * after that succeeds. Exceptions from reading values are caught inside readLstmStateDict and
 * readMetadataFloat; every other step reports through its return value.
 */
#include "models/LstmStateDictLoader.h"
#include "models/JsonDocumentReading.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace LstmStateDictLoader
{
namespace
{
    using json = nlohmann::json;

    constexpr const char* metadataKey = "__metadata__";

    /** A JSON number as a float; throws when it is not a number or lies beyond
        float range (the conversion itself would be undefined there, and an
        infinite weight would poison every step). */
    float toFloat (const json& value)
    {
        if (! value.is_number())
            throw std::invalid_argument ("weight is not a number");

        const auto d = value.get<double>();

        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused together with values such as 1e39, while 3e38 still passes.
        if (! (std::abs (d) <= (double) FLT_MAX))
            throw std::invalid_argument ("weight beyond float range");

        return static_cast<float> (d);
    }

    std::vector<float> readValues (const json& array)
    {
        if (! array.is_array())
            throw std::invalid_argument ("expected an array of numbers");

        std::vector<float> values;
        values.reserve (array.size());

        // An element that is itself an array or a string throws in toFloat, so a row nested one
        // level too deep is refused rather than flattened.
        for (const auto& element : array)
            values.push_back (toFloat (element));

        return values;
    }

    std::vector<std::vector<float>> readRows (const json& array)
    {
        if (! array.is_array())
            throw std::invalid_argument ("expected an array of rows");

        std::vector<std::vector<float>> rows;
        rows.reserve (array.size());

        for (const auto& row : array)
            rows.push_back (readValues (row));

        return rows;
    }

    const json* findMember (const json& object, const char* key)
    {
        // A value that is not an object reads as having no members, so callers handle it like a
        // missing key.
        if (! object.is_object())
            return nullptr;

        const auto it = object.find (key);
        return it != object.end() ? &*it : nullptr;
    }
}

//==============================================================================
nlohmann::json parseDocument (Text text)
{
    return parseJsonDocumentText<nlohmann::json> (text.data, text.size);
}

std::vector<std::vector<float>> transposeRows (const std::vector<std::vector<float>>& rows)
{
    // Ragged or empty input gives an empty result, not a partial one; the empty part then fails
    // lstmShapesMatch in readLstmDocument.
    if (rows.empty() || rows.front().empty())
        return {};

    const auto columns = rows.front().size();

    for (const auto& row : rows)
        if (row.size() != columns)
            return {};

    // For H = 32, the 128 rows of 2 input weights become 2 rows of 128, one row per network input
    // as LstmStateDict expects.
    std::vector<std::vector<float>> out (columns, std::vector<float> (rows.size()));

    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < columns; ++c)
            out[c][r] = rows[r][c];

    return out;
}

bool readLstmStateDict (const nlohmann::json& document, LstmStateDict& dict, LstmDenseWeights& dense)
{
    // Cleared first so that a part missing from this document cannot carry over from an earlier
    // read into the same records.
    dict.clear();
    dense.clear();

    if (! document.is_object())
        return false;

    try
    {
        // A missing key leaves its part empty and still returns true; completeness is checked
        // later by lstmShapesMatch.
        if (const auto* w = findMember (document, "lstm.weight_ih_l0"))
            dict.kernelWeights = transposeRows (readRows (*w));

        if (const auto* w = findMember (document, "lstm.weight_hh_l0"))
            dict.recurrentWeights = transposeRows (readRows (*w));

        const auto* biasIh = findMember (document, "lstm.bias_ih_l0");
        const auto* biasHh = findMember (document, "lstm.bias_hh_l0");

        // With bias_ih[k] = 0.25 and bias_hh[k] = -0.5 the stored bias[k] is -0.25; with only one
        // half present the bias stays empty.
        if (biasIh != nullptr && biasHh != nullptr)
        {
            auto sum = readValues (*biasIh);
            const auto recurrentBias = readValues (*biasHh);

            // Halves of different length cannot belong to one layer; leaving
            // the bias empty refuses the document rather than running units
            // with half their bias.
            if (sum.size() == recurrentBias.size())
            {
                for (size_t k = 0; k < sum.size(); ++k)
                    sum[k] += recurrentBias[k];

                dict.bias = std::move (sum);
            }
        }

        // Kept as stored, one row of H, since the head already has one row per output.
        if (const auto* w = findMember (document, "linear.weight"))
            dense.weights = readRows (*w);

        if (const auto* b = findMember (document, "linear.bias"))
            dense.bias = readValues (*b);
    }
    catch (const std::exception&)
    {
        // A throw midway leaves some parts filled; clearing both records keeps a failed read from
        // passing on half a document.
        dict.clear();
        dense.clear();
        return false;
    }

    return true;
}

std::optional<float> readMetadataFloat (const nlohmann::json& document, const char* key, float defaultValue)
{
    const auto* metadata = findMember (document, metadataKey);

    if (metadata == nullptr)
        return defaultValue;

    // Metadata of the wrong type is refused rather than read as empty, which makes
    // readLstmDocument reject the whole document.
    if (! metadata->is_object())
        return std::nullopt;

    const auto* value = findMember (*metadata, key);

    if (value == nullptr)
        return defaultValue;

    try
    {
        return toFloat (*value);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<bool> readResidualFlag (const nlohmann::json& metadata)
{
    if (! metadata.is_object())
        return std::nullopt;

    const auto* value = findMember (metadata, "residual");

    if (value == nullptr)
        return false;

    if (! value->is_boolean())
        return std::nullopt;

    return value->get<bool>();
}

bool readLstmDocument (const nlohmann::json& document, int hiddenSize, bool allowSingleInput, LstmDocument& out)
{
    // Built in a local and moved into out only at the end, so every early return leaves out as it
    // was.
    LstmDocument result;

    if (! readLstmStateDict (document, result.dict, result.dense))
        return false;

    auto& kernel = result.dict.kernelWeights;

    // A one-input network's weight_ih, 4H rows of 1, transposes to one row of 4H; a zero row of
    // the same width makes it 2 x 4H (2 x 128 for H = 32), and the second input then meets only
    // zeros.
    if (allowSingleInput && kernel.size() == 1)
        kernel.emplace_back (kernel.front().size(), 0.0f);

    if (! lstmShapesMatch (result.dict, result.dense, hiddenSize))
        return false;

    // The chain divides the stage input by the norm factor.
    const auto normFactor = readMetadataFloat (document, "norm_factor", 1.0f);

    if (! normFactor.has_value() || ! std::isfinite (*normFactor) || *normFactor <= 0.0f)
        return false;

    result.normFactor = *normFactor;

    // Metadata that is not an object was already refused above, so here it is either absent,
    // leaving residual false, or an object whose flag is checked.
    if (const auto* metadata = findMember (document, metadataKey))
    {
        const auto residual = readResidualFlag (*metadata);

        if (! residual.has_value())
            return false;

        result.residual = *residual;
    }

    out = std::move (result);
    return true;
}

//==============================================================================
bool loadTubeLstm (Text tubeDocument, Text fallbackDocument, Lstm32Bank& bank)
{
    auto document = parseDocument (tubeDocument);
    bool usesFallback = false;

    // Only a missing or unparsable tube document selects the fallback; one that parses but fails
    // the checks is refused without trying the fallback.
    if (isEmptyJsonDocument (document))
    {
        document = parseDocument (fallbackDocument);
        usesFallback = true;
    }

    if (isEmptyJsonDocument (document))
        return false;

    LstmDocument tube;

    // All checks finish before setWeights touches bank.tube, and the bank's fields change only
    // after setWeights succeeds.
    if (! readLstmDocument (document, 32, usesFallback, tube) || ! bank.tube.setWeights (tube.dict, tube.dense))
        return false;

    bank.tubeNormFactor = tube.normFactor;
    bank.tubeResidual = tube.residual;
    bank.tubeLoaded = true;
    return true;
}

bool loadTransformerLstm (Text documentA, Text documentB, Text fallbackDocument, Lstm32Bank& bank)
{
    auto a = parseDocument (documentA);
    auto b = parseDocument (documentB);
    bool usesFallback = false;

    // A and B are two patterns of one stage: when one is missing, both take
    // the fallback so the pattern switch never mixes a trained and a fallback
    // network.
    if (isEmptyJsonDocument (a) || isEmptyJsonDocument (b))
    {
        auto fallback = parseDocument (fallbackDocument);

        if (! isEmptyJsonDocument (fallback))
        {
            // a gets a copy and b takes the parsed value itself, so the fallback is parsed once
            // for both patterns.
            a = fallback;
            b = std::move (fallback);
            usesFallback = true;
        }
    }

    // When the fallback is missing too, the empty a or b still stands and the stage stays
    // unloaded.
    if (isEmptyJsonDocument (a) || isEmptyJsonDocument (b))
        return false;

    LstmDocument transA, transB;

    // Both documents are read and checked before either model is given weights.
    if (! readLstmDocument (a, 32, usesFallback, transA) || ! readLstmDocument (b, 32, usesFallback, transB))
        return false;

    if (! bank.transA.setWeights (transA.dict, transA.dense) || ! bank.transB.setWeights (transB.dict, transB.dense))
        return false;

    bank.transNormFactorA = transA.normFactor;
    bank.transNormFactorB = transB.normFactor;
    bank.transResidual = transA.residual;
    bank.transLoaded = true;
    return true;
}

template <int H>
bool loadLstmModels (Text document, LstmModel<H>& model, float& normFactor, bool& residual)
{
    const auto parsed = parseDocument (document);

    if (isEmptyJsonDocument (parsed))
        return false;

    LstmDocument contents;

    // No fallback here, so a one-input document fails the shape check.
    if (! readLstmDocument (parsed, H, false, contents) || ! model.setWeights (contents.dict, contents.dense))
        return false;

    normFactor = contents.normFactor;
    residual = contents.residual;
    return true;
}

template <int H>
void loadLstmBank (Text tubeDocument, Text documentA, Text documentB, LstmModelBank<H>& bank)
{
    float normFactor = 1.0f;
    bool residual = false;

    if (loadLstmModels (tubeDocument, bank.tube, normFactor, residual))
    {
        bank.tubeNormFactor = normFactor;
        bank.tubeResidual = residual;
        bank.tubeLoaded = true;
    }

    float normFactorA = 1.0f, normFactorB = 1.0f;
    bool residualA = false, residualB = false;

    const bool loadedA = loadLstmModels (documentA, bank.transA, normFactorA, residualA);
    const bool loadedB = loadLstmModels (documentB, bank.transB, normFactorB, residualB);

    // Each pattern keeps its own norm factor when it loads, even when the other fails and
    // transLoaded stays false.
    if (loadedA)
        bank.transNormFactorA = normFactorA;

    if (loadedB)
        bank.transNormFactorB = normFactorB;

    // The chain switches between A and B by the pattern parameter, so it may
    // use the stage only when both are there.
    if (loadedA && loadedB)
    {
        bank.transResidual = residualA;
        bank.transLoaded = true;
    }
}

// The templates are defined in this file, so only these three sizes, those of Lstm32Bank,
// Lstm64Bank and Lstm96Bank, can be linked from other files.
template bool loadLstmModels<32> (Text, LstmModel<32>&, float&, bool&);
template bool loadLstmModels<64> (Text, LstmModel<64>&, float&, bool&);
template bool loadLstmModels<96> (Text, LstmModel<96>&, float&, bool&);

template void loadLstmBank<32> (Text, Text, Text, LstmModelBank<32>&);
template void loadLstmBank<64> (Text, Text, Text, LstmModelBank<64>&);
template void loadLstmBank<96> (Text, Text, Text, LstmModelBank<96>&);
}
