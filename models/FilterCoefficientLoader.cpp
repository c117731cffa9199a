/*
 * Reads the filter document into FilterCoefficients. It resets every value to its default,
 * overwrites each section's corner and Q where they are positive finite numbers, and then copies
 * each Q into its Max Q. The overloads differ only in the JSON type, or in parsing raw text first.
 */
#include "models/FilterCoefficientLoader.h"

#include "models/JsonDocumentReading.h"

#include <cmath>

namespace
{
// The member as a positive finite float, else fallback. Numbers are taken in
// single precision, as the chain uses them.
template <class Json>
float readPositive (const Json& section, const char* key, float fallback)
{
    const auto it = section.find (key);
    if (it == section.end() || ! it->is_number())
        return fallback;

    // Read as double and then narrowed, so a value such as 1e39 becomes infinity and falls back.
    const auto value = static_cast<float> (it->template get<double>());
    return (std::isfinite (value) && value > 0.0f) ? value : fallback;
}

template <class Json>
void readSection (const Json& document, const char* name, float& frequency, float& q)
{
    const auto it = document.find (name);
    if (it == document.end() || ! it->is_object())
        return;

    frequency = readPositive (*it, "fc", frequency);
    q = readPositive (*it, "Q", q);
}

template <class Json>
void loadFilterCoefficientsFrom (const Json& document, FilterCoefficients& out)
{
    // Resets first, so values from an earlier call do not survive a document that lacks a section.
    out = FilterCoefficients {};

    if (document.is_object())
    {
        readSection (document, "tube_lpf", out.tubeLpfFrequency, out.tubeLpfQ);
        readSection (document, "xfmr_hpf", out.xfmrHpfFrequency, out.xfmrHpfQ);
        readSection (document, "tube_hpf", out.tubeHpfFrequency, out.tubeHpfQ);
    }

    // Copied after reading: a tube_lpf Q of 1.2 makes tubeLpfMaxQ 1.2 as well.
    out.tubeLpfMaxQ = out.tubeLpfQ;
    out.xfmrHpfMaxQ = out.xfmrHpfQ;
    out.tubeHpfMaxQ = out.tubeHpfQ;
}
} // namespace

void loadFilterCoefficients (const nlohmann::json& document, FilterCoefficients& out)          { loadFilterCoefficientsFrom (document, out); }
void loadFilterCoefficients (const nlohmann::ordered_json& document, FilterCoefficients& out)  { loadFilterCoefficientsFrom (document, out); }

void loadFilterCoefficients (const char* data, int size, FilterCoefficients& out)
{
    // A parsed result that is not an object leaves every default in place.
    loadFilterCoefficientsFrom (parseJsonDocumentText (data, size), out);
}
