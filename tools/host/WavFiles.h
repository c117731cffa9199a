#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// WAV files in and out of the headless host.

// Reads a WAV file into a buffer (false when missing or unreadable).
bool readWavFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);
// Writes a buffer as 32-bit float WAV, replacing any file there.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
