// refmodel_probe: prints measurements of the reference model as CSV for the
// documentation plots and for tuning.
//   refmodel_probe curve <tube|transA|transB> <cond> <points>
//   refmodel_probe harmonics <stage> <cond> <hz> <dBFS>   (h1..h9 amplitudes, THD)
//   refmodel_probe loop <transA|transB> <cond> <hz> <dBFS> (field, flux over one cycle)

#include "RefModel.h"
#include "StageRenderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace refmodel;

namespace
{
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
                          "       refmodel_probe loop <transA|transB> <cond> <hz> <dBFS>\n");
    return 2;
}

// Steady-state sine through a fresh renderer; returns the last `keep` samples
// with the matching input phase.
std::vector<double> steadySine (StageRenderer& r, double hz, double amplitude, double fs, int settle, int keep)
{
    const double w = 2.0 * M_PI * hz / fs;
    const int fade = int (0.05 * fs);
    std::vector<double> out;
    out.reserve (size_t (keep));
    for (int i = 0; i < settle + keep; ++i)
    {
        const double env = i < fade ? 0.5 - 0.5 * std::cos (M_PI * i / fade) : 1.0;
        const double y = r.processSample (env * amplitude * std::sin (w * i));
        if (i >= settle)
            out.push_back (y);
    }
    return out;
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
        while (b != 0)
        {
            const long t = a % b;
            a = b;
            b = t;
        }
        const int block = int (long (fs) / a);
        const int keep = block * std::max (1, int (0.2 * fs) / block);
        const std::vector<double> y = steadySine (r, hz, amp, fs, int (0.6 * fs), keep);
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
        std::printf (",%.9g,%d,%lld\n", std::sqrt (sumSq) / h[1], iters, bad);
        return 0;
    }
    if (cmd == "loop" && argc == 6 && parseStage (argv[2], stage) && stage != Stage::Tube)
    {
        const double cond = std::atof (argv[3]);
        const double hz = std::atof (argv[4]);
        const double amp = std::pow (10.0, std::atof (argv[5]) / 20.0);
        StageRenderer r (stage, cond, fs);
        const double w = 2.0 * M_PI * hz / fs;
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
    return usage();
}
