#pragma once

// What the benchmarks that run the built bundle share: the resident memory
// they report and the comma lists of their command lines.

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

namespace bundlebench
{
// The process's resident memory (VmRSS), in MB; 0 where /proc cannot be read.
inline double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

// "1,8,40" as 1, 8, 40.
inline juce::Array<int> parseList (const juce::String& text)
{
    juce::Array<int> values;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        values.add (token.getIntValue());
    return values;
}
} // namespace bundlebench
