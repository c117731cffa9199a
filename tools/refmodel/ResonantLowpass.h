#pragma once

#include <algorithm>
#include <cmath>

namespace refmodel
{
// Second-order low-pass (bilinear transform, corner pre-warped): the leakage
// inductance of the transformer resonating with its winding capacitance.
class ResonantLowpass
{
public:
    void prepare (double sampleRate, double cornerHz, double q)
    {
        // Keep the corner below Nyquist at low rates; at 96 kHz it is as given.
        const double fc = std::min (cornerHz, 0.45 * sampleRate);
        const double k = std::tan (M_PI * fc / sampleRate);
        const double k2 = k * k;
        const double norm = 1.0 / (1.0 + k / q + k2);
        b0 = k2 * norm;
        b1 = 2.0 * b0;
        b2 = b0;
        a1 = 2.0 * (k2 - 1.0) * norm;
        a2 = (1.0 - k / q + k2) * norm;
        reset();
    }

    void reset() { s1 = s2 = 0.0; }

    double processSample (double x)
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};
} // namespace refmodel
