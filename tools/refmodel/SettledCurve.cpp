#include "RefModel.h"
#include "StageRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace refmodel
{
namespace
{
// Peak levels at which the tube's settled bias is measured: -48 to 0 dBFS in
// 2 dB steps. Below -48 dBFS the shift (which grows with the square of the
// level) is scaled down from the lowest measurement.
constexpr double biasLowestDb = -48.0;
constexpr double biasStepDb = 2.0;
constexpr int biasLevels = 25;

// What a steady signal leaves on the two capacitors.
struct Bias
{
    double cathode = 0.0, coupling = 0.0;
};

// Mean capacitor voltages under a 1 kHz sine of the given grid peak, after a
// 50 ms raised-cosine fade-in and 0.5 s of settling (ten time constants of
// the coupling capacitor into its load), averaged over 100 whole cycles. The
// rate only has to resolve the cycle: 48 kHz.
Bias settledBias (const TriodeCircuit& circuit, double gridPeak)
{
    constexpr double rate = 48000.0;
    TriodeStage stage (circuit);
    stage.prepare (rate);
    const double w = 2.0 * M_PI * 1000.0 / rate;
    const int fade = int (0.05 * rate), settle = int (0.5 * rate), window = int (0.1 * rate);
    Bias sum;
    for (int i = 0; i < settle + window; ++i)
    {
        const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
        stage.processSample (env * gridPeak * std::sin (w * i));
        if (i >= settle)
        {
            sum.cathode += stage.cathodeVoltage();
            sum.coupling += stage.couplingVoltage();
        }
    }
    return { sum.cathode / window, sum.coupling / window };
}

// The tube's settled curve before normalisation, in output volts, held on a
// dense grid (8189 points over -1..1, every fourth one a point of the
// plug-in's 2048-entry tables) and interpolated linearly between.
class SettledTubeTransfer
{
public:
    explicit SettledTubeTransfer (double conditioning)
    {
        const TriodeStage triode (StageDesign::tube());
        const double gridPerUnit = std::pow (10.0, StageDesign::gainDb (Stage::Tube, conditioning) / 20.0)
                                   * StageDesign::tubeFullScaleVolts;
        rest = { triode.quiescentCathode(), triode.quiescentPlate() };
        for (int i = 0; i < biasLevels; ++i)
            bias[i] = settledBias (StageDesign::tube(), gridPerUnit * std::pow (10.0, (biasLowestDb + biasStepDb * i) / 20.0));

        values.resize (gridPoints);
        for (int k = 0; k < gridPoints; ++k)
        {
            const double x = -1.0 + 2.0 * k / (gridPoints - 1);
            const double v = x * gridPerUnit;
            // Odd half at the quiescent bias: a shifted bias changes the
            // small-signal gain with the level it was measured at, and a bias
            // that follows |x| point by point would bend the odd half into
            // extra 3rd harmonic.
            const double odd = 0.5 * (triode.transferAtBias (v, rest.cathode, rest.coupling)
                                      - triode.transferAtBias (-v, rest.cathode, rest.coupling));
            const Bias b = biasAtPeak (std::abs (x));
            const double even = 0.5 * (triode.transferAtBias (v, b.cathode, b.coupling) + triode.transferAtBias (-v, b.cathode, b.coupling))
                                - triode.transferAtBias (0.0, b.cathode, b.coupling);
            values[size_t (k)] = odd + even;
        }
        // At high drive the positive half's extra headroom under the shifted
        // bias leaks through the even half into the cut-off plateau and tips
        // it back up by a few percent: hold the curve flat there instead, so
        // that it never falls as x rises.
        const size_t centre = size_t (gridPoints / 2);
        for (size_t k = centre + 1; k < values.size(); ++k)
            values[k] = std::max (values[k], values[k - 1]);
        for (size_t k = centre; k-- > 0;)
            values[k] = std::min (values[k], values[k + 1]);
    }

    double operator() (double x) const
    {
        const double p = std::clamp ((x + 1.0) * 0.5 * (gridPoints - 1), 0.0, double (gridPoints - 1));
        const auto k = std::min (size_t (p), size_t (gridPoints - 2));
        const double f = p - double (k);
        return values[k] + f * (values[k + 1] - values[k]);
    }

private:
    static constexpr int gridPoints = 4 * 2047 + 1;

    Bias biasAtPeak (double peak) const
    {
        const double lowest = std::pow (10.0, biasLowestDb / 20.0);
        if (! (peak > lowest))
        {
            const double s = (peak / lowest) * (peak / lowest);
            return { rest.cathode + s * (bias[0].cathode - rest.cathode), rest.coupling + s * (bias[0].coupling - rest.coupling) };
        }
        const double p = std::min ((20.0 * std::log10 (peak) - biasLowestDb) / biasStepDb, double (biasLevels - 1));
        const int i = std::min (int (p), biasLevels - 2);
        const double f = p - i;
        return { bias[i].cathode + f * (bias[i + 1].cathode - bias[i].cathode),
                 bias[i].coupling + f * (bias[i + 1].coupling - bias[i].coupling) };
    }

    Bias rest;
    Bias bias[biasLevels];
    std::vector<double> values;
};
} // namespace

std::function<double (double)> settledCurve (Stage stage, double conditioning)
{
    if (stage != Stage::Tube)
        return [stage, conditioning] (double x) { return staticCurve (stage, conditioning, x); };
    const SettledTubeTransfer raw (conditioning);
    const double a = StageDesign::normalisationLevel;
    const double g = 0.5 * (std::abs (raw (a)) + std::abs (raw (-a))) / a;
    return [raw, g] (double x) { return raw (std::isfinite (x) ? x : 0.0) / g; };
}
} // namespace refmodel
