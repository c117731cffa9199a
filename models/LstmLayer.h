#pragma once

#include "models/CopyOnWriteBlock.h"
#include "models/FloatVec8.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

/**
    One LSTM layer with two inputs and H hidden units, holding one set of
    weights and the recurrent state of two audio channels.

    Both channels of a stereo pair always run the same weights, so they share
    one copy and can be stepped together: every weight block is loaded once and
    used for both channels. A 96-unit layer holds 147 kB of recurrent weights,
    more than L1 holds, so a single channel is bound by the L2 bandwidth while
    a pair does twice the arithmetic on the same traffic.

    Gate columns: unit u of gate G sits at column G * H + u of a 4H-wide row,
    gates in the order i, f, g (candidate), o, the order of the documents the
    weights come from; eight consecutive columns form one FloatVec8 block.

    Fused arithmetic (every multiply-add is an explicit xsimd::fma, and no plain
    product feeds a plain addition, so -ffp-contract changes nothing):
      - pre-activation z = bias + x0 * W0 + x1 * W1 + sum over j of h[j] * U[j],
        accumulated from the bias with one FMA per term, j in increasing order;
      - cell c = fma(g, i, f * c): f * c rounded, g * i added with one rounding.
    Plain products: f * c and h = o * tanh(c).

    The weights are read-only once loaded and live in a block of their own,
    shared by every layer that runs them: the embedded networks are loaded
    once per process and every plug-in instance steps the same weights, each
    with its own recurrent state. Copying a layer copies its state and shares
    its weights; a setter on shared weights gives the layer a copy of its own
    first.
*/
template <int H>
class LstmLayer
{
public:
    static_assert (H > 0 && H % 8 == 0, "hidden size must be a whole number of 8-float blocks");

    static constexpr int hiddenSize = H;
    static constexpr int numChannels = 2;
    static constexpr int numInputs = 2;

    /** Everything a step reads but never writes. */
    struct alignas (32) Weights
    {
        // Input r at kernelWeights[r * 4H]; recurrentWeights tile by tile (see
        // packedIndex). Every row and tile is a whole number of 32-byte blocks.
        alignas (32) float kernelWeights[std::size_t (numInputs * 4 * H)] {};
        alignas (32) float biases[std::size_t (4 * H)] {};
        alignas (32) float recurrentWeights[std::size_t (H * 4 * H)] {};
    };

    /** Zero weights and state. */
    LstmLayer() noexcept
    {
        std::fill_n (&gateValues[0][0], channels * columns, 0.0f);
        reset();
    }

    /** Clears the hidden and cell state of both channels; weights stay. */
    void reset() noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            resetChannel (c);
    }

    void resetChannel (int channel) noexcept
    {
        std::fill_n (hiddenState[index (channel)], units, 0.0f);
        std::fill_n (cellState[index (channel)], units, 0.0f);
    }

    //==============================================================================
    /** Input weights: 2 rows (one per input) of 4H values. Writes nothing and
        returns false on any other shape. */
    bool setKernelWeights (const std::vector<std::vector<float>>& rows)
    {
        if (! rowsHaveShape (rows, inputs))
            return false;

        auto& w = weights.writable();
        for (std::size_t r = 0; r < inputs; ++r)
            std::copy (rows[r].begin(), rows[r].end(), w.kernelWeights + r * columns);

        return true;
    }

    /** Recurrent weights: H rows (row j holds the weights from h[j]) of 4H
        values. Writes nothing and returns false on any other shape. */
    bool setRecurrentWeights (const std::vector<std::vector<float>>& rows)
    {
        if (! rowsHaveShape (rows, units))
            return false;

        auto& w = weights.writable();
        for (std::size_t j = 0; j < units; ++j)
            for (std::size_t column = 0; column < columns; ++column)
                w.recurrentWeights[packedIndex (j, column)] = rows[j][column];

        return true;
    }

    /** 4H summed biases. Writes nothing and returns false on any other size. */
    bool setBias (const std::vector<float>& bias)
    {
        if (bias.size() != columns)
            return false;

        std::copy (bias.begin(), bias.end(), weights.writable().biases);
        return true;
    }

    //==============================================================================
    /** One time step of a single channel. */
    void forward (int channel, float x0, float x1) noexcept
    {
        const float in0[1] = { x0 };
        const float in1[1] = { x1 };
        forwardChannels<1> (index (channel), in0, in1);
    }

    /** One time step of both channels in a single pass over the weights. */
    void forwardPair (const float (&x0)[2], const float (&x1)[2]) noexcept
    {
        forwardChannels<2> (0, x0, x1);
    }

    //==============================================================================
    const float* hidden (int channel) const noexcept    { return hiddenState[index (channel)]; }
    const float* cell (int channel) const noexcept      { return cellState[index (channel)]; }

    /** Overwrites one channel's hidden and cell state (H values each). */
    void setState (int channel, const float* hiddenValues, const float* cellValues) noexcept
    {
        std::copy_n (hiddenValues, units, hiddenState[index (channel)]);
        std::copy_n (cellValues, units, cellState[index (channel)]);
    }

private:
    static constexpr std::size_t units = H;
    static constexpr std::size_t columns = 4 * units;
    static constexpr std::size_t inputs = numInputs;
    static constexpr std::size_t channels = numChannels;
    static constexpr std::size_t lanes = FloatVec8::size;
    static constexpr std::size_t gateBlocks = columns / lanes;
    static constexpr std::size_t hiddenBlocks = units / lanes;

    static std::size_t index (int channel) noexcept     { return static_cast<std::size_t> (channel); }

    //==============================================================================
    // The recurrent product dominates a step (4H x H multiply-adds). Its gate
    // columns are cut into tiles of at most 6 blocks, each kept in registers for
    // the whole pass over the H rows: AVX2 has 16 vector registers, and a pair
    // needs 2 x 6 accumulators plus the two broadcast h[j]; a single channel
    // runs two tiles side by side (up to 12 accumulators). Either way at least
    // 8 independent FMA chains are in flight, enough to cover the 4-cycle FMA
    // latency on two FMA ports.
    //
    // The recurrent weights are stored tile by tile (all H rows of tile 0, then
    // tile 1, ...), so every pass streams through memory sequentially.
    static constexpr std::size_t maxTileBlocks = 6;
    static constexpr std::size_t numTiles = (gateBlocks + maxTileBlocks - 1) / maxTileBlocks;

    /** Tiles of nearly equal width (32 blocks become 6, 6, 5, 5, 5, 5), so no
        tile is left with too few accumulators. */
    static constexpr std::size_t tileWidth (std::size_t tile)
    {
        return gateBlocks / numTiles + (tile < gateBlocks % numTiles ? 1 : 0);
    }

    static constexpr std::size_t tileFirstBlock (std::size_t tile)
    {
        std::size_t block = 0;
        for (std::size_t t = 0; t < tile; ++t)
            block += tileWidth (t);
        return block;
    }

    /** Where recurrent weight (row j, gate column) is stored. */
    static std::size_t packedIndex (std::size_t j, std::size_t column) noexcept
    {
        const std::size_t block = column / lanes;
        std::size_t tile = 0;

        while (tileFirstBlock (tile + 1) <= block)
            ++tile;

        const auto first = tileFirstBlock (tile);
        return (first * units + j * tileWidth (tile) + block - first) * lanes + column % lanes;
    }

    static bool rowsHaveShape (const std::vector<std::vector<float>>& rows, std::size_t count) noexcept
    {
        return rows.size() == count
            && std::all_of (rows.begin(), rows.end(), [] (const auto& row) { return row.size() == columns; });
    }

    template <std::size_t N>
    void forwardChannels (std::size_t firstChannel, const float* x0, const float* x1) noexcept
    {
        if constexpr (N == 1)
            runPasses<1> (std::make_index_sequence<(numTiles + 1) / 2>(), firstChannel, x0, x1);
        else
            runPasses<N> (std::make_index_sequence<numTiles>(), firstChannel, x0, x1);

        // Every gate reads the old h, so the state changes only after all tiles.
        for (std::size_t n = 0; n < N; ++n)
            updateCellAndHidden (firstChannel + n);
    }

    /** One channel: tiles two by two (the last alone when their number is
        odd). Two channels: tile by tile. */
    template <std::size_t N, std::size_t... passes>
    void runPasses (std::index_sequence<passes...>, std::size_t firstChannel, const float* x0, const float* x1) noexcept
    {
        if constexpr (N == 1)
            (gatePass<1, 2 * passes, (2 * passes + 1 < numTiles ? 2 : 1)> (firstChannel, x0, x1), ...);
        else
            (gatePass<N, passes, 1> (firstChannel, x0, x1), ...);
    }

    /** Gate values of tiles firstTile .. firstTile + tileCount - 1 (one or two)
        for N channels: the pre-activation
        z = bias + x0 * W0 + x1 * W1 + sum over j of h[j] * U[j], every term a
        fused multiply-add, then sigmoid, or tanh for the candidate columns. */
    template <std::size_t N, std::size_t firstTile, std::size_t tileCount>
    void gatePass (std::size_t firstChannel, const float* x0, const float* x1) noexcept
    {
        constexpr std::size_t widthA = tileWidth (firstTile);
        constexpr std::size_t widthB = tileCount > 1 ? tileWidth (firstTile + 1) : 0;
        constexpr std::size_t width = widthA + widthB;
        constexpr std::size_t firstBlock = tileFirstBlock (firstTile);
        constexpr std::size_t column = firstBlock * lanes;

        FloatVec8 acc[N][width];
        const Weights& w = *weights;

        #pragma GCC unroll 16
        for (std::size_t k = 0; k < width; ++k)
        {
            const auto bias = FloatVec8::load_aligned (w.biases + column + k * lanes);
            const auto w0 = FloatVec8::load_aligned (w.kernelWeights + column + k * lanes);
            const auto w1 = FloatVec8::load_aligned (w.kernelWeights + columns + column + k * lanes);

            #pragma GCC unroll 2
            for (std::size_t n = 0; n < N; ++n)
                acc[n][k] = xsimd::fma (FloatVec8 (x1[n]), w1, xsimd::fma (FloatVec8 (x0[n]), w0, bias));
        }

        const float* weightsA = w.recurrentWeights + firstBlock * units * lanes;
        const float* weightsB = weightsA + widthA * units * lanes;

        // Unrolled by four: the loop's pointer and counter updates otherwise
        // take issue slots of the FMA ports now and then.
        #pragma GCC unroll 4
        for (std::size_t j = 0; j < units; ++j)
        {
            FloatVec8 h[N];

            #pragma GCC unroll 2
            for (std::size_t n = 0; n < N; ++n)
                h[n] = FloatVec8 (hiddenState[firstChannel + n][j]);

            #pragma GCC unroll 16
            for (std::size_t k = 0; k < width; ++k)
            {
                auto u = k < widthA ? FloatVec8::load_aligned (weightsA + k * lanes)
                                    : FloatVec8::load_aligned (weightsB + (k - widthA) * lanes);

                // With two channels, load each weight block once into a register
                // rather than letting both FMAs read it from memory: left to
                // itself the compiler folds the load into both FMAs.
                if constexpr (N > 1)
                    __asm__ ("" : "+x"(u.data));

                #pragma GCC unroll 2
                for (std::size_t n = 0; n < N; ++n)
                    acc[n][k] = xsimd::fma (h[n], u, acc[n][k]);
            }

            weightsA += widthA * lanes;
            weightsB += widthB * lanes;
        }

        // Activations right here, while the pre-activations sit in registers:
        // the N x width evaluations are independent of each other, so they
        // overlap in the pipeline instead of queueing behind one another.
        #pragma GCC unroll 2
        for (std::size_t n = 0; n < N; ++n)
        {
            #pragma GCC unroll 16
            for (std::size_t k = 0; k < width; ++k)
            {
                const std::size_t block = firstBlock + k;
                const bool isCandidate = block >= 2 * hiddenBlocks && block < 3 * hiddenBlocks;
                const auto value = isCandidate ? FloatVec8Math::tanh (acc[n][k]) : FloatVec8Math::sigmoid (acc[n][k]);
                value.store_aligned (gateValues[firstChannel + n] + column + k * lanes);
            }
        }
    }

    void updateCellAndHidden (std::size_t channel) noexcept
    {
        const float* gates = gateValues[channel];
        float* c = cellState[channel];
        float* h = hiddenState[channel];

        for (std::size_t u = 0; u < units; u += lanes)
        {
            const auto inputGate = FloatVec8::load_aligned (gates + u);
            const auto forgetGate = FloatVec8::load_aligned (gates + units + u);
            const auto candidate = FloatVec8::load_aligned (gates + 2 * units + u);
            const auto outputGate = FloatVec8::load_aligned (gates + 3 * units + u);

            const auto cell = xsimd::fma (candidate, inputGate, forgetGate * FloatVec8::load_aligned (c + u));
            cell.store_aligned (c + u);
            (outputGate * FloatVec8Math::tanh (cell)).store_aligned (h + u);
        }
    }

    CopyOnWriteBlock<Weights> weights;

    alignas (32) float hiddenState[channels][units];
    alignas (32) float cellState[channels][units];
    alignas (32) float gateValues[channels][columns]; // i, f, g, o of the last step, activated
};
