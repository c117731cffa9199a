#include "StageRenderer.h"

#include <algorithm>
#include <cmath>

namespace refmodel
{
namespace
{
// Linear corner of the transformer's magnetising inductance against the
// source resistance, for a small signal on a demagnetised core.
constexpr double transformerLowCornerHz = 4.0;

double initialSusceptibility (const CoreParameters& p)
{
    // Reversible part only: the irreversible term starts at 0 on a
    // demagnetised core.
    const double q = p.reversibility / 3.0;
    return p.epsilon + q / (1.0 - p.alpha * q);
}
} // namespace

TriodeCircuit StageDesign::tube()
{
    return TriodeCircuit {};
}

TransformerCircuit StageDesign::transformer (Stage pattern)
{
    TransformerCircuit t;
    if (pattern == Stage::TransformerB)
    {
        // Pattern B: a harder, steel-like core. Strong mean-field coupling
        // makes the anhysteretic curve steep, then the knee sharp; the high
        // pinning gives wide loops (more low-level distortion and memory); a
        // small saturated permeability lets the flux collapse abruptly.
        t.core.alpha = 2.2;
        t.core.pinning = 1.2;
        t.core.reversibility = 0.15;
        t.core.epsilon = 0.0015;
    }
    else
    {
        // Pattern A: a softer, nickel-like core: weak coupling (a gentle
        // knee), narrow loops, mostly reversible magnetisation.
        t.core.alpha = 0.8;
        t.core.pinning = 0.25;
        t.core.reversibility = 0.6;
        t.core.epsilon = 0.005;
    }
    t.fluxRate = 470.0;
    t.sourceDrop = 2.0 * M_PI * transformerLowCornerHz * initialSusceptibility (t.core) / t.fluxRate;
    t.resonanceHz = 40000.0;
    t.resonanceQ = 0.8;
    t.substeps = 2;
    return t;
}

double StageDesign::gainDb (Stage stage, double conditioning)
{
    const double c = std::isfinite (conditioning) ? std::clamp (conditioning, 0.0, 1.0) : 0.5;
    const double range = stage == Stage::Tube ? 22.0 : 24.0;
    return -range + 2.0 * range * c;
}

StageRenderer::StageRenderer (Stage s, double conditioning, double sampleRate) : stage (s)
{
    const double g = std::pow (10.0, StageDesign::gainDb (stage, conditioning) / 20.0);
    if (stage == Stage::Tube)
    {
        gain = g * StageDesign::tubeFullScaleVolts;
        tubeStage = std::make_unique<TriodeStage> (StageDesign::tube());
        tubeStage->prepare (sampleRate);
    }
    else
    {
        gain = g;
        transStage = std::make_unique<OutputTransformer> (StageDesign::transformer (stage));
        transStage->prepare (sampleRate);
    }
    const double measured = measureGain (sampleRate);
    norm = measured > 1.0e-12 ? 1.0 / measured : 1.0;
    reset();
}

void StageRenderer::reset()
{
    if (tubeStage)
        tubeStage->reset();
    if (transStage)
        transStage->reset();
}

double StageRenderer::processRaw (double x)
{
    if (! std::isfinite (x))
        x = 0.0;
    x = std::clamp (x, -StageDesign::inputLimit, StageDesign::inputLimit);
    return tubeStage ? tubeStage->processSample (x * gain) : transStage->processSample (x * gain);
}

double StageRenderer::processSample (double x)
{
    return norm * processRaw (x);
}

double StageRenderer::measureGain (double sampleRate)
{
    // Fundamental of a 1 kHz sine at -18 dBFS after the start has settled:
    // 50 ms raised-cosine fade-in (so no flux offset is left in the core),
    // 250 ms of settling (cathode bias, coupling capacitor), then a
    // least-squares fit of sine, cosine and offset over 100 ms.
    reset();
    const double w = 2.0 * M_PI * StageDesign::normalisationHz / sampleRate;
    const int fade = int (0.05 * sampleRate);
    const int settle = int (0.25 * sampleRate);
    const int window = int (0.1 * sampleRate);
    double s[3][3] = {};
    double r[3] = {};
    for (int i = 0; i < settle + window; ++i)
    {
        const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
        const double y = processRaw (env * StageDesign::normalisationLevel * std::sin (w * i));
        if (i < settle)
            continue;
        const double basis[3] = { std::sin (w * i), std::cos (w * i), 1.0 };
        for (int a = 0; a < 3; ++a)
        {
            r[a] += basis[a] * y;
            for (int b = 0; b < 3; ++b)
                s[a][b] += basis[a] * basis[b];
        }
    }
    // Solve the 3x3 normal equations (well conditioned: many cycles).
    for (int col = 0; col < 3; ++col)
        for (int row = col + 1; row < 3; ++row)
        {
            const double f = s[row][col] / s[col][col];
            for (int k = col; k < 3; ++k)
                s[row][k] -= f * s[col][k];
            r[row] -= f * r[col];
        }
    double coef[3];
    for (int row = 2; row >= 0; --row)
    {
        double v = r[row];
        for (int k = row + 1; k < 3; ++k)
            v -= s[row][k] * coef[k];
        coef[row] = v / s[row][row];
    }
    reset();
    return std::hypot (coef[0], coef[1]) / StageDesign::normalisationLevel;
}

double rawStaticTransfer (Stage stage, double conditioning, double x)
{
    const double g = std::pow (10.0, StageDesign::gainDb (stage, conditioning) / 20.0);
    if (stage == Stage::Tube)
    {
        static const TriodeStage triode (StageDesign::tube());
        return triode.staticTransfer (x * g * StageDesign::tubeFullScaleVolts);
    }
    // The anhysteretic flux curve at the field a 1 kHz input of this level
    // would need in the linear core: the transformer's saturation as seen
    // at mid frequencies, without hysteresis or memory.
    const TransformerCircuit t = StageDesign::transformer (stage);
    const JilesAthertonCore core (t.core);
    const double flux1k = t.fluxRate / (2.0 * M_PI * StageDesign::transformerCurveHz) * g * x;
    return core.anhystereticFlux (flux1k / core.anhystereticFluxSlopeAtZero());
}
} // namespace refmodel
