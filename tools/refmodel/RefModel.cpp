#include "RefModel.h"

#include "StageRenderer.h"

#include <cmath>
#include <stdexcept>

namespace refmodel
{
std::vector<float> render (Stage stage, double conditioning, const std::vector<float>& input, double sampleRate)
{
    // Below 8 kHz the transformer's resonance and the normalisation tone no
    // longer fit under Nyquist; a zero or NaN rate would divide by zero.
    if (! (sampleRate >= 8000.0 && sampleRate <= 1.0e7))
        throw std::invalid_argument ("refmodel::render: sample rate must be from 8 kHz to 10 MHz");
    StageRenderer renderer (stage, conditioning, sampleRate);
    std::vector<float> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = float (renderer.processSample (input[i]));
    return out;
}

double staticCurve (Stage stage, double conditioning, double x)
{
    const double a = StageDesign::normalisationLevel;
    const double g = 0.5 * (std::abs (rawStaticTransfer (stage, conditioning, a))
                            + std::abs (rawStaticTransfer (stage, conditioning, -a))) / a;
    if (! std::isfinite (x))
        x = 0.0;
    return rawStaticTransfer (stage, conditioning, x) / g;
}
} // namespace refmodel
