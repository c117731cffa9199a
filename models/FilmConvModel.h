#pragma once

#include "models/FloatVec8.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

// One frame of a FiLM network's input: the sample already divided by
// (gain x norm factor), then the conditioning value (drive or tolerance, 0..1).
struct ConditionedSample
{
    float sample = 0.0f;
    float conditioning = 0.0f;
};

static_assert (sizeof (ConditionedSample) == 2 * sizeof (float),
               "a block of ConditionedSample is read as a frames x 2 float matrix");

// A stack of dilated causal convolutions (kernel 3) whose activations are
// scaled and shifted per channel by a FiLM generator driven by one
// conditioning value. Layer l has dilation 2^(l mod 10); layer 0 reads the two
// input values per frame, every other layer the Channels outputs of the layer
// before it. The model returns the skip sum (the sum of every layer's tanh
// activation); the linear head that turns it into a sample lives in the bank.
//
// A block runs as a few dense products per layer over many frames at once:
// the kernel inputs of every frame are gathered into one im2col matrix and
// multiplied by the layer's kernel. Blocks longer than subBlockFrames are cut
// into sub-blocks of that size, so the work buffers, and with them the memory
// of a model, do not depend on how many frames a host hands over at once.
//
// The only state carried from block to block is each layer's last 2d input
// frames, held in a ring so a block never shifts history around.
template <int Layers, int Channels>
class FilmConvModel
{
public:
    static constexpr int numLayers = Layers;
    static constexpr int numChannels = Channels;
    static constexpr int kernelSize = 3;
    static constexpr int inputSize = 2;
    static constexpr int filmSize = 2 * Layers * Channels;

    // 128 frames keep Eigen's packed copy of the largest im2col block
    // (72 columns x 128 frames x 4 bytes = 36 kB) well under its 128 kB limit
    // for stack packing buffers, so the products never reach for the heap and
    // the audio thread's stack use stays modest. Longer sub-blocks measured no
    // faster: the kernel products already run near the FMA peak.
    static constexpr int subBlockFrames = 128;

    // Frames per group of the kernel products (see runConvolution).
    static constexpr int productGroupFrames = 8;
    static_assert (subBlockFrames % productGroupFrames == 0);

    static constexpr int dilationOf (int layer) { return 1 << (layer % 10); }
    static constexpr int inChannelsOf (int layer) { return layer == 0 ? inputSize : Channels; }
    static constexpr int historyLengthOf (int layer) { return (kernelSize - 1) * dilationOf (layer); }

    // Past frames that can still change the current output: 2046 for 10 layers, 4092 for 20.
    static constexpr int receptiveField()
    {
        int frames = 0;
        for (int l = 0; l < Layers; ++l)
            frames += historyLengthOf (l);
        return frames;
    }

    static_assert (Layers >= 1 && Channels >= 1, "a model needs at least one layer and one channel");
    static_assert (Channels % 8 == 0, "the kernel products run on whole 8-float vectors of channels");
    static_assert (kernelSize * Channels * subBlockFrames * int (sizeof (float)) <= EIGEN_STACK_ALLOCATION_LIMIT,
                   "the packed im2col block of one sub-block must fit Eigen's stack allocation limit");

    using ChannelRow = Eigen::Array<float, 1, Channels>;
    // Kernel of one layer, (3 x Cin) x Channels: rows 0..Cin-1 weight the
    // current frame, rows Cin..2Cin-1 the frame d earlier, the rest the frame
    // 2d earlier; column o is output channel o.
    using Kernel = Eigen::Matrix<float, Eigen::Dynamic, Channels>;
    // Projection of layer 0's two input values onto the channels (its residual path).
    using ResidualWeight = Eigen::Matrix<float, inputSize, Channels, Eigen::RowMajor>;
    using FilmVector = Eigen::Array<float, filmSize, 1>;

    FilmConvModel()
    {
        for (int l = 0; l < Layers; ++l)
        {
            convWeights[size_t (l)] = Kernel::Zero (kernelSize * inChannelsOf (l), Channels);
            packedKernels[size_t (l)] = PackedKernel::Zero (kernelSize * inChannelsOf (l), Channels);
            convBiases[size_t (l)].setZero();
            history[size_t (l)] = HistoryFrames::Zero (historyLengthOf (l), inChannelsOf (l));
        }

        resProjWeight.setZero();
        resProjBias.setZero();
        filmWeight.setZero();
        filmBias.setZero();
        filmOutput.setZero();

        for (int l = 0; l < Layers; ++l)
        {
            filmScale[size_t (l)].setOnes();
            filmShift[size_t (l)].setZero();
        }

        im2col = Eigen::VectorXf::Zero (subBlockFrames * kernelSize * Channels);
        layerBufferA = FrameBlock::Zero (subBlockFrames, Channels);
        layerBufferB = FrameBlock::Zero (subBlockFrames, Channels);
        resetHistory();
    }

    //==============================================================================
    // Weights. The document loader validates every shape before it calls these.

    void setConvLayer (int layer, const Kernel& kernel, const ChannelRow& bias)
    {
        assert (layer >= 0 && layer < Layers && kernel.rows() == kernelSize * inChannelsOf (layer));
        convWeights[size_t (layer)] = kernel;
        packedKernels[size_t (layer)] = kernel;
        convBiases[size_t (layer)] = bias;
    }

    void setResidualProjection (const ResidualWeight& weight, const ChannelRow& bias)
    {
        resProjWeight = weight;
        resProjBias = bias;
    }

    // Both vectors hold, layer after layer, Channels scale entries followed by Channels shift entries.
    void setFilmGenerator (const FilmVector& weight, const FilmVector& bias)
    {
        filmWeight = weight;
        filmBias = bias;
    }

    //==============================================================================
    // Every layer's past input frames become zero: layer 0 then sees silence
    // with a conditioning value of 0 before the next block, the deeper layers
    // see zero activations.
    //
    // The chain resets every bank on a mode change, from the audio thread; the
    // 20 x 24 histories alone are 390 kB per model, so a model that has not
    // run since its last reset is left alone.
    void resetHistory()
    {
        if (historyIsZero)
            return;

        for (int l = 0; l < Layers; ++l)
        {
            history[size_t (l)].setZero();
            historyHead[size_t (l)] = 0;
        }

        historyIsZero = true;
    }

    // FiLM scale and shift of every layer for conditioning value c; they hold
    // for every later block until the next call.
    void setConditioning (float c)
    {
        filmOutput = c * filmWeight + filmBias;

        for (int l = 0; l < Layers; ++l)
        {
            filmScale[size_t (l)] = filmOutput.template segment<Channels> (2 * Channels * l).transpose();
            filmShift[size_t (l)] = filmOutput.template segment<Channels> (2 * Channels * l + Channels).transpose();
        }
    }

    const ChannelRow& filmScaleOf (int layer) const { return filmScale[size_t (layer)]; }
    const ChannelRow& filmShiftOf (int layer) const { return filmShift[size_t (layer)]; }

    // Runs the stack over count frames and writes the skip sum to out, frame
    // after frame, Channels values per frame (out needs count x Channels
    // floats, and must not overlap frames). Any count works; nothing is allocated.
    void processStack (const ConditionedSample* frames, float* out, int count)
    {
        if (count > 0)
            historyIsZero = false;

        for (int start = 0; start < count; start += subBlockFrames)
            processSubBlock (frames + start, out + size_t (start) * Channels, std::min (subBlockFrames, count - start));
    }

private:
    // Frame-indexed blocks keep one frame per row with its values contiguous,
    // so a layer's output rows are directly the next layer's input frames.
    using FrameBlock = Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor>;
    using HistoryFrames = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using ChannelRowMap = Eigen::Map<ChannelRow>;
    using ConstChannelRowMap = Eigen::Map<const ChannelRow>;

    void processSubBlock (const ConditionedSample* frames, float* skipOut, int n)
    {
        Eigen::Map<FrameBlock> skipSum (skipOut, n, Channels);
        skipSum.setZero();

        // Layer 0 reads the conditioned samples; its residual path projects
        // those two values onto the channels.
        const auto* inputValues = reinterpret_cast<const float*> (frames);

        FrameBlock* current = &layerBufferA;
        runConvolution<inputSize> (0, inputValues, n, *current);
        activate (0, *current, skipSum, n, [this, inputValues] (int t, ChannelRowMap& row)
        {
            const float* frame = inputValues + size_t (t) * inputSize;
            row += frame[0] * resProjWeight.row (0).array() + frame[1] * resProjWeight.row (1).array() + resProjBias;
        });

        FrameBlock* next = &layerBufferB;

        for (int l = 1; l < Layers; ++l)
        {
            runConvolution<Channels> (l, current->data(), n, *next);
            const float* previous = current->data();
            activate (l, *next, skipSum, n, [previous] (int t, ChannelRowMap& row)
            {
                row += ConstChannelRowMap (previous + size_t (t) * Channels);
            });
            std::swap (current, next);
        }
    }

    // Gathers each frame's three taps into im2col, multiplies by the kernel
    // into result, and moves the layer's input frames into its history.
    template <int Cin>
    void runConvolution (int layer, const float* input, int n, FrameBlock& result)
    {
        const int d = dilationOf (layer);
        const int h = historyLengthOf (layer);
        const int head = historyHead[size_t (layer)];
        const float* past = history[size_t (layer)].data();
        constexpr int rowLength = kernelSize * Cin;

        // Frame i of the block for i >= 0; for i < 0 the frame -i steps before
        // the block, which the ring holds at (head - (-i)) mod h.
        auto frameAt = [&] (int i) -> const float*
        {
            if (i >= 0)
                return input + size_t (i) * Cin;

            int slot = head + i;
            if (slot < 0)
                slot += h;
            return past + size_t (slot) * Cin;
        };

        float* rows = im2col.data();

        for (int t = 0; t < n; ++t)
        {
            float* row = rows + size_t (t) * rowLength;
            std::memcpy (row, frameAt (t), sizeof (float) * Cin);
            std::memcpy (row + Cin, frameAt (t - d), sizeof (float) * Cin);
            std::memcpy (row + 2 * Cin, frameAt (t - 2 * d), sizeof (float) * Cin);
        }

        // The product runs over a whole number of 8-frame groups, every frame
        // through the same instructions, summing its taps in the same order,
        // so a frame's result does not depend on how the host cut the signal
        // into blocks. The padding rows hold stale frames whose results are
        // never read.
        const int paddedRows = (n + productGroupFrames - 1) / productGroupFrames * productGroupFrames;
        multiplyByKernel<rowLength> (rows, packedKernels[size_t (layer)].data(), result.data(), paddedRows);

        pushHistory<Cin> (layer, input, n);
    }

    // result (frames x Channels, row-major) = gathered (frames x K, row-major)
    // times the kernel (K x Channels, row-major). A general matrix product
    // packs both operands into scratch and clears the result on every call,
    // which for 8 to 24 output channels costs as much as the multiply-adds;
    // the kernel rows are already whole 8-float vectors, so each frame's row
    // is a sum of K broadcast-times-row FMAs straight from the weights.
    // Frames go four or eight at a time (8 to 12 accumulators), enough
    // independent FMA chains to cover the 4-cycle FMA latency.
    template <int K>
    static void multiplyByKernel (const float* gathered, const float* kernel, float* result, int frames) noexcept
    {
        constexpr int vectors = Channels / int (FloatVec8::size);
        constexpr int group = vectors == 1 ? 8 : 4;
        static_assert (productGroupFrames % group == 0);

        for (int t = 0; t < frames; t += group)
        {
            FloatVec8 acc[std::size_t (group)][std::size_t (vectors)];
            for (int f = 0; f < group; ++f)
                for (int v = 0; v < vectors; ++v)
                    acc[f][v] = FloatVec8 (0.0f);

            const float* in = gathered + size_t (t) * K;
            for (int k = 0; k < K; ++k)
            {
                FloatVec8 w[std::size_t (vectors)];
                for (int v = 0; v < vectors; ++v)
                    w[v] = FloatVec8::load_unaligned (kernel + size_t (k) * Channels + size_t (v) * FloatVec8::size);
                for (int f = 0; f < group; ++f)
                {
                    const FloatVec8 a (in[size_t (f) * K + size_t (k)]);
                    for (int v = 0; v < vectors; ++v)
                        acc[f][v] = xsimd::fma (a, w[v], acc[f][v]);
                }
            }

            for (int f = 0; f < group; ++f)
                for (int v = 0; v < vectors; ++v)
                    acc[f][v].store_unaligned (result + size_t (t + f) * Channels + size_t (v) * FloatVec8::size);
        }
    }

    template <int Cin>
    void pushHistory (int layer, const float* input, int n)
    {
        const int h = historyLengthOf (layer);
        const int kept = std::min (n, h);
        float* ring = history[size_t (layer)].data();
        int& head = historyHead[size_t (layer)];

        // At most two contiguous runs: up to the end of the ring, then from its start.
        const float* source = input + size_t (n - kept) * Cin;
        const int firstRun = std::min (kept, h - head);
        std::memcpy (ring + size_t (head) * Cin, source, sizeof (float) * size_t (firstRun) * Cin);
        std::memcpy (ring, source + size_t (firstRun) * Cin, sizeof (float) * size_t (kept - firstRun) * Cin);
        head = (head + kept) % h;
    }

    // Bias, FiLM and tanh in place; the activations join the skip sum before
    // the residual is added, so the residual paths never reach it. One pass
    // per frame with fixed-size rows: every frame runs the same instructions,
    // whatever the block length.
    template <typename AddResidual>
    void activate (int layer, FrameBlock& block, Eigen::Map<FrameBlock>& skipSum, int n, AddResidual&& addResidual)
    {
        const ChannelRow& bias = convBiases[size_t (layer)];
        const ChannelRow& scale = filmScale[size_t (layer)];
        const ChannelRow& shift = filmShift[size_t (layer)];

        for (int t = 0; t < n; ++t)
        {
            ChannelRowMap row (block.data() + size_t (t) * Channels);
            row = ((row + bias) * scale + shift).tanh();
            ChannelRowMap (skipSum.data() + size_t (t) * Channels) += row;
            addResidual (t, row);
        }
    }

    std::array<Kernel, size_t (Layers)> convWeights;
    // The same kernels row by row, as the products read them.
    using PackedKernel = Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor>;
    std::array<PackedKernel, size_t (Layers)> packedKernels;
    std::array<ChannelRow, size_t (Layers)> convBiases;
    ResidualWeight resProjWeight;
    ChannelRow resProjBias;
    FilmVector filmWeight;
    FilmVector filmBias;
    FilmVector filmOutput;
    std::array<ChannelRow, size_t (Layers)> filmScale;
    std::array<ChannelRow, size_t (Layers)> filmShift;

    // Layer l's last 2d input frames as a ring: historyHead is the oldest frame,
    // the slot the next frame overwrites.
    std::array<HistoryFrames, size_t (Layers)> history;
    std::array<int, size_t (Layers)> historyHead {};
    bool historyIsZero = false;

    // Work buffers of one sub-block.
    Eigen::VectorXf im2col;
    FrameBlock layerBufferA;
    FrameBlock layerBufferB;
};
