#pragma once

/**
    A linear fade-in that can wait for its signal to arrive.

    When a path's latency delays (oversampler filters, wet pad, latency delay
    lines) have just been emptied, the path gives silence for as many samples
    as its latency and then its signal at full level, at whatever point of
    the block that falls. A ramp that starts at the block's first sample would
    be spent on that silence and the signal would still start with a step.
    This one holds the gain at 0 for the given number of samples and then
    ramps over the given length, carrying on into later blocks when it does
    not fit.

    Sample k of the ramp gets (k + 1) / length, so a ramp without a hold over
    a whole block of that length is exactly the block fade (k + 1) / N. Hosts
    that cut their buffers at automation points hand over blocks of a few
    samples, so callers give the ramp a least length as well.
*/
class RefillFadeIn
{
public:
    /** Silence for holdSamples samples, then a ramp of rampLength samples. A
        ramp length below 1 is taken as 1. */
    void start (int holdSamples, int rampLength) noexcept
    {
        hold = holdSamples > 0 ? holdSamples : 0;
        length = rampLength > 0 ? rampLength : 1;
        position = 0;
    }

    /** Silence for holdSamples samples, then a ramp as long as the block that
        is applied first, and at least leastRampLength. */
    void startWithBlockLengthRamp (int holdSamples, int leastRampLength) noexcept
    {
        start (holdSamples, leastRampLength);
        rampFromFirstBlock = true;
    }

    void cancel() noexcept
    {
        hold = 0;
        position = length;
        rampFromFirstBlock = false;
    }

    bool isRunning() const noexcept { return rampFromFirstBlock || hold > 0 || position < length; }

    /** Applies the next numSamples gains to channels 0 .. numChannels - 1. */
    template <typename Sample>
    void apply (Sample* const* channels, int numChannels, int numSamples) noexcept
    {
        if (! isRunning())
            return;

        takeFirstBlockLength (numSamples);

        for (int k = 0; k < numSamples; ++k)
        {
            Sample gain = Sample (1);

            if (hold > 0)
            {
                --hold;
                gain = Sample (0);
            }
            else if (position < length)
            {
                ++position;
                gain = (Sample) position / (Sample) length;
            }
            else
            {
                break;
            }

            for (int c = 0; c < numChannels; ++c)
                channels[c][k] *= gain;
        }
    }

    /** Advances by numSamples without touching any audio. */
    void skip (int numSamples) noexcept
    {
        if (! isRunning())
            return;

        takeFirstBlockLength (numSamples);

        const int held = numSamples < hold ? numSamples : hold;
        hold -= held;
        const int ramped = numSamples - held;
        position = ramped >= length - position ? length : position + ramped;
    }

private:
    void takeFirstBlockLength (int numSamples) noexcept
    {
        if (rampFromFirstBlock)
        {
            length = numSamples > length ? numSamples : length;
            rampFromFirstBlock = false;
        }
    }

    int hold = 0;
    int length = 1;
    int position = 1;
    bool rampFromFirstBlock = false;
};
