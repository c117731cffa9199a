/*
 * Tests the loaders that turn JSON text, or an already parsed nlohmann::json, into a
 * StaticCurveSet or an ExpansionDiffCurve. Each document is built as nlohmann::json, optionally
 * broken by an edit hook, then dumped to text and fed through the pointer-and-size entry points,
 * so every case also runs the text parser. The static-curve tests sort their cases into those that
 * still load some curves and those that load none. For the second group they check that the set
 * stays on its unity path. The expansion test checks which fields were read before the loader
 * stopped.
 */
#include "models/CurveDocumentLoader.h"

#include "dsp/StaticCurveSet.h"
#include "models/ExpansionDiffCurve.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace
{
// y = g x on n entries and its running integral over t = (x + 1) / 2.
json linearCurveObject (int n, double gainDb, double key, double gain, bool withF1 = true)
{
    json curve = json::array(), f1 = json::array();
    for (int k = 0; k < n; ++k)
    {
        // t runs from 0 to 1 across the table. With n = 5 and k = 2, t = 0.5, so the curve entry
        // is 0 and the curve_f1 entry is gain × (0.25 − 0.5) = −0.25 × gain. The derivative of t²
        // − t is 2t − 1, so curve_f1 is an antiderivative of curve in t.
        const double t = static_cast<double> (k) / (n - 1);
        curve.push_back (gain * (2.0 * t - 1.0));
        f1.push_back (gain * (t * t - t));
    }
    // gain_norm is the key that lookups interpolate on; gain_db is only carried along, and the
    // tests read it back.
    json c = { { "gain_db", gainDb }, { "gain_norm", key }, { "curve", curve } };
    if (withF1)
        c["curve_f1"] = f1;
    return c;
}

// A document like the embedded ones, scaled down to 5-entry tables, with a
// hook to break one thing.
std::string curveDocument (const std::function<void (json&)>& edit = nullptr)
{
    // Three curves with slopes 1, 2 and 3 sit at keys 0, 0.5 and 1. The worked numbers in the
    // tests below rest on these slopes.
    json doc = {
        { "table_size", 5 }, { "amp_min", -1.0 }, { "amp_max", 1.0 },
        { "norm_factor", 0.7943282 }, { "gain_min_db", -22 }, { "gain_max_db", 22 },
        { "curves", json::array ({ linearCurveObject (5, -22.0, 0.0, 1.0),
                                   linearCurveObject (5, 0.0, 0.5, 2.0),
                                   linearCurveObject (5, 22.0, 1.0, 3.0) }) },
    };
    if (edit)
        edit (doc);
    return doc.dump();
}

StaticCurveSet loadCurves (const std::string& text)
{
    StaticCurveSet set;
    // The size is passed explicitly; MissingDocumentLeavesTheSetAsConstructed shows that the
    // loader stops at that size rather than at a terminator.
    loadStaticCurves (text.data(), static_cast<int> (text.size()), set);
    return set;
}

ExpansionDiffCurve loadExpansion (const std::string& text)
{
    ExpansionDiffCurve curve;
    loadExpansionDiffCurve (text.data(), static_cast<int> (text.size()), curve);
    return curve;
}

// This is the state a default StaticCurveSet must keep when there is no usable document: no
// curves, no table, and no flags set.
void expectAsConstructed (const StaticCurveSet& set)
{
    EXPECT_TRUE (set.curves.empty());
    EXPECT_EQ (set.tableSize, 0);
    EXPECT_FALSE (set.loaded);
    EXPECT_FALSE (set.hasAntiderivative);
    // With nothing loaded, lookup returns its input unchanged: 0.3 in gives 0.3 out.
    EXPECT_FLOAT_EQ (set.lookup (0.3f, 0.5f), 0.3f);   // unity path
}
} // namespace

TEST (StaticCurveDocument, CompleteDocumentFillsTheSet)
{
    const auto set = loadCurves (curveDocument());

    EXPECT_TRUE (set.loaded);
    EXPECT_TRUE (set.hasAntiderivative);
    EXPECT_EQ (set.tableSize, 5);
    EXPECT_FLOAT_EQ (set.normFactor, 0.7943282f);
    ASSERT_EQ (set.curves.size(), 3u);
    EXPECT_FLOAT_EQ (set.curves[0].gainDb, -22.0f);
    EXPECT_FLOAT_EQ (set.curves[2].gainNorm, 1.0f);
    EXPECT_EQ (set.curves[1].curve.size(), 5u);
    EXPECT_EQ (set.curves[1].curveF1.size(), 5u);

    // x = 0.5 maps to t = 0.75, which is table entry 3 of 5, so no interpolation between entries
    // is needed. Key 0.75 lies halfway between the slope-2 and slope-3 curves, and the test
    // expects slope 2.5, giving 1.25.
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 0.75f), 0.5f * 2.5f);
    // With key 0.5 (slope 2), the expected 0.5 is the mean of y = 2x over [0, 0.5], i.e. 2 × 0.25,
    // taken from the curve_f1 values at t = 0.5 and t = 0.75.
    EXPECT_NEAR (set.processAntiderivative (0.5f, 0.0f, 0.5f), 2.0f * 0.25f, 1e-6f);

    std::vector<float> norms;
    set.computeNormalisation (norms);
    ASSERT_EQ (norms.size(), 3u);
    // The middle curve has slope 2, and the test expects its normalisation to be 1 / 2.
    EXPECT_NEAR (norms[1], 0.5f, 1e-6f);
}

TEST (StaticCurveDocument, CasesThatKeepTheSetUsable)
{
    struct Case
    {
        const char* what;
        std::function<void (json&)> edit;
        std::size_t curves;
        bool hasAntiderivative;
        std::function<void (const StaticCurveSet&)> check;
    };

    // Each case records the expected curve count and antiderivative flag after its edit. The
    // optional check probes what the edit left behind.
    const Case cases[] = {
        { "one curve without curve_f1 drops the antiderivative of the whole set",
          [] (json& d) { d["curves"][1].erase ("curve_f1"); }, 3, false,
          [] (const StaticCurveSet& s) {
              // Every oversampled step then uses the plain curve.
              EXPECT_FLOAT_EQ (s.processAntiderivative (0.5f, -0.5f, 0.5f), s.lookup (0.5f, 0.5f));
          } },
        { "an element without curve is skipped",
          [] (json& d) { d["curves"][1].erase ("curve"); }, 2, true,
          [] (const StaticCurveSet& s) { EXPECT_FLOAT_EQ (s.curves[1].gainNorm, 1.0f); } },
        { "elements that are not objects are skipped",
          [] (json& d) { d["curves"].push_back (3); d["curves"].push_back ("x"); }, 3, true, nullptr },
        { "a curve without gain_norm or gain_db gets key 0.5 and 0 dB",
          [] (json& d) { d["curves"][2].erase ("gain_norm"); d["curves"][2].erase ("gain_db"); }, 3, true,
          [] (const StaticCurveSet& s) {
              // These are the defaults for a curve that gives neither field.
              EXPECT_FLOAT_EQ (s.curves[2].gainNorm, 0.5f);
              EXPECT_FLOAT_EQ (s.curves[2].gainDb, 0.0f);
          } },
        { "a curve of the wrong length is skipped",
          [] (json& d) { d["curves"][0]["curve"].erase (4); }, 2, true,
          [] (const StaticCurveSet& s) { EXPECT_FLOAT_EQ (s.curves[0].gainNorm, 0.5f); } },
        { "a curve_f1 of the wrong length counts as absent",
          [] (json& d) { d["curves"][0]["curve_f1"].push_back (0.0); }, 3, false,
          [] (const StaticCurveSet& s) { EXPECT_TRUE (s.curves[0].curveF1.empty()); } },
        { "a value beyond single precision makes its curve unusable",
          [] (json& d) { d["curves"][2]["curve"][3] = 1e39; }, 2, true, nullptr },
        { "without norm_factor the factor stays 1",
          [] (json& d) { d.erase ("norm_factor"); }, 3, true,
          [] (const StaticCurveSet& s) { EXPECT_FLOAT_EQ (s.normFactor, 1.0f); } },
        { "curves given as an object are taken in document order",
          [] (json& d) {
              // Member names that sort the other way round.
              json c = json::object();
              // nlohmann::json objects are backed by std::map by default, so dump() writes "aa"
              // (key 1.0) before "zz" (key 0). The loader therefore sees them in alphabetical
              // order, and only the count is checked here.
              c["zz"] = d["curves"][0];
              c["aa"] = d["curves"][2];
              d["curves"] = c;
          },
          2, true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case goes through the text path, so parsing and validation are tested together.
        const auto set = loadCurves (curveDocument (c.edit));
        // Dropped elements never unload the set as long as at least one curve survives.
        EXPECT_TRUE (set.loaded);
        EXPECT_EQ (set.curves.size(), c.curves);
        EXPECT_EQ (set.hasAntiderivative, c.hasAntiderivative);
        if (c.check)
            c.check (set);
    }
}

// The text is written by hand, so "zz" really comes before "aa". The key values 0.1 and 0.9 show
// which element landed first.
TEST (StaticCurveDocument, ObjectOfCurvesKeepsTheTextsOrder)
{
    // nlohmann::json sorts object members; the text loader must not.
    const std::string text = R"({"table_size": 2, "curves": {
        "zz": {"gain_norm": 0.1, "curve": [-1, 1]},
        "aa": {"gain_norm": 0.9, "curve": [-2, 2]}}})";
    const auto set = loadCurves (text);
    ASSERT_EQ (set.curves.size(), 2u);
    EXPECT_FLOAT_EQ (set.curves[0].gainNorm, 0.1f);
    EXPECT_FLOAT_EQ (set.curves[1].gainNorm, 0.9f);
}

TEST (StaticCurveDocument, CasesThatLoadNoCurve)
{
    struct Case
    {
        const char* what;
        std::string text;
        // tableSize tells how far reading got. For example, bad entries inside a curve leave 5,
        // because table_size was read first. A bad table_size leaves 0.
        int tableSizeAfter;     // what was read before the loader stopped
    };

    const std::string missing;
    // With table_size absent, the default 2048 is taken. Every 5-entry curve then has the wrong
    // length, so none survive.
    const Case cases[] = {
        { "a string inside curve", curveDocument ([] (json& d) { d["curves"][1]["curve"][2] = "0.5"; }), 5 },
        { "a string inside curve_f1", curveDocument ([] (json& d) { d["curves"][2]["curve_f1"][0] = "0"; }), 5 },
        { "a boolean inside curve", curveDocument ([] (json& d) { d["curves"][0]["curve"][0] = true; }), 5 },
        { "curve not an array", curveDocument ([] (json& d) { d["curves"][0]["curve"] = 1.0; }), 5 },
        { "gain_norm a string", curveDocument ([] (json& d) { d["curves"][2]["gain_norm"] = "1"; }), 5 },
        { "table_size a string", curveDocument ([] (json& d) { d["table_size"] = "5"; }), 0 },
        { "table_size 1", curveDocument ([] (json& d) { d["table_size"] = 1; }), 0 },
        { "table_size negative", curveDocument ([] (json& d) { d["table_size"] = -5; }), 0 },
        { "table_size absurdly large", curveDocument ([] (json& d) { d["table_size"] = 1e30; }), 0 },
        { "table_size absent: 2048 expected, 5 given", curveDocument ([] (json& d) { d.erase ("table_size"); }), 2048 },
        { "no curves member", curveDocument ([] (json& d) { d.erase ("curves"); }), 0 },
        { "curves a scalar", curveDocument ([] (json& d) { d["curves"] = 7; }), 5 },
        { "root an array", "[1, 2, 3]", 0 },
        { "syntax error", curveDocument().substr (0, 60), 0 },
        { "text after the value", curveDocument() + " {}", 0 },
        { "empty object", "{}", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto set = loadCurves (c.text);
        // In all these cases the whole load fails, not just one element, so the set must also
        // report that it is not loaded.
        EXPECT_TRUE (set.curves.empty());
        EXPECT_FALSE (set.loaded);
        EXPECT_FALSE (set.hasAntiderivative);
        EXPECT_EQ (set.tableSize, c.tableSizeAfter);
        // A failed load must leave lookup on the unity path, as in a set that was never loaded.
        EXPECT_FLOAT_EQ (set.lookup (0.3f, 0.5f), 0.3f);

        std::vector<float> norms;
        set.computeNormalisation (norms);
        // With no curves, computeNormalisation gives nothing that moves the result away from 1 at
        // any key.
        EXPECT_FLOAT_EQ (set.interpolateByKey (norms, 0.5f), 1.0f);
    }
}

TEST (StaticCurveDocument, MissingDocumentLeavesTheSetAsConstructed)
{
    const std::string full = curveDocument();

    StaticCurveSet fromNull;
    // A null pointer counts as no document even when the size is non-zero.
    loadStaticCurves (nullptr, 12345, fromNull);
    expectAsConstructed (fromNull);

    StaticCurveSet fromEmpty;
    loadStaticCurves (full.data(), 0, fromEmpty);
    expectAsConstructed (fromEmpty);

    StaticCurveSet fromTwoBytes;
    // A two-byte "{}" also leaves tableSize at 0. This matches the empty-object case above, which
    // expects 0, not the 2048 default.
    loadStaticCurves ("{}", 2, fromTwoBytes);
    expectAsConstructed (fromTwoBytes);

    StaticCurveSet fromNegativeSize;
    loadStaticCurves (full.data(), -1, fromNegativeSize);
    expectAsConstructed (fromNegativeSize);

    // The size is honoured: the same bytes cut short are a syntax error.
    StaticCurveSet fromCut;
    // Dropping the last byte removes the closing brace of the dumped object.
    loadStaticCurves (full.data(), static_cast<int> (full.size()) - 1, fromCut);
    expectAsConstructed (fromCut);
}

TEST (StaticCurveDocument, ParsedDocumentOverloadsLoadTheSame)
{
    // Removing curve_f1 from one curve clears hasAntiderivative. The comparison therefore also
    // covers that flag in both overloads.
    const json doc = json::parse (curveDocument ([] (json& d) { d["curves"][1].erase ("curve_f1"); }));
    StaticCurveSet fromJson;
    loadStaticCurves (doc, fromJson);
    const auto fromText = loadCurves (doc.dump());

    EXPECT_EQ (fromJson.loaded, fromText.loaded);
    EXPECT_EQ (fromJson.hasAntiderivative, fromText.hasAntiderivative);
    ASSERT_EQ (fromJson.curves.size(), fromText.curves.size());
    EXPECT_EQ (fromJson.curves[2].curve, fromText.curves[2].curve);

    StaticCurveSet fromArray;
    // A parsed root that is not an object is rejected the same way a text root is.
    loadStaticCurves (json::array(), fromArray);
    expectAsConstructed (fromArray);
}

TEST (ExpansionDocument, LoaderCases)
{
    // This is a 2048-entry ramp from 0 to 2.047, matching the table_size the document states.
    std::vector<double> diff (2048);
    for (std::size_t i = 0; i < diff.size(); ++i)
        diff[i] = 0.001 * static_cast<double> (i);

    const auto document = [&] (const std::function<void (json&)>& edit) {
        json d = { { "table_size", 2048 }, { "amp_min", -1.0 }, { "amp_max", 1.0 },
                   { "norm_factor_R", 0.7251816 }, { "norm_factor_L", 0.823668 }, { "diff_curve", diff } };
        if (edit)
            edit (d);
        return d.dump();
    };

    struct Case
    {
        const char* what;
        std::string text;
        int tableSize;
        float normFactor;
        std::size_t curveSize;
        bool loaded;
    };

    // The order of reads shows in the expectations. A missing diff_curve stops before
    // norm_factor_R is read. A string diff_curve stops after it. A bad norm_factor_R is replaced
    // by 1 but does not stop the curve from loading, while a non-numeric one stops before the
    // curve.
    const Case cases[] = {
        { "complete document", document (nullptr), 2048, 0.7251816f, 2048, true },
        { "without table_size", document ([] (json& d) { d.erase ("table_size"); }), 2048, 0.7251816f, 2048, true },
        { "without norm_factor_R", document ([] (json& d) { d.erase ("norm_factor_R"); }), 2048, 1.0f, 2048, true },
        { "without diff_curve: nothing read, not even norm_factor_R",
          document ([] (json& d) { d.erase ("diff_curve"); }), 0, 1.0f, 0, false },
        { "diff_curve a string: the norm factor was already read",
          document ([] (json& d) { d["diff_curve"] = "none"; }), 2048, 0.7251816f, 0, false },
        { "a string inside diff_curve", document ([] (json& d) { d["diff_curve"][7] = "x"; }), 2048, 0.7251816f, 0, false },
        { "empty diff_curve", document ([] (json& d) { d["diff_curve"] = json::array(); }), 2048, 0.7251816f, 0, false },
        { "a diff_curve value beyond single precision", document ([] (json& d) { d["diff_curve"][2] = 1.1e69; }),
          2048, 0.7251816f, 0, false },
        { "norm_factor_R a string stops before the curve",
          document ([] (json& d) { d["norm_factor_R"] = "0.7"; }), 2048, 1.0f, 0, false },
        { "norm_factor_R 0 would divide by zero", document ([] (json& d) { d["norm_factor_R"] = 0.0; }), 2048, 1.0f, 2048, true },
        { "norm_factor_R negative", document ([] (json& d) { d["norm_factor_R"] = -0.5; }), 2048, 1.0f, 2048, true },
        { "norm_factor_R beyond single precision", document ([] (json& d) { d["norm_factor_R"] = 1e300; }), 2048, 1.0f, 2048, true },
        { "root not an object", "[0.1, 0.2, 0.3]", 0, 1.0f, 0, false },
        { "syntax error", document (nullptr).substr (0, 40), 0, 1.0f, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto curve = loadExpansion (c.text);
        EXPECT_EQ (curve.tableSize, c.tableSize);
        // 1.0 is the value expected whenever norm_factor_R was not read or was rejected.
        EXPECT_FLOAT_EQ (curve.normFactor, c.normFactor);
        EXPECT_EQ (curve.curve.size(), c.curveSize);
        EXPECT_EQ (curve.loaded, c.loaded);
    }

    ExpansionDiffCurve missing;
    // A null document with size 0 leaves the defaults: the factor is 1 and the curve is empty.
    loadExpansionDiffCurve (nullptr, 0, missing);
    EXPECT_FALSE (missing.loaded);
    EXPECT_FLOAT_EQ (missing.normFactor, 1.0f);
    EXPECT_TRUE (missing.curve.empty());
}
