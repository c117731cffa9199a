#include "models/CurveDocumentLoader.h"

#include "dsp/StaticCurveSet.h"
#include "models/ExpansionDiffCurve.h"
#include "models/JsonDocumentReading.h"

#include <cmath>
#include <utility>

using namespace documentreading;

namespace
{
constexpr int defaultTableSize = 2048;

template <class Json>
void loadStaticCurvesFrom (const Json& document, StaticCurveSet& set)
{
    if (! document.is_object())
        return;

    const auto curvesIt = document.find ("curves");
    if (curvesIt == document.end())
        return;

    try
    {
        const auto sizeIt = document.find ("table_size");
        const int tableSize = sizeIt == document.end() ? defaultTableSize : readCount (*sizeIt);

        // Every lookup needs two entries to interpolate between.
        if (tableSize < 2)
            return;

        set.tableSize = tableSize;
        set.normFactor = readFloatMember (document, "norm_factor", 1.0f);

        std::vector<StaticCurve> curves;
        bool everyCurveHasF1 = true;

        // Iterating an array gives its elements, an object its values; a
        // scalar "curves" gives itself once and is skipped below.
        for (const auto& element : *curvesIt)
        {
            if (! element.is_object())
                continue;

            const auto tableIt = element.find ("curve");
            if (tableIt == element.end())
                continue;

            StaticCurve c;
            c.gainDb = readFloatMember (element, "gain_db", 0.0f);
            c.gainNorm = readFloatMember (element, "gain_norm", 0.5f);
            c.curve = readFloatTable (*tableIt);

            std::vector<float> f1;
            const auto f1It = element.find ("curve_f1");
            const bool hasF1 = f1It != element.end();
            if (hasF1)
                f1 = readFloatTable (*f1It);

            // A short table or an overflowed value would make the lookup read
            // past the end or return inf; such a curve is not usable.
            if (! isCompleteFiniteTable (c.curve, tableSize) || ! std::isfinite (c.gainNorm))
                continue;

            if (hasF1 && isCompleteFiniteTable (f1, tableSize))
                c.curveF1 = std::move (f1);
            else
                everyCurveHasF1 = false;

            curves.push_back (std::move (c));
        }

        set.curves = std::move (curves);
        set.loaded = ! set.curves.empty();
        set.hasAntiderivative = everyCurveHasF1 && set.loaded;
    }
    catch (const ReadError&)
    {
        // Keep the set a unity path rather than a partial family of curves
        // whose keys no longer span the drive range.
    }
}

template <class Json>
void loadExpansionDiffCurveFrom (const Json& document, ExpansionDiffCurve& target)
{
    if (! document.is_object())
        return;

    const auto curveIt = document.find ("diff_curve");
    if (curveIt == document.end())
        return;

    try
    {
        const auto sizeIt = document.find ("table_size");
        const int tableSize = sizeIt == document.end() ? defaultTableSize : readCount (*sizeIt);
        if (tableSize >= 0)
            target.tableSize = tableSize;

        // The chain divides the signal by this factor: 0, a negative value or
        // an overflowed one would put inf or NaN into the filters after it.
        const float normFactor = readFloatMember (document, "norm_factor_R", 1.0f);
        target.normFactor = (std::isfinite (normFactor) && normFactor > 0.0f) ? normFactor : 1.0f;

        target.curve = readFloatTable (*curveIt);

        // A value beyond single precision reads as inf; like a static curve
        // with one, the table is not usable.
        if (! isCompleteFiniteTable (target.curve, static_cast<int> (target.curve.size())))
            target.curve.clear();

        target.loaded = ! target.curve.empty();
    }
    catch (const ReadError&)
    {
        target.loaded = false;
    }
}
} // namespace

void loadStaticCurves (const nlohmann::json& document, StaticCurveSet& set)          { loadStaticCurvesFrom (document, set); }
void loadStaticCurves (const nlohmann::ordered_json& document, StaticCurveSet& set)  { loadStaticCurvesFrom (document, set); }

void loadStaticCurves (const char* data, int size, StaticCurveSet& set)
{
    loadStaticCurvesFrom (parseJsonDocumentText (data, size), set);
}

void loadExpansionDiffCurve (const nlohmann::json& document, ExpansionDiffCurve& curve)          { loadExpansionDiffCurveFrom (document, curve); }
void loadExpansionDiffCurve (const nlohmann::ordered_json& document, ExpansionDiffCurve& curve)  { loadExpansionDiffCurveFrom (document, curve); }

void loadExpansionDiffCurve (const char* data, int size, ExpansionDiffCurve& curve)
{
    loadExpansionDiffCurveFrom (parseJsonDocumentText (data, size), curve);
}
