#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Generated signals for the headless host, the tests and the benchmarks.
namespace testsignals
{
juce::AudioBuffer<float> sine (double sampleRate, double frequency, float peak, int numSamples, int numChannels);
juce::AudioBuffer<float> logSweep (double sampleRate, double from, double to, float peak, int numSamples, int numChannels);
juce::AudioBuffer<float> whiteNoise (float peak, int numSamples, int numChannels, juce::int64 seed);
juce::AudioBuffer<float> impulse (int position, int numSamples, int numChannels);
// A few seconds of music-like material: kick and snare-like drums, a bass
// line and a voice-like formant tone, peaking near -6 dBFS.
juce::AudioBuffer<float> programMaterial (double sampleRate, int numSamples, int numChannels);
} // namespace testsignals
