/*
 * Checks loadFilterCoefficients against filter documents built here, each case changing one thing
 * and listing the frequencies and Q values expected afterwards. The cases show that only the
 * combined sections tube_lpf, tube_hpf and xfmr_hpf are read, and that any field that is missing,
 * malformed or out of range falls back on its own to its start value. Every maximum Q is expected
 * to equal its Q.
 */
#include "models/FilterCoefficientLoader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

using nlohmann::json;

namespace
{
// The embedded document's layout: nine sections, indented, CRLF line ends.
std::string filterDocument (const std::function<void (json&)>& edit = nullptr)
{
    // The optional edit runs on the JSON before it is serialised, so every case shares the same
    // base values.
    json d = json::object();
    const auto section = [] (const char* type, double fc, double q) { return json { { "type", type }, { "fc", fc }, { "Q", q } }; };
    d["tube_lpf_L"] = section ("LPF", 37688.209, 1.33784);
    d["tube_hpf_L"] = section ("HPF", 5.46875, 1.2223367);
    d["tube_lpf_R"] = section ("LPF", 38214.935, 1.0594153);
    d["tube_hpf_R"] = section ("HPF", 5.46875, 1.2223367);
    d["tube_lpf"] = section ("LPF", 37951.572, 1.1986277);
    d["tube_hpf"] = section ("HPF", 5.46875, 1.2223367);
    d["xfmr_hpf_A"] = section ("HPF", 5.0, 1.254925);
    d["xfmr_hpf_B"] = section ("HPF", 5.0, 1.254925);
    d["xfmr_hpf"] = section ("HPF", 5.0, 1.254925);
    if (edit)
        edit (d);

    std::string text;
    // dump (2) indents by two spaces, and a carriage return is placed before each newline to
    // produce CRLF line ends.
    for (const char ch : d.dump (2))
    {
        if (ch == '\n')
            text += '\r';
        text += ch;
    }
    return text;
}

FilterCoefficients load (const std::string& text)
{
    // Start from values the loader must replace.
    FilterCoefficients f;
    // A value of -1 fits no expectation, so any field the loader leaves unwritten shows up as a
    // failure.
    f.tubeLpfFrequency = f.tubeLpfMaxQ = f.tubeLpfQ = -1.0f;
    f.xfmrHpfFrequency = f.xfmrHpfMaxQ = f.xfmrHpfQ = -1.0f;
    f.tubeHpfFrequency = f.tubeHpfMaxQ = f.tubeHpfQ = -1.0f;
    loadFilterCoefficients (text.data(), static_cast<int> (text.size()), f);
    return f;
}

struct Expected
{
    // lpf corresponds to tubeLpf, hpf to xfmrHpf and tight to tubeHpf.
    float lpfFc, lpfQ, hpfFc, hpfQ, tightFc, tightQ;
};

void expectValues (const FilterCoefficients& f, const Expected& e)
{
    EXPECT_FLOAT_EQ (f.tubeLpfFrequency, e.lpfFc);
    EXPECT_FLOAT_EQ (f.tubeLpfQ, e.lpfQ);
    EXPECT_FLOAT_EQ (f.xfmrHpfFrequency, e.hpfFc);
    EXPECT_FLOAT_EQ (f.xfmrHpfQ, e.hpfQ);
    EXPECT_FLOAT_EQ (f.tubeHpfFrequency, e.tightFc);
    EXPECT_FLOAT_EQ (f.tubeHpfQ, e.tightQ);
    // Full resonance reaches the document's Q; without one, Butterworth.
    EXPECT_FLOAT_EQ (f.tubeLpfMaxQ, f.tubeLpfQ);
    EXPECT_FLOAT_EQ (f.xfmrHpfMaxQ, f.xfmrHpfQ);
    EXPECT_FLOAT_EQ (f.tubeHpfMaxQ, f.tubeHpfQ);
}

// These are the combined sections' values: tube_lpf gives 37951.572 and 1.1986277, xfmr_hpf gives
// 5 and 1.254925, and tube_hpf gives 5.46875 and 1.2223367.
const Expected embedded { 37951.572f, 1.1986277f, 5.0f, 1.254925f, 5.46875f, 1.2223367f };
// These are the values the loader falls back to, with Q 0.707 for each filter. The fallback
// transformer frequency is also 5, so a rejected xfmr_hpf fc leaves the same number.
const Expected startValues { 18970.0f, 0.707f, 5.0f, 0.707f, 24.0f, 0.707f };
} // namespace

TEST (FilterCoefficientDocument, LoaderCases)
{
    struct Case
    {
        const char* what;
        std::string text;
        Expected expected;
    };

    const Case cases[] = {
        { "embedded layout, CRLF", filterDocument(), embedded },
        { "missing document", std::string(), startValues },
        { "syntax error", filterDocument().substr (0, 100), startValues },
        { "root an array", "[1, 2, 3]", startValues },
        { "xfmr_hpf without Q", filterDocument ([] (json& d) { d["xfmr_hpf"].erase ("Q"); }),
          { 37951.572f, 1.1986277f, 5.0f, 0.707f, 5.46875f, 1.2223367f } },
        { "tube_lpf without fc", filterDocument ([] (json& d) { d["tube_lpf"].erase ("fc"); }),
          { 18970.0f, 1.1986277f, 5.0f, 1.254925f, 5.46875f, 1.2223367f } },
        { "only the per-channel sections", filterDocument ([] (json& d) {
              // The _L, _R, _A and _B sections alone give only start values, so those sections are
              // not read.
              d.erase ("tube_lpf"); d.erase ("tube_hpf"); d.erase ("xfmr_hpf"); }), startValues },
        { "fc a string counts as absent", filterDocument ([] (json& d) { d["tube_hpf"]["fc"] = "5.47"; }),
          { 37951.572f, 1.1986277f, 5.0f, 1.254925f, 24.0f, 1.2223367f } },
        { "a zero or negative Q counts as absent", filterDocument ([] (json& d) {
              // Q values of zero and of -1 both count as absent and become 0.707.
              d["tube_lpf"]["Q"] = 0.0; d["tube_hpf"]["Q"] = -1.0; }),
          { 37951.572f, 0.707f, 5.0f, 1.254925f, 5.46875f, 0.707f } },
        { "fc beyond single precision counts as absent", filterDocument ([] (json& d) { d["xfmr_hpf"]["fc"] = 1e60; }),
          { 37951.572f, 1.1986277f, 5.0f, 1.254925f, 5.46875f, 1.2223367f } },
        { "a section that is not an object counts as absent", filterDocument ([] (json& d) { d["tube_hpf"] = 5.46875; }),
          { 37951.572f, 1.1986277f, 5.0f, 1.254925f, 24.0f, 0.707f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectValues (load (c.text), c.expected);
    }

    // A null document still resets every field, overwriting the 99 set here.
    FilterCoefficients fromNull;
    fromNull.tubeHpfFrequency = 99.0f;
    loadFilterCoefficients (nullptr, 0, fromNull);
    expectValues (fromNull, startValues);

    FilterCoefficients fromJson;
    // The overload that takes a parsed JSON gives the same result as the text.
    loadFilterCoefficients (json::parse (filterDocument()), fromJson);
    expectValues (fromJson, embedded);
}
