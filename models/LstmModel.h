#pragma once

#include "models/CopyOnWriteBlock.h"
#include "models/FloatVec8.h"
#include "models/LstmLayer.h"
#include "models/LstmRestStates.h"
#include "models/LstmStateDict.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

/**
    An LSTM network of one chain stage: one LstmLayer with two inputs (the
    stage's sample and its conditioning value) and H hidden units, followed by
    a dense head with one output. It runs the two channels of a stereo pair on
    one set of weights; see LstmLayer for why they share it.

    Typical life: setWeights once at construction (off the audio thread; this
    also computes the warmed state), then on the audio thread
    restoreWarmState() at prepare and at a model-mode change, and one step per
    sample: stepPair() for a stereo pair, step() for a single channel.

    The dense head is y = bias + sum over units of h[u] * w[u], accumulated
    lane-wise with fused multiply-adds and then summed across the eight lanes.

    Weights, dense head and warmed state never change once set, and are shared
    (like the layer's weights) by every copy of the model: a copy steps the
    same network from a state of its own.
*/
template <int H>
class LstmModel
{
public:
    static constexpr int hiddenSize = H;
    static constexpr int numChannels = LstmLayer<H>::numChannels;

    /** Zero-input steps that settle the recurrent state on silence before
        audio arrives (about 5 ms at 96 kHz). */
    static constexpr int warmUpSteps = 512;

    /** The dense head and the state that warmUpSteps steps of silence leave. */
    struct alignas (32) HeadAndWarmState
    {
        alignas (32) float denseWeights[std::size_t (H)] {};
        float denseBias = 0.0f;
        alignas (32) float warmHidden[std::size_t (H)] {};
        alignas (32) float warmCell[std::size_t (H)] {};
        float warmOutput = 0.0f;
    };

    LstmModel() noexcept {}

    //==============================================================================
    /** Lays a complete dictionary into the model and computes its warmed state
        (warmUpSteps steps, so call it off the audio thread). Shapes other than
        lstmShapesMatch accepts write nothing and return false. */
    bool setWeights (const LstmStateDict& dict, const LstmDenseWeights& dense)
    {
        if (! lstmShapesMatch (dict, dense, H))
            return false;

        layer.setKernelWeights (dict.kernelWeights);
        layer.setRecurrentWeights (dict.recurrentWeights);
        layer.setBias (dict.bias);
        auto& h = head.writable();
        std::copy (dense.weights[0].begin(), dense.weights[0].end(), h.denseWeights);
        h.denseBias = dense.bias[0];

        saveWarmState();
        return true;
    }

    //==============================================================================
    /** One step of one channel (mono audio, or a channel stepped on its own).
        Returns the network output. */
    float step (int channel, float in0, float in1) noexcept
    {
        if (! (std::isfinite (in0) && std::isfinite (in1)))
            return restartChannel (channel);

        layer.forward (channel, in0, in1);
        return finishStep (channel);
    }

    /** One step of both channels in one pass over the weights: in0 per channel,
        in1 (the conditioning value) shared. Returns the outputs of channel 0
        and channel 1. */
    std::array<float, 2> stepPair (const std::array<float, 2>& in0, float in1) noexcept
    {
        const bool finite0 = std::isfinite (in0[0]) && std::isfinite (in1);
        const bool finite1 = std::isfinite (in0[1]) && std::isfinite (in1);

        if (! (finite0 && finite1))
            return { finite0 ? step (0, in0[0], in1) : restartChannel (0),
                     finite1 ? step (1, in0[1], in1) : restartChannel (1) };

        const float x0[2] = { in0[0], in0[1] };
        const float x1[2] = { in1, in1 };
        layer.forwardPair (x0, x1);
        return { finishStep (0), finishStep (1) };
    }

    /** The output of a channel's last step. */
    float lastOutput (int channel) const noexcept     { return outputs[channel]; }

    //==============================================================================
    /** Clears the hidden and cell state of both channels (weights stay). */
    void reset() noexcept                             { layer.reset(); }

    /** Resets, then runs count steps of the given input on both channels. */
    void warmUp (int count = warmUpSteps, float in0 = 0.0f, float in1 = 0.0f) noexcept
    {
        // Both channels see the same weights and input, so channel 1 ends in
        // channel 0's state: run one and copy.
        layer.reset();
        outputs[0] = denseOutput (0);

        for (int i = 0; i < count; ++i)
        {
            layer.forward (0, in0, in1);
            outputs[0] = denseOutput (0);
        }

        layer.setState (1, layer.hidden (0), layer.cell (0));
        outputs[1] = outputs[0];
    }

    /** Warms up on silence and keeps the result for restoreWarmState. The
        model is left in the warmed state. */
    void saveWarmState()
    {
        warmUp (warmUpSteps);
        auto& h = head.writable();
        std::copy_n (layer.hidden (0), units, h.warmHidden);
        std::copy_n (layer.cell (0), units, h.warmCell);
        h.warmOutput = outputs[0];
    }

    /** Puts both channels into the saved warmed state: the same state as
        warmUp (warmUpSteps) gives, at the cost of copying 4H floats, so it is
        safe on the audio thread. */
    void restoreWarmState() noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            restoreWarmState (c);
    }

    void restoreWarmState (int channel) noexcept
    {
        layer.setState (channel, head->warmHidden, head->warmCell);
        outputs[channel] = head->warmOutput;
    }

    //==============================================================================
    /** Finds where the network comes to rest on silence across the range of
        its conditioning (LstmRestStates), for restoreRestState and
        restOutput: from the warmed state at conditioning 0, then each grid
        point from the straight continuation of the two before it, which
        lies close to its fixed point, settled from there. A few thousand
        steps: call it once per network, off the audio thread; the copies of
        the model share the result. Leaves the model in the warmed state. */
    void computeRestStates()
    {
        using Rest = LstmRestStates<H>;
        auto table = std::make_shared<Rest>();
        warmUp (warmUpSteps);
        for (int point = 0; point < Rest::points; ++point)
        {
            if (point > 1)
            {
                // Continued in a straight line from the two points before:
                // off the new fixed point by the curvature only, which the
                // steps then settle.
                alignas (32) float hiddenGuess[std::size_t (H)];
                alignas (32) float cellGuess[std::size_t (H)];
                for (std::size_t u = 0; u < units; ++u)
                {
                    hiddenGuess[u] = 2.0f * table->hidden[point - 1][u] - table->hidden[point - 2][u];
                    cellGuess[u] = 2.0f * table->cell[point - 1][u] - table->cell[point - 2][u];
                }
                layer.setState (0, hiddenGuess, cellGuess);
            }
            if (point > 0)
                settleOnSilence (Rest::conditioningAt (point));
            std::copy_n (layer.hidden (0), units, table->hidden[point]);
            std::copy_n (layer.cell (0), units, table->cell[point]);
            table->output[point] = denseOutput (0);
        }
        rest = std::move (table);
        restoreWarmState();
    }

    /** Puts a channel where silence at this conditioning leaves it (as
        interpolated from the computed grid; without one, the warmed state).
        Copies 2H floats: safe on the audio thread. */
    void restoreRestState (int channel, float conditioning) noexcept
    {
        if (rest == nullptr)
        {
            restoreWarmState (channel);
            return;
        }
        alignas (32) float hiddenValues[std::size_t (H)];
        alignas (32) float cellValues[std::size_t (H)];
        rest->stateAt (conditioning, hiddenValues, cellValues);
        layer.setState (channel, hiddenValues, cellValues);
        outputs[channel] = rest->outputAt (conditioning);
    }

    void restoreRestState (float conditioning) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
            restoreRestState (c, conditioning);
    }

    /** The output the network settles on for silence at this conditioning:
        its offset from zero, which the chain takes off. */
    float restOutput (float conditioning) const noexcept
    {
        return rest != nullptr ? rest->outputAt (conditioning) : head->warmOutput;
    }


    float getDenseBias() const noexcept               { return head->denseBias; }
    const LstmLayer<H>& getLayer() const noexcept     { return layer; }

private:
    // Steps channel 0 on silence at this conditioning until its output moves
    // by at most 1e-8 over restCheckSteps steps, which for these networks
    // leaves it within about 1e-7 of its rest, or for at most restMostSteps.
    void settleOnSilence (float conditioning)
    {
        float last = denseOutput (0);
        for (int done = 0; done < restMostSteps; done += restCheckSteps)
        {
            for (int i = 0; i < restCheckSteps; ++i)
                layer.forward (0, 0.0f, conditioning);
            const float now = denseOutput (0);
            if (std::abs (now - last) <= 1.0e-8f)
                return;
            last = now;
        }
    }

    static constexpr int restCheckSteps = 16;
    static constexpr int restMostSteps = 1024;

    // A non-finite value must not get into the recurrent state: through the
    // recurrent product it would reach every unit within one step and stay
    // there until the next mode change. A non-finite input is therefore not
    // stepped at all; the channel starts again from its warmed state, which is
    // where silence would have left it, and the next finite sample continues
    // from there. Finite inputs cannot put NaN into the state: weights are
    // finite, each pre-activation is a chain of FMAs that add exact finite
    // products, so an overflow stays a single infinity, and the gate functions
    // saturate on it. The output check is a backstop (a dense head with weights
    // near the float limit could still overflow) at the cost of one comparison.
    float restartChannel (int channel) noexcept
    {
        restoreWarmState (channel);
        return head->warmOutput;
    }

    float finishStep (int channel) noexcept
    {
        const float y = denseOutput (channel);

        if (! std::isfinite (y))
            return restartChannel (channel);

        outputs[channel] = y;
        return y;
    }

    float denseOutput (int channel) const noexcept
    {
        const float* h = layer.hidden (channel);
        const HeadAndWarmState& readout = *head;
        FloatVec8 sum (0.0f);

        for (std::size_t u = 0; u < units; u += FloatVec8::size)
            sum = xsimd::fma (FloatVec8::load_aligned (h + u), FloatVec8::load_aligned (readout.denseWeights + u), sum);

        return FloatVec8Math::sumLanes (sum) + readout.denseBias;
    }

    static constexpr std::size_t units = H;

    LstmLayer<H> layer;
    CopyOnWriteBlock<HeadAndWarmState> head;
    std::shared_ptr<const LstmRestStates<H>> rest;
    float outputs[(std::size_t) numChannels] = { 0.0f, 0.0f };
};
