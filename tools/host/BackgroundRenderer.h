#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

// Plays program material through a prepared plug-in on a thread of its own,
// block by block at about the real-time pace, the way a DAW's audio thread
// does while the user looks at the editor. Stops on destruction.
class BackgroundRenderer
{
public:
    BackgroundRenderer (juce::AudioProcessor& plugin, double sampleRate, int blockSize, int channels);
    ~BackgroundRenderer();

    void stop();
    juce::int64 blocksRendered() const { return blocks.load(); }

private:
    void run (double sampleRate, int blockSize, int channels);

    juce::AudioProcessor& plugin;
    std::atomic<bool> running { true };
    std::atomic<juce::int64> blocks { 0 };
    std::thread thread;
};
