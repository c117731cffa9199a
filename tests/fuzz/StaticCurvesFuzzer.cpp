// libFuzzer target: the static-curve documents. Whatever the text, a set the
// loader marks loaded can be looked up without checks, as the chain does on
// the audio thread, at any input and drive.

#include "dsp/StaticCurveSet.h"
#include "models/CurveDocumentLoader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Curves with values beyond this may legitimately overflow single precision
// in their integrals; below it every lookup must stay finite.
constexpr float moderate = 1.0e6f;

bool allModerate (const StaticCurveSet& set)
{
    for (const auto& curve : set.curves)
    {
        for (const float v : curve.curve)
            if (std::abs (v) > moderate)
                return false;
        for (const float v : curve.curveF1)
            if (std::abs (v) > moderate)
                return false;
        if (! std::isfinite (curve.gainNorm))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    StaticCurveSet set;
    loadStaticCurves (reinterpret_cast<const char*> (data), (int) size, set);

    FUZZ_CHECK (set.loaded == ! set.curves.empty(), "loaded flag disagrees with the curves");
    for (const auto& curve : set.curves)
    {
        FUZZ_CHECK ((int) curve.curve.size() == set.tableSize, "curve of another size than the table");
        FUZZ_CHECK (curve.curveF1.empty() || (int) curve.curveF1.size() == set.tableSize,
                    "antiderivative of another size than the table");
        if (set.hasAntiderivative)
            FUZZ_CHECK (! curve.curveF1.empty(), "set claims antiderivatives a curve lacks");
    }

    const bool checkFinite = allModerate (set);
    const float inputs[] = { -4.0f, -1.0f, -0.999f, -0.3f, 0.0f, 1.0e-7f, 0.5f, 0.9999f, 1.0f, 3.0f };
    const float keys[] = { -1.0f, 0.0f, 0.25f, 0.5f, 0.77f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() };
    for (const float key : keys)
    {
        float previous = 0.0f;
        for (const float x : inputs)
        {
            const float y = set.lookup (x, key);
            const float z = set.processAntiderivative (x, previous, key);
            set.lookupIntegral (x, key);
            previous = x;
            if (checkFinite && std::isfinite (key))
            {
                FUZZ_CHECK (std::isfinite (y), "lookup gave a value that is not finite");
                FUZZ_CHECK (std::isfinite (z), "antiderivative step gave a value that is not finite");
            }
        }
        set.lookup (std::numeric_limits<float>::quiet_NaN(), key);
        set.processAntiderivative (std::numeric_limits<float>::infinity(), 0.5f, key);
    }

    std::vector<float> norms;
    set.computeNormalisation (norms);
    if (set.loaded)
        FUZZ_CHECK (norms.size() == set.curves.size(), "one normalisation per curve");
    set.interpolateByKey (norms, 0.5f);
    return 0;
}
