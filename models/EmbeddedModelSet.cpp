/*
 * Builds the read-only model set from a resource lookup and keeps at most one live set per
 * distinct key in a process-wide registry. load asks the lookup for each named document, passes
 * the texts to the loaders in a fixed sequence, and then derives curve norms and LSTM rest states
 * from what was parsed. obtain builds a key from the lookup and from every document's address,
 * size and optional content hash. Under the registry mutex it returns a live match, or prunes dead
 * entries and loads a new set. The registry holds weak references, so a set lives only while some
 * caller holds its shared pointer.
 */
#include "models/EmbeddedModelSet.h"

#include "models/CurveDocumentLoader.h"
#include "models/FilmDocumentLoader.h"
#include "models/LstmStateDictLoader.h"

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// Every document a set is made from.
const char* const documentNames[] = {
    "model_tube_R_lstm_sd_json",     "default_model_json",          "model_trans_A_lstm_sd_json",
    "model_trans_B_lstm_sd_json",    "filter_coefficients_json",    "static_curves_tube_R_json",
    "static_curves_trans_A_json",    "static_curves_trans_B_json",  "film_tube_R_json",
    "film_trans_A_json",             "film_trans_B_json",           "film_tube_R_plus_json",
    "film_trans_A_plus_json",        "film_trans_B_plus_json",      "film_tube_R_10L8ch_json",
    "film_trans_A_10L8ch_json",      "film_trans_B_10L8ch_json",    "model_tube_R_lstm_sd_64_json",
    "model_trans_A_lstm_sd_64_json", "model_trans_B_lstm_sd_64_json", "model_tube_R_lstm_sd_96_json",
    "model_trans_A_lstm_sd_96_json", "model_trans_B_lstm_sd_96_json", "expansion_diff_hardware_json",
};

struct Text
{
    const char* data = nullptr;
    int size = 0;
};

// Turns the lookup's answer into one form: a null text or a negative size both become {nullptr,
// 0}, so the loaders and keyFor see a single "missing" value.
Text lookUp (EmbeddedModelSet::ResourceLookup lookup, const char* name)
{
    Text t;
    t.data = lookup (name, t.size);
    if (t.data == nullptr || t.size < 0)
        t = {};
    return t;
}

// Repackages the text for the LSTM loader; a missing document arrives as {nullptr, 0}.
LstmStateDictLoader::Text lstmText (EmbeddedModelSet::ResourceLookup lookup, const char* name)
{
    const auto t = lookUp (lookup, name);
    return { t.data, t.size };
}

FilmDocumentText filmText (EmbeddedModelSet::ResourceLookup lookup, const char* name)
{
    const auto t = lookUp (lookup, name);
    return { t.data, t.size };
}

// What tells two sets apart: the lookup and, per document, the address and
// size of its text, and for texts that may change under an address, a hash
// of the content.
using DocumentKey = std::tuple<const void*, int, std::size_t>;
using SetKey = std::pair<EmbeddedModelSet::ResourceLookup, std::vector<DocumentKey>>;

// The hash is 0 when texts are stable or the document is missing, so stable lookups are compared
// by address and size only. For an unstable lookup, text rewritten in place at the same address
// and size hashes differently and so yields a new set. lookUp keeps size at 0 or above, so the
// size_t cast cannot wrap.
SetKey keyFor (EmbeddedModelSet::ResourceLookup lookup, bool textsAreStable)
{
    SetKey key { lookup, {} };
    key.second.reserve (std::size (documentNames));
    for (const auto* name : documentNames)
    {
        const auto t = lookUp (lookup, name);
        const std::size_t contentHash =
            textsAreStable || t.data == nullptr ? 0 : std::hash<std::string_view> {} (std::string_view (t.data, (size_t) t.size));
        key.second.emplace_back (t.data, t.size, contentHash);
    }
    return key;
}

// The sets alive now. Weak references: a set lives as long as an instance
// holds it, not as long as the process.
struct SetRegistry
{
    std::mutex lock;
    std::map<SetKey, std::weak_ptr<const EmbeddedModelSet>> sets;
};

SetRegistry& registry()
{
    // A function-local static is initialised once, on first call, and C++ makes that
    // initialisation thread-safe.
    static SetRegistry instance;
    return instance;
}
} // namespace

std::shared_ptr<const EmbeddedModelSet> EmbeddedModelSet::load (ResourceLookup lookup)
{
    // The set is held as non-const so the loaders can fill its members; callers only receive it as
    // const.
    std::shared_ptr<EmbeddedModelSet> set (new EmbeddedModelSet());
    auto& s = *set;

    // default_model_json is the same fallback text for both the tube and the transformer 32-unit
    // loads.
    const auto fallback = lstmText (lookup, "default_model_json");
    LstmStateDictLoader::loadTubeLstm (lstmText (lookup, "model_tube_R_lstm_sd_json"), fallback, s.lstm32Bank);
    LstmStateDictLoader::loadTransformerLstm (lstmText (lookup, "model_trans_A_lstm_sd_json"),
                                              lstmText (lookup, "model_trans_B_lstm_sd_json"), fallback, s.lstm32Bank);

    const auto filterDocument = lookUp (lookup, "filter_coefficients_json");
    loadFilterCoefficients (filterDocument.data, filterDocument.size, s.filters);

    const std::pair<const char*, StaticCurveSet*> curveSets[] = { { "static_curves_tube_R_json", &s.tubeCurves },
                                                                  { "static_curves_trans_A_json", &s.transCurvesA },
                                                                  { "static_curves_trans_B_json", &s.transCurvesB } };
    for (const auto& [name, curves] : curveSets)
    {
        const auto document = lookUp (lookup, name);
        loadStaticCurves (document.data, document.size, *curves);
    }
    // Must follow the three curve loads, since the norms are derived from the parsed curves.
    s.tubeCurves.computeNormalisation (s.tubeCurveNorms);
    s.transCurvesA.computeNormalisation (s.transCurveNormsA);
    s.transCurvesB.computeNormalisation (s.transCurveNormsB);

    loadFilmBank (s.filmBank, filmText (lookup, "film_tube_R_json"), filmText (lookup, "film_trans_A_json"),
                  filmText (lookup, "film_trans_B_json"));
    loadFilmBank (s.filmPlusBank, filmText (lookup, "film_tube_R_plus_json"), filmText (lookup, "film_trans_A_plus_json"),
                  filmText (lookup, "film_trans_B_plus_json"));
    loadFilmBank (s.film10L8Bank, filmText (lookup, "film_tube_R_10L8ch_json"),
                  filmText (lookup, "film_trans_A_10L8ch_json"), filmText (lookup, "film_trans_B_10L8ch_json"));

    LstmStateDictLoader::loadLstmBank (lstmText (lookup, "model_tube_R_lstm_sd_64_json"),
                                       lstmText (lookup, "model_trans_A_lstm_sd_64_json"),
                                       lstmText (lookup, "model_trans_B_lstm_sd_64_json"), s.lstm64Bank);
    LstmStateDictLoader::loadLstmBank (lstmText (lookup, "model_tube_R_lstm_sd_96_json"),
                                       lstmText (lookup, "model_trans_A_lstm_sd_96_json"),
                                       lstmText (lookup, "model_trans_B_lstm_sd_96_json"), s.lstm96Bank);

    // Where each network comes to rest on silence, once per network.
    s.lstm32Bank.computeRestStates();
    s.lstm64Bank.computeRestStates();
    s.lstm96Bank.computeRestStates();

    const auto expansion = lookUp (lookup, "expansion_diff_hardware_json");
    loadExpansionDiffCurve (expansion.data, expansion.size, s.expansionDiffCurve);
    return set;
}

std::shared_ptr<const EmbeddedModelSet> EmbeddedModelSet::obtain (ResourceLookup lookup, bool textsAreStable)
{
    // The key is built before the lock is taken, so its 24 lookups and any content hashing run
    // outside the mutex.
    auto key = keyFor (lookup, textsAreStable);
    auto& r = registry();
    // The lock stays held through load, so a concurrent caller with any key waits for this load
    // rather than loading the same set twice.
    const std::lock_guard<std::mutex> held (r.lock);

    // A matching entry whose set has already been freed fails lock() and falls through to a fresh
    // load.
    if (const auto it = r.sets.find (key); it != r.sets.end())
        if (auto alive = it->second.lock())
            return alive;

    // Dead entries are pruned only on the loading path, so keys of freed sets do not build up in
    // the map.
    for (auto it = r.sets.begin(); it != r.sets.end();)
        it = it->second.expired() ? r.sets.erase (it) : std::next (it);

    auto set = load (lookup);
    // Only a weak reference is stored; the returned shared pointer is what keeps the set alive.
    r.sets[std::move (key)] = set;
    return set;
}
