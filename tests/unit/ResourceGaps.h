/*
 * Makes processors built while a WithoutResources object lives see chosen embedded documents as
 * absent. The constructor points the processor's static resource lookup at a filter that answers
 * null with size 0 for the listed names and passes every other name on to the embedded table. The
 * destructor clears the names and restores the table lookup. The names live in one static set, so
 * each construction replaces it.
 */
#pragma once

#include "processor/TessivarProcessor.h"

#include <BinaryData.h>

#include <set>
#include <string>

// Processors built while one of these lives find the embedded table without
// the named documents, as if they had not shipped.
class WithoutResources
{
public:
    explicit WithoutResources (std::set<std::string> names)
    {
        missing() = std::move (names);
        TessivarProcessor::resourceLookup = lookup;
    }

    ~WithoutResources()
    {
        missing().clear();
        TessivarProcessor::resourceLookup = &BinaryData::getNamedResource;
    }

private:
    static std::set<std::string>& missing()
    {
        static std::set<std::string> names;
        return names;
    }

    static const char* lookup (const char* name, int& size)
    {
        // A null name skips the set and goes straight to the embedded table.
        if (name != nullptr && missing().count (name) > 0)
        {
            size = 0;
            return nullptr;
        }
        return BinaryData::getNamedResource (name, size);
    }
};

// The bank documents by model mode's bank.
inline std::set<std::string> hybridDocuments() { return { "film_tube_R_json", "film_trans_A_json", "film_trans_B_json" }; }
inline std::set<std::string> hybridPlusDocuments()
{
    return { "film_tube_R_plus_json", "film_trans_A_plus_json", "film_trans_B_plus_json" };
}
inline std::set<std::string> hybridMinusDocuments()
{
    return { "film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json" };
}
inline std::set<std::string> professionalPlusDocuments()
{
    return { "model_tube_R_lstm_sd_64_json", "model_trans_A_lstm_sd_64_json", "model_trans_B_lstm_sd_64_json" };
}
inline std::set<std::string> extremeDocuments()
{
    return { "model_tube_R_lstm_sd_96_json", "model_trans_A_lstm_sd_96_json", "model_trans_B_lstm_sd_96_json" };
}

// Merges several bank sets, so one object can hide more than one bank; duplicate names collapse in
// the set.
inline std::set<std::string> unite (std::initializer_list<std::set<std::string>> sets)
{
    std::set<std::string> all;
    for (const auto& set : sets)
        all.insert (set.begin(), set.end());
    return all;
}
