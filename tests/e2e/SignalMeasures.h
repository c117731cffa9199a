#pragma once

// Measurements on rendered audio for the end-to-end tests: the amplitude of
// one frequency (a Hann-windowed single-bin DFT), harmonic levels, and the
// position of an impulse.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace signalmeasures
{
// Amplitude of a sine at `frequency` in samples [start, start + length) of a
// channel. The Hann window keeps the leakage of other components more than
// 100 dB down a few bins away; its coherent gain of 0.5 is divided out.
inline double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length,
                           double frequency, double sampleRate)
{
    const double twoPi = juce::MathConstants<double>::twoPi;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double window = 0.5 - 0.5 * std::cos (twoPi * k / length);
        const double x = window * (double) buffer.getSample (channel, start + k);
        const double phase = twoPi * frequency * k / sampleRate;
        re += x * std::cos (phase);
        im -= x * std::sin (phase);
        windowSum += window;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-12));
}

// Index of the sample furthest from `baseline` in a channel.
inline int largestDeviation (const juce::AudioBuffer<float>& buffer, int channel, float baseline)
{
    int best = 0;
    for (int k = 1; k < buffer.getNumSamples(); ++k)
        if (std::abs (buffer.getSample (channel, k) - baseline) > std::abs (buffer.getSample (channel, best) - baseline))
            best = k;
    return best;
}

// The level a clipped waveform sits at: the median of the samples within 10 %
// of the channel's extreme on the chosen side (the flat top of a clipped sine,
// away from the edges where the anti-aliasing filters ring).
inline float plateau (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, bool positive)
{
    float extreme = 0.0f;
    for (int k = start; k < start + length; ++k)
        extreme = positive ? std::max (extreme, buffer.getSample (channel, k)) : std::min (extreme, buffer.getSample (channel, k));
    juce::Array<float> top;
    for (int k = start; k < start + length; ++k)
    {
        const float x = buffer.getSample (channel, k);
        if (positive ? x > 0.9f * extreme : x < 0.9f * extreme)
            top.add (x);
    }
    top.sort();
    return top.isEmpty() ? 0.0f : top[top.size() / 2];
}
} // namespace signalmeasures
