#pragma once

#include <juce_dsp/juce_dsp.h>

/**
    One second-order IIR section in double, transposed direct form II, on the
    framework's coefficient objects (normalised b0, b1, b2, a1, a2), so that
    a design can be shared by both channels and rewritten in place while the
    filter runs.

    The framework's own filter reaches the same arithmetic through an
    out-of-line call and a switch over the filter order for every sample;
    the oversampled chain runs seven sections per sample and channel, where
    that overhead was most of their cost. The arithmetic and its order are
    the framework's, so the outputs agree with it.
*/
class BiquadFilter
{
public:
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    /** The design; must hold a second-order section while samples are processed. */
    Coefficients::Ptr coefficients;

    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    double processSample (double x) noexcept
    {
        const double* c = coefficients->coefficients.begin();
        const double y = c[0] * x + s1;
        s1 = c[1] * x - c[3] * y + s2;
        s2 = c[2] * x - c[4] * y;
        return y;
    }

private:
    double s1 = 0.0, s2 = 0.0;
};
