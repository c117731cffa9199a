#pragma once

#include <algorithm>
#include <cstddef>

/**
    Where an LSTM network of H units comes to rest on silence, across the
    range of its conditioning input (drive or tolerance, 0..1).

    The resting state depends on the conditioning: restarted from the state
    of another conditioning value (or from zero), a network glides to its own
    over a few hundred steps and that glide is heard (up to -60 dBFS at the
    network's output from the state of conditioning 0 at 0.5). The rest is a
    fixed point of the recurrence, with no closed form, and finding it takes
    hundreds of steps: too slow for the audio thread at every restart. So it
    is found once per network, at loading, on a grid of conditioning values,
    and a restart takes the state interpolated between the two nearest
    points. The state moves smoothly with the conditioning; at 17 points the
    interpolated state is within about 1e-6 of the fixed point, and the
    output it settles to is the interpolated rest output to the same degree.

    Read-only once computed, and shared by every copy of the network.
*/
template <int H>
struct alignas (32) LstmRestStates
{
    static constexpr int points = 17;

    alignas (32) float hidden[points][std::size_t (H)] {};
    alignas (32) float cell[points][std::size_t (H)] {};
    float output[points] {};

    // Cubic (Catmull-Rom) interpolation over the four grid points around a
    // conditioning value: the state is a smooth function of it, and where
    // straight lines between 17 points left the state up to 3e-5 off its
    // rest at the midpoints, the cubic stays within about 1e-6. Past the
    // ends the grid continues in a straight line. Values outside 0..1 (and
    // NaN) take the nearest end.
    struct Weights
    {
        int index[4] {};
        float weight[4] {};
    };

    static Weights weightsFor (float conditioning) noexcept
    {
        float position = std::clamp (conditioning, 0.0f, 1.0f) * (float) (points - 1);
        if (! (position >= 0.0f))
            position = 0.0f;
        const int lower = std::min ((int) position, points - 2);
        const float t = position - (float) lower;
        const float t2 = t * t, t3 = t2 * t;
        const float w[4] = { 0.5f * (-t + 2.0f * t2 - t3), 0.5f * (2.0f - 5.0f * t2 + 3.0f * t3),
                             0.5f * (t + 4.0f * t2 - 3.0f * t3), 0.5f * (t3 - t2) };
        Weights result;
        for (int k = 0; k < 4; ++k)
        {
            result.index[k] = lower - 1 + k;
            result.weight[k] = w[k];
        }
        // A point past an end is the straight continuation 2 P(end) - P(next).
        if (result.index[0] < 0)
        {
            result.index[0] = 0;
            result.weight[1] += 2.0f * result.weight[0];
            result.weight[2] -= result.weight[0];
            result.weight[0] = 0.0f;
        }
        if (result.index[3] > points - 1)
        {
            result.index[3] = points - 1;
            result.weight[2] += 2.0f * result.weight[3];
            result.weight[1] -= result.weight[3];
            result.weight[3] = 0.0f;
        }
        return result;
    }

    static float conditioningAt (int point) noexcept { return (float) point / (float) (points - 1); }

    void stateAt (float conditioning, float* hiddenOut, float* cellOut) const noexcept
    {
        const auto w = weightsFor (conditioning);
        for (std::size_t u = 0; u < std::size_t (H); ++u)
        {
            float h = 0.0f, c = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                h += w.weight[k] * hidden[w.index[k]][u];
                c += w.weight[k] * cell[w.index[k]][u];
            }
            hiddenOut[u] = h;
            cellOut[u] = c;
        }
    }

    float outputAt (float conditioning) const noexcept
    {
        const auto w = weightsFor (conditioning);
        float y = 0.0f;
        for (int k = 0; k < 4; ++k)
            y += w.weight[k] * output[w.index[k]];
        return y;
    }
};
