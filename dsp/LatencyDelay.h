#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

/**
    A delay by a whole number of samples for each of two channels: the
    bypass, dry, idle-chain and alignment paths that keep the reported
    latency. A power-of-two ring per channel, allocated at construction; the
    delay can change at any time without allocating, and the history stays
    (a longer delay then first reads what the ring held). One store and one
    load per sample where an interpolating delay line spent a call, a branch
    over the interpolation and a division per sample.
*/
template <typename Sample>
class LatencyDelay
{
public:
    explicit LatencyDelay (int maximumDelay)
        : size (juce::nextPowerOfTwo (std::max (1, maximumDelay) + 1))
    {
        for (auto& ring : rings)
            ring.assign ((size_t) size, Sample (0));
    }

    void setDelay (int samples) noexcept { delay = juce::jlimit (0, size - 1, samples); }
    int getDelay() const noexcept { return delay; }

    void reset() noexcept
    {
        for (auto& ring : rings)
            std::fill (ring.begin(), ring.end(), Sample (0));
    }

    /** Stores x and returns the sample stored `delay` samples before it (x itself for 0). */
    Sample process (int channel, Sample x) noexcept
    {
        auto& ring = rings[(size_t) channel];
        int& position = positions[(size_t) channel];
        ring[(size_t) position] = x;
        const Sample out = ring[(size_t) ((position - delay) & (size - 1))];
        position = (position + 1) & (size - 1);
        return out;
    }

    /** Delays numSamples samples of one channel in place. */
    void process (int channel, Sample* data, int numSamples) noexcept
    {
        for (int k = 0; k < numSamples; ++k)
            data[k] = process (channel, data[k]);
    }

    /** Stores numSamples samples of one channel, so that the delay keeps listening while its output is not used. */
    void feed (int channel, const Sample* data, int numSamples) noexcept
    {
        for (int k = 0; k < numSamples; ++k)
            process (channel, data[k]);
    }

private:
    int size;
    int delay = 0;
    std::vector<Sample> rings[2];
    int positions[2] {};
};
