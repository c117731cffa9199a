#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

// Reading rules shared by the loaders of the embedded documents. The curve,
// expansion and filter loaders are written once for both nlohmann::json (what
// a shared resource reader may hand over) and nlohmann::ordered_json (which
// keeps object members in document order); the network loaders read
// nlohmann::json.

// Parses an embedded document given as raw bytes (pointer and size as the
// embedded-resource lookup returns them). A null pointer, 2 bytes or less, a
// syntax error or anything but white space after the value give an empty
// object, so a missing document and a broken one look the same to a loader.
// Built for nlohmann::json and nlohmann::ordered_json.
template <class Json = nlohmann::ordered_json>
Json parseJsonDocumentText (const char* data, int size);

// What a loader treats as no document at all: null, or an empty object or array.
template <class Json>
bool isEmptyJsonDocument (const Json& document)
{
    return document.is_null() || ((document.is_object() || document.is_array()) && document.empty());
}

namespace documentreading
{
// A member of the wrong JSON type, or a non-number inside a table. Thrown by the
// readers below and caught by the loader that called them.
struct ReadError {};

// Largest table the loaders accept: 2048 entries are used; anything near this
// bound is a broken document, not a curve.
inline constexpr double maximumTableSize = 1 << 24;

template <class Json>
double readNumber (const Json& value)
{
    // Booleans are not numbers here, although nlohmann would convert them.
    if (! value.is_number())
        throw ReadError {};
    return value.template get<double>();
}

template <class Json>
float readFloat (const Json& value)
{
    return static_cast<float> (readNumber (value));
}

// The member as a float, or fallback when it is absent.
template <class Json>
float readFloatMember (const Json& object, const char* key, float fallback)
{
    const auto it = object.find (key);
    return it == object.end() ? fallback : readFloat (*it);
}

// A table size or count: a number truncated toward zero, or -1 when it is not a
// finite value in 0..maximumTableSize (converting such a double to int would be
// undefined).
template <class Json>
int readCount (const Json& value)
{
    const double d = readNumber (value);
    if (! (d >= 0.0 && d <= maximumTableSize))
        return -1;
    return static_cast<int> (d);
}

template <class Json>
std::vector<float> readFloatTable (const Json& value)
{
    if (! value.is_array())
        throw ReadError {};

    std::vector<float> table;
    table.reserve (value.size());
    for (const auto& element : value)
        table.push_back (readFloat (element));
    return table;
}

// A lookup table the run-time may index without checks: exactly the expected
// length, and no value that overflowed single precision.
inline bool isCompleteFiniteTable (const std::vector<float>& table, int expectedSize)
{
    if (expectedSize < 0 || table.size() != static_cast<std::size_t> (expectedSize))
        return false;
    for (const float v : table)
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace documentreading
