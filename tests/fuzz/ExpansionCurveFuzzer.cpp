// libFuzzer target: the analog-expansion document. Whatever the text, the
// record stays usable: the chain divides by its norm factor.

#include "models/CurveDocumentLoader.h"
#include "models/ExpansionDiffCurve.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    ExpansionDiffCurve curve;
    loadExpansionDiffCurve (reinterpret_cast<const char*> (data), (int) size, curve);

    FUZZ_CHECK (std::isfinite (curve.normFactor) && curve.normFactor > 0.0f, "norm factor the chain cannot divide by");
    if (curve.loaded)
        FUZZ_CHECK (! curve.curve.empty(), "loaded without a curve");
    for (const float v : curve.curve)
        FUZZ_CHECK (std::isfinite (v), "curve value not finite");
    return 0;
}
