// refmodel_probe: prints measurements of the reference model as CSV for the
// documentation plots and for tuning.
//   refmodel_probe curve <tube|transA|transB> <cond> <points>
//   refmodel_probe harmonics <stage> <cond> <hz> <dBFS>   (h1..h9 amplitudes, THD)
//   refmodel_probe loop <transA|transB> <cond> <hz> <dBFS> (field, flux over one cycle)
//   refmodel_probe deviation <stage> <static|settled> [more]
//       the curve family as the plug-in reads it against the model on steady
//       sines: 2nd and 3rd harmonic and level, per drive, frequency and level

#include "RefModel.h"
#include "StageRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

using namespace refmodel;

namespace
{
// Maps the command-line stage names to Stage; any other text returns false and leaves out
// untouched, so callers test the result before using out.
bool parseStage (const std::string& s, Stage& out)
{
    if (s == "tube")
        out = Stage::Tube;
    else if (s == "transA")
        out = Stage::TransformerA;
    else if (s == "transB")
        out = Stage::TransformerB;
    else
        return false;
    return true;
}

int usage()
{
    std::fprintf (stderr, "usage: refmodel_probe curve <stage> <cond> <points>\n"
                          "       refmodel_probe harmonics <stage> <cond> <hz> <dBFS>\n"
                          "       refmodel_probe loop <transA|transB> <cond> <hz> <dBFS>\n"
                          "       refmodel_probe deviation <stage> <static|settled> [more]\n");
    return 2;
}

// Steady-state sine through a fresh renderer; returns the last `keep` samples
// with the matching input phase.
std::vector<double> steadySine (StageRenderer& r, double hz, double amplitude, double fs, int settle, int keep)
{
    const double w = 2.0 * M_PI * hz / fs;
    // The first 50 ms fade in with a raised-cosine envelope (0 at i = 0, 1 at i = fade), so the
    // stage never sees a step; at 96 kHz that is 4800 samples, well inside the callers' settle
    // times of 0.6 s or more.
    const int fade = int (0.05 * fs);
    std::vector<double> out;
    out.reserve (size_t (keep));
    for (int i = 0; i < settle + keep; ++i)
    {
        const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
        const double y = r.processSample (env * amplitude * std::sin (w * i));
        // In printDeviation settle is one second, a whole number of cycles of 100 Hz and 1 kHz, so
        // the kept block starts at input phase zero, like the curve's input, which is rebuilt from
        // index 0.
        if (i >= settle)
            out.push_back (y);
    }
    return out;
}
// A curve family as the plug-in holds and reads it: single-precision tables
// of 2048 entries at the documents' keys, linear interpolation inside a table
// and between the two tables whose keys bracket the drive.
struct CurveFamily
{
    std::vector<float> keys;
    std::vector<std::vector<float>> tables;

    CurveFamily (Stage stage, bool settled)
    {
        const std::vector<double> tubeGains { -22, -16, -10, -4, 0, 4, 10, 16, 22 };
        const std::vector<double> transformerGains { -24, -18, -12, -6, 0, 4, 10, 16, 20, 24 };
        const double range = stage == Stage::Tube ? 22.0 : 24.0;
        for (const double gainDb : stage == Stage::Tube ? tubeGains : transformerGains)
        {
            // Maps a gain in dB to a conditioning over the stage's symmetric range: for the tube,
            // -22 dB gives 0, 0 dB gives 0.5 and +22 dB gives 1.
            const double cond = (gainDb + range) / (2.0 * range);
            const std::function<double (double)> f = settled ? settledCurve (stage, cond)
                                                             : [stage, cond] (double x) { return staticCurve (stage, cond, x); };
            std::vector<float> table (2048);
            for (int k = 0; k < 2048; ++k)
                table[size_t (k)] = float (f (-1.0 + 2.0 * k / 2047.0));
            keys.push_back (float (cond));
            tables.push_back (std::move (table));
        }
    }

    float lookup (float x, float key) const
    {
        const float n = 2047.0f;
        // x maps to a fractional table position clamped to 0..2047; e.g. x = 0 gives 1023.5, so
        // index 1023, next 1024 and f = 0.5.
        const float p = std::clamp ((x + 1.0f) * 0.5f * n, 0.0f, n);
        const auto index = size_t (p);
        const size_t next = std::min<size_t> (index + 1, 2047);
        const float f = p - float (index);
        auto at = [&] (size_t t) { return f * tables[t][next] + (1.0f - f) * tables[t][index]; };
        // Takes the first pair of keys whose upper key reaches the drive and blends their two
        // tables linearly; a drive above the last key reads the last table alone.
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            if (key <= keys[i + 1])
            {
                // Example with the tube keys 0.5 and 0.5909 (0 and +4 dB): a key of 0.55 gives w ≈
                // 0.55, so the upper table weighs just over half.
                const float w = (key - keys[i]) / (keys[i + 1] - keys[i]);
                return at (i) * (1.0f - w) + at (i + 1) * w;
            }
        return at (keys.size() - 1);
    }
};

struct Character
{
    double h1 = 0.0, h2 = 0.0, h3 = 0.0, rms = 0.0;
};

Character characterOf (const std::vector<double>& y, double hz, double fs)
{
    Character c;
    double* h[] = { &c.h1, &c.h2, &c.h3 };
    // Correlates y with a cosine and a sine at k times hz; 2·|sum|/N is that harmonic's amplitude,
    // exact when y spans whole cycles.
    for (int k = 1; k <= 3; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            re += y[i] * std::cos (2.0 * M_PI * k * hz * double (i) / fs);
            im += y[i] * std::sin (2.0 * M_PI * k * hz * double (i) / fs);
        }
        *h[k - 1] = 2.0 * std::hypot (re, im) / double (y.size());
    }
    double sum = 0.0;
    for (const double v : y)
        sum += v * v;
    // RMS of the whole block, used for the level difference between the curve and the model.
    c.rms = std::sqrt (sum / double (y.size()));
    return c;
}

// The value is floored at 1e-30, so a zero harmonic prints as -600 dB instead of minus infinity.
double decibels (double v) { return 20.0 * std::log10 (std::max (v, 1.0e-30)); }

// Levels are the plug-in's: with its default reference (-18 dBFS = +4 dBu)
// the curves and the networks see the signal 2 dB lower.
int printDeviation (Stage stage, bool settled, bool more, double fs)
{
    const CurveFamily family (stage, settled);
    const std::vector<double> drives = more ? std::vector<double> { 15, 60, 80, 86, 90, 95 } : std::vector<double> { 0, 30, 50, 70, 100 };
    const std::vector<double> levels = more ? std::vector<double> { -24, -12, -3, 0 } : std::vector<double> { -30, -18, -6 };
    // Both the model and the curve get the signal 2 dB below the stated dBFS; e.g. -18 dBFS
    // becomes an amplitude of 10^(-20/20) = 0.1.
    const double referenceOffsetDb = -2.0;
    const int keep = int (0.2 * fs);
    double worst2 = 0.0, worst3 = 0.0, worstLevel = 0.0;
    std::printf ("drive,hz,dBFS,model_h2,model_h3,curve_h2,curve_h3,d_h2,d_h3,d_level\n");
    for (const double drive : drives)
        for (const double hz : { 100.0, 1000.0 })
            for (const double dbfs : levels)
            {
                const double amp = std::pow (10.0, (dbfs + referenceOffsetDb) / 20.0);
                // A fresh renderer for each case, so each measurement starts from rest.
                StageRenderer r (stage, drive / 100.0, fs);
                const Character model = characterOf (steadySine (r, hz, amp, fs, int (1.0 * fs), keep), hz, fs);
                std::vector<double> y (static_cast<size_t> (keep));
                for (int i = 0; i < keep; ++i)
                    y[size_t (i)] = family.lookup (float (amp * std::sin (2.0 * M_PI * hz * i / fs)), float (drive / 100.0));
                const Character curve = characterOf (y, hz, fs);
                const double m2 = decibels (model.h2 / model.h1), m3 = decibels (model.h3 / model.h1);
                const double c2 = decibels (curve.h2 / curve.h1), c3 = decibels (curve.h3 / curve.h1);
                const double level = decibels (curve.rms / model.rms);
                // Harmonics below -80 dB on both sides are not compared.
                if (std::max (m2, c2) > -80.0)
                    worst2 = std::max (worst2, std::abs (c2 - m2));
                if (std::max (m3, c3) > -80.0)
                    worst3 = std::max (worst3, std::abs (c3 - m3));
                worstLevel = std::max (worstLevel, std::abs (level));
                std::printf ("%g,%g,%g,%.1f,%.1f,%.1f,%.1f,%+.1f,%+.1f,%+.2f\n", drive, hz, dbfs, m2, m3, c2, c3, c2 - m2, c3 - m3, level);
            }
    std::printf ("worst,,,,,,,%.2f,%.2f,%.3f\n", worst2, worst3, worstLevel);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string cmd = argv[1];
    Stage stage;
    const double fs = 96000.0;
    if (cmd == "curve" && argc == 5 && parseStage (argv[2], stage))
    {
        const double cond = std::atof (argv[3]);
        const int n = std::atoi (argv[4]);
        for (int i = 0; i < n; ++i)
        {
            const double x = -1.0 + 2.0 * i / (n - 1);
            std::printf ("%.6f,%.9f\n", x, staticCurve (stage, cond, x));
        }
        return 0;
    }
    if (cmd == "harmonics" && argc == 6 && parseStage (argv[2], stage))
    {
        const double cond = std::atof (argv[3]);
        const double hz = std::atof (argv[4]);
        const double amp = std::pow (10.0, std::atof (argv[5]) / 20.0);
        StageRenderer r (stage, cond, fs);
        // Whole number of cycles: 96000 / hz cycles of an integer period when
        // hz divides 96000 (50, 1000, 5000 do).
        // A window of whole cycles: fs / gcd(fs, hz) samples hold an integer
        // number of cycles for integer hz.
        long a = long (fs), b = long (hz);
        // Euclid's algorithm leaves gcd(fs, hz) in a; e.g. hz = 440 gives gcd 40, so block = 2400
        // samples, exactly 11 cycles.
        while (b != 0)
        {
            const long t = a % b;
            a = b;
            b = t;
        }
        const int block = int (long (fs) / a);
        // keep is the largest multiple of block that fits in 0.2 s, and at least one block; for
        // 440 Hz, 19200/2400 = 8 blocks, or 19200 samples.
        const int keep = block * std::max (1, int (0.2 * fs) / block);
        const std::vector<double> y = steadySine (r, hz, amp, fs, int (0.6 * fs), keep);
        // The same single-bin DFT as characterOf, run up to the 9th harmonic; h[0] stays unused so
        // that h[k] is the kth harmonic.
        double h[10] = {};
        for (int k = 1; k <= 9; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int i = 0; i < keep; ++i)
            {
                re += y[size_t (i)] * std::cos (2.0 * M_PI * k * hz * i / fs);
                im += y[size_t (i)] * std::sin (2.0 * M_PI * k * hz * i / fs);
            }
            h[k] = 2.0 * std::hypot (re, im) / keep;
        }
        double sumSq = 0.0;
        for (int k = 2; k <= 9; ++k)
            sumSq += h[k] * h[k];
        std::printf ("h1");
        for (int k = 2; k <= 9; ++k)
            std::printf (",h%d", k);
        std::printf (",thd,newton_max_iter,newton_unconverged\n%.9g", h[1]);
        for (int k = 2; k <= 9; ++k)
            std::printf (",%.9g", h[k]);
        const int iters = r.triode() ? r.triode()->stats().maxIterations : 0;
        const long long bad = r.triode() ? r.triode()->stats().unconverged : 0;
        // THD is the root sum of squares of harmonics 2..9 over the fundamental; the Newton
        // statistics come from the tube stage and print as 0 when triode() is null.
        std::printf (",%.9g,%d,%lld\n", std::sqrt (sumSq) / h[1], iters, bad);
        return 0;
    }
    // Only transformer stages are accepted here, since the loop reads r.transformer().
    if (cmd == "loop" && argc == 6 && parseStage (argv[2], stage) && stage != Stage::Tube)
    {
        const double cond = std::atof (argv[3]);
        const double hz = std::atof (argv[4]);
        const double amp = std::pow (10.0, std::atof (argv[5]) / 20.0);
        StageRenderer r (stage, cond, fs);
        const double w = 2.0 * M_PI * hz / fs;
        // The period is rounded to whole samples, and settle is rounded down to whole periods, so
        // the printed cycle begins near input phase zero.
        const int period = int (std::lround (fs / hz));
        const int settle = int (0.6 * fs) / period * period;
        const int fade = int (0.05 * fs);
        std::printf ("field,flux,input,output\n");
        for (int i = 0; i < settle + period; ++i)
        {
            const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
            const double x = env * amp * std::sin (w * i);
            const double y = r.processSample (x);
            if (i >= settle)
                std::printf ("%.9g,%.9g,%.9g,%.9g\n", r.transformer()->field(), r.transformer()->flux(), x, y);
        }
        return 0;
    }
    if (cmd == "deviation" && (argc == 4 || argc == 5) && parseStage (argv[2], stage))
    {
        const std::string design = argv[3];
        // Any design other than static or settled is a usage error; a fifth argument of any value
        // selects the larger 'more' grid.
        if (design != "static" && design != "settled")
            return usage();
        return printDeviation (stage, design == "settled", argc == 5, fs);
    }
    return usage();
}
