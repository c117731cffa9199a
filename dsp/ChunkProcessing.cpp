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
    processor.clearLatencyDelays (TessivarProcessor::BypassDelay::keep);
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
    processChunkThroughSwitchFades (chunk);
}

void TessivarProcessor::processChunk (juce::AudioBuffer<double>& chunk)
{
    processChunkThroughSwitchFades (chunk);
}

TessivarProcessor::TrimGains TessivarProcessor::readTrimGains() const
{
    const float inputTrimDb = onTenthDbGrid (rawValue (inputTrimParam));
    float outputTrimDb = onTenthDbGrid (rawValue (outputTrimParam));
    if (isOn (unityModeParam))
        outputTrimDb -= inputTrimDb;
    return { juce::Decibels::decibelsToGain ((double) inputTrimDb, -100.0),
             juce::Decibels::decibelsToGain (outputTrimDb, -100.0f) };
}

ChainSwitches TessivarProcessor::readRequestedSwitches() const
{
    ChainSwitches s;
    s.bypass = isOn (bypassParam);
    const int maxOrder = maxOversamplingOrder.load (std::memory_order_relaxed);
    s.oversamplingOrder = bounceAutoOS.load (std::memory_order_relaxed) ? maxOrder
                                                                        : juce::jlimit (0, maxOrder, rawChoice (oversampleParam));
    s.invertPolarity = isOn (invertPolarityParam);
    s.deltaMonitor = isOn (deltaMonitorParam);
    s.tubeBypass = isOn (tubeBypassParam);
    s.transBypass = isOn (transBypassParam);
    s.clipBypass = isOn (clipBypassParam);
    s.hysteresisBypass = isOn (hysteresisBypassParam);
    s.lowShelfBypass = isOn (lowShelfBypassParam);
    s.highShelfBypass = isOn (highShelfBypassParam);
    s.lowShelfPreTrans = isOn (lowShelfPreTransParam);
    s.highShelfPreTrans = isOn (highShelfPreTransParam);
    s.lpfOn = rawValue (lpfBypassParam) < 0.5f;
    s.hpfOn = rawValue (hpfBypassParam) < 0.5f;
    s.hpfTight = isOn (hpfTightParam);
    s.clipperPos = isOn (clipperPosParam);
    s.clipPostOutput = isOn (clipPostOutputParam);
    s.transPattern = isOn (transPatternParam);
    s.standardMode = isOn (standardModeParam);
    s.expansionMidSide = isOn (analogExpansionMSParam);
    s.modelMode = juce::jlimit (0, numModelModes - 1, rawChoice (modelModeParam));
    s.lpfScale = (int) rawValue (lpfScaleParam);
    s.subLpfPoles = juce::jlimit (0, 2, rawChoice (hystSubLPFParam));
    return s;
}

int TessivarProcessor::switchFadeLength() const
{
    // 5 ms each way: a linear ramp that adds at most 1/240 of the level per
    // sample at 48 kHz, well below what a low sine moves by itself (a 150 Hz
    // sine at full scale moves 0.02 per sample), and with the latency between
    // the two ramps a change is heard in full within 12 ms.
    return juce::jmax (1, (int) std::lround (0.005 * (getSampleRate() > 0.0 ? getSampleRate() : 44100.0)));
}

void TessivarProcessor::takeUpSwitchRequests (int chunkLength)
{
    const auto requested = readRequestedSwitches();
    if (requested == switchesInForce)
        return;

    // Before the fades after preparation (or a construction-time bypass) have
    // run, the output is silent or fading in anyway: switches take effect at
    // once, in the chunk-counted way of those fades. So they do before any
    // preparation, which sizes the fade's gains.
    if (fadeCountdown > 0 || wetFadeIn.isRunning() || (int) switchGains.size() < chunkLength)
    {
        switchesInForce = requested;
        return;
    }

    if (! switchFade.isFalling())
        switchFade.fall();
    if (requested.movesTheWholeOutput (switchesInForce))
        switchFadeCoversDry = true;
    if (requested.bypass != switchesInForce.bypass)
        switchFade.blendBypass();
    if (switchFade.isSilent())
        putRequestedSwitchesInForce();
}

void TessivarProcessor::putRequestedSwitchesInForce()
{
    const auto requested = readRequestedSwitches();
    if (requested.movesTheWholeOutput (switchesInForce))
        switchFadeCoversDry = true;
    if (requested.bypass != switchesInForce.bypass)
        switchFade.blendBypass();
    if (! switchesJustPutInForce)
        switchesBeforeChange = switchesInForce;
    switchesInForce = requested;
    switchesJustPutInForce = true;
    // The host-rate filters only see the wet share, which has faded out: what
    // they still hold of it, under a corner or Q the change may move, would
    // ring into the fade-in.
    for (auto* filters : { &lpfFilters, &hostHpfFilters })
        for (auto& filter : *filters)
            filter.reset();
}

template <typename Sample>
void TessivarProcessor::processChunkThroughSwitchFades (juce::AudioBuffer<Sample>& chunk)
{
    const int N = chunk.getNumSamples();
    if (N == 0)
    {
        processChunkImpl (chunk);
        return;
    }
    for (int start = 0; start < N;)
    {
        takeUpSwitchRequests (N - start);
        // The old settings run until the fade-out reaches silence; the rest of
        // the chunk runs on the new ones.
        int length = N - start;
        if (switchFade.isFalling() && ! switchFade.isSilent())
            length = juce::jmin (length, switchFade.samplesToSilence());
        if (length == N)
        {
            processChunkImpl (chunk);
        }
        else
        {
            juce::AudioBuffer<Sample> part (chunk.getArrayOfWritePointers(), chunk.getNumChannels(), start, length);
            processChunkImpl (part);
        }
        // At silence the requested settings take over; a switch moved and
        // back during the fade-out comes back the same way. Parked in the
        // bypass, silence is the steady state.
        if (switchFade.isSilent() && ! switchesJustPutInForce
            && (! switchesInForce.bypass || readRequestedSwitches() != switchesInForce))
            putRequestedSwitchesInForce();
        start += length;
    }
    publishFilterValues();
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

void TessivarProcessor::rebuildForOversamplingOrder (int order, bool underSwitchFade)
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
    const int reported = chainLatency();
    setLatencySamples (reported);
    // An order chosen while bypassed takes effect as the bypass is released,
    // under the crossfade from the bypass signal: that signal keeps the delay
    // it had until its share has gone, or it would jump in time (by up to 97
    // samples) in the middle of the crossfade.
    pendingBypassDelay = reported;
    if (! underSwitchFade || switchFade.bypassIsSilent())
        applyPendingBypassDelay();
    idleChainDelay.setDelay ((int) reported);
    dryDelay.setDelay ((int) reported);
    idleChainDelayDouble.setDelay ((int) reported);
    dryDelayDouble.setDelay ((int) reported);
    // What the latency delays held belongs to the old latency.
    clearLatencyDelays (BypassDelay::keep);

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

    switchSignature = -1;
    resetNeuralStateAfterDiscontinuity();
    if (underSwitchFade)
    {
        // The switch fade carries the whole output over the emptied paths.
        latencyPathsEmptied (false);
    }
    else
    {
        fadeCountdown = 4;
        latencyPathsEmptied (true);
    }
}

void TessivarProcessor::clearLatencyDelays (BypassDelay bypassDelayToo) noexcept
{
    if (bypassDelayToo == BypassDelay::clear)
    {
        bypassDelay.reset();
        bypassDelayDouble.reset();
    }
    idleChainDelay.reset();
    idleChainDelayDouble.reset();
    dryDelay.reset();
    dryDelayDouble.reset();
    wetPadDelayLine.reset();
    wetPadDelayLineDouble.reset();
}

void TessivarProcessor::applyPendingBypassDelay()
{
    if (pendingBypassDelay < 0)
        return;
    bypassDelay.setDelay (pendingBypassDelay);
    bypassDelayDouble.setDelay (pendingBypassDelay);
    pendingBypassDelay = -1;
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

    const auto& switches = switchesInForce;
    // A change that came through the switch fade: the output is silent (or
    // all bypass signal) at this chunk's start, and the fade holds it there
    // while the new settings' signal crosses the latency, then rises.
    const bool fadedChange = switchesJustPutInForce;
    switchesJustPutInForce = false;

    // The main bypass signal is the input delayed by the reported latency. Its
    // delay always listens, so that a crossfade into the bypass finds it full.
    auto& bypassLine = bypassDelayFor<Sample>();
    if (pendingBypassDelay >= 0 && switchFade.bypassIsSilent())
        applyPendingBypassDelay();
    const bool bypassed = switches.bypass;
    const bool fadeUsable = (int) switchGains.size() >= N;
    const bool steadyBypass = bypassed && bypassed == wasBypassed && (switchFade.isParkedInBypass() || ! fadeUsable) && ! fadedChange;
    const bool blendsBypass = switchFade.blendsBypass() && ! steadyBypass;
    auto& delayedInput = bypassSignalFor<Sample>();
    if (blendsBypass)
    {
        delayedInput.setSize (n, N, false, false, true);
        for (int c = 0; c < n; ++c)
            delayedInput.copyFrom (c, 0, chunk, c, 0, N);
        pushThroughDelay (bypassLine, delayedInput, n);
    }
    else if (! steadyBypass)
    {
        feedDelay (bypassLine, chunk, n);
    }

    // Main bypass.
    if (bypassed != wasBypassed)
    {
        wasBypassed = bypassed;
        switchSignature = -1;
        if (! fadedChange)
        {
            // Only while the fades after preparation run (the construction-time
            // bypass is left in the first chunk): a silent chunk, then a fade-in.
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
            switchFade.restAt (bypassed);
            switchFadeCoversDry = false;
            chunk.clear();
            return;
        }
        if (! bypassed)
        {
            // Back from the bypass: everything but the bypass delay missed the
            // audio meanwhile. The bypass signal carries on while they refill.
            resetNeuralStateAfterDiscontinuity();
            clearPathsThatMissedTheBypass (*this);
            // A bypass switched on again before an earlier release's crossfade
            // ended took the latency back to its signal's delay (below); the
            // chain's latency returns now, as at that release, unless an order
            // change below sets it anyway.
            const int requestedOrder = switches.oversamplingOrder;
            const bool orderChangeFollows = requestedOrder != oversamplingOrder
                                            && oversamplersByOrder[(size_t) requestedOrder] != nullptr;
            if (! orderChangeFollows && getLatencySamples() != chainLatency())
            {
                setLatencySamples (chainLatency());
                pendingBypassDelay = chainLatency();
            }
            latencyPathsEmptied (false);
        }
        else if (pendingBypassDelay >= 0)
        {
            // Switched on again before the release's crossfade ended: the
            // bypass signal, still heard, keeps the delay it has, and the
            // latency reported is that delay until the next release.
            setLatencySamples (bypassLine.getDelay());
            pendingBypassDelay = -1;
        }
    }
    if (bypassed)
    {
        if (steadyBypass)
        {
            // The delay the bypass signal has, which may be another order's
            // (see above); none at 1x.
            if (bypassLine.getDelay() > 0)
                pushThroughDelay (bypassLine, chunk, n);
        }
        else
        {
            // Crossfaded into the bypass: the processed share has gone.
            switchFade.advance (switchGains.data(), switchBypassGains.data(), N);
            for (int c = 0; c < n; ++c)
            {
                auto* out = chunk.getWritePointer (c);
                const auto* in = delayedInput.getReadPointer (c);
                for (int k = 0; k < N; ++k)
                    out[k] = (Sample) switchBypassGains[(size_t) k] * in[k];
            }
        }
        for (int c = 0; c < 2; ++c)
        {
            inputRmsLevel[c].store (0.0f, std::memory_order_relaxed);
            outputRmsLevel[c].store (0.0f, std::memory_order_relaxed);
        }
        return;
    }

    // Oversampling order.
    const int requested = switches.oversamplingOrder;
    if (requested != oversamplingOrder && oversamplersByOrder[(size_t) requested] != nullptr)
    {
        if (! fadedChange)
        {
            rebuildForOversamplingOrder (requested, false);
            chunk.clear();
            return;
        }
        // Under the switch fade the output is silent here already; the fade
        // holds it while the new order's paths fill.
        rebuildForOversamplingOrder (requested, true);
    }

    // Changes after which the networks' memories no longer fit the signal:
    // histories of the other polarity, of a stage or pattern that has not run
    // for a while, of another model or rate, or of the moment the bypass
    // began. They start empty (a bypass release and an order change have
    // emptied them already), and the chain's input ramps in from their
    // silence instead of stepping into it: every dilated layer would replay
    // such a step later, up to its whole receptive field after the change.
    if (fadedChange)
    {
        const auto& was = switchesBeforeChange;
        const bool emptiedAlready = was.bypass != switches.bypass || was.oversamplingOrder != switches.oversamplingOrder;
        const bool historiesStale = was.invertPolarity != switches.invertPolarity || was.tubeBypass != switches.tubeBypass
                                    || was.transBypass != switches.transBypass || was.transPattern != switches.transPattern
                                    || was.modelMode != switches.modelMode || was.standardMode != switches.standardMode;
        if (historiesStale && ! emptiedAlready)
            resetNeuralStateAfterDiscontinuity();
        if (historiesStale || emptiedAlready)
        {
            // A new model mode takes over here, not in the chain, so that
            // its restart too ends at rest.
            bool standard = switches.standardMode;
            applyModelModeChange (effectiveModelMode (standard));
            restoreNetworksAtRest();
            chainInputFadeIn.start (0, switchFadeLength());
        }
    }

    // Chunk values.
    const Sample polarity = switches.invertPolarity ? Sample (-1) : Sample (1);
    const auto trimGains = readTrimGains();
    const float d = rawValue (tubeDriveParam) / 100.0f;
    const float t = rawValue (transToleranceParam) / 100.0f;
    const bool lpfOn = switches.lpfOn;
    const bool hpfOn = switches.hpfOn;
    const bool loudnessOn = isOn (loudnessMatchParam);
    const bool compensateOn = isOn (compensateGainParam);
    const float mix = rawValue (dryWetParam, 100.0f) / 100.0f;
    const bool delta = switches.deltaMonitor;
    const bool tubeActive = tubeStageAvailable() && ! switches.tubeBypass;
    const bool transActive = transStageAvailable() && ! switches.transBypass;
    const bool clipActive = ! switches.clipBypass;

    // Switch signature. The switch fade has already carried the output over
    // any change; what remains is state that belongs to one setting only.
    const int signature = (switches.tubeBypass ? 1 << 0 : 0) | (switches.transBypass ? 1 << 1 : 0)
                          | (switches.clipBypass ? 1 << 2 : 0) | (switches.hysteresisBypass ? 1 << 3 : 0)
                          | (switches.lowShelfBypass ? 1 << 4 : 0) | (switches.highShelfBypass ? 1 << 5 : 0)
                          | (lpfOn ? 1 << 6 : 0) | (hpfOn ? 1 << 7 : 0) | (switches.hpfTight ? 1 << 8 : 0)
                          | (switches.clipperPos ? 1 << 9 : 0) | (switches.transPattern ? 1 << 10 : 0)
                          | (switches.standardMode ? 1 << 11 : 0) | (switches.expansionMidSide ? 1 << 12 : 0)
                          | (switches.clipPostOutput ? 1 << 14 : 0) | (switches.invertPolarity ? 1 << 15 : 0)
                          | (delta ? 1 << 16 : 0) | ((switches.modelMode & 7) << 17)
                          | (switches.lowShelfPreTrans ? 1 << 20 : 0) | (switches.highShelfPreTrans ? 1 << 21 : 0)
                          | ((juce::jlimit (0, 2, switches.lpfScale) & 3) << 22) | ((switches.subLpfPoles & 3) << 24);
    if (switchSignature != -1 && switchSignature != signature)
    {
        // The clipper's bypass delay is only fed while the clipper is out, and
        // its previous inputs belong to its old place: cleared at every move,
        // so that the fade-in never replays them.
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
    inputGain.setTargetValue (trimGains.input);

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
    const int lpfScale = switches.lpfScale;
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
    const bool hpfTight = switches.hpfTight;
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
    const bool active = tubeActive || transActive || clipActive || ! switches.lowShelfBypass || ! switches.highShelfBypass;
    const float outputGain = trimGains.output;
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
        if (fadedChange)
        {
            restoreNetworksAtRest();
            chainInputFadeIn.start (0, switchFadeLength());
        }
    }
    chainWasActive = active;

    if (active)
    {
        hostOutputGainSmoother.setCurrentAndTargetValue (outputGain);
        // The idle path's latency delay keeps listening to the chain's input,
        // so that switching to idle later continues from the current signal.
        if (oversamplingOrder >= 1)
            feedDelay (idleChainDelayFor<Sample>(), chunk, n);
        chainInputFadeIn.apply (chunk.getArrayOfWritePointers(), n, N);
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
        chainInputFadeIn.skip (N);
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

    // The switch fade. A change takes effect inside the chain, the latency
    // delays or the input stage, so its step reaches the output up to one
    // latency after this point: the silence lasts that long before the rise.
    if (fadedChange)
        switchFade.rise (getLatencySamples());
    const bool switchFading = fadeUsable && ! switchFade.isAtRest();
    if (switchFading)
    {
        switchFade.advance (switchGains.data(), switchBypassGains.data(), N);
        for (int c = 0; c < n; ++c)
        {
            auto* wet = chunk.getWritePointer (c);
            for (int k = 0; k < N; ++k)
                wet[k] *= (Sample) switchGains[(size_t) k];
        }
        if (switchFadeCoversDry && dryCopied)
            for (int c = 0; c < n; ++c)
            {
                auto* dryShare = dry.getWritePointer (c);
                for (int k = 0; k < N; ++k)
                    dryShare[k] *= (Sample) switchGains[(size_t) k];
            }
        if (switchFade.isAtRest())
            switchFadeCoversDry = false;
    }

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
                              && rawValue (amplitudeLfoParam) > 0.01f && ! switches.tubeBypass);

    // Delta monitor or dry/wet.
    if (dryCopied)
    {
        if (delta)
        {
            const float level = clipActive ? 1.0f / juce::Decibels::decibelsToGain (rawValue (analogClipToneParam), -100.0f)
                                           : 1.0f;
            const int mask = (switches.tubeBypass ? 1 << 0 : 0) | (switches.transBypass ? 1 << 1 : 0)
                             | (switches.clipBypass ? 1 << 2 : 0) | (switches.hysteresisBypass ? 1 << 3 : 0)
                             | (switches.lowShelfBypass ? 1 << 4 : 0) | (switches.highShelfBypass ? 1 << 5 : 0)
                             | (hpfOn ? 1 << 6 : 0) | (lpfOn ? 1 << 7 : 0);
            // A stage moved under the switch fade needs no ramp of its own.
            if (mask != deltaStageMask && ! switchFading)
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

    // Into or out of the main bypass: the bypass signal takes the share the
    // processed output lacks.
    if (switchFading && blendsBypass)
        for (int c = 0; c < n; ++c)
        {
            auto* out = chunk.getWritePointer (c);
            const auto* in = delayedInput.getReadPointer (c);
            for (int k = 0; k < N; ++k)
                out[k] += (Sample) switchBypassGains[(size_t) k] * in[k];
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
template void TessivarProcessor::processChunkThroughSwitchFades<float> (juce::AudioBuffer<float>&);
template void TessivarProcessor::processChunkThroughSwitchFades<double> (juce::AudioBuffer<double>&);
template void TessivarProcessor::processChunkImpl<double> (juce::AudioBuffer<double>&);

void TessivarProcessor::designLowpass (double rate, float resonance)
{
    tubeLpfQ = resonanceQ (resonance, tubeLpfMaxQ);
    assignCoefficients (lpfFilters, lowpassDesign (rate, getLowpassCutoff (rate, switchesInForce.lpfScale), tubeLpfQ));
}

void TessivarProcessor::publishFilterValues() noexcept
{
    // The host rate as the oversampled rate gives it, so the two always
    // belong together (a test may prepare without the host's rate details).
    FilterValues values;
    values.oversampledRate = oversampledRate;
    values.hostRate = oversampledRate / (double) (1 << juce::jlimit (0, 2, oversamplingOrder));
    values.lowpassQ = tubeLpfQ;
    values.highpassFrequency = lastHpfTight ? tubeHpfFrequency : xfmrHpfFrequency;
    values.highpassQ = lastHpfTight ? tubeHpfQ : xfmrHpfQ;
    publishedFilterValues.publish (values);
}

void TessivarProcessor::designHighpass (BiquadFilter (&filters)[2], double rate, float resonance)
{
    // "hpfTight" takes the tube stage's corner and Q range instead of the transformer's.
    float& q = lastHpfTight ? tubeHpfQ : xfmrHpfQ;
    q = resonanceQ (resonance, lastHpfTight ? tubeHpfMaxQ : xfmrHpfMaxQ);
    assignCoefficients (filters, highpassDesign (rate, lastHpfTight ? tubeHpfFrequency : xfmrHpfFrequency, q));
}
