#pragma once

#include <vector>

// The analog-expansion document's contents. The sample chain reads normFactor
// only: its expansion term is a fixed polynomial in x / (referenceScale *
// normFactor); the measured difference curve is kept for completeness.
struct ExpansionDiffCurve
{
    std::vector<float> curve;   // "diff_curve"
    int tableSize = 0;          // "table_size"
    float normFactor = 1.0f;    // "norm_factor_R"; always finite and positive
    bool loaded = false;        // curve holds at least one value
};
