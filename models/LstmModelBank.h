#pragma once

#include "models/LstmModel.h"

/**
    The LSTM networks of one size for both model stages: the tube stage and the
    two transformer patterns A and B, each a stereo pair (see LstmModel). Filled
    once by the loaders in LstmStateDictLoader.h; the sample chain uses a stage
    only while its loaded flag is set and scales the stage input by its norm
    factor.
*/
template <int H>
struct LstmModelBank
{
    using Model = LstmModel<H>;

    LstmModel<H> tube;
    bool tubeResidual = false;     // the stage adds its input to the scaled output
    bool tubeLoaded = false;
    float tubeNormFactor = 1.0f;

    LstmModel<H> transA;
    LstmModel<H> transB;
    bool transResidual = false;
    bool transLoaded = false;      // set only when A and B both hold weights
    float transNormFactorA = 1.0f;
    float transNormFactorB = 1.0f;

    /** Puts every loaded model into its warmed state (prepare and model-mode
        change). Copies state only, so it is safe on the audio thread. Stages
        that did not load are left untouched. */
    void restoreWarmStates() noexcept
    {
        if (tubeLoaded)
            tube.restoreWarmState();

        if (transLoaded)
        {
            transA.restoreWarmState();
            transB.restoreWarmState();
        }
    }

    /** Finds every loaded model's resting states on silence (once per
        network, off the audio thread; see LstmModel::computeRestStates). */
    void computeRestStates()
    {
        if (tubeLoaded)
            tube.computeRestStates();

        if (transLoaded)
        {
            transA.computeRestStates();
            transB.computeRestStates();
        }
    }

    /** Puts every loaded model where silence at the stage's conditioning
        (drive for the tube, tolerance for the transformer) leaves it, so that
        a restart on silence stays silent. Copies state only: safe on the
        audio thread. */
    void restoreRestStates (float tubeConditioning, float transConditioning) noexcept
    {
        if (tubeLoaded)
            tube.restoreRestState (tubeConditioning);

        if (transLoaded)
        {
            transA.restoreRestState (transConditioning);
            transB.restoreRestState (transConditioning);
        }
    }
};

using Lstm32Bank = LstmModelBank<32>;
using Lstm64Bank = LstmModelBank<64>;
using Lstm96Bank = LstmModelBank<96>;
