#pragma once

#include "models/LstmModel.h"
#include "models/LstmModelBank.h"
#include "models/LstmStateDict.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <vector>

/**
    Reading LSTM state-dictionary documents (JSON in the layout of a PyTorch
    state dictionary) into LstmModel and LstmModelBank.

    A document holds "lstm.weight_ih_l0" (4H rows of 2 inputs),
    "lstm.weight_hh_l0" (4H rows of H), "lstm.bias_ih_l0" and "lstm.bias_hh_l0"
    (4H each), "linear.weight" (1 row of H), "linear.bias" (1 value) and an
    optional "__metadata__" object of which "norm_factor" (number, default 1) and
    "residual" (boolean, default false) are read.

    Every failure leaves its target as it was and reports false; nothing throws.
    A document is refused as a whole when a part is missing, has another shape,
    holds a non-number or a value beyond float range, or when its metadata has
    the wrong type or a norm factor that is not finite and positive.
*/
namespace LstmStateDictLoader
{
    /** Document text as the embedded-resource lookup returns it. A null pointer
        or a size of 2 bytes or less means the document is missing. */
    struct Text
    {
        const char* data = nullptr;
        int size = 0;
    };

    /** The whole text parsed as one JSON value; an empty object when the text is
        missing or is not exactly one valid JSON text. */
    nlohmann::json parseDocument (Text text);

    /** Columns become rows: out[c][r] = rows[r][c]. Empty when there are no
        rows, the first row is empty or the rows differ in length. */
    std::vector<std::vector<float>> transposeRows (const std::vector<std::vector<float>>& rows);

    /** Reads whichever weight parts are present, transposing the two LSTM
        weight matrices and summing the two biases (left empty unless both are
        present with equal length). A part of the wrong JSON type, a non-number
        or a value beyond float range clears both records and returns false. */
    bool readLstmStateDict (const nlohmann::json& document, LstmStateDict& dict, LstmDenseWeights& dense);

    /** "__metadata__"[key] as a float; defaultValue when the document has no
        metadata or the metadata lacks the key; nullopt when the metadata is not
        an object or the value is not a number within float range. */
    std::optional<float> readMetadataFloat (const nlohmann::json& document, const char* key, float defaultValue);

    /** The metadata's "residual" flag; false when absent, nullopt when the
        metadata is not an object or the flag is not a boolean. */
    std::optional<bool> readResidualFlag (const nlohmann::json& metadata);

    /** A document checked to be complete for one hidden size. */
    struct LstmDocument
    {
        LstmStateDict dict;
        LstmDenseWeights dense;
        float normFactor = 1.0f;
        bool residual = false;
    };

    /** Reads and checks a whole document for hiddenSize units. With
        allowSingleInput, input weights of one column (a network of one input)
        are accepted and get a zero second row, so the second input has no
        effect. */
    bool readLstmDocument (const nlohmann::json& document, int hiddenSize, bool allowSingleInput, LstmDocument& out);

    //==============================================================================
    /** The 32-unit tube stage. A missing or unparsable tube document falls back
        to the one-input fallback document. On success sets the tube weights,
        tubeNormFactor, tubeResidual and tubeLoaded; otherwise the bank is
        unchanged. */
    bool loadTubeLstm (Text tubeDocument, Text fallbackDocument, Lstm32Bank& bank);

    /** The 32-unit transformer stage. When either document is missing or
        unparsable, A and B both take the fallback document. On success sets
        transA, transB, both norm factors, transResidual (from A) and
        transLoaded; otherwise the bank is unchanged. */
    bool loadTransformerLstm (Text documentA, Text documentB, Text fallbackDocument, Lstm32Bank& bank);

    /** One stage of any size without fallback: on success sets the model's
        weights and warmed state and writes normFactor and residual; on failure
        touches nothing. The caller sets the bank's flags. */
    template <int H>
    bool loadLstmModels (Text document, LstmModel<H>& model, float& normFactor, bool& residual);

    /** The three documents of one size without fallback (the 64- and 96-unit
        banks). Tube: on success its norm factor, residual flag and tubeLoaded.
        Transformer: each document that loads sets its model and norm factor;
        transResidual (from A) and transLoaded only when both load. */
    template <int H>
    void loadLstmBank (Text tubeDocument, Text documentA, Text documentB, LstmModelBank<H>& bank);
}
