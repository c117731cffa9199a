#pragma once

#include <cstddef>
#include <vector>

/** Weights of one LSTM layer as read from a state-dictionary document, already
    rearranged for the runtime. Gate units follow the document's order: for H
    hidden units, columns 0..H-1 are the input gate (i), H..2H-1 the forget gate
    (f), 2H..3H-1 the cell candidate (g) and 3H..4H-1 the output gate (o). */
struct LstmStateDict
{
    /** One row per network input (2), each 4H long: the document's input
        weights transposed. */
    std::vector<std::vector<float>> kernelWeights;

    /** One row per hidden unit j (H rows), each 4H long: the weights from h[j]
        to every gate unit (the document's recurrent weights transposed). */
    std::vector<std::vector<float>> recurrentWeights;

    /** 4H values: input bias plus recurrent bias, which always appear summed. */
    std::vector<float> bias;

    void clear()
    {
        kernelWeights.clear();
        recurrentWeights.clear();
        bias.clear();
    }
};

/** The dense head after the LSTM layer: one output from H hidden units. */
struct LstmDenseWeights
{
    std::vector<std::vector<float>> weights; // 1 row of H values
    std::vector<float> bias;                 // 1 value

    void clear()
    {
        weights.clear();
        bias.clear();
    }
};

/** True when every part has exactly the shape a layer of hiddenSize units with
    two inputs and one dense output needs: 2 x 4H input weights, H x 4H
    recurrent weights, 4H biases, 1 x H dense weights and 1 dense bias. The
    runtime copies weights by these shapes, so anything else is refused before a
    single value is written. */
inline bool lstmShapesMatch (const LstmStateDict& dict, const LstmDenseWeights& dense, int hiddenSize)
{
    if (hiddenSize <= 0)
        return false;

    const auto h = static_cast<std::size_t> (hiddenSize);
    const auto gateWidth = 4 * h;

    auto rowsMatch = [] (const std::vector<std::vector<float>>& rows, std::size_t count, std::size_t width)
    {
        if (rows.size() != count)
            return false;

        for (const auto& row : rows)
            if (row.size() != width)
                return false;

        return true;
    };

    return rowsMatch (dict.kernelWeights, 2, gateWidth)
        && rowsMatch (dict.recurrentWeights, h, gateWidth)
        && dict.bias.size() == gateWidth
        && rowsMatch (dense.weights, 1, h)
        && dense.bias.size() == 1;
}
