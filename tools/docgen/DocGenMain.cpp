// tessivar_docgen: writes the curve, expansion, filter and clipper documents
// into the resources folder, or (--check) verifies that the committed files
// are byte for byte what it would write.
//   tessivar_docgen --write <resources dir>
//   tessivar_docgen --check <resources dir>

#include "ResourceDocuments.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace
{
// The plug-in's table lookup (linear interpolation, clamped position), used
// to verify the tables the way they will be read.
float lookup (const std::vector<float>& table, float x)
{
    const float n = float (table.size() - 1);
    float p = (x + 1.0f) * 0.5f * n;
    p = p < 0.0f ? 0.0f : std::fmin (n, p);
    const size_t index = size_t (p);
    const size_t next = std::min (index + 1, table.size() - 1);
    const float f = p - float (index);
    return f * table[next] + (1.0f - f) * table[index];
}

// Properties every curve must have before it is written: finite, never
// decreasing, small-signal gain 1 within 1 % around -18 dBFS (measured like
// the plug-in does), and an antiderivative that starts at 0.
bool verifyCurves (std::string& problems)
{
    bool ok = true;
    for (const docgen::CurveSetDefinition& definition : docgen::curveSetDefinitions())
    {
        double previousKey = -1.0;
        for (const double gainDb : definition.gainsDb)
        {
            const double key = (gainDb - definition.gainMinDb) / (definition.gainMaxDb - definition.gainMinDb);
            const std::vector<float> curve = docgen::curveTable (definition.stage, key);
            const std::vector<float> f1 = docgen::runningIntegral (curve);
            std::ostringstream where;
            where << definition.fileName << " at " << gainDb << " dB: ";
            if (key <= previousKey)
            {
                problems += where.str() + "keys not ascending\n";
                ok = false;
            }
            previousKey = key;
            for (size_t k = 0; k < curve.size(); ++k)
                if (! std::isfinite (curve[k]) || (k > 0 && curve[k] < curve[k - 1]))
                {
                    problems += where.str() + "not finite or decreasing at entry " + std::to_string (k) + "\n";
                    ok = false;
                    break;
                }
            const float a = 0.12589f;
            const double g = 0.5 * (std::abs (lookup (curve, a)) + std::abs (lookup (curve, -a))) / a;
            if (std::abs (g - 1.0) > 0.01)
            {
                problems += where.str() + "small-signal gain " + std::to_string (g) + "\n";
                ok = false;
            }
            if (f1.front() != 0.0f)
            {
                problems += where.str() + "antiderivative does not start at 0\n";
                ok = false;
            }
        }
    }
    return ok;
}

bool readFile (const std::string& path, std::string& out)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    out.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

int usage()
{
    std::cerr << "usage: tessivar_docgen --write <resources dir> | --check <resources dir>\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return usage();
    const std::string mode = argv[1];
    const std::string dir = argv[2];
    if (mode != "--write" && mode != "--check")
        return usage();

    std::string problems;
    if (! verifyCurves (problems))
    {
        std::cerr << "tessivar_docgen: the reference model gives unusable curves:\n" << problems;
        return 1;
    }

    int failures = 0;
    for (const docgen::GeneratedDocument& doc : docgen::allDocuments())
    {
        const std::string path = dir + "/" + doc.fileName;
        if (mode == "--write")
        {
            std::ofstream out (path, std::ios::binary | std::ios::trunc);
            if (! out || ! out.write (doc.text.data(), std::streamsize (doc.text.size())))
            {
                std::cerr << "tessivar_docgen: cannot write " << path << "\n";
                ++failures;
                continue;
            }
            std::cout << "wrote " << path << " (" << doc.text.size() << " bytes)\n";
        }
        else
        {
            std::string committed;
            if (! readFile (path, committed))
            {
                std::cerr << "missing: " << path << "\n";
                ++failures;
            }
            else if (committed != doc.text)
            {
                std::cerr << "differs: " << path << " (committed " << committed.size() << " bytes, generated "
                          << doc.text.size() << ")\n";
                ++failures;
            }
            else
                std::cout << "up to date: " << path << "\n";
        }
    }
    return failures == 0 ? 0 : 1;
}
