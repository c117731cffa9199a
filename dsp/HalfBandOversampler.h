#pragma once

#include "dsp/HalfBandStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/**
    2^order oversampling of a stereo (or mono) chunk: `order` cascaded 2x
    half-band FIR stages, the filters of JUCE's equiripple half-band
    oversampler at its maximum quality (stage n: transition width 0.05 for the
    first stage and 0.10 after it, -90 + 10 n dB on the way up; 0.06 / 0.12
    and -75 + 10 n dB on the way down), so latency and response are the ones
    that oversampler gives. The stages run in polyphase form and vectorised
    (see HalfBandStage), where the framework's loop runs every tap scalar and
    shifts its whole state each sample.

    Order 0 passes the signal through with latency 0.

    Typical use per chunk: processSamplesUp(hostBlock) gives the oversampled
    block; process it in place; processSamplesDown(hostBlock) writes the
    result back at the host rate. The constructor and initProcessing allocate;
    reset and the two process calls do not.
*/
template <typename Sample>
class HalfBandOversampler
{
public:
    static constexpr int maxOrder = 2;

    HalfBandOversampler (int numChannelsToUse, int orderToUse)
        : numChannels (juce::jmax (1, numChannelsToUse)), order (juce::jlimit (0, maxOrder, orderToUse))
    {
        for (int n = 0; n < order; ++n)
        {
            // Widths and levels in float, as the framework computes them, so
            // that the double designs match its double oversampler too.
            const float first = n == 0 ? 0.5f : 1.0f;
            filtersUp[(size_t) n] = design ((Sample) (0.10f * first), (Sample) (-90.0f + 10.0f * (float) n));
            filtersDown[(size_t) n] = design ((Sample) (0.12f * first), (Sample) (-75.0f + 10.0f * (float) n));
        }
    }

    /** Sizes every buffer for chunks of up to maxSamplesBeforeOversampling
        host samples and clears the state. */
    void initProcessing (size_t maxSamplesBeforeOversampling)
    {
        maxHostSamples = juce::jmax (1, (int) maxSamplesBeforeOversampling);
        for (int n = 0; n < order; ++n)
            stages[(size_t) n].prepare (filtersUp[(size_t) n], filtersDown[(size_t) n], numChannels, maxHostSamples << n);
        // The host-rate buffer only carries the signal through at order 0.
        for (int n = order == 0 ? 0 : 1; n <= order; ++n)
            buffers[(size_t) n].setSize (numChannels, maxHostSamples << n);
        reset();
    }

    void reset() noexcept
    {
        for (auto& stage : stages)
            stage.reset();
    }

    /** Latency in host samples: each stage delays by half its up and down
        orders at its own output rate. */
    Sample getLatencyInSamples() const noexcept
    {
        Sample latency = 0;
        for (int n = 0; n < order; ++n)
        {
            const auto orders = (Sample) (filtersUp[(size_t) n].size() - 1 + filtersDown[(size_t) n].size() - 1);
            latency += orders * Sample (0.5) / (Sample) (2 << n);
        }
        return latency;
    }

    size_t getOversamplingFactor() const noexcept     { return (size_t) 1 << order; }

    /** The up and down filters of a stage (full tap lists). */
    const std::vector<Sample>& getFilterUp (int stage) const noexcept    { return filtersUp[(size_t) stage]; }
    const std::vector<Sample>& getFilterDown (int stage) const noexcept  { return filtersDown[(size_t) stage]; }

    /** Oversamples the block's channels (at most the constructor's count, at
        most the initProcessing size) and returns the oversampled block. */
    juce::dsp::AudioBlock<Sample> processSamplesUp (const juce::dsp::AudioBlock<const Sample>& input) noexcept
    {
        const int channels = juce::jmin (numChannels, (int) input.getNumChannels());
        const int n = juce::jmin (maxHostSamples, (int) input.getNumSamples());

        for (int c = 0; c < channels; ++c)
        {
            const Sample* source = input.getChannelPointer ((size_t) c);
            if (order == 0)
            {
                std::copy (source, source + n, buffers[0].getWritePointer (c));
                continue;
            }
            for (int s = 0; s < order; ++s)
            {
                Sample* dest = buffers[(size_t) s + 1].getWritePointer (c);
                stages[(size_t) s].up (c, source, dest, n << s);
                source = dest;
            }
        }

        return juce::dsp::AudioBlock<Sample> (buffers[(size_t) order]).getSubBlock (0, (size_t) (n << order));
    }

    /** Takes the oversampled block that processSamplesUp returned (processed
        in place) back to the host rate, into output. */
    void processSamplesDown (juce::dsp::AudioBlock<Sample>& output) noexcept
    {
        const int channels = juce::jmin (numChannels, (int) output.getNumChannels());
        const int n = juce::jmin (maxHostSamples, (int) output.getNumSamples());

        for (int c = 0; c < channels; ++c)
        {
            Sample* dest = output.getChannelPointer ((size_t) c);
            if (order == 0)
            {
                const Sample* source = buffers[0].getReadPointer (c);
                std::copy (source, source + n, dest);
                continue;
            }
            for (int s = order - 1; s >= 0; --s)
            {
                Sample* stageOutput = s == 0 ? dest : buffers[(size_t) s].getWritePointer (c);
                stages[(size_t) s].down (c, buffers[(size_t) s + 1].getReadPointer (c), stageOutput, n << s);
            }
        }
    }

private:
    static std::vector<Sample> design (Sample transitionWidth, Sample stopbandDb)
    {
        auto coefficients = juce::dsp::FilterDesign<Sample>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopbandDb);
        const auto* raw = coefficients->getRawCoefficients();
        return std::vector<Sample> (raw, raw + coefficients->getFilterOrder() + 1);
    }

    int numChannels;
    int order;
    int maxHostSamples = 0;
    std::array<std::vector<Sample>, maxOrder> filtersUp, filtersDown;
    std::array<HalfBandStage<Sample>, maxOrder> stages;
    // buffers[k]: the signal at 2^k times the host rate (buffers[0] only at order 0).
    std::array<juce::AudioBuffer<Sample>, maxOrder + 1> buffers;
};
