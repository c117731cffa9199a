#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

/**
    A delay by a whole number of samples, 0 .. capacity, for one channel: a
    ring of a power-of-two size, one load and one store per sample. The
    oversampled chain delays its dry paths by the compensation filters' group
    delay (up to 32 samples) this way, where a shift register would move the
    whole history every sample.

    Clearing leaves the ring silent at any position.
*/
template <typename Sample, int capacity>
class WholeSampleDelay
{
public:
    static_assert (capacity > 0 && (capacity & (capacity - 1)) == 0, "capacity must be a power of two");

    void clear() noexcept
    {
        std::fill (std::begin (values), std::end (values), Sample (0));
        next = 0;
    }

    /** Pushes x and returns the input of `length` samples ago (x itself for 0). */
    Sample process (Sample x, int length) noexcept
    {
        if (length <= 0)
            return x;
        const Sample out = values[(next - length) & (capacity - 1)];
        values[next] = x;
        next = (next + 1) & (capacity - 1);
        return out;
    }

private:
    Sample values[static_cast<std::size_t> (capacity)] {};
    int next = 0;
};
