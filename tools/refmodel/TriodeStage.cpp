/*
 * Simulates a triode gain stage by solving, for each sample, the node equations for grid, cathode
 * and plate voltages with damped Newton iteration. The cathode and coupling capacitors use the
 * trapezoidal rule: each becomes a conductance of 2·C·rate plus a history current, passed to solve
 * through Branches. prepare finds the operating point with no input, and reset copies it into the
 * state; the constructor runs prepare at 96 kHz so the object is usable at once. processSample
 * carries node voltages and capacitor currents from one sample to the next. staticTransfer and
 * transferAtBias reuse solve with the cathode held and the coupling capacitor fixed, which gives a
 * curve with no memory.
 */
#include "TriodeStage.h"

#include <algorithm>
#include <cmath>

namespace refmodel
{
namespace
{
// Above 35 the result is just t: log1p(exp(t)) differs from t by less than double precision there,
// and exp cannot overflow.
double softplus (double t)
{
    return t > 35.0 ? t : std::log1p (std::exp (t));
}

// The derivative of softplus, used for the Jacobian entries.
double logistic (double t)
{
    return 1.0 / (1.0 + std::exp (-t));
}

// Gaussian elimination with partial pivoting on a 3x3 system; returns false
// when the matrix is singular.
bool solve3 (double a[3][3], double b[3], double x[3])
{
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                pivot = r;
        // A pivot this close to zero counts as singular; a and b are changed in place.
        if (std::abs (a[pivot][col]) < 1.0e-300)
            return false;
        if (pivot != col)
        {
            for (int k = 0; k < 3; ++k)
                std::swap (a[col][k], a[pivot][k]);
            std::swap (b[col], b[pivot]);
        }
        for (int r = col + 1; r < 3; ++r)
        {
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < 3; ++k)
                a[r][k] -= f * a[col][k];
            b[r] -= f * b[col];
        }
    }
    for (int r = 2; r >= 0; --r)
    {
        double s = b[r];
        for (int k = r + 1; k < 3; ++k)
            s -= a[r][k] * x[k];
        x[r] = s / a[r][r];
    }
    return true;
}
} // namespace

TriodeStage::TriodeStage (const TriodeCircuit& circuit) : c (circuit)
{
    prepare (96000.0);
}

void TriodeStage::prepare (double rate)
{
    sampleRate = rate;
    // Trapezoidal companion conductances depend on the rate, so calling prepare again also
    // recomputes the operating point and resets the state.
    capK = 2.0 * c.cathodeCapacitor * sampleRate;
    capC = 2.0 * c.couplingCapacitor * sampleRate;

    // Operating point: capacitors open, no input. Start near the usual bias of
    // a 12AX7 on this load (about 1.4 V on the cathode, 150 V on the plate).
    const Branches dc;
    quiescent = solve (0.0, { 0.0, 1.4, 150.0 }, dc).v;
    reset();
}

void TriodeStage::reset()
{
    state = quiescent;
    cathodeCapCurrent = 0.0;
    // With the coupling capacitor charged to the quiescent plate voltage and no current flowing,
    // the first output sample starts from 0.
    couplingCapVoltage = quiescent[2];
    couplingCapCurrent = 0.0;
    newtonStats = {};
}

double TriodeStage::plateCurrent (double vgk, double vpk, double& dIdVgk, double& dIdVpk) const
{
    dIdVgk = 0.0;
    dIdVpk = 0.0;
    // No reverse plate conduction: the current and both derivatives are 0.
    if (vpk <= 0.0)
        return 0.0;
    const double r = std::sqrt (c.kvb + vpk * vpk);
    const double t = c.kp * (1.0 / c.mu + vgk / r);
    const double sp = softplus (t);
    const double e1 = vpk / c.kp * sp;
    if (e1 <= 0.0)
        return 0.0;
    const double sig = logistic (t);
    const double dE1dVgk = vpk * sig / r;
    const double dE1dVpk = sp / c.kp - vpk * vpk * vgk * sig / (r * r * r);
    const double scale = 2.0 / c.kg1;
    const double ip = scale * std::pow (e1, c.exponent);
    const double dIdE1 = scale * c.exponent * std::pow (e1, c.exponent - 1.0);
    dIdVgk = dIdE1 * dE1dVgk;
    dIdVpk = dIdE1 * dE1dVpk;
    return ip;
}

double TriodeStage::gridCurrent (double vgk, double& dIdVgk) const
{
    const double s = c.gridCurrentKnee;
    const double u = s * softplus (vgk / s);
    const double root = std::sqrt (u);
    dIdVgk = c.gridCurrentScale * 1.5 * root * logistic (vgk / s);
    return c.gridCurrentScale * u * root;
}

TriodeStage::Solution TriodeStage::solve (double vin, const Vec3& start, const Branches& br) const
{
    Solution s;
    s.v = start;
    const double gs = 1.0 / c.sourceResistor;
    const double gp = 1.0 / c.plateResistor;
    const double gkR = 1.0 / c.cathodeResistor;

    for (int it = 1; it <= maxNewtonIterations; ++it)
    {
        const double vg = s.v[0], vk = s.v[1], vp = s.v[2];
        double gm = 0.0, gpk = 0.0, gg = 0.0;
        const double ip = plateCurrent (vg - vk, vp - vk, gm, gpk);
        const double ig = gridCurrent (vg - vk, gg);

        double f[3];
        double j[3][3];
        // f holds the current balance at each node and j holds its derivatives with respect to
        // (vg, vk, vp).
        f[0] = (vin - vg) * gs - ig;
        j[0][0] = -gs - gg;
        j[0][1] = gg;
        j[0][2] = 0.0;

        f[1] = (c.supply - vp) * gp - ip - (br.gc * vp - br.jc);
        j[1][0] = -gm;
        j[1][1] = gm + gpk;
        j[1][2] = -gp - gpk - br.gc;

        if (br.holdCathode)
        {
            // With the cathode held, the cathode equation becomes the constraint vk = heldCathode.
            f[2] = br.heldCathode - vk;
            j[2][0] = 0.0;
            j[2][1] = -1.0;
            j[2][2] = 0.0;
        }
        else
        {
            f[2] = ip + ig - vk * gkR - (br.gk * vk - br.jk);
            j[2][0] = gm + gg;
            j[2][1] = -(gm + gpk) - gg - gkR - br.gk;
            j[2][2] = gpk;
        }

        double rhs[3] = { -f[0], -f[1], -f[2] };
        double d[3];
        // On a singular Jacobian the last iterate is kept and converged stays false.
        if (! solve3 (j, rhs, d))
            break;

        // Damping: a Newton step from a cut-off or grid-conducting state can
        // overshoot far into the exponential parts of the laws; limiting the
        // electrode voltages per step keeps every iterate in a sane region.
        const double gridStep = std::max (std::abs (d[0]), std::abs (d[1]));
        const double plateStep = std::abs (d[2]);
        // Limits each step to 4 V on grid and cathode and 40 V on the plate; for example, a plate
        // step of 100 V gives lambda 0.4.
        const double lambda = std::min ({ 1.0, 4.0 / std::max (gridStep, 1.0e-300), 40.0 / std::max (plateStep, 1.0e-300) });
        for (int k = 0; k < 3; ++k)
            s.v[k] += lambda * d[k];

        s.iterations = it;
        s.lastStep = std::max (gridStep, plateStep);
        // Only a full, undamped step below the tolerance counts as converged.
        if (lambda == 1.0 && s.lastStep < newtonTolerance)
        {
            s.converged = true;
            break;
        }
    }
    return s;
}

double TriodeStage::processSample (double vin)
{
    // The coupling capacitor's companion conductance capC in series with the load gives
    // capC/(1+capC·R), and its history source is scaled by the same factor.
    const double couplingNorton = 1.0 / (1.0 + capC * c.loadResistor);
    Branches br;
    br.gk = capK;
    br.jk = capK * state[1] + cathodeCapCurrent;
    br.gc = capC * couplingNorton;
    br.jc = (capC * couplingCapVoltage + couplingCapCurrent) * couplingNorton;

    const Solution s = solve (vin, state, br);
    newtonStats.maxIterations = std::max (newtonStats.maxIterations, s.iterations);
    if (s.converged)
        newtonStats.maxFinalStep = std::max (newtonStats.maxFinalStep, s.lastStep);
    else
        ++newtonStats.unconverged;

    // An unconverged solve still leaves a finite, damped iterate; keep it so
    // that the next sample starts from a nearby point.
    state = s.v;
    // Trapezoidal update: the capacitor current is gk·v − jk at the new voltage, and it becomes
    // history for the next sample.
    cathodeCapCurrent = br.gk * state[1] - br.jk;
    couplingCapCurrent = br.gc * state[2] - br.jc;
    couplingCapVoltage = state[2] - couplingCapCurrent * c.loadResistor;
    // Negated load voltage: a rise on the grid lowers the plate, which drives the coupling current
    // negative, so the output has the same polarity as the input.
    return -couplingCapCurrent * c.loadResistor;
}

double TriodeStage::staticTransfer (double vin) const
{
    return transferAtBias (vin, quiescent[1], quiescent[2]);
}

double TriodeStage::transferAtBias (double vin, double cathodeVolts, double couplingVolts) const
{
    Branches br;
    // The coupling capacitor is a fixed source of couplingVolts behind the load resistor; each
    // call starts from quiescent, so calls do not affect one another.
    br.gc = 1.0 / c.loadResistor;
    br.jc = couplingVolts / c.loadResistor;
    br.holdCathode = true;
    br.heldCathode = cathodeVolts;
    const Solution s = solve (vin, quiescent, br);
    return -(s.v[2] - couplingVolts);
}
} // namespace refmodel
