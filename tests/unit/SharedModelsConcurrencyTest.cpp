// Hosts create and destroy instances on whatever threads they like, several
// at once when a session opens. Every instance runs the one loaded set of
// networks and curves of the process, which is loaded by the first instance
// that needs it and freed with the last one. Creating, running and destroying
// instances on eight threads at once must neither race (built with
// -DTESSIVAR_TSAN=ON, ThreadSanitizer watches this test) nor change a single
// output sample.

#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int numModes = 7; // 0 Standard (the static curves), 1..6 the networks

void setParameter (TessivarProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// A new instance in the given model mode at 2x, tube and transformer on (the
// amplitude LFO off: it draws a random sequence of each instance's own),
// prepared, with two blocks of a tone and noise rendered through it.
juce::AudioBuffer<float> renderWithNewInstance (int mode)
{
    auto processor = std::make_unique<TessivarProcessor>();
    setParameter (*processor, "standardMode", mode == 0 ? 1.0f : 0.0f);
    setParameter (*processor, "modelMode", (float) mode);
    setParameter (*processor, "oversample", 1.0f);
    setParameter (*processor, "tubeBypass", 0.0f);
    setParameter (*processor, "transBypass", 0.0f);
    setParameter (*processor, "amplitudeLfo", 0.0f);
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> output (2, 2 * block), work (2, block);
    juce::Random noise (7);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block; ++k)
                work.setSample (c, k, 0.4f * std::sin (0.02f * (float) (start + k)) + 0.05f * (noise.nextFloat() - 0.5f));
        processor->processBlock (work, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, work, c, 0, block);
    }
    processor->releaseResources();
    return output;
}

// Lets a fixed number of threads go on only together.
class Barrier
{
public:
    explicit Barrier (int threads) : count (threads) {}

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> held (lock);
        const int generation = passes;
        if (++waiting == count)
        {
            waiting = 0;
            ++passes;
            released.notify_all();
            return;
        }
        released.wait (held, [&] { return passes != generation; });
    }

private:
    std::mutex lock;
    std::condition_variable released;
    const int count;
    int waiting = 0;
    int passes = 0;
};

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < a.getNumSamples(); ++k)
            if (a.getSample (c, k) != b.getSample (c, k))
                return false;
    return true;
}
} // namespace

TEST (SharedModelsConcurrency, EightThreadsCreateRunAndDestroyTwoHundredInstances)
{
    constexpr int numThreads = 8;
    constexpr int numInstances = 200;

    // What each mode renders, one instance at a time. The instance held
    // meanwhile keeps the loaded set alive; it goes before the threads
    // start, so that they load, share and free the set among themselves.
    std::array<juce::AudioBuffer<float>, numModes> expected;
    {
        TessivarProcessor holder;
        for (int mode = 0; mode < numModes; ++mode)
        {
            expected[(size_t) mode] = renderWithNewInstance (mode);
            ASSERT_GT (expected[(size_t) mode].getRMSLevel (0, 0, 2 * block), 1.0e-3f) << "mode " << mode;
        }
    }

    // First rounds in lockstep: the eight threads start together with no
    // instance alive, so one loads the set while the others wait for it, and
    // the last to finish frees it before the next round. Then the rest free
    // running, instances coming and going while others run.
    constexpr int lockstepRounds = 4;
    Barrier barrier (numThreads);
    std::atomic<int> next { lockstepRounds * numThreads };
    std::atomic<int> wrong { 0 };
    std::atomic<int> firstWrong { -1 };
    auto renderAndCheck = [&] (int k)
    {
        const int mode = k % numModes;
        if (! sameSamples (renderWithNewInstance (mode), expected[(size_t) mode]))
        {
            ++wrong;
            int none = -1;
            firstWrong.compare_exchange_strong (none, k);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            for (int round = 0; round < lockstepRounds; ++round)
            {
                barrier.arriveAndWait();
                renderAndCheck (round * numThreads + t);
                barrier.arriveAndWait();
            }
            for (int k = next++; k < numInstances; k = next++)
                renderAndCheck (k);
        });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (wrong.load(), 0) << "first wrong instance: " << firstWrong.load() << " (mode "
                                << firstWrong.load() % numModes << ")";
}
