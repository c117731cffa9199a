#include "dsp/StaticCurveSet.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keys closer than this are treated as one drive setting (no division by ~0).
constexpr float minimumKeySpacing = 1e-6f;

// Inputs closer than this use the midpoint lookup: the difference quotient of
// two nearly equal antiderivatives is all rounding noise.
constexpr double antiderivativeMinStep = 1e-5;

// -18 dBFS: the level at which each curve's small-signal gain is measured.
constexpr float smallSignalProbe = 0.12589f;

// The loader guarantees tables of exactly tableSize entries; a hand-built set
// with a shorter table reads its last entry instead of past its end.
inline float entry (const std::vector<float>& table, std::size_t i) noexcept
{
    if (i < table.size())
        return table[i];
    return table.empty() ? 0.0f : table.back();
}

inline float interpolate (const std::vector<float>& table, std::size_t index, std::size_t next, float f) noexcept
{
    return f * entry (table, next) + (1.0f - f) * entry (table, index);
}

// Antiderivative of one curve at table position p (0..N inside the table), in
// units of t = p / N. Outside the table the curve is taken as constant at its
// end value, so F continues as a straight line with that slope; clamping F
// instead would make the difference quotient of two samples beyond full scale
// collapse to 0.
double integralOfCurve (const StaticCurve& c, double p, std::size_t last) noexcept
{
    const double n = static_cast<double> (last);

    if (p <= 0.0)
        return static_cast<double> (entry (c.curveF1, 0)) + static_cast<double> (entry (c.curve, 0)) * (p / n);

    if (p >= n)
        return static_cast<double> (entry (c.curveF1, last)) + static_cast<double> (entry (c.curve, last)) * ((p - n) / n);

    const auto index = static_cast<std::size_t> (p);
    const double f = p - static_cast<double> (index);
    const double a = entry (c.curveF1, index);
    const double b = entry (c.curveF1, index + 1);
    return a + f * (b - a);
}
} // namespace

StaticCurveSet::Bracket StaticCurveSet::findBracket (float key) const noexcept
{
    Bracket b;
    const std::size_t count = curves.size();

    if (count <= 1)
        return b;

    for (std::size_t i = 0; i + 1 < count; ++i)
    {
        const float k0 = curves[i].gainNorm;
        const float k1 = curves[i + 1].gainNorm;

        if (key <= k1)
        {
            b.lower = i;
            b.upper = i + 1;
            const float span = k1 - k0;
            // A key below the first curve's key gives a negative weight: the
            // first two curves are extrapolated linearly.
            b.weight = span > minimumKeySpacing ? (key - k0) / span : 0.0f;
            return b;
        }
    }

    b.lower = count - 1;
    b.upper = count - 1;
    return b;
}

float StaticCurveSet::lookup (float x, float key) const noexcept
{
    if (! canLookUp())
        return x;

    const float n = static_cast<float> (tableSize - 1);
    float p = (x + 1.0f) * 0.5f * n;

    if (std::isnan (p))
        p = 0.5f * n;     // the centre, x = 0: the quietest answer to a bad sample
    else if (p < 0.0f)
        p = 0.0f;
    else
        p = std::min (n, p);

    const auto last = static_cast<std::size_t> (tableSize - 1);
    const auto index = static_cast<std::size_t> (p);
    const std::size_t next = std::min (index + 1, last);
    const float f = p - static_cast<float> (index);

    const Bracket b = findBracket (key);
    const float a = interpolate (curves[b.lower].curve, index, next, f);

    if (b.upper == b.lower)
        return a;

    const float c = interpolate (curves[b.upper].curve, index, next, f);
    return a * (1.0f - b.weight) + c * b.weight;
}

double StaticCurveSet::integralAt (double x, const Bracket& b) const noexcept
{
    const auto last = static_cast<std::size_t> (tableSize - 1);
    const double n = static_cast<double> (last);
    double p = (x + 1.0) * 0.5 * n;

    if (std::isnan (p))
        p = 0.5 * n;

    const double a = integralOfCurve (curves[b.lower], p, last);

    if (b.upper == b.lower)
        return a;

    const double c = integralOfCurve (curves[b.upper], p, last);
    const double w = b.weight;
    return a * (1.0 - w) + c * w;
}

// integralAt for a bracket whose two F1 tables are known to be whole: inside
// the table, no entry needs its index checked.
double StaticCurveSet::integralAtWholeTables (double x, const Bracket& b) const noexcept
{
    const auto last = static_cast<std::size_t> (tableSize - 1);
    const double n = static_cast<double> (last);
    const double p = (x + 1.0) * 0.5 * n;
    if (! (p > 0.0 && p < n))
        return integralAt (x, b);

    const auto index = static_cast<std::size_t> (p);
    const double f = p - static_cast<double> (index);
    const float* lower = curves[b.lower].curveF1.data() + index;
    const double a = (double) lower[0] + f * ((double) lower[1] - (double) lower[0]);
    if (b.upper == b.lower)
        return a;
    const float* upper = curves[b.upper].curveF1.data() + index;
    const double c = (double) upper[0] + f * ((double) upper[1] - (double) upper[0]);
    const double w = b.weight;
    return a * (1.0 - w) + c * w;
}

float StaticCurveSet::lookupIntegral (float x, float key) const noexcept
{
    if (! canLookUp())
        return 0.0f;

    const Bracket b = findBracket (key);

    if (curves[b.lower].curveF1.empty() || curves[b.upper].curveF1.empty())
        return 0.0f;

    return static_cast<float> (integralAt (x, b));
}

float StaticCurveSet::processAntiderivative (float x, float xPrev, float key) const noexcept
{
    AntiderivativeMemory fresh;
    return processAntiderivative (x, xPrev, key, fresh);
}

float StaticCurveSet::processAntiderivative (float x, float xPrev, float key, AntiderivativeMemory& memory) const noexcept
{
    if (! canLookUp())
        return x;
    if (! hasAntiderivative || ! std::isfinite (x) || ! std::isfinite (xPrev))
        return lookup (x, key);
    const double step = static_cast<double> (x) - static_cast<double> (xPrev);
    if (std::abs (step) < antiderivativeMinStep)
        return lookup ((x + xPrev) * 0.5f, key);

    // Another set's bracket indexes other tables and its F(xPrev) is another
    // curve's integral: taken over, the first step after a pattern switch
    // would be a spike of the size of the whole signal.
    if (memory.owner != this)
    {
        memory = AntiderivativeMemory {};
        memory.owner = this;
    }

    if (! memory.holdsBracket || memory.bracketKey != key)
    {
        memory.bracket = findBracket (key);
        memory.bracketKey = key;
        memory.holdsBracket = true;
        const auto whole = [this] (const StaticCurve& c) { return c.curveF1.size() >= (std::size_t) tableSize; };
        memory.bracketTablesWhole = whole (curves[memory.bracket.lower]) && whole (curves[memory.bracket.upper]);
    }
    const Bracket& b = memory.bracket;
    if (curves[b.lower].curveF1.empty() || curves[b.upper].curveF1.empty())
        return lookup (x, key);

    const auto integral = [&] (double at)
    { return memory.bracketTablesWhole ? integralAtWholeTables (at, b) : integralAt (at, b); };
    const double previous = memory.holdsIntegral && memory.x == xPrev && memory.key == key ? memory.integral
                                                                                            : integral (xPrev);
    const double current = integral (x);
    memory.x = x;
    memory.key = key;
    memory.integral = current;
    memory.holdsIntegral = true;
    // The tables integrate over t = (x + 1) / 2, so dF/dx = 0.5 * curve: the
    // factor 2 brings the quotient back to the curve's own scale.
    return static_cast<float> ((current - previous) * 2.0 / step);
}

float StaticCurveSet::interpolateByKey (const std::vector<float>& values, float key) const noexcept
{
    if (values.empty() || curves.empty() || values.size() != curves.size())
        return 1.0f;

    const Bracket b = findBracket (key);

    if (b.upper == b.lower)
        return values[b.lower];

    return (1.0f - b.weight) * values[b.lower] + b.weight * values[b.upper];
}

void StaticCurveSet::computeNormalisation (std::vector<float>& out) const
{
    out.clear();

    if (! loaded)
        return;

    out.reserve (curves.size());

    for (const auto& c : curves)
    {
        const float up = std::abs (lookup (smallSignalProbe, c.gainNorm));
        const float down = std::abs (lookup (-smallSignalProbe, c.gainNorm));
        const float gain = (up + down) * 0.5f / smallSignalProbe;
        out.push_back (gain > 1e-6f ? 1.0f / gain : 1.0f);
    }
}
