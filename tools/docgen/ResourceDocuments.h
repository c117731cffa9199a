#pragma once

// Builders of the JSON documents the plug-in embeds besides the network
// weights: the static transfer curves (rendered from the reference model),
// the analog-expansion curve, the filter coefficients and the clipper
// parameters. Each returns the exact file text, so that writing and checking
// compare the same bytes.

#include "RefModel.h"

#include <string>
#include <vector>

namespace docgen
{
struct GeneratedDocument
{
    std::string fileName;
    std::string text;
};

struct CurveSetDefinition
{
    refmodel::Stage stage;
    std::string fileName;
    double gainMinDb, gainMaxDb;
    std::vector<double> gainsDb;
    double normFactor; // informational; the plug-in stores it and nothing reads it
};

constexpr int curveTableSize = 2048;

std::vector<CurveSetDefinition> curveSetDefinitions();

// Table of one curve: entry k is the curve at x = -1 + 2k / (size - 1),
// rounded to single precision as the plug-in holds it.
std::vector<float> curveTable (refmodel::Stage stage, double conditioning);
// Running trapezoidal integral over t = (x + 1) / 2 of the single-precision
// table, starting at 0: the exact antiderivative of the linear interpolation
// the plug-in applies between entries.
std::vector<float> runningIntegral (const std::vector<float>& curve);

std::string staticCurveDocument (const CurveSetDefinition& definition);
std::string expansionDocument();
std::string filterCoefficientDocument();
std::string clipperParameterDocument();

std::vector<GeneratedDocument> allDocuments();

// Text of a number that reads back as the same single-precision value and is
// always a JSON float (never an integer token, never "-0").
std::string floatText (double value);
} // namespace docgen
