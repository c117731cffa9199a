/*
 * Feeds looping program material into a plug-in from its own thread at roughly real-time pace
 * until stop() or destruction. The constructor starts the thread at once. run checks the atomic
 * running flag before each block and bumps the atomic block counter after each one, so other
 * threads can read progress or end the loop safely.
 */
#include "tools/host/BackgroundRenderer.h"

#include "tools/host/TestSignals.h"

#include <chrono>

BackgroundRenderer::BackgroundRenderer (juce::AudioProcessor& pluginToPlay, double sampleRate, int blockSize,
                                        int channels)
    : plugin (pluginToPlay)
{
    thread = std::thread ([this, sampleRate, blockSize, channels] { run (sampleRate, blockSize, channels); });
}

BackgroundRenderer::~BackgroundRenderer()
{
    stop();
}

void BackgroundRenderer::stop()
{
    // Clearing the flag ends the loop after the current block and its sleep, so join waits at most
    // about one block. A second call finds the thread no longer joinable and returns.
    running = false;
    if (thread.joinable())
        thread.join();
}

void BackgroundRenderer::run (double sampleRate, int blockSize, int channels)
{
    // Two seconds of material at -12 dBFS peak, looped: loud enough to move
    // every meter, varied enough to move the peak holds.
    auto material = testsignals::programMaterial (sampleRate, (int) (2.0 * sampleRate), channels);
    // Scaling to a 0.25 peak sets the level. The 1e-6 floor avoids dividing by zero when the
    // material is silent.
    material.applyGain (0.25f / juce::jmax (1.0e-6f, material.getMagnitude (0, material.getNumSamples())));
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
    auto due = std::chrono::steady_clock::now();
    int position = 0;
    while (running.load())
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (c, i, material.getSample (c, (position + i) % material.getNumSamples()));
        position = (position + blockSize) % material.getNumSamples();
        midi.clear();
        plugin.processBlock (block, midi);
        ++blocks;
        // Deadlines are absolute, so timing errors do not pile up; at 48 kHz with 512 samples each
        // block lasts about 10.7 ms. After an overrun, sleep_until returns at once until the loop
        // catches up.
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
        std::this_thread::sleep_until (due);
    }
}
