#pragma once

#include "models/CopyOnWriteBlock.h"
#include "models/FloatVec8.h"

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <limits>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>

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
// Each layer owns one linear run of input frames: its last 2d frames (the
// history the taps reach back into) followed by room for one sub-block. A
// layer's kernel reads its three taps straight from that run, and its output
// is written straight into the next layer's run, so no frame is gathered or
// copied on its way through the stack; when a run has no room left for
// another sub-block, its last 2d frames move to the front. Blocks longer than subBlockFrames are cut into
// sub-blocks of that size, so the buffers, and with them the memory of a
// model, do not depend on how many frames a host hands over at once.
//
// The loaded weights (kernels, biases, residual projection, FiLM generator)
// never change once set and are shared by every copy of a model: the embedded
// networks are loaded once per process, and each plug-in instance runs them
// with histories, FiLM settings and folded kernels of its own. Those per-copy
// buffers are large (a 20 x 24 model's runs alone take 1.3 MB) and most models
// never run in a session, so they are written only when the model first runs:
// until then the memory is reserved but not touched, and the system gives it
// pages only when it is.
template <int Layers, int Channels>
class FilmConvModel
{
public:
    static constexpr int numLayers = Layers;
    static constexpr int numChannels = Channels;
    static constexpr int kernelSize = 3;
    static constexpr int inputSize = 2;
    static constexpr int filmSize = 2 * Layers * Channels;

    // The largest number of frames that run through the stack layer by layer.
    static constexpr int subBlockFrames = 128;
    static constexpr int runSlackFactor = 2;

    // Frames per group of the kernel products (see runConvolution).
    static constexpr int productGroupFrames = 8;
    static_assert (subBlockFrames % productGroupFrames == 0);

    static constexpr int dilationOf (int layer) { return 1 << (layer % 10); }
    static constexpr int inChannelsOf (int layer) { return layer == 0 ? inputSize : Channels; }
    static constexpr int historyLengthOf (int layer) { return (kernelSize - 1) * dilationOf (layer); }
    // Frames of a layer's run: its history plus room for at least as many
    // new frames, and at least one sub-block, so that the history moves to
    // the front at most once per frame that passes.
    static constexpr int runLengthOf (int layer)
    {
        return historyLengthOf (layer) + std::max (subBlockFrames, runSlackFactor * historyLengthOf (layer));
    }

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

    using ChannelRow = Eigen::Array<float, 1, Channels>;
    // Kernel of one layer, (3 x Cin) x Channels: rows 0..Cin-1 weight the
    // current frame, rows Cin..2Cin-1 the frame d earlier, the rest the frame
    // 2d earlier; column o is output channel o.
    using Kernel = Eigen::Matrix<float, Eigen::Dynamic, Channels>;
    // Projection of layer 0's two input values onto the channels (its residual path).
    using ResidualWeight = Eigen::Matrix<float, inputSize, Channels, Eigen::RowMajor>;
    using FilmVector = Eigen::Array<float, filmSize, 1>;

    // Each layer's kernel row by row, as loaded.
    using PackedKernel = Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor>;

    // Everything loaded into a model, read-only once it runs.
    struct Weights
    {
        Weights()
        {
            for (int l = 0; l < Layers; ++l)
            {
                packedKernels[size_t (l)] = PackedKernel::Zero (kernelSize * inChannelsOf (l), Channels);
                convBiases[size_t (l)].setZero();
            }

            resProjWeight.setZero();
            resProjBias.setZero();
            filmWeight.setZero();
            filmBias.setZero();
        }

        std::array<PackedKernel, size_t (Layers)> packedKernels;
        std::array<ChannelRow, size_t (Layers)> convBiases;
        ResidualWeight resProjWeight;
        ChannelRow resProjBias;
        FilmVector filmWeight;
        FilmVector filmBias;
    };

    FilmConvModel()
    {
        // Sized but not written (see the class comment): the first run
        // clears the runs and folds the kernels.
        for (int l = 0; l < Layers; ++l)
        {
            scaledKernels[size_t (l)].resize (kernelSize * inChannelsOf (l), Channels);
            scaledBiases[size_t (l)].setZero();
            layerInput[size_t (l)].resize (runLengthOf (l), inChannelsOf (l));
            writeFrame[size_t (l)] = historyLengthOf (l);
        }

        filmOutput.setZero();

        for (int l = 0; l < Layers; ++l)
        {
            filmScale[size_t (l)].setOnes();
            filmShift[size_t (l)].setZero();
        }

        convOutput = FrameBlock::Zero (subBlockFrames, Channels);
    }

    // Runs these weights from now on; histories and FiLM settings stay.
    void shareWeights (std::shared_ptr<const Weights> shared)
    {
        if (shared == nullptr)
            return;

        weights.share (std::move (shared));
        kernelsFolded = false;
    }

    const std::shared_ptr<const Weights>& sharedWeights() const noexcept { return weights.shared(); }

    //==============================================================================
    // Weights. The document loader validates every shape before it calls these.

    void setConvLayer (int layer, const Kernel& kernel, const ChannelRow& bias)
    {
        assert (layer >= 0 && layer < Layers && kernel.rows() == kernelSize * inChannelsOf (layer));
        auto& w = weights.writable();
        w.packedKernels[size_t (layer)] = kernel;
        w.convBiases[size_t (layer)] = bias;
        kernelsFolded = false;
    }

    void setResidualProjection (const ResidualWeight& weight, const ChannelRow& bias)
    {
        auto& w = weights.writable();
        w.resProjWeight = weight;
        w.resProjBias = bias;
    }

    // Both vectors hold, layer after layer, Channels scale entries followed by Channels shift entries.
    void setFilmGenerator (const FilmVector& weight, const FilmVector& bias)
    {
        auto& w = weights.writable();
        w.filmWeight = weight;
        w.filmBias = bias;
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
        restPending = false;
        if (historyIsZero || runsUntouched)
            return;

        for (int l = 0; l < Layers; ++l)
        {
            layerInput[size_t (l)].topRows (historyLengthOf (l)).setZero();
            writeFrame[size_t (l)] = historyLengthOf (l);
        }

        historyIsZero = true;
    }

    // Writes the runs now if they were never written, so that the first run
    // neither clears them nor has the system find pages for them on the
    // audio thread (about 1.3 MB for a 20 x 24 model). Allocates nothing.
    void claimRuns()
    {
        if (runsUntouched)
            clearRuns();
    }

    // The next run starts from the state endless silence leaves at the
    // conditioning it runs with, instead of from empty histories. A stack
    // that starts empty replays the edge between its zero past and its
    // resting activations through every dilated layer: a thump that lasts its
    // receptive field. With a constant input every layer's frames are one
    // constant frame once the receptive field has passed, so the resting
    // state follows from one frame per layer (computeRest): exact, and cheap
    // enough for the audio thread. Allocates nothing.
    void startAtRest() noexcept { restPending = true; }

    // The skip sum (Channels values) the stack gives for every frame of
    // silence at its current conditioning. Computed once per conditioning
    // value; allocates nothing.
    const float* restSkipSum()
    {
        updateRest();
        return restSkip.data();
    }

    // FiLM scale and shift of every layer for conditioning value c; they hold
    // for every later block until the next call.
    void setConditioning (float c)
    {
        conditioning = c;
        filmOutput = c * weights->filmWeight + weights->filmBias;

        for (int l = 0; l < Layers; ++l)
        {
            filmScale[size_t (l)] = filmOutput.template segment<Channels> (2 * Channels * l).transpose();
            filmShift[size_t (l)] = filmOutput.template segment<Channels> (2 * Channels * l + Channels).transpose();
            foldFilmIntoLayer (l);
        }

        kernelsFolded = true;
        restKnown = false;
    }

    // The value of the last setConditioning; NaN before the first and after
    // forgetConditioning, which makes the next value a fresh start rather than
    // a move (the scale and shift in use stay until then).
    float conditioningValue() const noexcept { return conditioning; }
    void forgetConditioning() noexcept { conditioning = std::numeric_limits<float>::quiet_NaN(); }

    const ChannelRow& filmScaleOf (int layer) const { return filmScale[size_t (layer)]; }
    const ChannelRow& filmShiftOf (int layer) const { return filmShift[size_t (layer)]; }

    // Runs the stack over count frames and writes the skip sum to out, frame
    // after frame, Channels values per frame (out needs count x Channels
    // floats, and must not overlap frames). Any count works; nothing is allocated.
    void processStack (const ConditionedSample* frames, float* out, int count)
    {
        if (count <= 0)
            return;

        if (runsUntouched)
            clearRuns();

        if (! kernelsFolded)
        {
            for (int l = 0; l < Layers; ++l)
                foldFilmIntoLayer (l);
            kernelsFolded = true;
            restKnown = false;
        }

        if (restPending)
            fillHistoriesAtRest();

        historyIsZero = false;

        for (int start = 0; start < count; start += subBlockFrames)
            processSubBlock (frames + start, out + size_t (start) * Channels, std::min (subBlockFrames, count - start));
    }

private:
    // Frame-indexed blocks keep one frame per row with its values contiguous.
    using FrameBlock = Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor>;
    using InputFrames = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using ChannelRowMap = Eigen::Map<ChannelRow>;
    using ConstChannelRowMap = Eigen::Map<const ChannelRow>;

    // The first run: every frame of every run zero, as after a reset, and
    // the frames past the history too (the padded products read them).
    void clearRuns()
    {
        for (int l = 0; l < Layers; ++l)
        {
            layerInput[size_t (l)].setZero();
            writeFrame[size_t (l)] = historyLengthOf (l);
        }

        runsUntouched = false;
        historyIsZero = true;
    }

    // Frame t of the current sub-block in layer l's run (t < 0: the history).
    template <int Cin>
    float* frameOf (int layer, int t) noexcept
    {
        return layerInput[size_t (layer)].data() + size_t (writeFrame[size_t (layer)] + t) * Cin;
    }

    void processSubBlock (const ConditionedSample* frames, float* skipOut, int n)
    {
        Eigen::Map<FrameBlock> skipSum (skipOut, n, Channels);
        skipSum.setZero();

        // Layer 0 reads the conditioned samples; its residual path projects
        // those two values onto the channels.
        std::memcpy (frameOf<inputSize> (0, 0), frames, sizeof (ConditionedSample) * size_t (n));

        {
            const float* input = frameOf<inputSize> (0, 0);
            float* next = Layers > 1 ? frameOf<Channels> (1, 0) : nullptr;
            runConvolution<inputSize> (0, n);
            const Weights& w = *weights;
            activate (skipSum, n, next, [&w, input] (int t, ChannelRowMap& row)
            {
                addProjectedInput (w, input + size_t (t) * inputSize, row);
            });
            keepHistory<inputSize> (0, n);
        }

        for (int l = 1; l < Layers; ++l)
        {
            const float* input = frameOf<Channels> (l, 0);
            float* next = l + 1 < Layers ? frameOf<Channels> (l + 1, 0) : nullptr;
            runConvolution<Channels> (l, n);
            activate (skipSum, n, next, [input] (int t, ChannelRowMap& row)
            {
                addLayerInput (input + size_t (t) * Channels, row);
            });
            keepHistory<Channels> (l, n);
        }
    }

    // The residual paths: layer 0 adds its two input values projected onto
    // the channels, every other layer its own input frame.
    static void addProjectedInput (const Weights& w, const float* frame, ChannelRowMap& row)
    {
        row += frame[0] * w.resProjWeight.row (0).array() + frame[1] * w.resProjWeight.row (1).array() + w.resProjBias;
    }

    static void addLayerInput (const float* frame, ChannelRowMap& row) { row += ConstChannelRowMap (frame); }

    // The resting frames: layer 0's input frame is (0, conditioning); each
    // layer's input frame is the activation plus residual that the layer
    // before it gives for its own constant input. Every frame of a constant
    // signal passes the same instructions (the products with all three taps
    // on one frame, the same tanh and sums), so these are the values the
    // stack itself settles on. Needs the kernels folded for the current
    // conditioning.
    void computeRest()
    {
        const float c = std::isfinite (conditioning) ? conditioning : 0.0f;
        restInput[0].setZero();
        restInput[0][0] = 0.0f;
        restInput[0][1] = c;
        restSkip.setZero();

        for (int l = 0; l < Layers; ++l)
        {
            const int cin = inChannelsOf (l);
            for (int f = 0; f < productGroupFrames; ++f)
                std::copy_n (restInput[size_t (l)].data(), cin, restFrames.data() + size_t (f) * size_t (cin));

            if (l == 0)
                multiplyByKernel<inputSize> (restFrames.data(), 0, scaledKernels[0].data(), scaledBiases[0].data(),
                                             convOutput.data(), productGroupFrames);
            else
                multiplyByKernel<Channels> (restFrames.data(), 0, scaledKernels[size_t (l)].data(),
                                            scaledBiases[size_t (l)].data(), convOutput.data(), productGroupFrames);

            ChannelRowMap row (convOutput.data());
            for (int v = 0; v < Channels; v += int (FloatVec8::size))
                FloatVec8Math::rationalTanh (FloatVec8::load_unaligned (row.data() + v)).store_unaligned (row.data() + v);
            ChannelRowMap (restSkip.data()) += row;

            if (l + 1 < Layers)
            {
                if (l == 0)
                    addProjectedInput (*weights, restInput[0].data(), row);
                else
                    addLayerInput (restInput[size_t (l)].data(), row);
                restInput[size_t (l + 1)] = row;
            }
        }

        restComputedFor = conditioning;
        restKnown = true;
    }

    void updateRest()
    {
        if (! kernelsFolded)
        {
            for (int l = 0; l < Layers; ++l)
                foldFilmIntoLayer (l);
            kernelsFolded = true;
            restKnown = false;
        }

        // Bitwise, so that NaN (no conditioning yet) compares equal to itself.
        if (! restKnown || std::memcmp (&restComputedFor, &conditioning, sizeof (float)) != 0)
            computeRest();
    }

    // Every layer's history becomes its resting frame, repeated.
    void fillHistoriesAtRest()
    {
        updateRest();

        for (int l = 0; l < Layers; ++l)
        {
            const int cin = inChannelsOf (l);
            float* run = layerInput[size_t (l)].data();
            for (int f = 0; f < historyLengthOf (l); ++f)
                std::copy_n (restInput[size_t (l)].data(), cin, run + size_t (f) * size_t (cin));
            writeFrame[size_t (l)] = historyLengthOf (l);
        }

        restPending = false;
    }

    // convOutput = the layer's kernel over its three taps of every frame.
    //
    // The product runs over a whole number of 8-frame groups, every frame
    // through the same instructions, summing its taps in the same order, so a
    // frame's result does not depend on how the host cut the signal into
    // blocks. The padding frames read stale parts of the run; their results
    // are never read.
    template <int Cin>
    void runConvolution (int layer, int n)
    {
        const int paddedFrames = (n + productGroupFrames - 1) / productGroupFrames * productGroupFrames;
        multiplyByKernel<Cin> (frameOf<Cin> (layer, 0), dilationOf (layer) * Cin, scaledKernels[size_t (layer)].data(),
                               scaledBiases[size_t (layer)].data(), convOutput.data(), paddedFrames);
    }

    // result (frames x Channels, row-major) = for each frame t, start (one
    // row) plus the sum over its taps (t, t - d, t - 2d; tapStride = d x Cin
    // floats apart) and their input values of value x kernel row. A general
    // matrix product would pack both operands into scratch and clear the
    // result on every call, which for 8 to 24 output channels costs as much
    // as the multiply-adds; the kernel rows are already whole 8-float
    // vectors, so each frame's row is a sum of 3 Cin broadcast-times-row FMAs
    // straight from the weights, in kernel row order. Frames go four or eight at a time (8 to 12 accumulators), enough
    // independent FMA chains to cover the 4-cycle FMA latency.
    template <int Cin>
    static void multiplyByKernel (const float* input, int tapStride, const float* kernel, const float* start,
                                  float* result, int frames) noexcept
    {
        constexpr int vectors = Channels / int (FloatVec8::size);
        constexpr int group = vectors == 1 ? 8 : 4;
        static_assert (productGroupFrames % group == 0);

        for (int t = 0; t < frames; t += group)
        {
            FloatVec8 acc[std::size_t (group)][std::size_t (vectors)];
            for (int f = 0; f < group; ++f)
                for (int v = 0; v < vectors; ++v)
                    acc[f][v] = FloatVec8::load_unaligned (start + size_t (v) * FloatVec8::size);

            for (int tap = 0; tap < kernelSize; ++tap)
            {
                const float* in = input + size_t (t) * Cin - size_t (tap) * size_t (tapStride);
                const float* rows = kernel + size_t (tap) * Cin * Channels;

                for (int c = 0; c < Cin; ++c)
                {
                    FloatVec8 w[std::size_t (vectors)];
                    for (int v = 0; v < vectors; ++v)
                        w[v] = FloatVec8::load_unaligned (rows + size_t (c) * Channels + size_t (v) * FloatVec8::size);
                    for (int f = 0; f < group; ++f)
                    {
                        const FloatVec8 a (in[size_t (f) * Cin + size_t (c)]);
                        for (int v = 0; v < vectors; ++v)
                            acc[f][v] = xsimd::fma (a, w[v], acc[f][v]);
                    }
                }
            }

            for (int f = 0; f < group; ++f)
                for (int v = 0; v < vectors; ++v)
                    acc[f][v].store_unaligned (result + size_t (t + f) * Channels + size_t (v) * FloatVec8::size);
        }
    }

    // The sub-block's frames join the layer's history; when the run has no
    // room left for another sub-block, its last 2d frames move to the front.
    template <int Cin>
    void keepHistory (int layer, int n)
    {
        int& w = writeFrame[size_t (layer)];
        w += n;
        const int h = historyLengthOf (layer);
        if (w + subBlockFrames > runLengthOf (layer))
        {
            float* run = layerInput[size_t (layer)].data();
            std::memmove (run, run + size_t (w - h) * Cin, sizeof (float) * size_t (h) * Cin);
            w = h;
        }
    }

    // tanh of the convolution output (bias and FiLM are folded into the
    // kernel; the tanh is FloatVec8Math::rationalTanh); the activations join
    // the skip sum, and with the residual added become the next layer's input
    // frames (next: null for the last layer). One pass per frame with
    // fixed-size rows: every frame runs the same instructions, whatever the
    // block length.
    template <typename AddResidual>
    void activate (Eigen::Map<FrameBlock>& skipSum, int n, float* next, AddResidual&& addResidual)
    {
        for (int t = 0; t < n; ++t)
        {
            ChannelRowMap row (convOutput.data() + size_t (t) * Channels);
            for (int v = 0; v < Channels; v += int (FloatVec8::size))
                FloatVec8Math::rationalTanh (FloatVec8::load_unaligned (row.data() + v)).store_unaligned (row.data() + v);
            ChannelRowMap (skipSum.data() + size_t (t) * Channels) += row;
            if (next != nullptr)
            {
                addResidual (t, row);
                ChannelRowMap (next + size_t (t) * Channels) = row;
            }
        }
    }

    // A layer's FiLM is affine per output channel, so it folds into the
    // layer's kernel and bias: (x W + b) s + f = x (W s) + (b s + f), with s
    // and f the scale and shift of the column. The products then start from
    // the folded bias and leave only the tanh to the activation pass (with
    // the rational tanh, 5 % off a 20 x 24 stack and 6 % off a 10 x 8 one).
    // Refolding a 20 x 24 stack costs about two of its frames, once per block.
    void foldFilmIntoLayer (int layer)
    {
        const ChannelRow& scale = filmScale[size_t (layer)];
        scaledKernels[size_t (layer)] = weights->packedKernels[size_t (layer)].array().rowwise() * scale;
        scaledBiases[size_t (layer)] = weights->convBiases[size_t (layer)] * scale + filmShift[size_t (layer)];
    }

    CopyOnWriteBlock<Weights> weights;

    // Each layer's kernel and bias with its FiLM scale and shift folded in
    // (the copy the products read); stale while kernelsFolded is false.
    std::array<PackedKernel, size_t (Layers)> scaledKernels;
    std::array<ChannelRow, size_t (Layers)> scaledBiases;
    bool kernelsFolded = false;
    FilmVector filmOutput;
    float conditioning = std::numeric_limits<float>::quiet_NaN();
    std::array<ChannelRow, size_t (Layers)> filmScale;
    std::array<ChannelRow, size_t (Layers)> filmShift;

    // Layer l's input frames: the 2d frames before writeFrame are its
    // history, the current sub-block starts at writeFrame.
    std::array<InputFrames, size_t (Layers)> layerInput;
    std::array<int, size_t (Layers)> writeFrame {};
    bool historyIsZero = false;
    bool runsUntouched = true;   // never written: the first run clears them

    // The convolution output of the layer being run.
    FrameBlock convOutput;

    // The resting state at conditioning restComputedFor: each layer's
    // constant input frame (layer 0 uses the first two values), and the skip
    // sum of one frame. restFrames holds one product group of such a frame.
    std::array<ChannelRow, size_t (Layers)> restInput {};
    ChannelRow restSkip = ChannelRow::Zero();
    std::array<float, size_t (productGroupFrames * Channels)> restFrames {};
    float restComputedFor = 0.0f;
    bool restKnown = false;
    bool restPending = false;
};
