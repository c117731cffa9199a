/*
 * Parses raw embedded bytes into either nlohmann JSON type, and gives an empty object for every
 * failure, so callers test only one case.
 */
#include "models/JsonDocumentReading.h"

#include <exception>

template <class Json>
Json parseJsonDocumentText (const char* data, int size)
{
    // Two bytes hold at most "{}" or "[]": nothing a loader could use.
    if (data == nullptr || size <= 2)
        return Json::object();

    try
    {
        // With exceptions off and no callback, a syntax error yields a discarded value rather than
        // a throw.
        auto document = Json::parse (data, data + size, nullptr, false);
        if (document.is_discarded())
            return Json::object();
        return document;
    }
    catch (const std::exception&)
    {
        return Json::object();
    }
}

// These explicit instantiations let the header only declare the template.
template nlohmann::json parseJsonDocumentText<nlohmann::json> (const char*, int);
template nlohmann::ordered_json parseJsonDocumentText<nlohmann::ordered_json> (const char*, int);
