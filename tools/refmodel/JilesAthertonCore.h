#pragma once

namespace refmodel
{
// Normalised Jiles-Atherton core. The field is x = H / a (a: the shape field
// of the anhysteretic curve), the magnetisation m = M / Ms, and the flux
// density b = B / (mu0 Ms) = epsilon x + m, where epsilon = a / Ms is the
// permeability left when the core is saturated.
struct CoreParameters
{
    double alpha = 1.0;   // mean-field coupling alpha Ms / a (below 3: single-valued anhysteretic)
    double pinning = 0.3; // k / a: width of the hysteresis loop
    double reversibility = 0.5; // c: share of reversible wall bowing
    double epsilon = 0.03;      // saturated slope of b(x)
};

class JilesAthertonCore
{
public:
    explicit JilesAthertonCore (const CoreParameters& p = {}) : params (p) {}

    // Langevin function L(z) = coth z - 1/z and its derivative.
    static double langevin (double z);
    static double langevinSlope (double z);

    // Anhysteretic magnetisation: the solution of m = L(x + alpha m).
    double anhysteretic (double x) const;
    // Anhysteretic flux density b = epsilon x + m_an(x) and its slope at 0.
    double anhystereticFlux (double x) const { return params.epsilon * x + anhysteretic (x); }
    double anhystereticFluxSlopeAtZero() const;

    // dm/dx on the branch travelling in direction (+1 rising, -1 falling).
    double susceptibility (double x, double m, double direction) const;

    const CoreParameters& parameters() const { return params; }

private:
    CoreParameters params;
};
} // namespace refmodel
