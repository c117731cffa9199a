// Where the recurrent networks come to rest on silence. A network restarted
// anywhere else glides to its rest when the audio resumes, and on silence
// that glide is all there is to hear; the resting state depends on the
// conditioning (drive or tolerance), so it is kept across its range.

#include "models/EmbeddedModelSet.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{
// The largest distance from the rest output over `steps` steps of silence at
// the conditioning, stepped as the chain steps a stereo pair.
template <typename Model>
float driftOnSilence (Model& model, float conditioning, float restOutput, int steps)
{
    float largest = 0.0f;
    for (int i = 0; i < steps; ++i)
    {
        const auto y = model.stepPair ({ 0.0f, 0.0f }, conditioning);
        largest = std::max ({ largest, std::abs (y[0] - restOutput), std::abs (y[1] - restOutput) });
    }
    return largest;
}

template <typename Bank>
void expectEveryNetworkStaysAtRest (const Bank& bank, const std::string& size)
{
    ASSERT_TRUE (bank.tubeLoaded && bank.transLoaded) << size;
    const std::pair<const char*, const typename Bank::Model*> networks[] = {
        { "tube", &bank.tube }, { "transformer A", &bank.transA }, { "transformer B", &bank.transB }
    };
    // Grid points and the values between them, the ends included.
    for (float conditioning : { 0.0f, 0.3f, 0.55f, 0.8125f, 1.0f })
        for (const auto& [name, network] : networks)
        {
            SCOPED_TRACE (size + " units, " + name + ", conditioning " + std::to_string (conditioning));
            auto model = std::make_unique<typename Bank::Model> (*network);
            model->restoreRestState (conditioning);
            // The networks answer silence with about 1e-4 to 1e-3: a drift
            // of 2e-6 is 50 dB below that offset, below -110 dBFS.
            EXPECT_LT (driftOnSilence (*model, conditioning, model->restOutput (conditioning), 2048), 2.0e-6f);
        }
}
} // namespace

TEST (NetworkRestState, EveryEmbeddedLstmRestoredAtRestStaysThereOnSilenceAtAnyConditioning)
{
    const auto set = EmbeddedModelSet::load (&BinaryData::getNamedResource);
    expectEveryNetworkStaysAtRest (set->lstm32Bank, "32");
    expectEveryNetworkStaysAtRest (set->lstm64Bank, "64");
    expectEveryNetworkStaysAtRest (set->lstm96Bank, "96");
}

TEST (NetworkRestState, TheStateOfAnotherConditioningIsNotAtRest)
{
    // Why the rest is kept per conditioning: restarted from the state of
    // conditioning 0, a network at 0.5 glides by far more than the drift the
    // test above allows.
    const auto set = EmbeddedModelSet::load (&BinaryData::getNamedResource);
    auto model = std::make_unique<LstmModel<32>> (set->lstm32Bank.tube);
    model->restoreRestState (0.0f);
    EXPECT_GT (driftOnSilence (*model, 0.5f, model->restOutput (0.5f), 2048), 1.0e-4f);
}
