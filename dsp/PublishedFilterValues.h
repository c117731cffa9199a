#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// The rates and filter values the editor's EQ display draws, as the audio
// thread last designed them. Before the first preparation they are those of
// an unprepared processor: 44.1 kHz without oversampling.
struct FilterValues
{
    double hostRate = 44100.0;
    double oversampledRate = 44100.0;
    float lowpassQ = 0.707f;
    // Corner and Q of the high-pass variant in use ("hpfTight" chooses it).
    float highpassFrequency = 5.0f;
    float highpassQ = 0.707f;
};

// FilterValues handed from the audio thread to the message thread whole:
// a reader never sees the corner of one design with the Q of another, or an
// oversampled rate without its host rate. A sequence lock: the writer never
// waits and allocates nothing; a reader that meets a write in progress reads
// again. Every field is an atomic of its own, so a torn read is detected
// rather than undefined. One writer at a time (the host never prepares and
// processes at once); any number of readers.
class PublishedFilterValues
{
public:
    PublishedFilterValues() noexcept { publish (FilterValues {}); }

    void publish (const FilterValues& values) noexcept
    {
        // Odd while the fields change. Each field is stored with release, so
        // a reader that sees a new field also sees the odd count before it.
        const auto start = sequence.load (std::memory_order_relaxed);
        sequence.store (start + 1, std::memory_order_relaxed);
        hostRate.store (values.hostRate, std::memory_order_release);
        oversampledRate.store (values.oversampledRate, std::memory_order_release);
        lowpassQ.store (values.lowpassQ, std::memory_order_release);
        highpassFrequency.store (values.highpassFrequency, std::memory_order_release);
        highpassQ.store (values.highpassQ, std::memory_order_release);
        sequence.store (start + 2, std::memory_order_release);
    }

    FilterValues read() const noexcept
    {
        FilterValues values;
        // A write takes a few nanoseconds; only a writer suspended in the
        // middle of one keeps a reader waiting, and then the reader lets it
        // run. After that many tries the values of that moment are taken as
        // they are: each field is whole, and the display is one tick behind.
        for (int attempt = 0; attempt < maxAttempts; ++attempt)
        {
            // The fields are loaded with acquire, so the second look at the
            // count comes after them; no fences, which the thread checker
            // cannot follow.
            const auto before = sequence.load (std::memory_order_acquire);
            values.hostRate = hostRate.load (std::memory_order_acquire);
            values.oversampledRate = oversampledRate.load (std::memory_order_acquire);
            values.lowpassQ = lowpassQ.load (std::memory_order_acquire);
            values.highpassFrequency = highpassFrequency.load (std::memory_order_acquire);
            values.highpassQ = highpassQ.load (std::memory_order_acquire);
            if ((before & 1u) == 0 && sequence.load (std::memory_order_relaxed) == before)
                break;
            std::this_thread::yield();
        }
        return values;
    }

private:
    static constexpr int maxAttempts = 64;

    std::atomic<std::uint32_t> sequence { 0 };
    std::atomic<double> hostRate { 0.0 }, oversampledRate { 0.0 };
    std::atomic<float> lowpassQ { 0.0f }, highpassFrequency { 0.0f }, highpassQ { 0.0f };
};
