#pragma once

#include "dsp/StaticCurveSet.h"
#include "models/ExpansionDiffCurve.h"
#include "models/FilmModelBank.h"
#include "models/FilterCoefficientLoader.h"
#include "models/LstmModelBank.h"

#include <memory>
#include <vector>

/**
    Everything the embedded documents hold: every network's weights (with
    its warmed state), the static curves with their normalisation values, the
    expansion curve and the filter coefficients.

    Parsing the 4.7 MB of documents takes about 75 ms and the results take
    several megabytes, and they are the same for every plug-in instance. So
    they are loaded once per process, on first use, and every instance holds
    a reference to the one read-only set: its banks run the set's weights
    with states of their own (LstmModelBank copies, FilmModelBank::
    shareWeightsOf). The set is freed when the last instance lets go of it.

    A document that fails to load fails the same way for every instance: the
    instances share the set that records the failure.
*/
struct EmbeddedModelSet
{
    // The resource table: the text of the named document (its size in size),
    // or null when there is none.
    using ResourceLookup = const char* (*) (const char* name, int& size);

    // The loaders' banks: weights, warmed states, flags and norm factors.
    Lstm32Bank lstm32Bank;
    Lstm64Bank lstm64Bank;
    Lstm96Bank lstm96Bank;
    FilmHybridBank filmBank;
    FilmHybridPlusBank filmPlusBank;
    FilmHybridMinusBank film10L8Bank;

    FilterCoefficients filters;
    StaticCurveSet tubeCurves, transCurvesA, transCurvesB;
    std::vector<float> tubeCurveNorms, transCurveNormsA, transCurveNormsB;
    ExpansionDiffCurve expansionDiffCurve;

    /** The set the documents of this lookup give, shared with every caller
        that asks while it is alive; loaded when there is none. Never null.

        Sets are told apart by the texts the lookup hands out, so a lookup
        that serves other texts (a test's, with documents taken out) gets a
        set of its own and never one made from other texts. The texts of
        lookups marked stable are known by their address, which the embedded
        table never reuses; the others are also compared by content.
        Safe on any thread; a second caller waits for the first to finish
        loading rather than loading again. */
    static std::shared_ptr<const EmbeddedModelSet> obtain (ResourceLookup lookup, bool textsAreStable);

    /** Loads a set of its own from the lookup's documents, in a fixed order.
        Missing or malformed documents leave their parts as constructed. */
    static std::shared_ptr<const EmbeddedModelSet> load (ResourceLookup lookup);
};
