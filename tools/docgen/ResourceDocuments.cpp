/*
 * Builds every resource document as its finished text, so that writing a file and comparing it
 * with the committed one use the same bytes. The curve documents sample the reference model's
 * settled curve on a fixed grid for each gain of a set and store each table next to its running
 * integral. Numbers go through floatText, except the filter values, the expansion norm factors and
 * the clipper values, which are literal text. allDocuments puts them in a fixed order: filters,
 * clipper, the curve sets in definition order, then the expansion table.
 */
#include "ResourceDocuments.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace docgen
{
std::string floatText (double value)
{
    // Rounding to float first means the text describes the single-precision value the plug-in
    // reads. NaN, infinities and -0 all come out as 0.0.
    float f = float (value);
    if (f == 0.0f || ! std::isfinite (f))
        f = 0.0f; // also turns -0 into 0
    char buf[40];
    // Nine significant digits read back as the same float. Integral values print without a point,
    // for example 22 gives "22", which the next step turns into "22.0"; "1e+20" already has an
    // exponent and stays as it is.
    std::snprintf (buf, sizeof buf, "%.9g", double (f));
    std::string s = buf;
    if (s.find_first_of (".eE") == std::string::npos)
        s += ".0";
    return s;
}

std::vector<CurveSetDefinition> curveSetDefinitions()
{
    // Both transformer sets share one gain list. The lists must ascend and stay inside their set's
    // range, because verifyCurves rejects keys that do not rise.
    const std::vector<double> transformerGains { -24, -18, -12, -6, 0, 4, 10, 16, 20, 24 };
    return {
        { refmodel::Stage::Tube, "static_curves_tube_R.json", -22.0, 22.0, { -22, -16, -10, -4, 0, 4, 10, 16, 22 }, 0.7943282 },
        { refmodel::Stage::TransformerA, "static_curves_trans_A.json", -24.0, 24.0, transformerGains, 1.022135 },
        { refmodel::Stage::TransformerB, "static_curves_trans_B.json", -24.0, 24.0, transformerGains, 1.3460643 },
    };
}

std::vector<float> curveTable (refmodel::Stage stage, double conditioning)
{
    const std::function<double (double)> curve = refmodel::settledCurve (stage, conditioning);
    std::vector<float> table (curveTableSize);
    for (int k = 0; k < curveTableSize; ++k)
    {
        // The grid runs from -1 at k = 0 to 1 at k = size - 1. With 2048 entries, k = 1023 lands
        // just below 0, at about -0.000489. The 2.0 keeps the division in double.
        const double x = -1.0 + 2.0 * k / (curveTableSize - 1);
        table[size_t (k)] = float (curve (x));
    }
    return table;
}

std::vector<float> runningIntegral (const std::vector<float>& curve)
{
    std::vector<float> f1 (curve.size(), 0.0f);
    // An empty table returns empty and a single entry returns {0}; f1 always starts at 0.
    if (curve.size() < 2)
        return f1;
    // t spans 0..1 over size - 1 intervals, so each step is 1/2047 for a 2048-entry table. A table
    // of all ones therefore ends at exactly 1.
    const double dt = 1.0 / double (curve.size() - 1);
    // The sum is kept in double and rounded per entry, so rounding does not build up across the
    // 2047 steps.
    double sum = 0.0;
    for (size_t k = 1; k < curve.size(); ++k)
    {
        sum += 0.5 * (double (curve[k - 1]) + double (curve[k])) * dt;
        f1[k] = float (sum);
    }
    return f1;
}

namespace
{
void appendArray (std::string& out, const std::vector<float>& values)
{
    // Entries are separated by ", " with no trailing comma. An empty vector gives "[]".
    out += '[';
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i > 0)
            out += ", ";
        out += floatText (values[i]);
    }
    out += ']';
}
} // namespace

std::string staticCurveDocument (const CurveSetDefinition& definition)
{
    std::string out;
    out += "{\n";
    out += "  \"table_size\": " + std::to_string (curveTableSize) + ",\n";
    out += "  \"amp_min\": -1.0,\n";
    out += "  \"amp_max\": 1.0,\n";
    out += "  \"norm_factor\": " + floatText (definition.normFactor) + ",\n";
    out += "  \"gain_min_db\": " + floatText (definition.gainMinDb) + ",\n";
    out += "  \"gain_max_db\": " + floatText (definition.gainMaxDb) + ",\n";
    out += "  \"curves\": [\n";
    for (size_t i = 0; i < definition.gainsDb.size(); ++i)
    {
        const double gainDb = definition.gainsDb[i];
        // The key is the conditioning the curve was rendered at.
        const double key = (gainDb - definition.gainMinDb) / (definition.gainMaxDb - definition.gainMinDb);
        const std::vector<float> curve = curveTable (definition.stage, key);
        out += "    {\n";
        out += "      \"gain_db\": " + floatText (gainDb) + ",\n";
        // The key is stored rounded to float, like every other number here.
        out += "      \"gain_norm\": " + floatText (key) + ",\n";
        out += "      \"curve\": ";
        appendArray (out, curve);
        out += ",\n      \"curve_f1\": ";
        // The integral is taken from the same float table that was just written, so curve_f1
        // matches the curve entries exactly.
        appendArray (out, runningIntegral (curve));
        out += "\n    }";
        // A comma goes only between curve objects, which keeps the JSON valid.
        out += i + 1 < definition.gainsDb.size() ? ",\n" : "\n";
    }
    out += "  ]\n}\n";
    return out;
}

std::string expansionDocument()
{
    // The chain's expansion term is the fixed polynomial 0.047 v - 0.014 v^2
    // of the normalised signal; the table holds that same polynomial on the
    // curve grid so that the document describes what the plug-in does.
    std::vector<float> diff (curveTableSize);
    for (int k = 0; k < curveTableSize; ++k)
    {
        const double v = -1.0 + 2.0 * k / (curveTableSize - 1);
        // At v = -1 this gives -0.061, at v = 0 it gives 0, and at v = 1 it gives 0.033.
        diff[size_t (k)] = float (0.047 * v - 0.014 * v * v);
    }
    std::string out;
    out += "{\n";
    out += "  \"table_size\": " + std::to_string (curveTableSize) + ",\n";
    out += "  \"amp_min\": -1.0,\n";
    out += "  \"amp_max\": 1.0,\n";
    // These factors are fixed text rather than floatText output, so their digits appear exactly as
    // written here.
    out += "  \"norm_factor_R\": 0.7251816,\n";
    out += "  \"norm_factor_L\": 0.823668,\n";
    out += "  \"diff_curve\": ";
    appendArray (out, diff);
    out += "\n}\n";
    return out;
}

std::string filterCoefficientDocument()
{
    struct Section
    {
        const char* name;
        const char* type;
        const char* fc;
        const char* q;
    };
    // The measured corners of the tube and transformer filters, per channel
    // and averaged; the plug-in reads the averaged tube sections and the
    // transformer high-pass.
    const Section sections[] = {
        { "tube_lpf_L", "LPF", "37688.209", "1.33784" },
        { "tube_hpf_L", "HPF", "5.46875", "1.2223367" },
        { "tube_lpf_R", "LPF", "38214.935", "1.0594153" },
        { "tube_hpf_R", "HPF", "5.46875", "1.2223367" },
        { "tube_lpf", "LPF", "37951.572", "1.1986277" },
        { "tube_hpf", "HPF", "5.46875", "1.2223367" },
        { "xfmr_hpf_A", "HPF", "5.0", "1.254925" },
        { "xfmr_hpf_B", "HPF", "5.0", "1.254925" },
        { "xfmr_hpf", "HPF", "5.0", "1.254925" },
    };
    // Indented, with CRLF line ends.
    const char* nl = "\r\n";
    // The literal strings pass through untouched, so fc and Q keep their exact digits. Because the
    // check compares bytes, the CRLF endings must stay, unlike the LF endings of the other
    // documents.
    std::string out = std::string ("{") + nl;
    const size_t count = sizeof (sections) / sizeof (sections[0]);
    for (size_t i = 0; i < count; ++i)
    {
        const Section& s = sections[i];
        out += std::string ("  \"") + s.name + "\": {" + nl;
        out += std::string ("    \"type\": \"") + s.type + "\"," + nl;
        out += std::string ("    \"fc\": ") + s.fc + "," + nl;
        out += std::string ("    \"Q\": ") + s.q + nl;
        // Only the last section goes without a trailing comma.
        out += std::string ("  }") + (i + 1 < count ? "," : "") + nl;
    }
    out += std::string ("}") + nl;
    return out;
}

std::string clipperParameterDocument()
{
    // The clipper's shape comes from the parameter mapping in the sample
    // chain; this record only restates its ranges for readers of the module.
    return "{\n"
           "  \"ceiling_db_min\": -12.0,\n"
           "  \"ceiling_db_max\": 0.0,\n"
           "  \"drive_db_min\": 0.0,\n"
           "  \"drive_db_max\": 24.0,\n"
           "  \"knee_db_at_character_0\": 6.0,\n"
           "  \"knee_db_at_character_10\": 0.0,\n"
           "  \"negative_ceiling_at_full_asymmetry\": 0.9090909,\n"
           "  \"shape\": \"linear below the knee, tanh above\"\n"
           "}\n";
}

std::vector<GeneratedDocument> allDocuments()
{
    std::vector<GeneratedDocument> docs;
    // The order here is the order main writes and checks in, and the order of its output lines.
    docs.push_back ({ "filter_coefficients.json", filterCoefficientDocument() });
    docs.push_back ({ "clipper_params.json", clipperParameterDocument() });
    for (const CurveSetDefinition& definition : curveSetDefinitions())
        docs.push_back ({ definition.fileName, staticCurveDocument (definition) });
    docs.push_back ({ "expansion_diff_hardware.json", expansionDocument() });
    return docs;
}
} // namespace docgen
