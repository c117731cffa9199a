// The per-chunk half of the audio path: bypass and fades, oversampling-order
// changes, input stage, measurements, meters, the dry copy, the host-rate
// filters, delay modulation and the dry/wet or delta mix.

#include "processor/TessivarProcessor.h"
#include "dsp/FilterDesigns.h"

namespace
{
constexpr float sqrtTwo = 1.41421356237f;
constexpr double silenceMeanSquare = 1.0e-20;
constexpr double compensateFloorDb = -100.0;
constexpr float resonanceRedesignStep = 0.01f;

// The trims move on a 0.1 dB grid, but the parameter range's float arithmetic
// leaves a residue of a few 1e-7 dB (0 dB reads as 3.8e-7 dB). Snapping keeps
// 0 dB an exact gain of 1, so an idle chain is bit-transparent.
float onTenthDbGrid (float decibels)
{
    return (float) (std::round ((double) decibels * 10.0) / 10.0);
}

void raiseHold (std::atomic<float>& hold, float value)
{
    if (value > hold.load (std::memory_order_relaxed))
        hold.store (value, std::memory_order_relaxed);
}

template <typename Sample>
void pushThroughDelay (LatencyDelay<Sample>& line, juce::AudioBuffer<Sample>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        line.process (c, buffer.getWritePointer (c), buffer.getNumSamples());
}

template <typename Sample>
void feedDelay (LatencyDelay<Sample>& line, const juce::AudioBuffer<Sample>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
        line.feed (c, buffer.getReadPointer (c), buffer.getNumSamples());
}

template <typename Sample>
void applyFilter (BiquadFilter& filter, Sample* data, int numSamples)
{
    for (int k = 0; k < numSamples; ++k)
        data[k] = (Sample) filter.processSample ((double) data[k]);
}

// Non-finite input (a broken upstream plug-in, an uninitialised host buffer)
// would otherwise poison filter states, meters and measurements for the rest
// of the session; such samples are treated as silence.
template <typename Sample>
void silenceNonFiniteSamples (juce::AudioBuffer<Sample>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            if (! std::isfinite (data[k]))
                data[k] = 0;
    }
}

// State inside the chain that only the chain feeds: the clipper's bypass
// delay, the alignment pad before down-sampling and the hysteresis filters.
// After the chain stopped running (bypass, idle) it holds the audio of that
// moment.
void clearChainHistory (TessivarProcessor& processor)
{
    for (auto& delay : processor.alignmentDelay)
        delay.clear();
    for (auto& delay : processor.clipBypassDelay)
        delay.clear();
    processor.coreHysteresis.reset();
}

// While the main bypass is on, nothing but the bypass delay hears the input:
// the dry, idle and wet-pad delays, the oversamplers' filters, the host-rate
// low-pass and the delay modulation's lines still hold the audio of the moment
// the bypass was switched on. They start empty again when it is switched off,
// or the fade-in after it would open on that moment (the modulation runs after
// the fade, so its 1 to 7 samples of old audio would not even be faded).
void clearPathsThatMissedTheBypass (TessivarProcessor& processor)
{
    clearChainHistory (processor);
    for (auto& filter : processor.lpfFilters)
        filter.reset();
    processor.amplitudeLfo.reset();
    processor.dryDelay.reset();
    processor.dryDelayDouble.reset();
    processor.idleChainDelay.reset();
    processor.idleChainDelayDouble.reset();
    processor.wetPadDelayLine.reset();
    processor.wetPadDelayLineDouble.reset();
    for (auto& oversampler : processor.oversamplersByOrder)
        if (oversampler != nullptr)
            oversampler->reset();
    for (auto& oversampler : processor.oversamplersDoubleByOrder)
        if (oversampler != nullptr)
            oversampler->reset();
}

template <typename Sample>
void updateMeters (const juce::AudioBuffer<Sample>& buffer, int numChannels, double coefficient,
                   double (&meanSquare)[2], std::atomic<float> (&peakHold)[2], std::atomic<float> (&rmsLevel)[2])
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        double peak = 0.0;
        double state = meanSquare[c];
        for (int k = 0; k < buffer.getNumSamples(); ++k)
        {
            const double x = (double) data[k];
            peak = std::max (peak, std::abs (x));
            state = coefficient * x * x + (1.0 - coefficient) * state;
        }
        meanSquare[c] = state;
        raiseHold (peakHold[c], (float) peak);
    }
    for (int c = 0; c < 2; ++c)
        rmsLevel[c].store ((float) (std::sqrt (meanSquare[c]) * sqrtTwo), std::memory_order_relaxed);
}
} // namespace

void TessivarProcessor::processChunk (juce::AudioBuffer<float>& chunk)
{
    processChunkImpl (chunk);
}

void TessivarProcessor::processChunk (juce::AudioBuffer<double>& chunk)
{
    processChunkImpl (chunk);
}

void TessivarProcessor::resetNeuralStateAfterDiscontinuity()
{
    resetModelStates();
    for (int c = 0; c < 2; ++c)
    {
        hpfFilters[c].reset();
        hostHpfFilters[c].reset();
        lowShelfFilters[c].reset();
        highShelfFilters[c].reset();
    }
    resetAntiAliasingState();
}

void TessivarProcessor::rebuildForOversamplingOrder (int order, int)
{
    const double sampleRate = getSampleRate();
    oversamplingOrder = order;
    oversampler = oversamplersByOrder[(size_t) order].get();
    oversamplerDouble = oversamplersDoubleByOrder[(size_t) order].get();
    if (oversampler != nullptr)
        oversampler->reset();
    if (oversamplerDouble != nullptr)
        oversamplerDouble->reset();
    oversamplerLatencySamples.store (oversampler != nullptr ? (double) oversampler->getLatencyInSamples() : 0.0);
    oversampledRate = (double) (1 << order) * sampleRate;

    // The designs do not depend on the block size; prepareToPlay made both.
    const auto& design = compensationDesigns[order];
    alignmentPad = design.pad;
    compensationTaps = design.taps;
    std::copy (std::begin (design.coefficients), std::end (design.coefficients), compensationFir);
    compensationDelay = compensationTaps / 2;

    for (auto& delay : alignmentDelay)
        delay.clear();
    for (auto& delay : clipBypassDelay)
        delay.clear();
    resetAntiAliasingState();

    wetPadDelay = order >= 1 ? totalLatency - design.latency : 0;
    wetPadDelayLine.setDelay ((int) wetPadDelay);
    wetPadDelayLineDouble.setDelay ((int) wetPadDelay);
    const int reported = order >= 1 ? totalLatency : 0;
    setLatencySamples (reported);
    bypassDelay.setDelay ((int) reported);
    idleChainDelay.setDelay ((int) reported);
    dryDelay.setDelay ((int) reported);
    bypassDelayDouble.setDelay ((int) reported);
    idleChainDelayDouble.setDelay ((int) reported);
    dryDelayDouble.setDelay ((int) reported);
    // What the latency delays held belongs to the old latency.
    idleChainDelay.reset();
    idleChainDelayDouble.reset();
    dryDelay.reset();
    dryDelayDouble.reset();
    wetPadDelayLine.reset();
    wetPadDelayLineDouble.reset();

    // The oversampled glides take the new rate and stand where they were
    // heading: the switch fades over the change anyway.
    for (auto* glide : { &hpfResonanceGlide, &lowShelfGainGlide, &highShelfGainGlide })
        glide->prepare (oversampledRate, glide->target());
    designHighpass (hpfFilters, oversampledRate, hpfResonanceGlide.current());
    lowShelfGainCache = highShelfGainCache = -999.0f;

    prepareChainStagesForOversampledRate();

    const int ramp = (int) std::floor (0.005 * oversampledRate);
    auto snap = [ramp] (auto& smoother)
    {
        smoother.reset (ramp);
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    };
    snap (tubeAmountSmoother);
    snap (transAmountSmoother);
    snap (expansionAmountSmoother);
    snap (hysteresisAmountSmoother);
    snap (outputGainSmoother);
    snap (clipPreGainSmoother);
    snap (clipPositiveScaleSmoother);
    snap (clipNegativeScaleSmoother);
    snap (clipNegativeCeilingSmoother);
    snap (clipKneeSmoother);
    snap (clipNegativeKneeSmoother);

    fadeCountdown = 4;
    switchSignature = -1;
    resetNeuralStateAfterDiscontinuity();
    latencyPathsEmptied (true);
}

void TessivarProcessor::latencyPathsEmptied (bool dryDelayToo)
{
    wetRefillSamples = getLatencySamples();
    if (dryDelayToo)
        dryFadeIn.startWithBlockLengthRamp (getLatencySamples(), leastFadeInLength());
}

int TessivarProcessor::leastFadeInLength() const
{
    // 1 ms: a fade over a host's few-sample block would be a step.
    return (int) std::ceil (0.001 * (getSampleRate() > 0.0 ? getSampleRate() : 44100.0));
}

template <typename Sample>
void TessivarProcessor::processChunkImpl (juce::AudioBuffer<Sample>& chunk)
{
    juce::ScopedNoDenormals noDenormals;
    ++processedChunkCount;

    const int N = chunk.getNumSamples();
    if (N == 0)
        return;

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = juce::jmin (getTotalNumOutputChannels(), chunk.getNumChannels());
    const int n = juce::jmin (totalOut, 2);
    const double fs = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;

    if (totalIn == 1 && n == 2)
        chunk.copyFrom (1, 0, chunk, 0, 0, N);
    for (int c = juce::jmax (totalIn, n); c < totalOut; ++c)
        chunk.clear (c, 0, N);
    silenceNonFiniteSamples (chunk, n);

    // Main bypass.
    const bool bypassed = isOn (bypassParam);
    if (bypassed != wasBypassed)
    {
        wasBypassed = bypassed;
        if (bypassed)
        {
            bypassDelay.reset();
            bypassDelayDouble.reset();
        }
        else
        {
            resetNeuralStateAfterDiscontinuity();
            clearPathsThatMissedTheBypass (*this);
            latencyPathsEmptied (true);
            fadeCountdown = 1;
        }
        switchSignature = -1;
        chunk.clear();
        return;
    }
    if (bypassed)
    {
        if (oversamplingOrder >= 1)
            pushThroughDelay (bypassDelayFor<Sample>(), chunk, n);
        for (int c = 0; c < 2; ++c)
        {
            inputRmsLevel[c].store (0.0f, std::memory_order_relaxed);
            outputRmsLevel[c].store (0.0f, std::memory_order_relaxed);
        }
        return;
    }

    // Oversampling order.
    const int maxOrder = maxOversamplingOrder.load (std::memory_order_relaxed);
    const int requested = bounceAutoOS.load (std::memory_order_relaxed)
                              ? maxOrder
                              : juce::jlimit (0, maxOrder, rawChoice (oversampleParam));
    if (requested != oversamplingOrder && oversamplersByOrder[(size_t) requested] != nullptr)
    {
        rebuildForOversamplingOrder (requested, getBlockSize());
        chunk.clear();
        return;
    }

    // Chunk values.
    const Sample polarity = isOn (invertPolarityParam) ? Sample (-1) : Sample (1);
    const float inputTrimDb = onTenthDbGrid (rawValue (inputTrimParam));
    float outputTrimDb = onTenthDbGrid (rawValue (outputTrimParam));
    const float d = rawValue (tubeDriveParam) / 100.0f;
    const float t = rawValue (transToleranceParam) / 100.0f;
    const bool unity = isOn (unityModeParam);
    const bool lpfOn = rawValue (lpfBypassParam) < 0.5f;
    const bool hpfOn = rawValue (hpfBypassParam) < 0.5f;
    const bool loudnessOn = isOn (loudnessMatchParam);
    const bool compensateOn = isOn (compensateGainParam);
    const float mix = rawValue (dryWetParam, 100.0f) / 100.0f;
    const bool delta = isOn (deltaMonitorParam);
    const bool tubeActive = tubeStageAvailable() && ! isOn (tubeBypassParam);
    const bool transActive = transStageAvailable() && ! isOn (transBypassParam);
    const bool clipActive = ! isOn (clipBypassParam);

    // Switch signature: a change of any switch fades the wet signal out and in.
    const int signature = (isOn (tubeBypassParam) ? 1 << 0 : 0) | (isOn (transBypassParam) ? 1 << 1 : 0)
                          | (isOn (clipBypassParam) ? 1 << 2 : 0) | (isOn (hysteresisBypassParam) ? 1 << 3 : 0)
                          | (isOn (lowShelfBypassParam) ? 1 << 4 : 0) | (isOn (highShelfBypassParam) ? 1 << 5 : 0)
                          | (lpfOn ? 1 << 6 : 0) | (hpfOn ? 1 << 7 : 0) | (isOn (hpfTightParam) ? 1 << 8 : 0)
                          | (isOn (clipperPosParam) ? 1 << 9 : 0) | (isOn (transPatternParam) ? 1 << 10 : 0)
                          | (isOn (standardModeParam) ? 1 << 11 : 0) | (isOn (analogExpansionMSParam) ? 1 << 12 : 0)
                          | (isOn (clipPostOutputParam) ? 1 << 14 : 0) | (isOn (invertPolarityParam) ? 1 << 15 : 0)
                          | (delta ? 1 << 16 : 0) | ((rawChoice (modelModeParam) & 7) << 17)
                          | (isOn (lowShelfPreTransParam) ? 1 << 20 : 0) | (isOn (highShelfPreTransParam) ? 1 << 21 : 0)
                          // the low-pass corner and the hysteresis sub-filter taps jump with
                          // their choices: a fade instead of a step in the output
                          | ((juce::jlimit (0, 2, (int) rawValue (lpfScaleParam)) & 3) << 22)
                          | ((juce::jlimit (0, 2, rawChoice (hystSubLPFParam)) & 3) << 24);
    if (switchSignature != -1 && switchSignature != signature)
    {
        // A change during a running fade does not restart it.
        if (fadeCountdown == 0 && ! wetFadeIn.isRunning())
        {
            fadeCountdown = 2;
            fadeAwaitsChainStep = true;
        }
        // The clipper's bypass delay is only fed while the clipper is out, and
        // its previous inputs belong to its old place: cleared at every move,
        // also during a fade, so that the next fade-in never replays them.
        if (((switchSignature ^ signature) & ((1 << 2) | (1 << 14))) != 0)
        {
            for (int c = 0; c < 2; ++c)
                clipPrevInput[c] = clipPostOutputPrevInput[c] = 0.0;
            for (auto& delay : clipBypassDelay)
                delay.clear();
        }
    }
    switchSignature = signature;

    // Gain staging.
    if (unity)
        outputTrimDb -= inputTrimDb;
    inputGain.setTargetValue (juce::Decibels::decibelsToGain ((double) inputTrimDb, -100.0));

    // Loudness Match start and stop.
    if (loudnessOn && loudnessMatchState.load (std::memory_order_relaxed) == gainMatchIdle)
    {
        loudnessMatchCountdown = (int) (3.0 * fs);
        loudnessInputSum = loudnessOutputSum = 0.0;
        loudnessSampleCount = 0;
        loudnessMatchResultDb.store (0.0f, std::memory_order_relaxed);
        for (auto& pair : loudnessFilters)
            for (auto& filter : pair)
                filter.reset();
        loudnessMatchState.store (gainMatchMeasuring, std::memory_order_relaxed);
    }
    else if (! loudnessOn && loudnessMatchState.load (std::memory_order_relaxed) == gainMatchDone)
    {
        loudnessMatchState.store (gainMatchIdle, std::memory_order_relaxed);
    }

    // Compensate Gain start and stop.
    if (compensateOn && compensateGainState == gainMatchIdle)
    {
        compensateGainCountdown = (int) (3.0 * fs);
        compensateGainSum = 0.0;
        compensateGainCount = 0;
        compensateGainState = gainMatchMeasuring;
    }
    else if (! compensateOn && compensateGainState == gainMatchDone)
    {
        compensateGainState = gainMatchIdle;
    }

    const float tubeAmount = tubeActive ? 0.01f + 0.99f * d * d : 0.0f;

    // Compensate Gain measures the chunk as it arrives.
    if (compensateGainState == gainMatchMeasuring)
    {
        double largest = 0.0;
        for (int c = 0; c < n; ++c)
        {
            const auto* data = chunk.getReadPointer (c);
            double sum = 0.0;
            for (int k = 0; k < N; ++k)
                sum += (double) data[k] * (double) data[k];
            largest = std::max (largest, sum / N);
        }
        compensateGainSum += largest;
        compensateGainCount += 1;
        compensateGainCountdown -= N;
        if (compensateGainCountdown <= 0)
        {
            const double meanSquare = compensateGainSum / std::max (compensateGainCount, 1);
            const double level = juce::Decibels::gainToDecibels (std::sqrt (meanSquare) * std::sqrt (2.0), compensateFloorDb);
            // A level at the -100 dB floor was not measured (silence, or a
            // residue far below any programme): it gives no result, where it
            // would otherwise push the input trim to +24 dB.
            if (level > compensateFloorDb)
            {
                const float value = (float) ((refLevel.load (std::memory_order_relaxed) == 0 ? -20.0 : -18.0) - level);
                postCompensatedInputTrim (value);
            }
            compensateGainState = gainMatchDone;
        }
    }

    // Loudness Match weighs the input before the input stage.
    if (loudnessMatchState.load (std::memory_order_relaxed) == gainMatchMeasuring)
    {
        for (int c = 0; c < n; ++c)
        {
            const auto* data = chunk.getReadPointer (c);
            for (int k = 0; k < N; ++k)
            {
                const double y = loudnessFilters[loudnessInputHighPass][c].processSample (
                    loudnessFilters[loudnessInputShelf][c].processSample ((double) data[k]));
                loudnessInputSum += y * y;
            }
        }
        loudnessSampleCount += n * N;
    }

    // Input gain and polarity.
    for (int k = 0; k < N; ++k)
    {
        const Sample g = (Sample) inputGain.getNextValue() * polarity;
        for (int c = 0; c < n; ++c)
            chunk.getWritePointer (c)[k] *= g;
    }

    updateMeters (chunk, n, rmsCoefficient, inputMeanSquare, inputPeakHold, inputRmsLevel);

    // Dry copy, carrying the reported latency. It is also made while the mix
    // still glides toward 100 %: dropping the dry share at once would click.
    dryWetSmoother.setTargetValue (mix);
    const bool dryCopied = mix < 1.0f || delta || dryWetSmoother.isSmoothing();
    auto& dry = dryBufferFor<Sample>();
    if (dryCopied)
    {
        dry.setSize (n, N, false, false, true);
        for (int c = 0; c < n; ++c)
            dry.copyFrom (c, 0, chunk, c, 0, N);
        if (oversamplingOrder >= 1)
            pushThroughDelay (dryDelayFor<Sample>(), dry, n);
        dryFadeIn.apply (dry.getArrayOfWritePointers(), n, N);
    }
    else
    {
        // Keep the dry delay filled, so that lowering the mix later does not
        // replay audio from long ago.
        if (oversamplingOrder >= 1)
            feedDelay (dryDelayFor<Sample>(), chunk, n);
        dryFadeIn.skip (N);
    }

    const float transAmount = transActive ? 0.01f + 0.99f * t * t : 0.0f;

    // Filter redesign when their controls move; the filter states are kept.
    // A resonance move glides over 20 ms and is designed along the way where
    // the filter runs (FilterGlide). A corner change ("lpfScale", "hpfTight")
    // designs at once from where the glide stands; the first chunk after a
    // preparation (the caches at -1) takes the resonance without a glide.
    const float lpfResonance = rawValue (lpfResonanceParam);
    const int lpfScale = (int) rawValue (lpfScaleParam);
    if (std::abs (lpfResonance - lastLpfResonance) > resonanceRedesignStep || lpfScale != lastLpfScale)
    {
        const bool redesignNow = lpfScale != lastLpfScale || lastLpfResonance < 0.0f;
        lpfResonanceGlide.moveTo (lpfResonance, lastLpfResonance < 0.0f);
        lastLpfResonance = lpfResonance;
        lastLpfScale = lpfScale;
        if (redesignNow || ! lpfResonanceGlide.isMoving())
            designLowpass (fs, lpfResonanceGlide.current());
    }
    const float hpfResonance = rawValue (hpfResonanceParam);
    const bool hpfTight = isOn (hpfTightParam);
    if (std::abs (hpfResonance - lastHpfResonance) > resonanceRedesignStep || hpfTight != lastHpfTight)
    {
        const bool redesignNow = hpfTight != lastHpfTight || lastHpfResonance < 0.0f;
        for (auto* glide : { &hpfResonanceGlide, &hostHpfResonanceGlide })
            glide->moveTo (hpfResonance, lastHpfResonance < 0.0f);
        lastHpfResonance = hpfResonance;
        lastHpfTight = hpfTight;
        if (redesignNow || ! hpfResonanceGlide.isMoving())
            designHighpass (hpfFilters, oversampledRate, hpfResonanceGlide.current());
        if (redesignNow || ! hostHpfResonanceGlide.isMoving())
            designHighpass (hostHpfFilters, fs, hostHpfResonanceGlide.current());
    }

    // Active stages.
    const bool active = tubeActive || transActive || clipActive || rawValue (lowShelfBypassParam) <= 0.5f
                        || rawValue (highShelfBypassParam) <= 0.5f;
    const float outputGain = juce::Decibels::decibelsToGain (outputTrimDb, -100.0f);
    hostOutputGainSmoother.setTargetValue (outputGain);
    dryOutputGainSmoother.setTargetValue (outputGain);

    // A chain that was idle left nothing valid in its own state, the wet pad
    // or the oversampler's filters: all held the audio of the moment it went
    // idle, which the fade-in after the switch would otherwise replay.
    if (active && ! chainWasActive)
    {
        resetNeuralStateAfterDiscontinuity();
        clearChainHistory (*this);
        wetPadDelayLineFor<Sample>().reset();
        if (auto* os = oversamplerFor<Sample>())
            os->reset();
        latencyPathsEmptied (false);
    }
    chainWasActive = active;
    // A switch change takes effect inside the running chain, so its step
    // reaches the output one latency after this chunk: with chunks shorter
    // than that, the fade-in waits until it has passed. (A chain that goes
    // idle hands over to the idle path, which continues the input at once.)
    if (fadeAwaitsChainStep && active)
        wetRefillSamples = std::max (wetRefillSamples, getLatencySamples());
    fadeAwaitsChainStep = false;

    if (active)
    {
        hostOutputGainSmoother.setCurrentAndTargetValue (outputGain);
        // The idle path's latency delay keeps listening to the chain's input,
        // so that switching to idle later continues from the current signal.
        if (oversamplingOrder >= 1)
            feedDelay (idleChainDelayFor<Sample>(), chunk, n);
        auto* os = oversamplerFor<Sample>();
        if (os != nullptr)
        {
            juce::dsp::AudioBlock<Sample> hostBlock (chunk.getArrayOfWritePointers(), (size_t) n, (size_t) N);
            auto up = os->processSamplesUp (hostBlock);
            // Only the channels in use: the oversampler's second channel is
            // stale in mono.
            auto used = up.getSubsetChannelBlock (0, (size_t) n);
            processAnalogChain (used, outputGain, tubeAmount, transAmount);
            os->processSamplesDown (hostBlock);
        }
        if (wetPadDelay > 0)
            pushThroughDelay (wetPadDelayLineFor<Sample>(), chunk, n);
    }
    else
    {
        tubeAmountSmoother.setCurrentAndTargetValue (tubeAmount);
        transAmountSmoother.setCurrentAndTargetValue (transAmount);
        expansionAmountSmoother.setCurrentAndTargetValue (0.0f);
        hysteresisAmountSmoother.setCurrentAndTargetValue (0.0f);
        outputGainSmoother.setCurrentAndTargetValue (outputGain);
        clipPreGainSmoother.setCurrentAndTargetValue (1.0);
        clipPositiveScaleSmoother.setCurrentAndTargetValue (1.0);
        clipNegativeScaleSmoother.setCurrentAndTargetValue (1.0);
        clipNegativeCeilingSmoother.setCurrentAndTargetValue (1.0);
        clipKneeSmoother.setCurrentAndTargetValue (0.501);
        clipNegativeKneeSmoother.setCurrentAndTargetValue (0.501);

        auto& idle = idleChainDelayFor<Sample>();
        for (int k = 0; k < N; ++k)
        {
            const Sample g = (Sample) hostOutputGainSmoother.getNextValue();
            for (int c = 0; c < n; ++c)
            {
                auto& x = chunk.getWritePointer (c)[k];
                if (oversamplingOrder >= 1)
                {
                    x = g * idle.process (c, x);
                }
                else
                {
                    x = g * x;
                }
            }
        }
    }

    // Fades around discontinuities: silent chunks, then a fade-in as long as
    // the chunk that starts it (at least 1 ms). When the latency paths were
    // emptied, the wet signal only comes out of them after the latency, which
    // may lie beyond that chunk's start (a bypass release, or chunks shorter
    // than the latency): the ramp waits for it.
    if (fadeCountdown > 0)
    {
        --fadeCountdown;
        if (fadeCountdown > 0)
        {
            wetFadeIn.cancel();
            for (int c = 0; c < n; ++c)
                chunk.clear (c, 0, N);
            // The host-rate filters below only see the wet share: their memory
            // of the audio before the cut, under a corner or Q the change may
            // just have moved, would ring into the fade-in.
            for (auto* filters : { &lpfFilters, &hostHpfFilters })
                for (auto& filter : *filters)
                    filter.reset();
        }
        else
        {
            wetFadeIn.start (wetRefillSamples, std::max (N, leastFadeInLength()));
        }
    }
    wetFadeIn.apply (chunk.getArrayOfWritePointers(), n, N);
    wetRefillSamples = std::max (0, wetRefillSamples - N);

    // Host-rate filters, in pieces of 8 samples while a resonance glides; a
    // filter that does not run ends its glide at once.
    const auto designHostHighpass = [&] (float resonance) { designHighpass (hostHpfFilters, fs, resonance); };
    const auto designHostLowpass = [&] (float resonance) { designLowpass (fs, resonance); };
    const auto filterPieces = [&chunk, n] (BiquadFilter* filters)
    {
        return [&chunk, filters, n] (int start, int length)
        {
            for (int c = 0; c < n; ++c)
                applyFilter (filters[c], chunk.getWritePointer (c) + start, length);
        };
    };
    if (hpfOn && ! active)
        hostHpfResonanceGlide.run (N, designHostHighpass, filterPieces (hostHpfFilters));
    else
        hostHpfResonanceGlide.finish (designHostHighpass);
    if (lpfOn)
        lpfResonanceGlide.run (N, designHostLowpass, filterPieces (lpfFilters));
    else
        lpfResonanceGlide.finish (designHostLowpass);

    // Random delay modulation, only at full wet outside delta monitoring (no
    // dry copy): no dry signal is ever mixed against its extra delay.
    applyDelayModulation (chunk, n,
                          ! muteLfo.load (std::memory_order_relaxed) && ! dryCopied
                              && rawValue (amplitudeLfoParam) > 0.01f && rawValue (tubeBypassParam) <= 0.5f);

    // Delta monitor or dry/wet.
    if (dryCopied)
    {
        if (delta)
        {
            const float level = clipActive ? 1.0f / juce::Decibels::decibelsToGain (rawValue (analogClipToneParam), -100.0f)
                                           : 1.0f;
            const int mask = (isOn (tubeBypassParam) ? 1 << 0 : 0) | (isOn (transBypassParam) ? 1 << 1 : 0)
                             | (isOn (clipBypassParam) ? 1 << 2 : 0) | (isOn (hysteresisBypassParam) ? 1 << 3 : 0)
                             | (isOn (lowShelfBypassParam) ? 1 << 4 : 0) | (isOn (highShelfBypassParam) ? 1 << 5 : 0)
                             | (hpfOn ? 1 << 6 : 0) | (lpfOn ? 1 << 7 : 0);
            if (mask != deltaStageMask)
                deltaRamp = 0.0f;
            deltaStageMask = mask;
            const float step = N > 1 ? (1.0f - deltaRamp) / (float) (N - 1) : 0.0f;
            // The dry share follows the output trim as the wet one does: with
            // the chain's glide, not a step at the chunk.
            for (int k = 0; k < N; ++k)
            {
                const Sample ramp = (Sample) (deltaRamp + (float) k * step);
                const Sample g = (Sample) dryOutputGainSmoother.getNextValue();
                for (int c = 0; c < n; ++c)
                {
                    auto& wet = chunk.getWritePointer (c)[k];
                    wet = ramp * ((Sample) level * wet - g * dry.getReadPointer (c)[k]);
                }
            }
            deltaRamp = 1.0f;
            dryWetSmoother.skip (N);
        }
        else
        {
            for (int k = 0; k < N; ++k)
            {
                const Sample m = (Sample) dryWetSmoother.getNextValue();
                const Sample g = (Sample) dryOutputGainSmoother.getNextValue();
                for (int c = 0; c < n; ++c)
                {
                    auto& wet = chunk.getWritePointer (c)[k];
                    wet = m * wet + (Sample (1) - m) * g * dry.getReadPointer (c)[k];
                }
            }
        }
    }
    else
    {
        // Without a dry copy the mix sits at 100 % and the smoothers have
        // arrived; kept in step all the same.
        dryWetSmoother.skip (N);
        dryOutputGainSmoother.skip (N);
    }

    // Loudness Match weighs the output and finishes.
    if (loudnessMatchState.load (std::memory_order_relaxed) == gainMatchMeasuring)
    {
        for (int c = 0; c < n; ++c)
        {
            const auto* data = chunk.getReadPointer (c);
            for (int k = 0; k < N; ++k)
            {
                const double y = loudnessFilters[loudnessOutputHighPass][c].processSample (
                    loudnessFilters[loudnessOutputShelf][c].processSample ((double) data[k]));
                loudnessOutputSum += y * y;
            }
        }
        loudnessMatchCountdown -= N;
        if (loudnessMatchCountdown <= 0)
        {
            if (loudnessSampleCount > 0)
            {
                const double a = loudnessInputSum / loudnessSampleCount;
                const double b = loudnessOutputSum / loudnessSampleCount;
                if (a > silenceMeanSquare && b > silenceMeanSquare)
                {
                    const float diff = juce::jlimit (-24.0f, 24.0f, (float) (10.0 * std::log10 (a / b)));
                    loudnessMatchResultDb.store (diff, std::memory_order_relaxed);
                    postLoudnessMatchedOutputTrim (diff);
                }
            }
            loudnessMatchState.store (gainMatchDone, std::memory_order_relaxed);
        }
    }

    updateMeters (chunk, n, rmsCoefficient, outputMeanSquare, outputPeakHold, outputRmsLevel);
}

template void TessivarProcessor::processChunkImpl<float> (juce::AudioBuffer<float>&);
template void TessivarProcessor::processChunkImpl<double> (juce::AudioBuffer<double>&);

void TessivarProcessor::designLowpass (double rate, float resonance)
{
    tubeLpfQ = resonanceQ (resonance, tubeLpfMaxQ);
    assignCoefficients (lpfFilters, lowpassDesign (rate, getLowpassCutoff (rate), tubeLpfQ));
}

void TessivarProcessor::designHighpass (BiquadFilter (&filters)[2], double rate, float resonance)
{
    // "hpfTight" takes the tube stage's corner and Q range instead of the transformer's.
    float& q = lastHpfTight ? tubeHpfQ : xfmrHpfQ;
    q = resonanceQ (resonance, lastHpfTight ? tubeHpfMaxQ : xfmrHpfMaxQ);
    assignCoefficients (filters, highpassDesign (rate, lastHpfTight ? tubeHpfFrequency : xfmrHpfFrequency, q));
}
