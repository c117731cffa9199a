#pragma once

#include <cstddef>
#include <vector>

// One measured transfer curve of the tube or transformer stage.
struct StaticCurve
{
    float gainDb = 0.0f;            // drive at which the curve was measured (informational)
    float gainNorm = 0.5f;          // interpolation key: the drive mapped to 0..1
    std::vector<float> curve;       // entry k = output for input x = -1 + 2k / (tableSize - 1)
    std::vector<float> curveF1;     // running integral of curve over t = (x + 1) / 2, entry 0 = 0; may be empty
};

// A family of transfer curves indexed by drive. A lookup blends the two curves
// whose keys bracket the drive and interpolates linearly inside each table.
// Under oversampling the chain uses the first-order antiderivative form
// (processAntiderivative), which suppresses the aliasing of the curve's
// harmonics at the cost of a half-sample delay and a cos(w/2) roll-off that
// the oversampling compensation filter corrects.
//
// The loader fills the public fields once; every operation is const, reads at
// most two tables per curve set and never allocates (computeNormalisation
// aside, which runs at load time).
class StaticCurveSet
{
public:
    std::vector<StaticCurve> curves;    // keys ascending
    int tableSize = 0;                  // entries per table (2048 in the embedded documents)
    float normFactor = 1.0f;            // stored from the document; nothing reads it
    bool loaded = false;                // at least one curve
    bool hasAntiderivative = false;     // every curve came with an antiderivative table

    // Curve value at input x (nominally -1..1) for the drive key. Inputs beyond
    // +-1 read the end entries; a NaN input reads the centre of the table. A set
    // without curves passes x through unchanged.
    float lookup (float x, float key) const noexcept;

    // Antiderivative at x: the blended F1 tables, continued linearly beyond the
    // table ends with the end value of the curve as slope (the curve held
    // constant outside +-1), in units of the normalised position t. Returns 0
    // when the set or either bracketing F1 table is empty.
    float lookupIntegral (float x, float key) const noexcept;

    // One antiderivative anti-aliasing step from xPrev to x:
    // (F(x) - F(xPrev)) * 2 / (x - xPrev), formed in double precision. Falls back
    // to the midpoint lookup when the two inputs are closer than 1e-5, to the
    // plain lookup when the set has no antiderivative tables or either input is
    // not finite (so a single bad sample cannot leave a NaN in the caller's
    // previous-input state).
    float processAntiderivative (float x, float xPrev, float key) const noexcept;

private:
    struct Bracket
    {
        std::size_t lower = 0;
        std::size_t upper = 0;
        float weight = 0.0f;
    };

public:
    // What one channel's previous antiderivative step left behind: F at its
    // input and the bracket of its key. A running signal's step starts where
    // the last one ended, so F(xPrev) and the bracket are usually known.
    struct AntiderivativeMemory
    {
        const StaticCurveSet* owner = nullptr;   // the set whose tables filled it
        float x = 0.0f, key = 0.0f;
        double integral = 0.0;
        bool holdsIntegral = false;
        float bracketKey = 0.0f;
        Bracket bracket;
        bool holdsBracket = false;
        bool bracketTablesWhole = false;    // both F1 tables of the bracket hold tableSize entries
    };

    // The same step as above, with the same result, reusing and updating
    // `memory`. A memory last filled by another set (the transformer's two
    // patterns share one per channel) starts afresh; a set whose tables
    // change needs fresh memories.
    float processAntiderivative (float x, float xPrev, float key, AntiderivativeMemory& memory) const noexcept;

    // Blends one value per curve by key, with the same bracketing as lookup.
    // Returns 1 when values is empty, the set has no curves, or values does not
    // hold exactly one value per curve.
    float interpolateByKey (const std::vector<float>& values, float key) const noexcept;

    // Per-curve normalisation: 1 / (small-signal gain at +-0.12589, i.e. -18 dBFS)
    // for each curve at its own key, or 1 where that gain is 1e-6 or less.
    // Leaves out empty when the set is not loaded.
    void computeNormalisation (std::vector<float>& out) const;

private:
    Bracket findBracket (float key) const noexcept;
    bool canLookUp() const noexcept { return ! curves.empty() && tableSize >= 2; }
    double integralAt (double x, const Bracket& b) const noexcept;
    double integralAtWholeTables (double x, const Bracket& b) const noexcept;
};
