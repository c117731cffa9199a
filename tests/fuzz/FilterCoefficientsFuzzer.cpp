// libFuzzer target: the filter-coefficient document. Whatever the text, the
// loader gives corners and Qs that a filter design can use.

#include "models/FilterCoefficientLoader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FilterCoefficients coefficients;
    // Values no document could produce, so a value left untouched shows.
    coefficients.tubeLpfFrequency = coefficients.xfmrHpfQ = -1.0f;
    loadFilterCoefficients (reinterpret_cast<const char*> (data), (int) size, coefficients);

    const float values[] = { coefficients.tubeLpfFrequency, coefficients.tubeLpfMaxQ, coefficients.tubeLpfQ,
                             coefficients.xfmrHpfFrequency, coefficients.xfmrHpfMaxQ, coefficients.xfmrHpfQ,
                             coefficients.tubeHpfFrequency, coefficients.tubeHpfMaxQ, coefficients.tubeHpfQ };
    for (const float v : values)
        FUZZ_CHECK (std::isfinite (v) && v > 0.0f, "a corner or Q no filter design can use");
    FUZZ_CHECK (coefficients.tubeLpfMaxQ == coefficients.tubeLpfQ && coefficients.xfmrHpfMaxQ == coefficients.xfmrHpfQ
                    && coefficients.tubeHpfMaxQ == coefficients.tubeHpfQ,
                "a maximum Q differs from its Q");
    return 0;
}
