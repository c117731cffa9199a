#include "JilesAthertonCore.h"

#include <algorithm>
#include <cmath>

namespace refmodel
{
double JilesAthertonCore::langevin (double z)
{
    const double az = std::abs (z);
    if (az < 1.0e-2)
    {
        // Series: coth z - 1/z cancels badly near 0.
        const double z2 = z * z;
        return z * (1.0 / 3.0 - z2 / 45.0 + 2.0 * z2 * z2 / 945.0);
    }
    if (az > 30.0)
        return (z > 0.0 ? 1.0 : -1.0) - 1.0 / z;
    return 1.0 / std::tanh (z) - 1.0 / z;
}

double JilesAthertonCore::langevinSlope (double z)
{
    const double az = std::abs (z);
    if (az < 1.0e-2)
    {
        const double z2 = z * z;
        return 1.0 / 3.0 - z2 / 15.0 + 2.0 * z2 * z2 / 189.0;
    }
    if (az > 30.0)
        return 1.0 / (z * z);
    const double s = std::sinh (z);
    return 1.0 / (z * z) - 1.0 / (s * s);
}

double JilesAthertonCore::anhysteretic (double x) const
{
    // Newton on g(m) = m - L(x + alpha m); g' = 1 - alpha L' >= 1 - alpha/3 > 0,
    // so the root is unique. Start from the uncoupled value.
    double m = langevin (x);
    for (int i = 0; i < 50; ++i)
    {
        const double z = x + params.alpha * m;
        const double g = m - langevin (z);
        const double dg = 1.0 - params.alpha * langevinSlope (z);
        const double step = g / dg;
        m = std::clamp (m - step, -1.0, 1.0);
        if (std::abs (step) < 1.0e-14)
            break;
    }
    return m;
}

double JilesAthertonCore::anhystereticFluxSlopeAtZero() const
{
    return params.epsilon + (1.0 / 3.0) / (1.0 - params.alpha / 3.0);
}

double JilesAthertonCore::susceptibility (double x, double m, double direction) const
{
    const double ze = x + params.alpha * m;
    const double man = langevin (ze);
    const double diff = man - m;
    // Irreversible wall motion only moves towards the anhysteretic curve; the
    // other sign would give the model's well-known negative susceptibility.
    const double irreversible = (direction * diff > 0.0) ? diff / (direction * params.pinning) : 0.0;
    double q = irreversible + params.reversibility * langevinSlope (ze);
    // Mean-field feedback: dm/dx = q / (1 - alpha q). Keep the denominator
    // away from zero so a steep branch stays finite.
    q = std::min (q, 0.9 / params.alpha);
    return q / (1.0 - params.alpha * q);
}
} // namespace refmodel
