#include "models/JsonDocumentReading.h"

#include <exception>

nlohmann::ordered_json parseJsonDocumentText (const char* data, int size)
{
    // Two bytes hold at most "{}" or "[]": nothing a loader could use.
    if (data == nullptr || size <= 2)
        return nlohmann::ordered_json::object();

    try
    {
        auto document = nlohmann::ordered_json::parse (data, data + size, nullptr, false);
        if (document.is_discarded())
            return nlohmann::ordered_json::object();
        return document;
    }
    catch (const std::exception&)
    {
        return nlohmann::ordered_json::object();
    }
}
