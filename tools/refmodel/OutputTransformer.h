#pragma once

#include "JilesAthertonCore.h"
#include "ResonantLowpass.h"

namespace refmodel
{
// The output transformer as seen from its source: a voltage source with a
// series resistance drives the primary; the flux is the time integral of the
// primary voltage, so low frequencies push the core furthest. Normalised
// units: db/dt = fluxRate (v - sourceDrop x), output = v - sourceDrop x (the
// primary voltage, turns ratio 1), then the leakage resonance.
struct TransformerCircuit
{
    CoreParameters core;
    double fluxRate = 1500.0;      // 1/s: a full-scale sine at f reaches b = fluxRate / (2 pi f)
    double sourceDrop = 0.005;     // magnetising-current drop per unit field
    double resonanceHz = 40000.0;  // leakage inductance with winding capacitance
    double resonanceQ = 0.8;
    int substeps = 2;              // RK4 steps per sample
};

class OutputTransformer
{
public:
    explicit OutputTransformer (const TransformerCircuit& circuit = {});

    void prepare (double sampleRate);
    // Demagnetised core, no current.
    void reset();
    double processSample (double volts);

    double field() const { return x; }
    double flux() const { return core.parameters().epsilon * x + m; }
    const JilesAthertonCore& coreModel() const { return core; }
    const TransformerCircuit& circuit() const { return c; }

private:
    struct Rates
    {
        double dx, dm;
    };
    Rates rates (double fieldNow, double magNow, double volts);

    TransformerCircuit c;
    JilesAthertonCore core;
    ResonantLowpass leakage;
    double sampleRate = 96000.0;
    double x = 0.0, m = 0.0, previousInput = 0.0, direction = 1.0;
};
} // namespace refmodel
