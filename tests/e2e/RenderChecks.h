#pragma once

// Checks on rendered audio that must hold whatever the plug-in's settings:
// what a host's mix bus must never receive.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <string>

namespace renderchecks
{
// +24 dBFS as a linear peak.
inline constexpr double plus24dBFS = 15.848931924611133;

inline double decibelsToGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

// The first sample of channels [0, numChannels) from `start` on that is not
// finite, reaches `limit` in magnitude, or is subnormal (a value in the
// denormal range means some state decays through it: every operation on it
// is many times slower on x86 unless flush-to-zero is on). Empty when all
// are fine.
template <typename Sample>
std::string firstBadSample (const juce::AudioBuffer<Sample>& buffer, int numChannels, double limit, int start = 0)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int k = start; k < buffer.getNumSamples(); ++k)
        {
            const Sample x = data[k];
            std::string what;
            if (! std::isfinite (x))
                what = "not finite";
            else if (std::abs ((double) x) >= limit)
                what = "above the limit " + std::to_string (limit);
            else if (std::fpclassify (x) == FP_SUBNORMAL)
                what = "subnormal";
            if (! what.empty())
                return what + ": channel " + std::to_string (c) + " sample " + std::to_string (k) + " value "
                       + std::to_string ((double) x);
        }
    }
    return {};
}

// Root mean square over channels [0, numChannels) and samples [start, end).
template <typename Sample>
double rms (const juce::AudioBuffer<Sample>& buffer, int numChannels, int start, int end)
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int k = start; k < end; ++k)
            sum += (double) buffer.getSample (c, k) * (double) buffer.getSample (c, k);
    const int count = numChannels * (end - start);
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// Root mean square of the difference of two renderings over the same span.
template <typename Sample>
double rmsDifference (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b, int numChannels,
                      int start, int end)
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int k = start; k < end; ++k)
        {
            const double d = (double) a.getSample (c, k) - (double) b.getSample (c, k);
            sum += d * d;
        }
    const int count = numChannels * (end - start);
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// Copies a float buffer into a buffer of another sample type.
template <typename Sample>
juce::AudioBuffer<Sample> convertedCopy (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<Sample> result (source.getNumChannels(), source.getNumSamples());
    for (int c = 0; c < source.getNumChannels(); ++c)
        for (int k = 0; k < source.getNumSamples(); ++k)
            result.setSample (c, k, (Sample) source.getSample (c, k));
    return result;
}
} // namespace renderchecks
