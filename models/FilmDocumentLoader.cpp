/*
 * Turns the embedded JSON weight documents into a FilmModelBank's tube and transformer stages. A
 * stage loader parses its text, stores the norm factor, and then builds FilmDocumentWeights, which
 * reads and shape-checks every tensor into temporaries. Only after that does layInto copy the
 * weights into the channel-0 model; the other channel's model then shares those weights. Any
 * exception raised while reading is caught by the stage loader, whether it is a
 * FilmDocumentMismatch or one of nlohmann's own. The loader then returns false and does not set
 * the stage's loaded flag.
 */
#include "models/FilmDocumentLoader.h"
#include "models/JsonDocumentReading.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Json = nlohmann::json;

// Raised for a document that parses but does not fit the variant; caught,
// like nlohmann's own exceptions, by the stage loaders.
struct FilmDocumentMismatch : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Hands the text's pointer and length to the shared JSON reader; callers test the result with
// isEmptyJsonDocument before reading anything from it.
Json parseDocument (FilmDocumentText text)
{
    return parseJsonDocumentText<Json> (text.data, text.size);
}

// A JSON number that stays finite as a float: 1e39 would become an infinity
// and turn every output of the model into NaN. Booleans, which nlohmann would
// otherwise convert silently, are refused.
float readFiniteFloat (const Json& value)
{
    // is_number accepts integer and floating JSON numbers alike, so an integer 3 is read as 3.0f.
    if (! value.is_number())
        throw FilmDocumentMismatch ("not a number");

    const auto number = value.get<float>();

    if (! std::isfinite (number))
        throw FilmDocumentMismatch ("not finite as a float");

    return number;
}

// Nested arrays of exactly the given shape, read in row-major order.
void readTensor (const Json& node, const int* shape, int rank, float*& out)
{
    // Each level must hold exactly shape[0] elements, and recursion drops one extent per level.
    // For shape {16, 10, 3}, the top array needs 16 entries, each of 10 entries, each of 3
    // numbers. The single out pointer advances across the whole recursion, which gives row-major
    // order.
    if (! node.is_array() || int (node.size()) != shape[0])
        throw FilmDocumentMismatch ("array shape does not match the variant");

    for (const auto& element : node)
    {
        if (rank == 1)
            *out++ = readFiniteFloat (element);
        else
            readTensor (element, shape + 1, rank - 1, out);
    }
}

std::vector<float> readTensor (const Json& document, const std::string& key, std::initializer_list<int> shape)
{
    // The product of the extents, e.g. {16, 10, 3} gives 480. Every level's size is checked before
    // its elements are written, so exactly this many floats are written and none beyond.
    size_t total = 1;
    for (const int extent : shape)
        total *= size_t (extent);

    std::vector<float> values (total);
    float* out = values.data();
    // at throws when the key is absent; the stage loaders catch that like any mismatch.
    readTensor (document.at (key), shape.begin(), int (shape.size()), out);
    return values;
}

const Json& readMetadata (const Json& document)
{
    if (! document.is_object())
        throw FilmDocumentMismatch ("document is not an object");

    // Unlike readNormFactor, which tolerates a missing "__metadata__", the weights need it: at
    // throws when it is absent, and the whole document is refused.
    const Json& metadata = document.at ("__metadata__");

    if (! metadata.is_object())
        throw FilmDocumentMismatch ("metadata is not an object");

    return metadata;
}

// 1.0 when the document has no "norm_factor"; the inputs are divided by it,
// so zero, negative or non-finite values are refused.
float readNormFactor (const Json& document)
{
    if (! document.is_object())
        return 1.0f;

    const auto metadata = document.find ("__metadata__");

    if (metadata == document.end() || ! metadata->is_object())
        return 1.0f;

    const auto value = metadata->find ("norm_factor");

    if (value == metadata->end())
        return 1.0f;

    const float normFactor = readFiniteFloat (*value);

    // Written as a negated comparison so that zero and negatives fail; NaN and infinities were
    // already refused by readFiniteFloat.
    if (! (normFactor > 0.0f))
        throw FilmDocumentMismatch ("norm factor must be positive");

    return normFactor;
}

// Everything one document holds, in the models' own layout, read and checked
// before any of it reaches a model.
template <int Layers, int Channels>
struct FilmDocumentWeights
{
    using Model = FilmConvModel<Layers, Channels>;

    std::array<typename Model::Kernel, size_t (Layers)> kernels;
    std::array<typename Model::ChannelRow, size_t (Layers)> biases;
    typename Model::ResidualWeight residualWeight;
    typename Model::ChannelRow residualBias;
    typename Model::FilmVector filmWeight;
    typename Model::FilmVector filmBias;
    typename FilmModelBank<Layers, Channels>::HeadWeights headWeights;
    float headBias = 0.0f;

    explicit FilmDocumentWeights (const Json& document)
    {
        constexpr int C = Channels;
        const Json& metadata = readMetadata (document);

        // "num_layers" is optional, but when present it must be an integer equal to Layers. A
        // document giving 20 layers is refused by a bank built for 10.
        if (const auto layers = metadata.find ("num_layers"); layers != metadata.end())
            if (! layers->is_number_integer() || layers->get<long long>() != Layers)
                throw FilmDocumentMismatch ("num_layers does not match the variant");

        for (int l = 0; l < Layers; ++l)
        {
            const int cin = Model::inChannelsOf (l);
            const std::string prefix = "conv" + std::to_string (l);
            // Every layer has C output channels; the input width comes from the model, so each
            // layer's tensor is checked against the shape that model expects.
            const auto kernel = readTensor (document, prefix + ".weight", { C, cin, Model::kernelSize });
            const auto bias = readTensor (document, prefix + ".bias", { C });

            // Document taps run oldest first (tap 2 is the current frame); the
            // model's kernel rows run current frame first.
            auto& k = kernels[size_t (l)];
            k.resize (Model::kernelSize * cin, C);

            for (int o = 0; o < C; ++o)
                for (int i = 0; i < cin; ++i)
                    for (int tap = 0; tap < Model::kernelSize; ++tap)
                        k ((Model::kernelSize - 1 - tap) * cin + i, o) = kernel[size_t ((o * cin + i) * Model::kernelSize + tap)];

            for (int o = 0; o < C; ++o)
                biases[size_t (l)][o] = bias[size_t (o)];
        }

        // The trailing extent of 1 must be present as a one-element array. The weights are stored
        // transposed, with inputs as rows and output channels as columns.
        const auto resWeight = readTensor (document, "res_proj.weight", { C, Model::inputSize, 1 });
        const auto resBias = readTensor (document, "res_proj.bias", { C });

        for (int o = 0; o < C; ++o)
        {
            for (int i = 0; i < Model::inputSize; ++i)
                residualWeight (i, o) = resWeight[size_t (o * Model::inputSize + i)];

            residualBias[o] = resBias[size_t (o)];
        }

        // Like res_proj, film.weight carries a trailing one-element array per entry.
        const auto film = readTensor (document, "film.weight", { Model::filmSize, 1 });
        const auto filmBiases = readTensor (document, "film.bias", { Model::filmSize });

        for (int k = 0; k < Model::filmSize; ++k)
        {
            filmWeight[k] = film[size_t (k)];
            filmBias[k] = filmBiases[size_t (k)];
        }

        // The single output row of the linear layer becomes the head's column of C weights.
        const auto head = readTensor (document, "linear.weight", { 1, C });
        const auto bias = readTensor (document, "linear.bias", { 1 });

        for (int o = 0; o < C; ++o)
            headWeights[o] = head[size_t (o)];

        headBias = bias[0];
    }

    // Sets the convolution, residual and FiLM weights only; the head weights and bias are copied
    // into the bank by the caller. It runs only after the constructor has finished, so a failed
    // document never reaches a model.
    void layInto (Model& model) const
    {
        for (int l = 0; l < Layers; ++l)
            model.setConvLayer (l, kernels[size_t (l)], biases[size_t (l)]);

        model.setResidualProjection (residualWeight, residualBias);
        model.setFilmGenerator (filmWeight, filmBias);
    }
};
} // namespace

template <int Layers, int Channels>
bool loadFilmTube (FilmModelBank<Layers, Channels>& bank, FilmDocumentText tube)
{
    const Json document = parseDocument (tube);

    // An empty document returns before the norm factor or the flag is touched.
    if (isEmptyJsonDocument (document))
        return false;

    try
    {
        // Stored before the weights are checked, so a later failure keeps this value while
        // tubeLoaded stays as it was.
        bank.tubeNormFactor = readNormFactor (document);

        const FilmDocumentWeights<Layers, Channels> weights (document);
        // Both channels run the same network: one copy of the weights.
        weights.layInto (bank.tube[0]);
        // The second channel runs the same network with its own histories, through the weights
        // shared from channel 0.
        bank.tube[1].shareWeights (bank.tube[0].sharedWeights());
        bank.tubeHeadWeights = weights.headWeights;
        bank.tubeHeadBias = weights.headBias;
        // Set last, so it becomes true only after every step above has succeeded.
        bank.tubeLoaded = true;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

template <int Layers, int Channels>
bool loadFilmTransformer (FilmModelBank<Layers, Channels>& bank, FilmDocumentText patternA, FilmDocumentText patternB)
{
    const Json documentA = parseDocument (patternA);
    const Json documentB = parseDocument (patternB);

    // If either document is empty, neither is read, and neither norm factor changes.
    if (isEmptyJsonDocument (documentA) || isEmptyJsonDocument (documentB))
        return false;

    try
    {
        bank.transNormFactorA = readNormFactor (documentA);
        bank.transNormFactorB = readNormFactor (documentB);

        // Both documents are read in full before either is laid in. A bad pattern B document
        // therefore leaves the pattern A models untouched as well.
        const FilmDocumentWeights<Layers, Channels> weightsA (documentA);
        const FilmDocumentWeights<Layers, Channels> weightsB (documentB);

        weightsA.layInto (bank.transA[0]);
        weightsB.layInto (bank.transB[0]);

        // Channel 0 of each pattern holds the weights; every further channel shares them.
        for (int ch = 1; ch < FilmModelBank<Layers, Channels>::maxChannels; ++ch)
        {
            bank.transA[size_t (ch)].shareWeights (bank.transA[0].sharedWeights());
            bank.transB[size_t (ch)].shareWeights (bank.transB[0].sharedWeights());
        }

        // Index 0 is pattern A and index 1 pattern B, the same index processTransformer picks with
        // its patternB flag.
        bank.transHeadWeights[0] = weightsA.headWeights;
        bank.transHeadBias[0] = weightsA.headBias;
        bank.transHeadWeights[1] = weightsB.headWeights;
        bank.transHeadBias[1] = weightsB.headBias;
        bank.transLoaded = true;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

template <int Layers, int Channels>
void loadFilmBank (FilmModelBank<Layers, Channels>& bank, FilmDocumentText tube,
                   FilmDocumentText patternA, FilmDocumentText patternB)
{
    // The results are ignored and the stages are independent: a refused tube document does not
    // stop the transformer documents from loading.
    loadFilmTube (bank, tube);
    loadFilmTransformer (bank, patternA, patternB);
}

// Explicit instantiations for the three variants, matching the extern declarations in the header.
template bool loadFilmTube (FilmHybridBank&, FilmDocumentText);
template bool loadFilmTube (FilmHybridPlusBank&, FilmDocumentText);
template bool loadFilmTube (FilmHybridMinusBank&, FilmDocumentText);
template bool loadFilmTransformer (FilmHybridBank&, FilmDocumentText, FilmDocumentText);
template bool loadFilmTransformer (FilmHybridPlusBank&, FilmDocumentText, FilmDocumentText);
template bool loadFilmTransformer (FilmHybridMinusBank&, FilmDocumentText, FilmDocumentText);
template void loadFilmBank (FilmHybridBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
template void loadFilmBank (FilmHybridPlusBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
template void loadFilmBank (FilmHybridMinusBank&, FilmDocumentText, FilmDocumentText, FilmDocumentText);
