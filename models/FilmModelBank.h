#pragma once

#include "models/FilmConvModel.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

// The six FiLM networks of one variant (tube, transformer pattern A and
// pattern B, two channels each), their linear output heads, the loaded flags
// and norm factors, and the per-sample head outputs of the last block, which
// the sample chain reads.
//
// A stage runs over a whole chunk at once. Only modelOutput grows with the
// prepared block size (one float per sample, stage and channel); the models'
// own buffers are fixed, and the input frames and skip sums pass through one
// sub-block of scratch shared by all six models, which run one after another
// on the audio thread.
template <int Layers, int Channels>
struct FilmModelBank
{
    using Model = FilmConvModel<Layers, Channels>;
    using HeadWeights = Eigen::Matrix<float, Channels, 1>;

    static constexpr int tubeStage = 0;
    static constexpr int transformerStage = 1;
    static constexpr int maxChannels = 2;
    // The whole range of the conditioning in 1024 frames: about 10 ms at the
    // default 2x of 48 kHz.
    static constexpr float conditioningPerFrame = 1.0f / 1024.0f;
    static constexpr int glidePieceFrames = 16;

    std::array<Model, size_t (maxChannels)> tube;
    std::array<Model, size_t (maxChannels)> transA;
    std::array<Model, size_t (maxChannels)> transB;

    // Both channels of a stage share one head (their models carry the same weights).
    HeadWeights tubeHeadWeights = HeadWeights::Zero();
    float tubeHeadBias = 0.0f;
    std::array<HeadWeights, 2> transHeadWeights { HeadWeights::Zero(), HeadWeights::Zero() }; // pattern A, pattern B
    std::array<float, 2> transHeadBias { 0.0f, 0.0f };

    // One sub-block of input frames and of skip sums, shared by the six models.
    std::vector<ConditionedSample> modelInput = std::vector<ConditionedSample> (size_t (Model::subBlockFrames));
    Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor> stackOutput =
        Eigen::Matrix<float, Eigen::Dynamic, Channels, Eigen::RowMajor>::Zero (Model::subBlockFrames, Channels);

    // modelOutput[stage][channel][i]: head output for sample i of the last block of that stage.
    std::array<std::array<std::vector<float>, size_t (maxChannels)>, 2> modelOutput;

    // restOutput[stage]: the head output the stage gives for silence at the
    // conditioning of its last block (both channels run the same networks).
    // The networks do not answer silence with exactly zero; the chain takes
    // this offset off, so that silence in stays silence out.
    std::array<float, 2> restOutput { 0.0f, 0.0f };

    bool tubeLoaded = false;
    bool transLoaded = false;
    float tubeNormFactor = 1.0f;
    float transNormFactorA = 1.0f;
    float transNormFactorB = 1.0f;

    //==============================================================================
    // Room for blocks of up to maxFrames samples, histories zero. Allocates;
    // call from preparation, never from the audio callback.
    void prepare (int maxFrames)
    {
        reset();

        for (auto& stage : modelOutput)
            for (auto& channel : stage)
                channel.assign (size_t (std::max (maxFrames, 0)), 0.0f);
    }

    // Histories zero; weights, heads, flags, norm factors and FiLM settings
    // stay. With the histories gone there is nothing to glide from: the next
    // block takes its conditioning at once.
    void reset()
    {
        for (auto* models : { &tube, &transA, &transB })
            for (auto& model : *models)
            {
                model.resetHistory();
                model.forgetConditioning();
            }
    }

    // Every model starts again from its resting state on silence at the
    // conditioning of its next block (FilmConvModel::startAtRest), so that a
    // restart is silent where empty histories would thump for a receptive
    // field. Weights, heads, flags and norm factors stay. Allocates nothing.
    void startAtRest() noexcept
    {
        for (auto* models : { &tube, &transA, &transB })
            for (auto& model : *models)
            {
                model.startAtRest();
                model.forgetConditioning();
            }
    }

    // Every model's runs written now (FilmConvModel::claimRuns): for the
    // bank that is about to run, from preparation.
    void claimRuns()
    {
        for (auto* models : { &tube, &transA, &transB })
            for (auto& model : *models)
                model.claimRuns();
    }

    // Runs the networks a loader laid into `loaded`: their weights are
    // shared, heads, flags and norm factors copied. This bank's histories,
    // FiLM settings and buffers stay its own.
    void shareWeightsOf (const FilmModelBank& loaded)
    {
        for (size_t ch = 0; ch < size_t (maxChannels); ++ch)
        {
            tube[ch].shareWeights (loaded.tube[ch].sharedWeights());
            transA[ch].shareWeights (loaded.transA[ch].sharedWeights());
            transB[ch].shareWeights (loaded.transB[ch].sharedWeights());
        }

        tubeHeadWeights = loaded.tubeHeadWeights;
        tubeHeadBias = loaded.tubeHeadBias;
        transHeadWeights = loaded.transHeadWeights;
        transHeadBias = loaded.transHeadBias;
        tubeLoaded = loaded.tubeLoaded;
        transLoaded = loaded.transLoaded;
        tubeNormFactor = loaded.tubeNormFactor;
        transNormFactorA = loaded.transNormFactorA;
        transNormFactorB = loaded.transNormFactorB;
    }

    // The largest block a stage takes; longer blocks are cut to it.
    int preparedFrames() const { return int (modelOutput[0][0].size()); }

    //==============================================================================
    // Runs the tube models of the first numChannels channels (at most 2) over
    // count samples; channels[ch] is only read. Afterwards
    // modelOutput[tubeStage][ch][i] holds the head output for sample i.
    template <typename SampleType>
    void processTube (const SampleType* const* channels, int count, int numChannels, float gain, float conditioning)
    {
        runStage (tube, tubeHeadWeights, tubeHeadBias, tubeNormFactor, tubeStage,
                  channels, count, numChannels, gain, conditioning);
    }

    // The same for the transformer stage on the pattern B models when patternB
    // is set, else on pattern A; the other pattern's histories stay as they are.
    template <typename SampleType>
    void processTransformer (const SampleType* const* channels, int count, int numChannels,
                             float gain, float conditioning, bool patternB)
    {
        const int pattern = patternB ? 1 : 0;
        runStage (patternB ? transB : transA, transHeadWeights[size_t (pattern)], transHeadBias[size_t (pattern)],
                  patternB ? transNormFactorB : transNormFactorA, transformerStage,
                  channels, count, numChannels, gain, conditioning);
    }

private:
    template <typename SampleType>
    void runStage (std::array<Model, size_t (maxChannels)>& models, const HeadWeights& headWeights, float headBias,
                   float normFactor, int stage, const SampleType* const* channels, int count, int numChannels,
                   float gain, float conditioning)
    {
        numChannels = std::min (numChannels, maxChannels);
        count = std::min (count, preparedFrames());

        if (numChannels <= 0 || count <= 0)
            return;

        const float inputScale = gain * normFactor;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& model = models[size_t (ch)];
            const SampleType* x = channels[ch];
            float* out = modelOutput[size_t (stage)][size_t (ch)].data();

            for (int start = 0; start < count;)
            {
                int n = std::min (Model::subBlockFrames, count - start);

                // A new conditioning value glides in: set at once, it changes
                // every layer's scale and shift under the running histories
                // and the output steps (a tolerance jump from 0.5 to 0.9 left
                // a click at -29 dBFS). In pieces of glidePieceFrames it moves
                // by at most conditioningPerFrame a frame, and each piece's
                // step stays far below hearing. Both channels take the same path.
                float c = model.conditioningValue();
                if (! (c == conditioning))
                {
                    if (std::isnan (c) || ! std::isfinite (conditioning))
                    {
                        c = conditioning;
                    }
                    else
                    {
                        n = std::min (n, glidePieceFrames);
                        const float most = conditioningPerFrame * (float) n;
                        c = std::clamp (conditioning, c - most, c + most);
                    }
                    model.setConditioning (c);
                }

                for (int i = 0; i < n; ++i)
                    modelInput[size_t (i)] = { static_cast<float> (x[start + i]) / inputScale, c };

                models[size_t (ch)].processStack (modelInput.data(), stackOutput.data(), n);

                // One fixed-size dot product per frame rather than one
                // matrix-vector product over the block: as cheap, and a frame's
                // value then does not depend on the block length.
                for (int i = 0; i < n; ++i)
                    out[start + i] = stackOutput.row (i).dot (headWeights.transpose()) + headBias;
                start += n;
            }
        }

        // The same expression as each frame's, on the resting skip sum.
        stackOutput.row (0) = Eigen::Map<const Eigen::Matrix<float, 1, Channels>> (models[0].restSkipSum());
        restOutput[size_t (stage)] = stackOutput.row (0).dot (headWeights.transpose()) + headBias;
    }
};

// The three variants: model modes Hybrid, Hybrid+ and Hybrid-.
using FilmHybridBank = FilmModelBank<10, 16>;
using FilmHybridPlusBank = FilmModelBank<20, 24>;
using FilmHybridMinusBank = FilmModelBank<10, 8>;
