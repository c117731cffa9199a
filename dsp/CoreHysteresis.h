#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

#include "dsp/BiquadFilter.h"

/*  Low-frequency behaviour of the output transformer's core.

    The 31.5 Hz to 63.2 x (1 + amount) Hz band of the signal is isolated, rectified
    and given a sign that flips once per cycle of the band (on each downward zero
    crossing), so the added signal carries a sub-octave of the bass. It is gated by
    the band's envelope and mixed in at half the hysteresis amount. The optional
    bloom then runs the sum through a first-order allpass whose corner rises with
    the band envelope (5 Hz at rest, 115 Hz more per unit of envelope), so loud bass
    smears the phase of everything above it.

    One object serves both channels; channel 1 of a stereo block takes the direction
    of channel 0 so the sub-octave stays coherent between the two sides.
    Runs on the audio thread; nothing allocates after construction.
*/
class CoreHysteresis
{
public:
    static constexpr int maxChannels = 2;

    static constexpr double bandHighPassHz = 31.5;
    static constexpr float bandLowPassHz = 63.2f;   // at amount 0; the chain moves it to (1 + amount) x 63.2
    static constexpr float gateOnLevel = 0.001f;    // band envelope that opens the gate (-60 dBFS)
    static constexpr float gateOffLevel = 0.0005f;  // and closes it again (-66 dBFS)

    /*  First-order allpass with a smoothed corner: the bloom of one channel.
        The corner glides linearly over 20 ms toward each new target and is held
        below 0.45 x the sample rate: at half the rate tan() changes sign, the
        coefficient leaves the unit circle and the filter runs away.
    */
    class BloomAllpass
    {
    public:
        static constexpr double restCornerHz = 5.0;
        static constexpr double smoothingSeconds = 0.02;
        static constexpr double maxCornerRatio = 0.45;

        BloomAllpass();

        /** Sets the rate, puts the corner at rest (5 Hz) with a 20 ms glide and clears the memory. */
        void prepare (double sampleRate);

        /** Clears the filter memory; the corner smoother and the coefficient are kept. */
        void clear() noexcept;

        /** Fills the memory as if the allpass had been the identity up to now
            with x as its last input, so that the first step from transparent
            gives x back exactly instead of starting a transient. */
        void primeWith (double x) noexcept { x1 = x; y1 = x; }

        /** One sample through the allpass, with the corner gliding toward targetHz. */
        double processSample (double x, double targetHz) noexcept;

        /** The same with the allpass only partly engaged: at presence 0 its corner
            sits at half the rate, where the allpass is the identity, and it moves
            down to the gliding corner along a log-frequency line as presence rises
            to 1. Every step on the way is an allpass, so the level holds while
            the phase turns; a crossfade against the dry signal would cancel. */
        double processSample (double x, double targetHz, double presence) noexcept;

        double getCornerHz() const noexcept        { return cutoff.getCurrentValue(); }
        double getCoefficient() const noexcept     { return coefficient; }
        double getMaxCornerHz() const noexcept     { return maxCornerHz; }

    private:
        double nextCorner (double targetHz) noexcept;
        double filter (double x) noexcept;

        juce::SmoothedValue<double> cutoff;
        double invSampleRate = 1.0 / 44100.0;
        double minCornerHz = restCornerHz;
        double maxCornerHz = maxCornerRatio * 44100.0;
        double lastCutoff = -1.0;   // corner of the current coefficient; -1 forces a new one
        double coefficient = 0.0;
        double sampleRate = 44100.0;
        double x1 = 0.0, y1 = 0.0;
    };

    /** The bloom corner (Hz) that a bloom amount (0..1) and a band envelope ask for. */
    static float bloomTargetHz (float bloom, float envelope) noexcept
    {
        return bloom * envelope * 115.0f + static_cast<float> (BloomAllpass::restCornerHz);
    }

    CoreHysteresis();

    /** Designs the band filters and the time constants for the (oversampled) rate and resets. */
    void prepare (double sampleRate, int numChannels);

    /** Clears the running state of both channels; the bloom corners and coefficients are kept. */
    void reset() noexcept;

    /** Clears the bloom allpass memory of both channels (every chunk that has no
        bloom) once the bloom has faded out; while it fades the memory is kept. */
    void resetBloom() noexcept;

    /** True while the bloom of a channel is engaged or still gliding out after it was switched off. */
    bool isBloomFading() const noexcept;

    /** Ends the bloom at once, glide included, and clears its memory: for when
        the stage stops running (its section switched out behind the switch
        fade), so that it never resumes from the moment it stopped. */
    void stopBloom() noexcept;

    /** Moves the band's upper corner; corners within 0.1 Hz of the current design are ignored. */
    void setLowpassFrequency (float hz) noexcept;

    /** One sample of one channel.
        amount: smoothed hysteresis amount, 0..1 (0 only while a bloom fades out);
        bloom: the chunk's bloom amount, 0..1 (0 = no allpass);
        subLpfPoles: 0 off, 1 two one-pole stages, 2 four stages;
        blockChannels: channels the chain processes (1 or 2).
        A channel outside 0..1 passes unchanged.
    */
    float processSample (int channel, float x, float amount, float bloom, int subLpfPoles, int blockChannels) noexcept;

    // Read-only views of the running state, for displays and tests.
    float getDirectionTarget (int channel) const noexcept  { return state[index (channel)].directionTarget; }
    float getDirection (int channel) const noexcept        { return state[index (channel)].direction; }
    float getEnvelope (int channel) const noexcept         { return state[index (channel)].envelope; }
    bool isGateOpen (int channel) const noexcept           { return state[index (channel)].gate; }
    double getBloomCornerHz (int channel) const noexcept   { return bloomFilters[index (channel)].getCornerHz(); }
    float getBloomPresence (int channel) const noexcept    { return bloomPresence[index (channel)].getCurrentValue(); }
    float getLowpassFrequency() const noexcept             { return lowpassHz; }
    float getSubLpfCoefficient() const noexcept            { return subLpfCoef; }
    double getSampleRate() const noexcept                  { return sampleRate; }
    int getNumChannels() const noexcept                    { return numChannels; }

private:
    using Filter = BiquadFilter;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    struct ChannelState
    {
        float direction = 1.0f;         // smoothed sign of the hysteresis signal
        float directionTarget = 1.0f;   // +-1, flips on each downward zero crossing of the band
        float prevBand = 0.0f;
        float envelope = 0.0f;
        bool gate = false;
        std::array<float, 4> subLpf {};
    };

    static size_t index (int channel) noexcept { return (size_t) juce::jlimit (0, maxChannels - 1, channel); }
    void clearChannel (int channel) noexcept;

    double sampleRate = 44100.0;
    double invSampleRate = 1.0 / 44100.0;
    int numChannels = 2;

    std::array<ChannelState, maxChannels> state {};

    // How far the bloom allpass is engaged. At its 5 Hz rest corner the
    // allpass turns everything above a few hundred hertz upside down, so
    // switching it in or out at once would click, and crossfading it against
    // the dry signal cancels both halfway (14 dB down for a 150 Hz sine). It
    // glides in from transparent and back out over 20 ms instead.
    std::array<juce::SmoothedValue<float>, maxChannels> bloomPresence;

    float attackCoef = 0.1f, releaseCoef = 0.01f, directionCoef = 0.995f;

    // The band runs in double: at 768 kHz (4x on a 192 kHz host) a single-precision
    // 31.5 Hz biquad loses its pole angle (cos of 2.6e-4 rad rounds to 1) and can
    // land on or outside the unit circle.
    Coefficients::Ptr highPassCoefficients, lowPassCoefficients;   // shared by both stages of both channels
    std::array<Filter, maxChannels> highPass1, highPass2, lowPass1, lowPass2;

    float lowpassHz = -1.0f;    // upper corner of the last design; -1 = none since prepare
    float subLpfCoef = 0.0f;

    std::array<BloomAllpass, maxChannels> bloomFilters;
};
