// The per-sample chain at the oversampled rate: tube stage with analog
// expansion, pre-transformer shelves, transformer stage, core hysteresis,
// post-transformer shelves, clipper, high-pass, output gain and alignment.

#include "processor/TessivarProcessor.h"
#include "dsp/ClipperShape.h"
#include "dsp/FilterDesigns.h"
#include "dsp/SoftClip.h"

#include <cmath>

namespace
{
// +2 dB: with the "-18 dBFS = +4 dBu" reference the curves and networks see
// the signal 2 dB lower and the output is scaled back by the same factor.
constexpr double referenceScaleAtMinus18 = 1.2589254;
constexpr double networkFloor = 1.0e-15;
constexpr double clipStepThreshold = 1.0e-5;

// Network outputs below 1e-15 are set to 0 (after the residual is added).
// Tested in the precision of the path, so the double chain keeps the dry
// share of a residual network at full precision.
inline double flushTiny (double y)
{
    return std::abs (y) < networkFloor ? 0.0 : y;
}
} // namespace

void TessivarProcessor::processAnalogChain (juce::dsp::AudioBlock<float>& block, float outputGain, float tubeAmount,
                                            float transAmount)
{
    processAnalogChainImpl (block, outputGain, tubeAmount, transAmount);
}

void TessivarProcessor::processAnalogChain (juce::dsp::AudioBlock<double>& block, float outputGain, float tubeAmount,
                                            float transAmount)
{
    processAnalogChainImpl (block, outputGain, tubeAmount, transAmount);
}

// The ceiling maps 0..100 onto -12..0 dB, the character moves the knee from
// -6 dB to a hard clip, the symmetry lowers the negative half by up to 1/1.1.
ClipperShape TessivarProcessor::readClipperShape() const
{
    const float character = muteClipCh.load (std::memory_order_relaxed) ? 0.0f : rawValue (analogClipCharParam);
    const float symmetry = muteClipSym.load (std::memory_order_relaxed) ? 0.0f : rawValue (clipSymmetryParam);
    return clipperShapeFor (rawValue (analogClipCeilParam), character, symmetry, rawValue (analogClipToneParam),
                            clipBiasMode.load (std::memory_order_relaxed));
}

int TessivarProcessor::effectiveModelMode (bool& standard) const
{
    int mode = switchesInForce.modelMode;
    if (isNonRealtime())
    {
        // An offline render may use another model than the one that runs in real time.
        const int bounce = bounceModel.load (std::memory_order_relaxed);
        struct Override
        {
            int mode;
            bool available;
        };
        const Override overrides[] = { { mode, false },
                                       { 1, filmBank.tubeLoaded },
                                       { 5, filmPlusBank.tubeLoaded },
                                       { 2, lstm32Bank.tubeLoaded },
                                       { 3, lstm64Bank.tubeLoaded },
                                       { 4, lstm96Bank.tubeLoaded },
                                       { 6, film10L8Bank.tubeLoaded } };
        if (bounce >= 1 && bounce <= 6 && overrides[bounce].available)
        {
            standard = false;
            return overrides[bounce].mode;
        }
    }
    return mode;
}

void TessivarProcessor::applyModelModeChange (int mode)
{
    int& last = isNonRealtime() ? lastModelModeOffline : lastModelModeRealtime;
    if (mode == last)
        return;
    // Every loaded network starts again from its rest on silence: found once
    // at load time, restored here, so a mode change costs a few copies
    // instead of thousands of network steps.
    restoreNetworksAtRest();
    last = mode;
}

template <typename Sample>
void TessivarProcessor::processAnalogChainImpl (juce::dsp::AudioBlock<Sample>& block, float outputGain,
                                                float tubeAmountIn, float transAmountIn)
{
    const int n = juce::jmin (2, (int) block.getNumChannels());
    const int N = (int) block.getNumSamples();
    Sample* channel[2] = { n > 0 ? block.getChannelPointer (0) : nullptr, n > 1 ? block.getChannelPointer (1) : nullptr };

    const Sample tubeAmount = (Sample) tubeAmountIn;
    const Sample transAmount = (Sample) transAmountIn;

    // Hysteresis and bloom only run on a fully wet, non-delta signal.
    const auto& switches = switchesInForce;
    const bool blocked = switches.deltaMonitor || rawValue (dryWetParam, 100.0f) < 99.5f;
    const float hysteresisAmount = (blocked || muteHyst.load (std::memory_order_relaxed)) ? 0.0f
                                                                                          : rawValue (hysteresisParam) / 10.0f;
    // The bloom is part of the hysteresis: with the amount at zero it fades
    // out with it rather than stopping where the amount's glide ends.
    float bloom = 0.0f;
    if (hysteresisAmount > 0.0f && ! switches.transBypass && ! switches.hysteresisBypass
        && ! muteBloom.load (std::memory_order_relaxed))
        bloom = rawValue (hysteresisBloomParam) / 10.0f;
    if (! (bloom > 0.0f))
        coreHysteresis.resetBloom();

    const float tubeCondition = rawValue (tubeDriveParam) / 100.0f;
    const float transCondition = rawValue (transToleranceParam) / 100.0f;
    const bool patternB = switches.transPattern;
    const float expansion = muteExpansion.load (std::memory_order_relaxed) ? 0.0f : rawValue (analogExpansionParam) / 100.0f;
    bool standard = switches.standardMode;

    const double referenceScale = refLevel.load (std::memory_order_relaxed) == 1 ? referenceScaleAtMinus18 : 1.0;

    const bool tubeActive = tubeAmount > (Sample) 0.001 || tubeAmountSmoother.getCurrentValue() > 0.001f;
    const bool transActive = transAmount > (Sample) 0.001 || transAmountSmoother.getCurrentValue() > 0.001f;

    const float transformerGain = patternB ? transCurvesB.interpolateByKey (transCurveNormsB, transCondition)
                                           : transCurvesA.interpolateByKey (transCurveNormsA, transCondition);

    const bool hpfOn = switches.hpfOn;
    const bool postOutput = switches.clipPostOutput;
    const bool postHpf = switches.clipperPos;
    const bool clipBypassed = switches.clipBypass;
    const bool hysteresisActive = ! switches.hysteresisBypass && transActive;
    const int subLpfPoles = switches.subLpfPoles;
    // A stage that stops running (its section switched out, behind the
    // switch fade) ends its bloom there, glide and memory included.
    if (! hysteresisActive)
        coreHysteresis.stopBloom();

    const ClipperShape shape = readClipperShape();

    tubeAmountSmoother.setTargetValue ((float) tubeAmount);
    transAmountSmoother.setTargetValue ((float) transAmount);
    expansionAmountSmoother.setTargetValue (expansion);
    hysteresisAmountSmoother.setTargetValue (hysteresisAmount);

    if (hysteresisActive)
        coreHysteresis.setLowpassFrequency ((1.0f + hysteresisAmount) * 63.2f);

    redesignShelvesIfMoved();

    outputGainSmoother.setTargetValue (outputGain);
    clipPreGainSmoother.setTargetValue (shape.preGain);
    clipPositiveScaleSmoother.setTargetValue (shape.positiveScale);
    clipNegativeScaleSmoother.setTargetValue (shape.negativeScale);
    clipNegativeCeilingSmoother.setTargetValue (shape.negativeCeiling);
    clipKneeSmoother.setTargetValue (shape.positiveKnee);
    clipNegativeKneeSmoother.setTargetValue (shape.negativeKnee);

    const bool midSide = switches.expansionMidSide;
    const int mode = effectiveModelMode (standard);
    applyModelModeChange (mode);

    const bool oversampled = oversamplingOrder >= 1;
    const int taps = compensationTaps;
    const int delay = compensationDelay;

    // Which networks run.
    // A FiLM bank runs over the whole block, so it also needs room for it:
    // the chunk processing never hands over more than the 4x-oversampled
    // prepared block that the banks were sized for, and a longer block falls
    // back to the 32-unit networks instead of reading past the outputs.
    const bool filmModes = mode == 1 || mode == 5 || mode == 6;
    auto filmStageUsable = [&] (bool transformer)
    {
        auto usable = [&] (const auto& bank) { return (transformer ? bank.transLoaded : bank.tubeLoaded) && N <= bank.preparedFrames(); };
        return mode == 1 ? usable (filmBank) : mode == 5 ? usable (filmPlusBank) : usable (film10L8Bank);
    };
    const bool filmTube = tubeActive && ! standard && filmModes && filmStageUsable (false);
    bool filmTrans = transActive && ! standard && filmModes && filmStageUsable (true);

    // A FiLM stage that broke down restarts its bank's histories once per
    // call: the outputs of this block are computed already, and clearing a
    // few megabytes of history for every bad sample would stall the thread.
    bool filmBankRestarted = false;
    auto restartFilmBank = [&]
    {
        if (filmBankRestarted)
            return;
        filmBankRestarted = true;
        if (mode == 1)
            resetFilmHybridState();
        else if (mode == 5)
            resetFilmHybridPlusState();
        else
            resetFilmHybridMinusState();
    };
    const int lstmSize = (mode == 3 && lstm64Bank.tubeLoaded) ? 64 : (mode == 4 && lstm96Bank.tubeLoaded) ? 96 : 32;
    const int lstmTransSize = (mode == 3 && lstm64Bank.transLoaded) ? 64 : (mode == 4 && lstm96Bank.transLoaded) ? 96 : 32;
    const float expansionNorm = expansionDiffCurve.normFactor;

    // ---- Tube pass ----
    bool blockEncoded = false;
    float filmTubeNorm = 1.0f;
    // The networks answer silence with a small offset of their own (about
    // -66 dBFS, depending on the conditioning); taken off, silence in stays
    // silence out, and the filters after a restart see no step.
    float filmTubeRest = 0.0f;
    const double lstmTubeRest = tubeLstmRestOutput (lstmSize, tubeCondition);
    const float* filmTubeOutput[2] = { nullptr, nullptr };
    if (filmTube)
    {
        if (midSide && n == 2 && expansionAmountSmoother.getCurrentValue() > 0.001f)
        {
            for (int i = 0; i < N; ++i)
            {
                const Sample l = channel[0][i], r = channel[1][i];
                channel[0][i] = (Sample) 0.5 * (l + r);
                channel[1][i] = (Sample) 0.5 * (l - r);
            }
            blockEncoded = true;
        }
        runFilmTube (mode, channel, N, n, (float) referenceScale, tubeCondition, filmTubeOutput, filmTubeNorm, filmTubeRest);
    }

    const double tubeScale = referenceScale;
    for (int i = 0; i < N; ++i)
    {
        const float a = tubeAmountSmoother.getNextValue();
        const float e = expansionAmountSmoother.getNextValue();
        const bool encodeThisSample = ! filmTube && midSide && tubeActive && n == 2 && e > 0.001f;
        if (encodeThisSample)
        {
            const Sample l = channel[0][i], r = channel[1][i];
            channel[0][i] = (Sample) 0.5 * (l + r);
            channel[1][i] = (Sample) 0.5 * (l - r);
        }
        const int expansionChannel = midSide ? (n == 2 ? 1 : -1) : 0;

        // Networks of both channels step together.
        float network[2] = { 0.0f, 0.0f };
        double networkScale = 1.0;
        bool networkResidual = false;
        if (tubeActive && ! standard && ! filmTube)
            stepTubeLstm (lstmSize, channel, i, n, referenceScale, tubeCondition, network, networkScale, networkResidual);

        for (int j = 0; j < n; ++j)
        {
            double x = (double) channel[j][i];
            bool stageDelayed = false;
            if (tubeActive)
            {
                double y;
                double expansionScale;
                if (standard)
                {
                    const float u = (float) (x / tubeScale);
                    if (oversampled)
                    {
                        y = tubeScale * tubeCurves.processAntiderivative (u, tubeCurvePrevInput[j], tubeCondition, tubeCurveMemory[j]);
                    }
                    else
                    {
                        y = tubeScale * tubeCurves.lookup (u, tubeCondition);
                    }
                    expansionScale = tubeScale * expansionNorm;
                }
                else if (filmTube)
                {
                    const double s = referenceScale * filmTubeNorm;
                    y = flushTiny (x + s * ((double) filmTubeOutput[j][i] - (double) filmTubeRest));
                    expansionScale = s;
                }
                else
                {
                    y = networkScale * ((double) network[j] - lstmTubeRest);
                    if (networkResidual)
                        y += x;
                    y = flushTiny (y);
                    expansionScale = networkScale;
                }

                if (j == expansionChannel && e > 0.001f)
                {
                    const double v = x / expansionScale;
                    y += e * (0.047 * v - 0.014 * v * v);
                }

                if (standard && oversampled)
                {
                    tubeCurvePrevInput[j] = (float) (x / tubeScale);
                    if (taps >= 1)
                        y = tubeFirHistory[j].process (y, taps, compensationFir);
                    if (delay >= 1)
                    {
                        x = tubeDryDelay[j].process (x, delay);
                        stageDelayed = true;
                    }
                }

                if (! std::isfinite (y))
                {
                    // A stage that breaks down starts again from rest and is
                    // silent for this sample rather than poisoning the chain.
                    resetTubeStage (j);
                    if (filmTube)
                        restartFilmBank();
                    y = 0.0;
                    x = 0.0;
                }
                x = x * (1.0 - a) + a * y;
            }
            if (oversampled && delay >= 1 && ! stageDelayed)
                x = tubeDryDelay[j].process (x, delay);
            channel[j][i] = (Sample) x;
        }

        if ((encodeThisSample || blockEncoded) && n == 2)
        {
            const Sample m = channel[0][i], s = channel[1][i];
            channel[0][i] = m + s;
            channel[1][i] = m - s;
        }
    }

    // ---- Shelves before the transformer ----
    const bool lowShelfOn = ! switches.lowShelfBypass;
    const bool highShelfOn = ! switches.highShelfBypass;
    const bool lowPre = lowShelfOn && switches.lowShelfPreTrans;
    const bool highPre = highShelfOn && switches.highShelfPreTrans;
    // A shelf or high-pass that is out ends its glide at once; one that runs
    // steps its design every 8 samples while its glide moves.
    const auto designLow = [this] (float gainDb) { designLowShelf (gainDb); };
    const auto designHigh = [this] (float gainDb) { designHighShelf (gainDb); };
    const auto designChainHighpass = [this] (float resonance) { designHighpass (hpfFilters, oversampledRate, resonance); };
    if (! lowShelfOn)
        lowShelfGainGlide.finish (designLow);
    if (! highShelfOn)
        highShelfGainGlide.finish (designHigh);
    if (! hpfOn)
        hpfResonanceGlide.finish (designChainHighpass);
    if (lowPre || highPre)
    {
        const bool gliding = (lowPre && lowShelfGainGlide.isMoving()) || (highPre && highShelfGainGlide.isMoving());
        const int piece = gliding ? FilterGlide::designInterval : juce::jmax (1, N);
        for (int start = 0; start < N; start += piece)
        {
            const int end = juce::jmin (N, start + piece);
            if (lowPre && lowShelfGainGlide.isMoving())
                designLowShelf (lowShelfGainGlide.advance (end - start));
            if (highPre && highShelfGainGlide.isMoving())
                designHighShelf (highShelfGainGlide.advance (end - start));
            for (int j = 0; j < n; ++j)
                for (int i = start; i < end; ++i)
                {
                    double x = (double) channel[j][i];
                    if (lowPre)
                        x = lowShelfFilters[j].processSample (x);
                    if (highPre)
                        x = highShelfFilters[j].processSample (x);
                    channel[j][i] = (Sample) x;
                }
        }
    }

    // ---- Transformer pass ----
    float filmTransNorm = 1.0f;
    float filmTransRest = 0.0f;
    const double lstmTransRest = transformerLstmRestOutput (lstmTransSize, patternB, transCondition);
    const float* filmTransOutput[2] = { nullptr, nullptr };
    if (filmTrans)
    {
        runFilmTransformer (mode, channel, N, n, (float) referenceScale, transCondition, patternB, filmTransOutput, filmTransNorm, filmTransRest);
        // Without outputs for every channel the stage runs on the 32-unit networks.
        for (int c = 0; c < n; ++c)
            filmTrans = filmTrans && filmTransOutput[c] != nullptr;
    }

    const auto& transCurves = patternB ? transCurvesB : transCurvesA;
    float clipReduction[2] = { 0.0f, 0.0f };
    const bool lowPostGlides = lowShelfOn && ! lowPre && lowShelfGainGlide.isMoving();
    const bool highPostGlides = highShelfOn && ! highPre && highShelfGainGlide.isMoving();
    const bool loopGlides = lowPostGlides || highPostGlides || (hpfOn && hpfResonanceGlide.isMoving());
    for (int i = 0; i < N; ++i)
    {
        if (loopGlides && i % FilterGlide::designInterval == 0)
        {
            const int length = juce::jmin (FilterGlide::designInterval, N - i);
            if (lowPostGlides && lowShelfGainGlide.isMoving())
                designLowShelf (lowShelfGainGlide.advance (length));
            if (highPostGlides && highShelfGainGlide.isMoving())
                designHighShelf (highShelfGainGlide.advance (length));
            if (hpfOn && hpfResonanceGlide.isMoving())
                designChainHighpass (hpfResonanceGlide.advance (length));
        }
        const float t = transAmountSmoother.getNextValue();
        const float hs = hysteresisAmountSmoother.getNextValue();
        // after the amount reaches zero the stage runs on until its bloom has faded
        const bool runHysteresis = hysteresisActive && (hs > 0.0f || coreHysteresis.isBloomFading());
        const double G = (double) outputGainSmoother.getNextValue();
        ClipperShape current;
        current.preGain = clipPreGainSmoother.getNextValue();
        current.positiveScale = clipPositiveScaleSmoother.getNextValue();
        current.negativeScale = clipNegativeScaleSmoother.getNextValue();
        current.negativeCeiling = clipNegativeCeilingSmoother.getNextValue();
        current.positiveKnee = clipKneeSmoother.getNextValue();
        current.negativeKnee = clipNegativeKneeSmoother.getNextValue();

        float network[2] = { 0.0f, 0.0f };
        double networkScale = 1.0;
        bool networkResidual = false;
        if (transActive && ! standard && ! filmTrans)
            stepTransformerLstm (lstmTransSize, patternB, channel, i, n, referenceScale, transCondition, network,
                                 networkScale, networkResidual);

        for (int k = 0; k < n; ++k)
        {
            double x = (double) channel[k][i];
            bool stageDelayed = false;
            if (transActive)
            {
                double y;
                if (standard)
                {
                    const float u = (float) (x / referenceScale);
                    if (oversampled)
                    {
                        y = referenceScale * transCurves.processAntiderivative (u, transCurvePrevInput[k], transCondition, transCurveMemory[k]);
                        transCurvePrevInput[k] = u;
                        if (taps >= 1)
                            y = transFirHistory[k].process (y, taps, compensationFir);
                        if (delay >= 1)
                        {
                            x = transDryDelay[k].process (x, delay);
                            stageDelayed = true;
                        }
                    }
                    else
                    {
                        y = referenceScale * transCurves.lookup (u, transCondition);
                    }
                }
                else if (filmTrans)
                {
                    y = flushTiny (x + referenceScale * (double) filmTransNorm
                                           * ((double) filmTransOutput[k][i] - (double) filmTransRest));
                    y *= transformerGain;
                }
                else
                {
                    y = networkScale * ((double) network[k] - lstmTransRest);
                    if (networkResidual)
                        y += x;
                    y = flushTiny (y);
                    y *= transformerGain;
                }
                if (! std::isfinite (y))
                {
                    resetTransformerStage (k);
                    if (filmTrans)
                        restartFilmBank();
                    y = 0.0;
                    x = 0.0;
                }
                x = x * (1.0 - t) + t * y;
            }
            if (oversampled && delay >= 1 && ! stageDelayed)
                x = transDryDelay[k].process (x, delay);

            if (runHysteresis)
                x = (double) coreHysteresis.processSample (k, (float) x, hs, bloom, subLpfPoles, n);

            if (lowShelfOn && ! lowPre)
                x = lowShelfFilters[k].processSample (x);
            if (highShelfOn && ! highPre)
                x = highShelfFilters[k].processSample (x);

            if (clipBypassed && oversampled && delay >= 1)
                x = clipBypassDelay[k].process (x, delay);

            auto clip = [&] (double v, double& prev, CompensationFirHistory& history, SoftClipIntegralMemory& memory)
            {
                const double w = v * current.preGain;
                double y;
                if (! oversampled)
                {
                    y = softClip (w, current.positiveKnee, current.negativeKnee, current.negativeCeiling);
                }
                else
                {
                    const double d = w - prev;
                    if (std::abs (d) > clipStepThreshold)
                    {
                        const double kp = current.positiveKnee, kn = current.negativeKnee, cn = current.negativeCeiling;
                        const double integral = softClipIntegral (w, kp, kn, cn);
                        y = (integral - memory.integralAt (prev, kp, kn, cn)) / d;
                        memory.remember (w, kp, kn, cn, integral);
                    }
                    else
                        y = softClip ((w + prev) * 0.5, current.positiveKnee, current.negativeKnee, current.negativeCeiling);
                    if (taps >= 1)
                        y = history.process (y, taps, compensationFir);
                }
                const float wf = (float) w;
                // Between the knees the clipper passes w unchanged: no reduction to record.
                const bool pastAKnee = w > current.positiveKnee || -w > current.negativeKnee;
                if (pastAKnee && std::abs (wf) > 1.0e-6f)
                {
                    const float shaped = (float) softClip (w, current.positiveKnee, current.negativeKnee, current.negativeCeiling);
                    clipReduction[k] = juce::jmax (clipReduction[k], juce::jmax (0.0f, (std::abs (wf) - std::abs (shaped)) / std::abs (wf)));
                }
                prev = w;
                return y >= 0.0 ? y * current.positiveScale : y * current.negativeScale;
            };

            if (! postOutput && ! clipBypassed && ! postHpf)
                x = clip (x, clipPrevInput[k], clipFirHistory[k], clipIntegralMemory[k]);
            if (hpfOn)
                x = hpfFilters[k].processSample (x);
            double out;
            if (! postOutput && ! clipBypassed && postHpf)
            {
                x = clip (x, clipPrevInput[k], clipFirHistory[k], clipIntegralMemory[k]);
                out = x * G;
            }
            else
            {
                out = x * G;
                if (postOutput && ! clipBypassed)
                    out = clip (out, clipPostOutputPrevInput[k], clipPostOutputFirHistory[k], clipPostOutputIntegralMemory[k]);
            }

            if (! std::isfinite (out))
            {
                resetChannelFilters (k);
                out = 0.0;
            }
            if (alignmentPad >= 1)
                out = alignmentDelay[k].process (out, alignmentPad);
            channel[k][i] = (Sample) out;
        }
    }

    for (int c = 0; c < n; ++c)
        if (clipReduction[c] > clipReductionHold[c].load (std::memory_order_relaxed))
            clipReductionHold[c].store (clipReduction[c], std::memory_order_relaxed);
}

void TessivarProcessor::redesignShelvesIfMoved()
{
    // A move of more than 0.05 dB glides over 20 ms, designed along the way
    // in the sample loops; after a preparation or an oversampling change (the
    // caches at -999) the shelves take the gain at once.
    const auto follow = [] (FilterGlide& glide, float& cache, float gainDb)
    {
        glide.moveTo (gainDb, cache < -900.0f);
        cache = gainDb;
        return ! glide.isMoving();
    };
    const float lowGain = rawValue (lowShelfGainParam);
    if (std::abs (lowGain - lowShelfGainCache) > 0.05f && follow (lowShelfGainGlide, lowShelfGainCache, lowGain))
        designLowShelf (lowGain);
    const float highGain = rawValue (highShelfGainParam);
    if (std::abs (highGain - highShelfGainCache) > 0.05f && follow (highShelfGainGlide, highShelfGainCache, highGain))
        designHighShelf (highGain);
}

// Corner and Q rules of both shelves in FilterDesigns.h, shared with the EQ display.
void TessivarProcessor::designLowShelf (float gainDb)
{
    designShelf (lowShelfFilters, lowShelfDesign (oversampledRate, gainDb));
}

void TessivarProcessor::designHighShelf (float gainDb)
{
    designShelf (highShelfFilters, highShelfDesign (oversampledRate, gainDb));
}

template void TessivarProcessor::processAnalogChainImpl<float> (juce::dsp::AudioBlock<float>&, float, float, float);
template void TessivarProcessor::processAnalogChainImpl<double> (juce::dsp::AudioBlock<double>&, float, float, float);
