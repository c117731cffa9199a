/*
 * Simulates the output transformer sample by sample. Each input voltage is spread over a fixed
 * number of RK4 substeps that integrate the core field x and magnetisation m. The resulting
 * primary voltage then passes through the leakage-resonance low-pass. rates turns the
 * Jiles-Atherton susceptibility into derivatives, and processSample carries x, m, the last input
 * and the branch direction between calls, so call prepare, which also resets, before processing at
 * a new rate.
 */
#include "OutputTransformer.h"

#include <algorithm>
#include <cmath>

namespace refmodel
{
OutputTransformer::OutputTransformer (const TransformerCircuit& circuit) : c (circuit), core (circuit.core)
{
    // Preparing at 96 kHz here makes a new object usable before any call to prepare.
    prepare (96000.0);
}

void OutputTransformer::prepare (double rate)
{
    sampleRate = rate;
    leakage.prepare (sampleRate, c.resonanceHz, c.resonanceQ);
    reset();
}

void OutputTransformer::reset()
{
    x = 0.0;
    m = 0.0;
    previousInput = 0.0;
    direction = 1.0;
    leakage.reset();
}

OutputTransformer::Rates OutputTransformer::rates (double fieldNow, double magNow, double volts)
{
    const double primary = volts - c.sourceDrop * fieldNow;
    // The field moves in the sign of the primary voltage (db/dx > 0); at a
    // standstill the branch of the last movement holds.
    const double dir = primary > 0.0 ? 1.0 : (primary < 0.0 ? -1.0 : direction);
    const double chi = core.susceptibility (fieldNow, magNow, dir);
    // Solves db/dt = fluxRate·primary for the field, since db/dx = epsilon + chi; e.g. epsilon
    // 0.03 and chi 0.27 give dx = 1500·primary/0.3 = 5000·primary.
    const double dx = c.fluxRate * primary / (c.core.epsilon + chi);
    return { dx, chi * dx };
}

double OutputTransformer::processSample (double volts)
{
    const int n = std::max (1, c.substeps);
    const double h = 1.0 / (sampleRate * n);
    for (int s = 0; s < n; ++s)
    {
        // The source voltage is interpolated linearly across the sample.
        const double v0 = previousInput + (volts - previousInput) * double (s) / n;
        const double vh = previousInput + (volts - previousInput) * (s + 0.5) / n;
        const double v1 = previousInput + (volts - previousInput) * double (s + 1) / n;
        const Rates k1 = rates (x, m, v0);
        const Rates k2 = rates (x + 0.5 * h * k1.dx, m + 0.5 * h * k1.dm, vh);
        const Rates k3 = rates (x + 0.5 * h * k2.dx, m + 0.5 * h * k2.dm, vh);
        const Rates k4 = rates (x + h * k3.dx, m + h * k3.dm, v1);
        const double dx = h / 6.0 * (k1.dx + 2.0 * k2.dx + 2.0 * k3.dx + k4.dx);
        x += dx;
        m = std::clamp (m + h / 6.0 * (k1.dm + 2.0 * k2.dm + 2.0 * k3.dm + k4.dm), -1.0, 1.0);
        // A zero step keeps the previous direction, the same standstill rule that rates applies.
        if (dx != 0.0)
            direction = dx > 0.0 ? 1.0 : -1.0;
    }
    previousInput = volts;
    return leakage.processSample (volts - c.sourceDrop * x);
}
} // namespace refmodel
