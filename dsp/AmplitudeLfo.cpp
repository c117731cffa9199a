#include "dsp/AmplitudeLfo.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float depthSecondsPerUnit = 1.225919e-4f;   // 0.1226 ms at the full control
constexpr double holdRateHz = (double) 0.8f;          // a new target every 1.25 s
constexpr float smoothingRadiansPerSecond = 9.424778f; // 2 pi x 1.5 Hz
constexpr float residueFloor = 1.0e-15f;
// The depth glides to a new control value: a jump of the full range moves the
// read position by about 6 samples at 48 kHz, which in one sample is a click
// and over 50 ms a pitch bend of 0.2 % at most.
constexpr float depthSmoothingSeconds = 0.05f;
} // namespace

AmplitudeLfo::AmplitudeLfo()
{
    // Usable before the host prepares it: the lines need channels to write into.
    prepare (44100.0);
}

void AmplitudeLfo::prepare (double newSampleRate)
{
    if (! (std::isfinite (newSampleRate) && newSampleRate > 0.0))
        newSampleRate = 44100.0;

    const auto fs = static_cast<float> (newSampleRate);
    depthScale = fs * depthSecondsPerUnit;
    sampleRate = newSampleRate;
    // Truncated: 48 kHz gives 59999 (0.8f is a hair above 0.8), 44.1 kHz 55124.
    holdSamples = (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), newSampleRate / holdRateHz);
    smoothingCoefficient = 1.0f - std::exp (-smoothingRadiansPerSecond / fs);
    depthSmoothingCoefficient = 1.0f - std::exp (-1.0f / (depthSmoothingSeconds * fs));

    // 128 samples hold the deepest delay up to about 1 MHz. Above that the line
    // grows, so the four Lagrange taps (one before to two after the read position)
    // never reach past its oldest sample.
    const auto deepest = baseDelaySamples + depthForControl (maxControlValue);
    maxDelaySamples = juce::jmax (minDelayLineSamples, (int) std::ceil (deepest) + 2);
    maxReadDelay = (float) maxDelaySamples - 2.0f;

    for (auto& line : delays)
    {
        line.prepare ({ newSampleRate, 512, 1 });
        line.setMaximumDelayInSamples (maxDelaySamples);
    }

    reset();
}

void AmplitudeLfo::reset() noexcept
{
    for (auto& line : delays)
        line.reset();

    value.fill (0.0f);
    target.fill (0.0f);
    countdown.fill (0);
    depthPrimed.fill (false);
}

void AmplitudeLfo::setRandomSeedForTesting (juce::int64 seed) noexcept
{
    // Neighbouring seeds start the generator's sequence almost identically, so the
    // second channel takes a scrambled copy (a splitmix64 step) of the seed.
    auto z = (juce::uint64) seed + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;

    randoms[0].setSeed (seed);
    randoms[1].setSeed ((juce::int64) z);
}

float AmplitudeLfo::readDelayed (int channel, float x, float delaySamples) noexcept
{
    auto& line = delays[(size_t) channel];
    line.pushSample (0, x);
    auto y = line.popSample (0, delaySamples);

    if (std::abs (y) < residueFloor)
        y = 0.0f;

    return y;
}

float AmplitudeLfo::processSample (int channel, float x, float depth) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return x;

    const auto c = (size_t) channel;

    if (--countdown[c] <= 0)
    {
        target[c] = randoms[c].nextFloat();
        countdown[c] = holdSamples;
    }

    value[c] += (target[c] - value[c]) * smoothingCoefficient;

    // The first sample after a reset starts at the depth it is given.
    auto& d = smoothedDepth[c];
    if (depthPrimed[c])
        d += (depth - d) * depthSmoothingCoefficient;
    else
        d = depth;
    depthPrimed[c] = true;

    // Negative or oversized depths would read outside the line's history.
    const auto delaySamples = juce::jmin (baseDelaySamples + juce::jmax (0.0f, d) * value[c], maxReadDelay);
    return readDelayed (channel, x, delaySamples);
}

float AmplitudeLfo::processUnmodulated (int channel, float x) noexcept
{
    if (! juce::isPositiveAndBelow (channel, maxChannels))
        return x;

    return readDelayed (channel, x, baseDelaySamples);
}
