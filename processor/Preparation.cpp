#include "processor/TessivarProcessor.h"
#include "dsp/ClipperShape.h"
#include "dsp/FilterDesigns.h"
#include "dsp/OversamplingCompensation.h"

namespace
{
constexpr double smoothingSeconds = 0.005;
constexpr int defaultBlockSize = 512;
constexpr int maxChunkSize = 4096;

template <typename Sample>
std::unique_ptr<HalfBandOversampler<Sample>> makeOversampler (int order, int blockSize)
{
    auto result = std::make_unique<HalfBandOversampler<Sample>> (2, order);
    result->initProcessing ((size_t) blockSize);
    return result;
}

template <typename Sample>
void prepareDelay (LatencyDelay<Sample>& line, int delay)
{
    line.reset();
    line.setDelay (delay);
}

template <typename SmoothedValueType, typename Value>
void resetSmoother (SmoothedValueType& smoother, double rate, Value value)
{
    smoother.reset (rate, smoothingSeconds);
    smoother.setCurrentAndTargetValue (value);
}
} // namespace

void TessivarProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that announces no block size still sends blocks; the chunk loop
    // needs a positive size to advance, and larger blocks are cut into chunks.
    if (samplesPerBlock < 1)
        samplesPerBlock = defaultBlockSize;
    // Every chunk buffer (dry copy, oversamplers, network outputs) is sized
    // for the prepared block; a host that announces huge blocks still gets
    // them processed, in chunks of at most this many samples, so the memory
    // of an instance does not grow with the host's block size.
    samplesPerBlock = juce::jmin (samplesPerBlock, maxChunkSize);

    preparedBlockSize = samplesPerBlock;
    maxOversamplingOrder.store (2, std::memory_order_relaxed);

    int order = juce::jlimit (0, 2, rawChoice (oversampleParam));
    if (bounceAutoOS.load (std::memory_order_relaxed))
        order = 2;
    oversamplingOrder = order;
    oversampledRate = (double) (1 << order) * sampleRate;

    maxLowpassScaleIndex.store (sampleRate >= 176400.0 ? 2 : sampleRate >= 88200.0 ? 1 : 0,
                                std::memory_order_relaxed);

    // One oversampler per order and precision; order 0 passes the signal through.
    for (int o = 0; o < 3; ++o)
    {
        oversamplersByOrder[(size_t) o] = makeOversampler<float> (o, samplesPerBlock);
        oversamplersDoubleByOrder[(size_t) o] = makeOversampler<double> (o, samplesPerBlock);
    }
    oversampler = oversamplersByOrder[(size_t) order].get();
    oversamplerDouble = oversamplersDoubleByOrder[(size_t) order].get();
    oversamplerLatencySamples.store ((double) oversampler->getLatencyInSamples());

    // Both oversampled configurations are designed whatever the current order,
    // so that 2x and 4x report one and the same latency.
    for (int o = 1; o <= 2; ++o)
    {
        auto& design = compensationDesigns[o];
        design.latency = designOversamplingCompensation (o, samplesPerBlock, &design.pad, &design.taps,
                                                         design.coefficients, o == 1 ? 64 : 32);
    }
    compensationDesigns[0] = {};
    totalLatency = juce::jmax (compensationDesigns[1].latency, compensationDesigns[2].latency);

    const auto& current = compensationDesigns[order];
    alignmentPad = current.pad;
    compensationTaps = current.taps;
    if (order > 0)
        std::copy (std::begin (current.coefficients), std::end (current.coefficients), compensationFir);
    compensationDelay = compensationTaps / 2;

    resetAntiAliasingState();
    for (auto& delay : alignmentDelay)
        delay.clear();
    for (auto& delay : clipBypassDelay)
        delay.clear();

    const int reportedLatency = chainLatency();
    wetPadDelay = order == 0 ? 0 : totalLatency - current.latency;
    setLatencySamples (reportedLatency);

    pendingBypassDelay = -1;
    prepareDelay (bypassDelay, reportedLatency);
    prepareDelay (idleChainDelay, reportedLatency);
    prepareDelay (dryDelay, reportedLatency);
    prepareDelay (wetPadDelayLine, wetPadDelay);
    prepareDelay (bypassDelayDouble, reportedLatency);
    prepareDelay (idleChainDelayDouble, reportedLatency);
    prepareDelay (dryDelayDouble, reportedLatency);
    prepareDelay (wetPadDelayLineDouble, wetPadDelay);

    dryBuffer.setSize (2, samplesPerBlock);
    dryBufferDouble.setSize (2, samplesPerBlock);

    fadeCountdown = 3;
    switchSignature = -1;
    wetFadeIn.cancel();
    latencyPathsEmptied (true);

    // The gain and mix glides stand where the controls do: a preparation
    // moves none of them, and a glide from unity would send the first audio
    // out at the wrong level (up to 48 dB too loud with both trims down)
    // wherever the silent chunks after it are shorter than the glide.
    const auto trimGains = readTrimGains();
    const float mix = rawValue (dryWetParam, 100.0f) / 100.0f;
    resetSmoother (inputGain, sampleRate, trimGains.input);
    for (auto* smoother : { &tubeAmountSmoother, &transAmountSmoother, &expansionAmountSmoother,
                            &hysteresisAmountSmoother })
        resetSmoother (*smoother, oversampledRate, 0.0f);
    resetSmoother (outputGainSmoother, oversampledRate, trimGains.output);
    // The clipper's shape likewise: from a neutral shape, its glides let the
    // first milliseconds through up to 12 dB above the ceiling.
    const auto shape = readClipperShape();
    resetSmoother (clipPreGainSmoother, oversampledRate, shape.preGain);
    resetSmoother (clipPositiveScaleSmoother, oversampledRate, shape.positiveScale);
    resetSmoother (clipNegativeScaleSmoother, oversampledRate, shape.negativeScale);
    resetSmoother (clipNegativeCeilingSmoother, oversampledRate, shape.negativeCeiling);
    resetSmoother (clipKneeSmoother, oversampledRate, shape.positiveKnee);
    resetSmoother (clipNegativeKneeSmoother, oversampledRate, shape.negativeKnee);
    resetSmoother (dryWetSmoother, sampleRate, mix);
    resetSmoother (dryOutputGainSmoother, sampleRate, trimGains.output);
    resetSmoother (hostOutputGainSmoother, sampleRate, trimGains.output);

    // First designs from the chain's own design functions; they give every
    // filter pair its coefficient object here, off the audio thread, and the
    // first chunk redesigns them in place from the current controls.
    assignCoefficients (lpfFilters, lowpassDesign (sampleRate, getLowpassCutoff (sampleRate), tubeLpfMaxQ));
    for (auto& filter : lpfFilters)
        filter.reset();
    lastLpfScale = -1;

    assignCoefficients (hpfFilters, highpassDesign (oversampledRate, xfmrHpfFrequency, xfmrHpfMaxQ));
    assignCoefficients (hostHpfFilters, highpassDesign (sampleRate, xfmrHpfFrequency, xfmrHpfMaxQ));
    for (int c = 0; c < 2; ++c)
    {
        hpfFilters[c].reset();
        hostHpfFilters[c].reset();
    }
    // The redesign caches start over, so the current resonance and "hpfTight"
    // apply from the first chunk after every preparation.
    lastHpfResonance = -1.0f;
    lastLpfResonance = -1.0f;
    lastHpfTight = false;

    designLowShelf (0.0f);
    designHighShelf (0.0f);
    for (int c = 0; c < 2; ++c)
    {
        lowShelfFilters[c].reset();
        highShelfFilters[c].reset();
    }
    lowShelfGainCache = -999.0f;
    highShelfGainCache = -999.0f;
    // The resonance and shelf-gain glides stand at the current controls, so
    // the first block after a preparation (or a restore followed by one)
    // starts at its settings with no glide from the old ones.
    lpfResonanceGlide.prepare (sampleRate, rawValue (lpfResonanceParam));
    hostHpfResonanceGlide.prepare (sampleRate, rawValue (hpfResonanceParam));
    hpfResonanceGlide.prepare (oversampledRate, rawValue (hpfResonanceParam));
    lowShelfGainGlide.prepare (oversampledRate, rawValue (lowShelfGainParam));
    highShelfGainGlide.prepare (oversampledRate, rawValue (highShelfGainParam));

    // Loudness Match weighting: +4 dB above 1.5 kHz and a 60 Hz high-pass.
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    const auto weightingShelf = Coefficients::makeHighShelf (sampleRate, 1500.0, 0.707107, std::pow (10.0, 0.2));
    const auto weightingHighPass = Coefficients::makeHighPass (sampleRate, 60.0, 0.5);
    for (int c = 0; c < 2; ++c)
    {
        loudnessFilters[loudnessInputShelf][c].coefficients = weightingShelf;
        loudnessFilters[loudnessOutputShelf][c].coefficients = weightingShelf;
        loudnessFilters[loudnessInputHighPass][c].coefficients = weightingHighPass;
        loudnessFilters[loudnessOutputHighPass][c].coefficients = weightingHighPass;
        for (auto& pair : loudnessFilters)
            pair[c].reset();
    }

    rmsCoefficient = 1.0 - std::exp (-1.0 / (0.3 * sampleRate));
    for (int c = 0; c < 2; ++c)
        inputMeanSquare[c] = outputMeanSquare[c] = 0.0;

    loudnessMatchState.store (gainMatchIdle, std::memory_order_relaxed);
    loudnessMatchCountdown = 0;
    loudnessInputSum = loudnessOutputSum = 0.0;
    loudnessSampleCount = 0;
    compensateGainState = gainMatchIdle;
    compensateGainCountdown = 0;
    compensateGainSum = 0.0;
    compensateGainCount = 0;

    prepareModels (samplesPerBlock);

    deltaStageMask = 0;
    deltaRamp = 1.0f;

    prepareChainStages (sampleRate);

    for (auto& o : oversamplersByOrder)
        o->reset();
    for (auto& o : oversamplersDoubleByOrder)
        o->reset();
    clearLatencyDelays (BypassDelay::clear);

    resetChainStages();

    // Switch fades: the settings in force are the current ones, nothing is
    // pending, and the fade stands where the output path is.
    switchesInForce = readRequestedSwitches();
    switchFade.prepare (switchFadeLength(), wasBypassed);
    switchFadeCoversDry = false;
    switchesJustPutInForce = false;
    chainInputFadeIn.cancel();
    switchGains.assign ((size_t) samplesPerBlock, 0.0);
    switchBypassGains.assign ((size_t) samplesPerBlock, 0.0);
    bypassSignal.setSize (2, samplesPerBlock);
    bypassSignalDouble.setSize (2, samplesPerBlock);

    publishFilterValues();
}

void TessivarProcessor::releaseResources()
{
    oversampler = nullptr;
    oversamplerDouble = nullptr;
    for (auto& o : oversamplersByOrder)
        o.reset();
    for (auto& o : oversamplersDoubleByOrder)
        o.reset();
    oversamplerLatencySamples.store (0.0);
    // A host may go on processing without preparing again: nothing from
    // before the release may come out then.
    clearLatencyDelays (BypassDelay::clear);
}

template <typename Sample>
void TessivarProcessor::processBlockInChunks (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer&)
{
    linkRules.noteRenderingThread();
    const int total = buffer.getNumSamples();
    const int chunkSize = juce::jmax (1, preparedBlockSize);
    if (total <= chunkSize)
    {
        processChunk (buffer);
        return;
    }

    for (int start = 0; start < total; start += chunkSize)
    {
        const int length = juce::jmin (total - start, chunkSize);
        // A view of the host's memory: no copy, and no allocation for the
        // channel counts this plug-in accepts.
        juce::AudioBuffer<Sample> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk);
    }
}

void TessivarProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    processBlockInChunks (buffer, midiMessages);
}

void TessivarProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages)
{
    processBlockInChunks (buffer, midiMessages);
}

double TessivarProcessor::getTailLengthSeconds() const
{
    const double sampleRate = getSampleRate();
    if (sampleRate <= 0.0)
        return 0.01;
    return oversamplerLatencySamples.load() / sampleRate + 0.005;
}

void TessivarProcessor::resetAntiAliasingState()
{
    for (int c = 0; c < 2; ++c)
    {
        clipPrevInput[c] = clipPostOutputPrevInput[c] = 0.0;
        tubeCurvePrevInput[c] = transCurvePrevInput[c] = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        for (auto* history : { &clipFirHistory[c], &clipPostOutputFirHistory[c], &tubeFirHistory[c], &transFirHistory[c] })
            history->clear();
        tubeDryDelay[c].clear();
        transDryDelay[c].clear();
    }
}
