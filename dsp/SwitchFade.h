#pragma once

#include <cmath>

/**
    The gains that carry the output through a switch or choice moved while
    audio plays.

    The processed gain falls linearly to silence while the old settings still
    run, stays there while nothing is in force or while the new settings'
    signal makes its way through the latency paths (the hold), then rises
    again. One position counts both ways, so a change that arrives while the
    gain is rising turns it round where it stands instead of jumping, and a
    change that arrives during the silence takes effect at once.

    The main bypass crossfades instead of passing through silence: while the
    fade blends the bypass, the bypass signal gets the gain the processed
    signal lacks (1 - g). It slews at the same pace toward that share, so a
    blend that starts halfway through a rise still starts from nothing.

    While the processed gain stays at 1 and the bypass gain at 0 the fade is
    at rest and its callers leave the audio untouched.
*/
class SwitchFade
{
public:
    explicit SwitchFade (bool parkedInBypass = false) noexcept { restAt (parkedInBypass); }

    /** Length of a full fall or rise in samples (at least 1); comes to rest at
        the processed path, or parked in the bypass. */
    void prepare (int lengthSamples, bool bypassed) noexcept
    {
        length = lengthSamples > 0 ? lengthSamples : 1;
        restAt (bypassed);
    }

    /** At rest on the processed path, or parked in the bypass (processed gain
        0, bypass gain 1), with nothing pending. */
    void restAt (bool bypassed) noexcept
    {
        falling = bypassed;
        position = bypassed ? 0 : length;
        hold = 0;
        blending = bypassed;
        bypassGain = bypassed ? 1.0 : 0.0;
    }

    /** Starts (or continues) the fall toward silence. */
    void fall() noexcept
    {
        falling = true;
        hold = 0;
    }

    /** From silence: holdSamples more of it, then the rise. */
    void rise (int holdSamples) noexcept
    {
        falling = false;
        hold = holdSamples > 0 ? holdSamples : 0;
    }

    /** The bypass signal takes the share the processed signal lacks until the fade is at rest. */
    void blendBypass() noexcept { blending = true; }

    bool isFalling() const noexcept { return falling; }
    bool isSilent() const noexcept { return falling && position == 0; }
    int samplesToSilence() const noexcept { return falling ? position : 0; }
    bool blendsBypass() const noexcept { return blending; }
    bool isAtRest() const noexcept { return ! falling && hold == 0 && position >= length && bypassGain <= 0.0; }
    bool isParkedInBypass() const noexcept { return isSilent() && bypassGain >= 1.0; }
    bool bypassIsSilent() const noexcept { return bypassGain <= 0.0; }

    /** Writes the next numSamples processed gains and bypass gains. */
    void advance (double* processed, double* bypass, int numSamples) noexcept
    {
        const double step = 1.0 / (double) length;
        for (int k = 0; k < numSamples; ++k)
        {
            if (falling)
            {
                if (position > 0)
                    --position;
            }
            else if (hold > 0)
            {
                --hold;
            }
            else if (position < length)
            {
                ++position;
            }
            const double g = (double) position / (double) length;
            const double target = blending ? 1.0 - g : 0.0;
            if (std::abs (target - bypassGain) <= step * 1.000001)
                bypassGain = target;
            else
                bypassGain += target > bypassGain ? step : -step;
            processed[k] = g;
            bypass[k] = bypassGain;
        }
        if (! falling && hold == 0 && position >= length && bypassGain <= 0.0)
            blending = false;
    }

private:
    int length = 1;
    int position = 1;
    int hold = 0;
    bool falling = false;
    bool blending = false;
    double bypassGain = 0.0;
};
