#pragma once

#include <array>

namespace refmodel
{
// Component values of the common-cathode triode stage. The plate-current law
// is the soft-plus form published for 12AX7-type triodes; grid current is a
// smooth 3/2-power diode above 0 V grid-cathode.
struct TriodeCircuit
{
    double mu = 100.0;          // amplification factor
    double exponent = 1.4;      // plate-current power
    double kg1 = 1060.0;        // plate-current scale (V^1.4 per A, with the factor 2 below)
    double kp = 600.0;          // knee sharpness of the soft-plus
    double kvb = 300.0;         // V^2, plate-voltage term of the knee
    double supply = 250.0;      // B+ (V)
    double plateResistor = 100.0e3;
    double cathodeResistor = 1.5e3;
    double cathodeCapacitor = 22.0e-6; // bypass: low shelf below about 5 Hz, bias memory
    double sourceResistor = 47.0e3;    // source plus grid stopper: limits grid current
    double gridCurrentScale = 4.0e-4;  // A / V^1.5
    double gridCurrentKnee = 0.05;     // V, smoothness of the grid-current onset
    double couplingCapacitor = 47.0e-9;
    double loadResistor = 1.0e6;       // next stage's grid leak: 47 nF into 1 MOhm = 3.4 Hz high-pass
};

// Newton statistics of the samples processed since the last reset.
struct NewtonStats
{
    int maxIterations = 0;
    long long unconverged = 0;
    double maxFinalStep = 0.0; // largest last Newton step (V) of a converged sample
};

// The triode stage solved per sample with Newton's method from the previous
// solution. Capacitors are discretised with the trapezoidal rule. The output
// is the AC voltage across the load after the coupling capacitor, with the
// stage's inversion undone (a positive grid swing gives a positive output).
class TriodeStage
{
public:
    explicit TriodeStage (const TriodeCircuit& circuit = {});

    void prepare (double sampleRate);
    // Back to the quiescent point with both capacitors charged to it.
    void reset();
    // gridVolts: the source voltage driving the grid. Returns output volts.
    double processSample (double gridVolts);

    // Memoryless transfer from grid source voltage to output voltage with the
    // bypass capacitor holding the quiescent cathode voltage and the coupling
    // capacitor passing the plate swing (the stage's mid-band behaviour).
    double staticTransfer (double gridVolts) const;

    // The same transfer with the bypass capacitor held at cathodeVolts and the
    // coupling capacitor at couplingVolts (its plate side; the load side rests
    // at 0 V): the stage as a steady signal sees it once both capacitors have
    // settled to the signal's mean currents. Zero input gives the offset
    // -(Vp - couplingVolts) of that bias.
    double transferAtBias (double gridVolts, double cathodeVolts, double couplingVolts) const;

    // Present voltages on the bypass capacitor and on the coupling capacitor.
    double cathodeVoltage() const { return state[1]; }
    double couplingVoltage() const { return couplingCapVoltage; }

    const NewtonStats& stats() const { return newtonStats; }
    double quiescentPlate() const { return quiescent[2]; }
    double quiescentCathode() const { return quiescent[1]; }

    static constexpr int maxNewtonIterations = 60;
    static constexpr double newtonTolerance = 1.0e-9; // V

private:
    using Vec3 = std::array<double, 3>; // grid, cathode, plate

    // Linear branches seen by the Newton solve: cathode current into the
    // bypass capacitor = gk * vk - jk; current into the coupling branch =
    // gc * vp - jc. Their values select DC, static or per-sample solving.
    struct Branches
    {
        double gk = 0.0, jk = 0.0, gc = 0.0, jc = 0.0;
        bool holdCathode = false; // static: vk fixed at the quiescent value
        double heldCathode = 0.0;
    };

    struct Solution
    {
        Vec3 v {};
        int iterations = 0;
        bool converged = false;
        double lastStep = 0.0;
    };

    Solution solve (double vin, const Vec3& start, const Branches& branches) const;
    double plateCurrent (double vgk, double vpk, double& dIdVgk, double& dIdVpk) const;
    double gridCurrent (double vgk, double& dIdVgk) const;

    TriodeCircuit c;
    double sampleRate = 96000.0;
    double capK = 0.0, capC = 0.0; // 2C/T of the two capacitors
    Vec3 quiescent {};
    Vec3 state {};
    double cathodeCapCurrent = 0.0;
    double couplingCapVoltage = 0.0, couplingCapCurrent = 0.0;
    NewtonStats newtonStats;
};
} // namespace refmodel
