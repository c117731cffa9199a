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

    /** Clears hidden and cell state of every loaded model (end of a bypass). */
    void resetLoadedModels() noexcept
    {
        if (tubeLoaded)
            tube.reset();

        if (transLoaded)
        {
            transA.reset();
            transB.reset();
        }
    }
};

using Lstm32Bank = LstmModelBank<32>;
using Lstm64Bank = LstmModelBank<64>;
using Lstm96Bank = LstmModelBank<96>;
