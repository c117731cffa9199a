// How the sample chain drives the LSTM and FiLM networks of the tube and
// transformer stages, and how it restarts a stage that broke down.

#include "processor/TessivarProcessor.h"

namespace
{
// The sample input of a network is the signal in units of its reference
// scale times the network's norm factor; the conditioning is 0..1.
template <typename Model, typename Sample>
void stepModelPair (Model& model, Sample* const* channel, int i, int n, double scale, float condition, float (&out)[2])
{
    if (n == 2)
    {
        const auto y = model.stepPair ({ (float) (channel[0][i] / scale), (float) (channel[1][i] / scale) }, condition);
        out[0] = y[0];
        out[1] = y[1];
    }
    else if (n == 1)
    {
        out[0] = model.step (0, (float) (channel[0][i] / scale), condition);
    }
}

// The bank of a size (LSTM) or of a model mode (FiLM).
template <typename Visit>
void withLstmBank (TessivarProcessor& processor, int size, Visit&& visit)
{
    if (size == 96)
        visit (processor.lstm96Bank);
    else if (size == 64)
        visit (processor.lstm64Bank);
    else
        visit (processor.lstm32Bank);
}

template <typename Visit>
void withFilmBank (TessivarProcessor& processor, int mode, Visit&& visit)
{
    if (mode == 1)
        visit (processor.filmBank);
    else if (mode == 5)
        visit (processor.filmPlusBank);
    else
        visit (processor.film10L8Bank);
}
} // namespace

template <typename Sample>
void TessivarProcessor::stepTubeLstm (int size, Sample* const* channel, int i, int n, double referenceScale,
                                      float condition, float (&out)[2], double& scale, bool& residual)
{
    auto run = [&] (auto& bank)
    {
        scale = referenceScale * bank.tubeNormFactor;
        residual = bank.tubeResidual;
        stepModelPair (bank.tube, channel, i, n, scale, condition, out);
    };
    withLstmBank (*this, size, run);
}

template <typename Sample>
void TessivarProcessor::stepTransformerLstm (int size, bool patternB, Sample* const* channel, int i, int n,
                                             double referenceScale, float condition, float (&out)[2], double& scale,
                                             bool& residual)
{
    auto run = [&] (auto& bank)
    {
        scale = referenceScale * (patternB ? bank.transNormFactorB : bank.transNormFactorA);
        residual = bank.transResidual;
        stepModelPair (patternB ? bank.transB : bank.transA, channel, i, n, scale, condition, out);
    };
    withLstmBank (*this, size, run);
}

template <typename Sample>
void TessivarProcessor::runFilmTube (int mode, Sample* const* channel, int numSamples, int n, float gain,
                                     float condition, const float* (&output)[2], float& normFactor)
{
    auto run = [&] (auto& bank)
    {
        bank.processTube (channel, numSamples, n, gain, condition);
        normFactor = bank.tubeNormFactor;
        for (int c = 0; c < n; ++c)
            output[c] = bank.modelOutput[0][(size_t) c].data();
    };
    withFilmBank (*this, mode, run);
}

template <typename Sample>
void TessivarProcessor::runFilmTransformer (int mode, Sample* const* channel, int numSamples, int n, float gain,
                                            float condition, bool patternB, const float* (&output)[2], float& normFactor)
{
    auto run = [&] (auto& bank)
    {
        bank.processTransformer (channel, numSamples, n, gain, condition, patternB);
        normFactor = patternB ? bank.transNormFactorB : bank.transNormFactorA;
        for (int c = 0; c < n; ++c)
            output[c] = bank.modelOutput[1][(size_t) c].data();
    };
    withFilmBank (*this, mode, run);
}

// A stage whose output was not finite starts again: the LSTM networks of the
// channel from their warmed state, the curve path from rest. The FiLM bank in
// use is restarted by the chain, once per call.
void TessivarProcessor::resetTubeStage (int channel)
{
    if (lstm32Bank.tubeLoaded)
        lstm32Bank.tube.restoreWarmState (channel);
    if (lstm64Bank.tubeLoaded)
        lstm64Bank.tube.restoreWarmState (channel);
    if (lstm96Bank.tubeLoaded)
        lstm96Bank.tube.restoreWarmState (channel);
    tubeCurvePrevInput[channel] = 0.0f;
    tubeFirHistory[channel].clear();
    tubeDryDelay[channel].clear();
}

void TessivarProcessor::resetTransformerStage (int channel)
{
    if (lstm32Bank.transLoaded)
    {
        lstm32Bank.transA.restoreWarmState (channel);
        lstm32Bank.transB.restoreWarmState (channel);
    }
    if (lstm64Bank.transLoaded)
    {
        lstm64Bank.transA.restoreWarmState (channel);
        lstm64Bank.transB.restoreWarmState (channel);
    }
    if (lstm96Bank.transLoaded)
    {
        lstm96Bank.transA.restoreWarmState (channel);
        lstm96Bank.transB.restoreWarmState (channel);
    }
    transCurvePrevInput[channel] = 0.0f;
    transFirHistory[channel].clear();
    transDryDelay[channel].clear();
}

void TessivarProcessor::resetChannelFilters (int channel)
{
    hpfFilters[channel].reset();
    lowShelfFilters[channel].reset();
    highShelfFilters[channel].reset();
    coreHysteresis.reset();
    clipPrevInput[channel] = clipPostOutputPrevInput[channel] = 0.0;
    clipFirHistory[channel].clear();
    clipPostOutputFirHistory[channel].clear();
}

void TessivarProcessor::designShelf (BiquadFilter (&filters)[2], const std::array<double, 6>& values)
{
    assignCoefficients (filters, values);
}

template void TessivarProcessor::stepTubeLstm<float> (int, float* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTubeLstm<double> (int, double* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTransformerLstm<float> (int, bool, float* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTransformerLstm<double> (int, bool, double* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::runFilmTube<float> (int, float* const*, int, int, float, float, const float* (&)[2], float&);
template void TessivarProcessor::runFilmTube<double> (int, double* const*, int, int, float, float, const float* (&)[2], float&);
template void TessivarProcessor::runFilmTransformer<float> (int, float* const*, int, int, float, float, bool, const float* (&)[2], float&);
template void TessivarProcessor::runFilmTransformer<double> (int, double* const*, int, int, float, float, bool, const float* (&)[2], float&);

namespace
{
template <int Layers, int Channels>
void settleAtRest (const FilmModelBank<Layers, Channels>& bank, std::unique_ptr<FilmModelBank<Layers, Channels>>& atRest,
                   float tubeCondition, float transCondition)
{
    if (! bank.tubeLoaded && ! bank.transLoaded)
    {
        atRest.reset();
        return;
    }
    // Past the receptive field (2047 frames for 10 layers, 4093 for 20), in
    // pieces of a size the networks run efficiently, whatever the host's
    // block size.
    const int settleFrames = Layers > 10 ? 4096 : 2048;
    constexpr int piece = 512;
    atRest = std::make_unique<FilmModelBank<Layers, Channels>> (bank);
    atRest->prepare (piece);
    std::vector<float> silence ((size_t) piece, 0.0f);
    const float* const channels[2] = { silence.data(), silence.data() };
    for (int done = 0; done < settleFrames; done += piece)
    {
        if (bank.tubeLoaded)
            atRest->processTube (channels, piece, 2, 1.0f, tubeCondition);
        if (bank.transLoaded)
        {
            atRest->processTransformer (channels, piece, 2, 1.0f, transCondition, false);
            atRest->processTransformer (channels, piece, 2, 1.0f, transCondition, true);
        }
    }
}

template <typename Bank>
void restoreAtRest (Bank& bank, const std::unique_ptr<Bank>& atRest) noexcept
{
    if (atRest == nullptr)
        return;
    bank.tube = atRest->tube;
    bank.transA = atRest->transA;
    bank.transB = atRest->transB;
}
} // namespace

void TessivarProcessor::takeFilmBanksAtRest()
{
    // Only the bank of the mode in use is settled (20 layers take a while);
    // another mode's bank restarts from empty histories until a preparation
    // finds it in use. The weights never change after construction, so a
    // later preparation only settles again for other conditioning (after a
    // restart the networks glide from the settled conditioning to the
    // current one anyway).
    const float tubeCondition = rawValue (tubeDriveParam) / 100.0f;
    const float transCondition = rawValue (transToleranceParam) / 100.0f;
    if (! filmBanksSettled || tubeCondition != filmBanksAtRestConditioning[0]
        || transCondition != filmBanksAtRestConditioning[1])
    {
        filmBankAtRest.reset();
        filmPlusBankAtRest.reset();
        film10L8BankAtRest.reset();
        filmBanksSettled = true;
        filmBanksAtRestConditioning[0] = tubeCondition;
        filmBanksAtRestConditioning[1] = transCondition;
    }
    const int mode = juce::jlimit (0, numModelModes - 1, rawChoice (modelModeParam));
    if (mode == 1 && filmBankAtRest == nullptr)
        settleAtRest (filmBank, filmBankAtRest, tubeCondition, transCondition);
    else if (mode == 5 && filmPlusBankAtRest == nullptr)
        settleAtRest (filmPlusBank, filmPlusBankAtRest, tubeCondition, transCondition);
    else if (mode == 6 && film10L8BankAtRest == nullptr)
        settleAtRest (film10L8Bank, film10L8BankAtRest, tubeCondition, transCondition);
}

void TessivarProcessor::restoreNetworksAtRest()
{
    lstm32Bank.restoreWarmStates();
    lstm64Bank.restoreWarmStates();
    lstm96Bank.restoreWarmStates();
    restoreAtRest (filmBank, filmBankAtRest);
    restoreAtRest (filmPlusBank, filmPlusBankAtRest);
    restoreAtRest (film10L8Bank, film10L8BankAtRest);
}
