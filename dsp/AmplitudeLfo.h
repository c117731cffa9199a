#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

/*  Random delay modulation behind the "Amplitude LFO" control.

    Each channel runs through its own short delay line whose length wanders
    slowly and at random: every 1.25 s the channel draws a new target in [0, 1),
    a one-pole smoother at 1.5 Hz glides toward it, and the delay is
    1 + depth x (smoothed value) samples, read with third-order Lagrange
    interpolation. The one-sample base keeps the four-point interpolator centred
    on the read position. At the full control (10) the depth is 0.1226 ms of
    samples, at the default (1) a tenth of that. The channels share nothing, so
    the two sides drift apart in time and phase.

    Each instance seeds its generators at random once, at construction; prepare
    and reset never reseed, so an instance draws one sequence for its whole life.
*/
class AmplitudeLfo
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float baseDelaySamples = 1.0f;
    static constexpr float maxControlValue = 10.0f;   // top of the "Amplitude LFO" control
    static constexpr int minDelayLineSamples = 128;

    AmplitudeLfo();

    /** Sets the (host) rate, sizes the delay lines and clears every channel; does not reseed. */
    void prepare (double sampleRate);

    /** Clears the delay lines and the per-channel modulation state; does not reseed. */
    void reset() noexcept;

    /** Delay depth in samples for a raw control value (0..10), taken once per chunk. */
    float depthForControl (float controlValue) const noexcept   { return controlValue * 0.1f * depthScale; }

    /** One sample of one channel, delayed by 1 + depth x (its smoothed random value)
        samples. Advances the channel's random target and smoother; the depth glides
        to a new value over about 50 ms (after a reset it starts where it is given).
        A channel outside 0..1 passes unchanged. */
    float processSample (int channel, float x, float depth) noexcept;

    /** One sample of one channel delayed by exactly the one-sample base, keeping the
        modulation state where it is: for chunks in which the modulation is off but
        the wet path must keep the same latency. */
    float processUnmodulated (int channel, float x) noexcept;

    /** processSample over the first numChannels (at most 2) channels of a block. The
        double path converts each sample to float and back. */
    template <typename SampleType>
    void processBlock (SampleType* const* channelData, int numChannels, int numSamples, float depth) noexcept
    {
        const auto channels = juce::jmin (numChannels, maxChannels);

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = channelData[c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<SampleType> (processSample (c, static_cast<float> (samples[i]), depth));
        }
    }

    /** processUnmodulated over a block, as processBlock. */
    template <typename SampleType>
    void processBlockUnmodulated (SampleType* const* channelData, int numChannels, int numSamples) noexcept
    {
        const auto channels = juce::jmin (numChannels, maxChannels);

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = channelData[c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = static_cast<SampleType> (processUnmodulated (c, static_cast<float> (samples[i])));
        }
    }

    /** Test hook: gives the generators fixed seeds (channel 0 the seed itself, channel 1
        a scrambled copy) so a run can be repeated. The plug-in never calls it. */
    void setRandomSeedForTesting (juce::int64 seed) noexcept;

    // Read-only views, for displays and tests.
    double getSampleRate() const noexcept          { return sampleRate; }
    int getHoldSamples() const noexcept            { return holdSamples; }
    float getDepthScale() const noexcept           { return depthScale; }
    float getSmoothingCoefficient() const noexcept { return smoothingCoefficient; }
    float getModulation (int channel) const noexcept { return value[index (channel)]; }
    float getTarget (int channel) const noexcept     { return target[index (channel)]; }
    int getMaxDelaySamples() const noexcept        { return maxDelaySamples; }

private:
    using DelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    static size_t index (int channel) noexcept { return (size_t) juce::jlimit (0, maxChannels - 1, channel); }
    float readDelayed (int channel, float x, float delaySamples) noexcept;

    double sampleRate = 44100.0;
    std::array<DelayLine, maxChannels> delays;
    std::array<juce::Random, maxChannels> randoms;   // each seeded at random on construction
    std::array<float, maxChannels> value {};      // smoothed modulation, 0..1
    std::array<float, maxChannels> target {};     // current random target, 0..1
    std::array<int, maxChannels> countdown {};    // samples until the next target
    std::array<float, maxChannels> smoothedDepth {};
    std::array<bool, maxChannels> depthPrimed {};
    float smoothingCoefficient = 0.0f;
    float depthSmoothingCoefficient = 0.0f;
    int holdSamples = 0;
    float depthScale = 0.0f;
    int maxDelaySamples = minDelayLineSamples;
    float maxReadDelay = (float) minDelayLineSamples - 2.0f;
};
