#pragma once

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

/**
    One 2x stage of the oversampler: linear-phase half-band FIRs of odd
    length N = 2c + 1 (centre tap c odd), one that interpolates on the way up
    and one that decimates on the way down, in polyphase form.

    A half-band filter is zero at every even distance from its centre except
    the centre itself, so of the 2x-rate products only these remain:
      up,   from s (host rate) to y (twice the rate), input scaled by 2:
            y[2i]     = sum over p of 2 h[2p] (s[i - (c - p)] + s[i - p])
            y[2i + 1] = 2 h[c] s[i - (c - 1) / 2]
      down, from u (twice the rate) to z:
            z[i] = sum over p of h[2p] (u[2i - 2(c - p)] + u[2i - 2p]) + h[c] u[2i - c]
    with p = 0, 1, ... while 2p < c, summed in that order (a pair of
    symmetric taps first added, then multiplied in), the centre term last.
    Each pair sum is a fused multiply-add, in the vector loop and its scalar
    tail alike, so the result of a sample never depends on where a block
    starts or on its length.

    Outputs are computed a vector of consecutive samples at a time from a
    linear history (the last c inputs ahead of the block), so the taps are
    read in place; the history moves to the front once per block. Sizes are
    fixed by prepare(), which allocates; nothing else does.
*/
template <typename Sample>
class HalfBandStage
{
public:
    using Batch = xsimd::batch<Sample, xsimd::fma3<xsimd::avx2>>;
    static constexpr int lanes = (int) Batch::size;

    /** Takes the full up and down filters (odd lengths with odd centre
        indices) and sizes the state for blocks of up to maxInputSamples
        input samples on the way up (as many output samples on the way down). */
    void prepare (const std::vector<Sample>& upFilter, const std::vector<Sample>& downFilter,
                  int numChannels, int maxInputSamples)
    {
        upPhase = PolyphaseFilter (upFilter);
        downPhase = PolyphaseFilter (downFilter);

        const int maxSamples = std::max (1, maxInputSamples);
        channels.assign ((std::size_t) numChannels, {});
        for (auto& ch : channels)
        {
            ch.upHistory.assign ((std::size_t) (upPhase.centre + maxSamples + lanes), Sample (0));
            ch.evenHistory.assign ((std::size_t) (downPhase.centre + maxSamples + lanes), Sample (0));
            ch.oddHistory.assign ((std::size_t) (oddLag() + maxSamples), Sample (0));
        }
        vectorOut.assign ((std::size_t) (maxSamples + lanes), Sample (0));
    }

    void reset() noexcept
    {
        for (auto& ch : channels)
        {
            std::fill (ch.upHistory.begin(), ch.upHistory.end(), Sample (0));
            std::fill (ch.evenHistory.begin(), ch.evenHistory.end(), Sample (0));
            std::fill (ch.oddHistory.begin(), ch.oddHistory.end(), Sample (0));
        }
    }

    /** n input samples (n <= maxInputSamples) to 2n output samples. */
    void up (int channel, const Sample* in, Sample* out, int n) noexcept
    {
        auto& ch = channels[(std::size_t) channel];
        const int centre = upPhase.centre;
        Sample* s = ch.upHistory.data() + centre; // s[i] is input i of this block, s[-1] the last of the previous
        std::copy (in, in + n, s);

        const Sample gain = Sample (2);
        filterPairs (upPhase, s, n, gain);

        const Sample centreGain = gain * upPhase.centreTap;
        const int centreLag = (centre - 1) / 2;
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = vectorOut[(std::size_t) i];
            out[2 * i + 1] = centreGain * s[i - centreLag];
        }

        keepHistory (ch.upHistory, n, centre);
    }

    /** 2n input samples to n output samples (n <= maxInputSamples). */
    void down (int channel, const Sample* in, Sample* out, int n) noexcept
    {
        auto& ch = channels[(std::size_t) channel];
        Sample* even = ch.evenHistory.data() + downPhase.centre;
        const int lag = oddLag();
        Sample* odd = ch.oddHistory.data() + lag;

        for (int i = 0; i < n; ++i)
        {
            even[i] = in[2 * i];
            odd[i] = in[2 * i + 1];
        }

        filterPairs (downPhase, even, n, Sample (1));

        for (int i = 0; i < n; ++i)
            out[i] = xsimd::fma (odd[i - lag], downPhase.centreTap, vectorOut[(std::size_t) i]);

        keepHistory (ch.evenHistory, n, downPhase.centre);
        keepHistory (ch.oddHistory, n, lag);
    }

private:
    /** The non-zero taps of a half-band filter: h[0], h[2], ... below the
        centre (each standing for itself and its mirror image) and the centre. */
    struct PolyphaseFilter
    {
        PolyphaseFilter() = default;

        explicit PolyphaseFilter (const std::vector<Sample>& taps)
            : centreTap (taps[(taps.size() - 1) / 2]), centre ((int) (taps.size() - 1) / 2)
        {
            for (int k = 0; 2 * k < centre; ++k)
                pairs.push_back (taps[(std::size_t) (2 * k)]);
        }

        std::vector<Sample> pairs;
        Sample centreTap = Sample (0);
        int centre = 0;
    };

    struct ChannelState
    {
        std::vector<Sample> upHistory, evenHistory, oddHistory;
    };

    /** The odd input samples of the way down meet the centre tap this many
        samples late. */
    int oddLag() const noexcept                       { return (downPhase.centre + 1) / 2; }

    /** vectorOut[i] = sum over p of (gain h[2p]) (x[i - (c - p)] + x[i - p]),
        for i in 0 .. n-1, where x[-c] .. x[-1] is the history. The last
        vector may run past n into the history's spare room; those lanes are
        never used. */
    void filterPairs (const PolyphaseFilter& filter, const Sample* x, int n, Sample gain) noexcept
    {
        const int numPairs = (int) filter.pairs.size();
        const int centre = filter.centre;
        for (int i = 0; i < n; i += lanes)
        {
            Batch acc (Sample (0));
            for (int p = 0; p < numPairs; ++p)
            {
                const auto far = Batch::load_unaligned (x + i - (centre - p));
                const auto near = Batch::load_unaligned (x + i - p);
                acc = xsimd::fma (far + near, Batch (gain * filter.pairs[(std::size_t) p]), acc);
            }
            acc.store_unaligned (vectorOut.data() + i);
        }
    }

    /** Moves the last `length` samples of the block to the front of the history. */
    static void keepHistory (std::vector<Sample>& history, int n, int length) noexcept
    {
        std::copy (history.begin() + n, history.begin() + n + length, history.begin());
    }

    PolyphaseFilter upPhase, downPhase;
    std::vector<ChannelState> channels;
    std::vector<Sample> vectorOut;
};
