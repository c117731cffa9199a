// How the sample chain drives the LSTM and FiLM networks of the tube and
// transformer stages.

#include "processor/TessivarProcessor.h"

namespace
{
// The sample input of a network is the signal in units of its reference
// scale times the network's norm factor; the conditioning is 0..1.
template <typename Model, typename Sample>
void stepModelPair (Model& model, Sample* const* channel, int i, int n, double scale, float condition, float (&out)[2])
{
    // n is the channel count. Two channels go through stepPair together, one goes through step on
    // channel 0, and any other count leaves out untouched. Each sample is divided by scale, so 0.5
    // at scale 2 enters the network as 0.25.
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
    // Any size other than 96 or 64 falls through to the 32 bank.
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
    // Any mode other than 1 or 5 uses film10L8Bank.
    if (mode == 1)
        visit (processor.filmBank);
    else if (mode == 5)
        visit (processor.filmPlusBank);
    else
        visit (processor.film10L8Bank);
}
} // namespace

// Besides the network output, the caller receives the bank's effective scale (the reference scale
// times the tube norm factor) and its residual flag, taken from whichever bank the size selects.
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
        // Pattern B chooses transB and its own norm factor, otherwise transA is used; both
        // patterns share one residual flag.
        scale = referenceScale * (patternB ? bank.transNormFactorB : bank.transNormFactorA);
        residual = bank.transResidual;
        stepModelPair (patternB ? bank.transB : bank.transA, channel, i, n, scale, condition, out);
    };
    withLstmBank (*this, size, run);
}

// Processes the whole block at once. The output pointers point into the bank's own modelOutput
// buffers, which processTube has just filled; they are not copies.
template <typename Sample>
void TessivarProcessor::runFilmTube (int mode, Sample* const* channel, int numSamples, int n, float gain,
                                     float condition, const float* (&output)[2], float& normFactor, float& restOutput)
{
    auto run = [&] (auto& bank)
    {
        bank.processTube (channel, numSamples, n, gain, condition);
        normFactor = bank.tubeNormFactor;
        restOutput = bank.restOutput[0];
        for (int c = 0; c < n; ++c)
            output[c] = bank.modelOutput[0][(size_t) c].data();
    };
    withFilmBank (*this, mode, run);
}

template <typename Sample>
void TessivarProcessor::runFilmTransformer (int mode, Sample* const* channel, int numSamples, int n, float gain,
                                            float condition, bool patternB, const float* (&output)[2], float& normFactor,
                                            float& restOutput)
{
    auto run = [&] (auto& bank)
    {
        bank.processTransformer (channel, numSamples, n, gain, condition, patternB);
        normFactor = patternB ? bank.transNormFactorB : bank.transNormFactorA;
        // Slot 1 of restOutput and modelOutput holds the transformer result, and slot 0 holds the
        // tube result.
        restOutput = bank.restOutput[1];
        for (int c = 0; c < n; ++c)
            output[c] = bank.modelOutput[1][(size_t) c].data();
    };
    withFilmBank (*this, mode, run);
}

// The filters and clipper history are reset for one channel only, but coreHysteresis is reset as a
// whole, so resetting either channel also clears the other channel's hysteresis state.
void TessivarProcessor::resetChannelFilters (int channel)
{
    hpfFilters[channel].reset();
    lowShelfFilters[channel].reset();
    highShelfFilters[channel].reset();
    coreHysteresis.reset();
    // Zeroing the previous inputs makes the next antiderivative step of both clippers start from
    // silence.
    clipPrevInput[channel] = clipPostOutputPrevInput[channel] = 0.0;
    clipFirHistory[channel].clear();
    clipPostOutputFirHistory[channel].clear();
}

void TessivarProcessor::designShelf (BiquadFilter (&filters)[2], const std::array<double, 6>& values)
{
    assignCoefficients (filters, values);
}

// The templates are defined in this file, so only these float and double instantiations exist for
// callers elsewhere to link against.
template void TessivarProcessor::stepTubeLstm<float> (int, float* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTubeLstm<double> (int, double* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTransformerLstm<float> (int, bool, float* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::stepTransformerLstm<double> (int, bool, double* const*, int, int, double, float, float (&)[2], double&, bool&);
template void TessivarProcessor::runFilmTube<float> (int, float* const*, int, int, float, float, const float* (&)[2], float&, float&);
template void TessivarProcessor::runFilmTube<double> (int, double* const*, int, int, float, float, const float* (&)[2], float&, float&);
template void TessivarProcessor::runFilmTransformer<float> (int, float* const*, int, int, float, float, bool, const float* (&)[2], float&, float&);
template void TessivarProcessor::runFilmTransformer<double> (int, double* const*, int, int, float, float, bool, const float* (&)[2], float&, float&);
