#pragma once

#include <nlohmann/json_fwd.hpp>

class StaticCurveSet;
struct ExpansionDiffCurve;

// Loaders of the static-curve documents (tube, transformer A and B) and of the
// analog-expansion document. Each takes either the document's raw text
// (pointer and size as the embedded-resource lookup gives them; null or tiny
// means missing) or an already parsed document. They run once, while the
// processor is constructed; no failure is reported: a missing or malformed
// document leaves its target as constructed, and the stage that uses it acts
// as a unity path.

// Fills a set as constructed (no curves). Reads "table_size" (2048 when
// absent), "norm_factor" (1.0) and the "curves" array (or object, in member
// order); each element with a "curve" member becomes a StaticCurve with
// "gain_db" (0), "gain_norm" (0.5), "curve" and the optional "curve_f1".
// - A set is loaded when it holds a curve; it has antiderivative tables only
//   when every curve brought a usable "curve_f1".
// - A "curve" that is not exactly table_size finite floats skips its element;
//   such a "curve_f1" counts as absent. A table_size outside 2..2^24 loads no
//   curve. So every table of a loaded set has tableSize entries.
// - A member of the wrong type or a non-number inside a table stops the
//   loader: the table size and norm factor read so far stay, no curve is kept.
void loadStaticCurves (const char* data, int size, StaticCurveSet& set);
void loadStaticCurves (const nlohmann::json& document, StaticCurveSet& set);
void loadStaticCurves (const nlohmann::ordered_json& document, StaticCurveSet& set);

// Fills the expansion record when the document has "diff_curve": "table_size"
// (2048 when absent), then "norm_factor_R" (1.0 when absent, and when it is
// not a finite number above 0, since the chain divides by it), then the curve.
// A member of the wrong type stops the loader with what was already stored
// kept and loaded false.
void loadExpansionDiffCurve (const char* data, int size, ExpansionDiffCurve& curve);
void loadExpansionDiffCurve (const nlohmann::json& document, ExpansionDiffCurve& curve);
void loadExpansionDiffCurve (const nlohmann::ordered_json& document, ExpansionDiffCurve& curve);
