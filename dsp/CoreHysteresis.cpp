#include "dsp/CoreHysteresis.h"

#include <cmath>

namespace
{
constexpr double attackSeconds = 0.0002;     // 0.2 ms: the envelope catches each band peak
constexpr double releaseSeconds = 0.002;     // 2 ms: and lets go well within a 63 Hz half cycle
constexpr double directionSeconds = 0.0005;  // 0.5 ms glide of the sign flip, so it does not click
constexpr float twoPi = 6.2831855f;

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<double>;

double sanitisedRate (double sampleRate) noexcept
{
    // A host that reports no rate would leave every coefficient at inf or NaN.
    return (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
}
} // namespace

//==============================================================================
CoreHysteresis::BloomAllpass::BloomAllpass()
{
    prepare (44100.0);
}

void CoreHysteresis::BloomAllpass::prepare (double sampleRate)
{
    sampleRate = sanitisedRate (sampleRate);
    invSampleRate = 1.0 / sampleRate;
    this->sampleRate = sampleRate;
    maxCornerHz = maxCornerRatio * sampleRate;
    minCornerHz = juce::jmin (restCornerHz, maxCornerHz);

    cutoff.reset (sampleRate, smoothingSeconds);
    cutoff.setCurrentAndTargetValue (restCornerHz);
    lastCutoff = -1.0;
    clear();
}

void CoreHysteresis::BloomAllpass::clear() noexcept
{
    x1 = 0.0;
    y1 = 0.0;
    lastCutoff = -1.0;
}

double CoreHysteresis::BloomAllpass::nextCorner (double targetHz) noexcept
{
    // jlimit lets NaN through; a NaN target keeps the old one instead.
    if (! std::isnan (targetHz))
        cutoff.setTargetValue (juce::jlimit (minCornerHz, maxCornerHz, targetHz));
    return cutoff.getNextValue();
}

double CoreHysteresis::BloomAllpass::filter (double x) noexcept
{
    const auto y = coefficient * x + x1 - coefficient * y1;
    x1 = x;
    y1 = y;
    return y;
}

double CoreHysteresis::BloomAllpass::processSample (double x, double targetHz) noexcept
{
    const auto fc = nextCorner (targetHz);

    // tan() only when the corner moved audibly: it barely moves between samples.
    if (std::abs (fc - lastCutoff) > 0.01)
    {
        lastCutoff = fc;
        const auto t = std::tan (juce::MathConstants<double>::pi * fc * invSampleRate);
        coefficient = (t - 1.0) / (t + 1.0);
    }

    return filter (x);
}

double CoreHysteresis::BloomAllpass::processSample (double x, double targetHz, double presence) noexcept
{
    if (presence >= 1.0)
        return processSample (x, targetHz);

    const auto fc = nextCorner (targetHz);
    // At half the rate tan() is infinite and the coefficient exactly 1: y = x.
    // In between, the corner falls geometrically, an even pace in octaves.
    if (presence <= 0.0)
    {
        coefficient = 1.0;
    }
    else
    {
        const auto halfRate = 0.5 * sampleRate;
        const auto corner = halfRate * std::pow (fc / halfRate, presence);
        const auto t = std::tan (juce::MathConstants<double>::pi * corner * invSampleRate);
        coefficient = (t - 1.0) / (t + 1.0);
    }
    lastCutoff = -1.0;   // the fully engaged step designs afresh
    return filter (x);
}

//==============================================================================
CoreHysteresis::CoreHysteresis()
    : highPassCoefficients (new Coefficients (ArrayCoefficients::makeHighPass (44100.0, bandHighPassHz))),
      lowPassCoefficients (new Coefficients (ArrayCoefficients::makeLowPass (44100.0, (double) bandLowPassHz)))
{
    for (int c = 0; c < maxChannels; ++c)
    {
        // Assigning second-order coefficients and resetting sizes each filter's state once, here.
        highPass1[(size_t) c].coefficients = highPassCoefficients;
        highPass2[(size_t) c].coefficients = highPassCoefficients;
        lowPass1[(size_t) c].coefficients = lowPassCoefficients;
        lowPass2[(size_t) c].coefficients = lowPassCoefficients;
    }

    prepare (44100.0, maxChannels);
}

void CoreHysteresis::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = sanitisedRate (newSampleRate);
    invSampleRate = 1.0 / sampleRate;
    // Both channels always keep their state: a mono-in, stereo-out layout feeds
    // two processed channels even when the processor has one input.
    numChannels = juce::jlimit (1, maxChannels, newNumChannels);

    const auto fs = static_cast<float> (sampleRate);
    attackCoef = 1.0f - std::exp (-1.0f / (fs * static_cast<float> (attackSeconds)));
    releaseCoef = 1.0f - std::exp (-1.0f / (fs * static_cast<float> (releaseSeconds)));
    directionCoef = std::exp (-1.0f / (fs * static_cast<float> (directionSeconds)));

    // In place: the coefficient objects keep their storage, so the filters' sizes
    // stay as allocated at construction.
    *highPassCoefficients = ArrayCoefficients::makeHighPass (sampleRate, bandHighPassHz);
    *lowPassCoefficients = ArrayCoefficients::makeLowPass (sampleRate, (double) bandLowPassHz);
    // Match the one-pole sub-LPF to that design until the chain asks for another corner.
    subLpfCoef = 1.0f - std::exp (-twoPi * bandLowPassHz / fs);
    lowpassHz = -1.0f;   // the next setLowpassFrequency always redesigns

    for (auto& bloom : bloomFilters)
        bloom.prepare (sampleRate);
    for (auto& presence : bloomPresence)
    {
        presence.reset (sampleRate, BloomAllpass::smoothingSeconds);
        presence.setCurrentAndTargetValue (0.0f);
    }

    reset();
}

void CoreHysteresis::clearChannel (int c) noexcept
{
    auto& s = state[(size_t) c];
    s.direction = 1.0f;
    s.directionTarget = 1.0f;
    s.prevBand = 0.0f;
    s.envelope = 0.0f;
    s.gate = false;
    s.subLpf.fill (0.0f);

    highPass1[(size_t) c].reset();
    highPass2[(size_t) c].reset();
    lowPass1[(size_t) c].reset();
    lowPass2[(size_t) c].reset();

    bloomFilters[(size_t) c].clear();
}

void CoreHysteresis::reset() noexcept
{
    for (int c = 0; c < maxChannels; ++c)
        clearChannel (c);
}

void CoreHysteresis::resetBloom() noexcept
{
    for (size_t c = 0; c < bloomFilters.size(); ++c)
        if (bloomPresence[c].getCurrentValue() <= 0.0f && ! bloomPresence[c].isSmoothing())
            bloomFilters[c].clear();
}

bool CoreHysteresis::isBloomFading() const noexcept
{
    for (const auto& presence : bloomPresence)
        if (presence.getCurrentValue() > 0.0f)
            return true;
    return false;
}

void CoreHysteresis::stopBloom() noexcept
{
    for (size_t c = 0; c < bloomFilters.size(); ++c)
    {
        bloomPresence[c].setCurrentAndTargetValue (0.0f);
        bloomFilters[c].clear();
    }
}

void CoreHysteresis::setLowpassFrequency (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    // Keep the corner inside the design range of the bilinear biquad.
    hz = juce::jlimit (1.0f, static_cast<float> (0.45 * sampleRate), hz);

    if (std::abs (hz - lowpassHz) < 0.1f)
        return;

    lowpassHz = hz;
    // Rewritten in place: no new coefficient object on the audio thread.
    *lowPassCoefficients = ArrayCoefficients::makeLowPass (sampleRate, (double) hz);
    subLpfCoef = 1.0f - std::exp (-twoPi * hz / static_cast<float> (sampleRate));
}

float CoreHysteresis::processSample (int channel, float x, float amount, float bloom,
                                     int subLpfPoles, int blockChannels) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return x;

    const auto c = (size_t) channel;
    auto& s = state[c];

    auto bandWide = highPass1[c].processSample ((double) x);
    bandWide = highPass2[c].processSample (bandWide);
    bandWide = lowPass1[c].processSample (bandWide);
    bandWide = lowPass2[c].processSample (bandWide);
    const auto band = static_cast<float> (bandWide);

    if (! std::isfinite (band))
    {
        // An inf or NaN input would stay in the band filters' memory for good and
        // silence the stage; drop this channel's state and pass the sample on.
        clearChannel (channel);
        return x;
    }

    if (channel != 0 && blockChannels != 1)
        s.directionTarget = state[0].directionTarget;   // channel 0 ran first for this sample
    else if (band < 0.0f && s.prevBand >= 0.0f)
        s.directionTarget = -s.directionTarget;

    s.prevBand = band;
    s.direction += (1.0f - directionCoef) * (s.directionTarget - s.direction);

    const auto magnitude = std::abs (band);
    auto h = s.direction * magnitude;   // the sign flips once per band cycle: a sub-octave

    if (subLpfPoles >= 1)
    {
        const auto k = subLpfCoef;
        s.subLpf[0] += (h - s.subLpf[0]) * k;
        s.subLpf[1] += (s.subLpf[0] - s.subLpf[1]) * k;
        h = s.subLpf[1];

        if (subLpfPoles >= 2)
        {
            s.subLpf[2] += (h - s.subLpf[2]) * k;
            s.subLpf[3] += (s.subLpf[2] - s.subLpf[3]) * k;
            h = s.subLpf[3];
        }
    }

    s.envelope += (magnitude - s.envelope) * (magnitude > s.envelope ? attackCoef : releaseCoef);

    if (s.envelope > gateOnLevel)
        s.gate = true;
    else if (s.envelope < gateOffLevel)
        s.gate = false;

    x += amount * (h * (s.gate ? 1.0f : 0.0f)) * 0.5f;

    auto& presence = bloomPresence[c];
    presence.setTargetValue (bloom > 0.0f ? 1.0f : 0.0f);
    if (bloom > 0.0f || presence.getCurrentValue() > 0.0f)
    {
        if (presence.getCurrentValue() <= 0.0f)
            bloomFilters[c].primeWith ((double) x);
        const double p = (double) presence.getNextValue();
        if (p <= 0.0)
        {
            // Glided out: the allpass is the identity now; it starts empty next time.
            bloomFilters[c].clear();
            return x;
        }
        // While gliding out the corner stays where it is.
        const double target = bloom > 0.0f ? (double) bloomTargetHz (bloom, s.envelope) : bloomFilters[c].getCornerHz();
        const double y = bloomFilters[c].processSample ((double) x, target, p);
        x = static_cast<float> ((double) x + (y - (double) x));
    }

    return x;
}
