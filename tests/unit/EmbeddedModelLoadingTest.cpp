// Loading every embedded document at construction, and what a processor ends
// up with when some of them are missing.

#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{
// The embedded table with some names taken out.
std::set<std::string> missingNames;

// Stands in for the generated lookup. Any name in missingNames answers as an unknown name would,
// with null data and size 0, so the processor sees a document that is absent rather than empty. A
// null name goes straight to the real lookup, because building a std::string from a null pointer
// for the set query is undefined.
const char* lookupWithout (const char* name, int& size)
{
    if (name != nullptr && missingNames.count (name) > 0)
    {
        size = 0;
        return nullptr;
    }
    return BinaryData::getNamedResource (name, size);
}

// Scope guard around the processor's static lookup. Every processor constructed while one is alive
// reads its documents through lookupWithout. missingNames is a single global, so clearing it
// inside the scope makes the same lookup serve every document again.
struct MissingDocuments
{
    explicit MissingDocuments (std::set<std::string> names)
    {
        missingNames = std::move (names);
        // Installed before any processor in the scope is constructed, because the documents are
        // read during construction.
        TessivarProcessor::resourceLookup = lookupWithout;
    }
    ~MissingDocuments()
    {
        missingNames.clear();
        // Restores the real table so later tests and later scopes load every document.
        TessivarProcessor::resourceLookup = &BinaryData::getNamedResource;
    }
};

void setPlain (TessivarProcessor& processor, const char* id, float plain)
{
    // The id must name an existing parameter. The plain value goes through the parameter's own
    // range, so callers pass user-facing units such as 0 or 1 for a switch.
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Noise through the whole plug-in in host blocks, from a fresh preparation.
juce::AudioBuffer<float> render (TessivarProcessor& processor)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    // Both the rate and block size are set before prepareToPlay, matching a host that announces
    // them first.
    processor.setRateAndBufferSizeDetails (rate, block);
    processor.prepareToPlay (rate, block);
    // The fixed seed gives both renders in the bypass test identical input, which their
    // sample-exact comparison needs.
    juce::Random random (21);
    // 40 blocks of 256 give 10240 samples per channel. The noise lies in [-0.3, 0.3).
    juce::AudioBuffer<float> buffer (2, 40 * block);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            buffer.setSample (c, k, 0.6f * random.nextFloat() - 0.3f);
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += block)
    {
        // The view aliases the buffer's own memory at offset start. Processing is therefore in
        // place, and the returned buffer holds the output.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, block);
        processor.processBlock (view, midi);
    }
    return buffer;
}
} // namespace

TEST (EmbeddedModelLoading, EveryShippedDocumentLoadsIntoItsBank)
{
    TessivarProcessor processor;
    // 9 tube curves and 10 per transformer pattern, with one norm per tube curve.
    EXPECT_EQ (processor.tubeCurves.curves.size(), 9u);
    EXPECT_EQ (processor.transCurvesA.curves.size(), 10u);
    EXPECT_EQ (processor.transCurvesB.curves.size(), 10u);
    EXPECT_EQ (processor.tubeCurveNorms.size(), 9u);
    EXPECT_TRUE (processor.expansionDiffCurve.loaded);

    struct Bank
    {
        const char* name;
        bool tubeLoaded, transLoaded;
    };
    // The flags are copied when the array is built, so the loop below checks the state right after
    // construction.
    const Bank banks[] = {
        { "lstm32", processor.lstm32Bank.tubeLoaded, processor.lstm32Bank.transLoaded },
        { "lstm64", processor.lstm64Bank.tubeLoaded, processor.lstm64Bank.transLoaded },
        { "lstm96", processor.lstm96Bank.tubeLoaded, processor.lstm96Bank.transLoaded },
        { "film", processor.filmBank.tubeLoaded, processor.filmBank.transLoaded },
        { "filmPlus", processor.filmPlusBank.tubeLoaded, processor.filmPlusBank.transLoaded },
        { "film10L8", processor.film10L8Bank.tubeLoaded, processor.film10L8Bank.transLoaded },
    };
    for (const auto& bank : banks)
    {
        EXPECT_TRUE (bank.tubeLoaded) << bank.name;
        EXPECT_TRUE (bank.transLoaded) << bank.name;
    }
    // Only the 32-unit bank is checked for the residual tube form.
    EXPECT_TRUE (processor.lstm32Bank.tubeResidual);
}

TEST (EmbeddedModelLoading, MissingDocumentsFallBackAsDesigned)
{
    {
        SCOPED_TRACE ("transformer B of the 10 x 16 FiLM missing");
        MissingDocuments missing ({ "film_trans_B_json" });
        // The plain 10 x 16 bank loses only its transformer stage. The plus bank, which has its
        // own B document, still loads.
        TessivarProcessor processor;
        EXPECT_TRUE (processor.filmBank.tubeLoaded);
        EXPECT_FALSE (processor.filmBank.transLoaded);
        EXPECT_TRUE (processor.filmPlusBank.transLoaded);
    }
    {
        SCOPED_TRACE ("transformer B of the 64-unit LSTM missing");
        MissingDocuments missing ({ "model_trans_B_lstm_sd_64_json" });
        TessivarProcessor processor;
        EXPECT_TRUE (processor.lstm64Bank.tubeLoaded);
        EXPECT_FALSE (processor.lstm64Bank.transLoaded);
        // Clearing the set keeps lookupWithout installed but lets it serve everything, so complete
        // is built from the full table for comparison.
        missingNames.clear();
        TessivarProcessor complete;
        EXPECT_EQ (processor.lstm64Bank.transNormFactorA, complete.lstm64Bank.transNormFactorA)
            << "pattern A's norm factor is set even though the stage is not loaded";
    }
    {
        SCOPED_TRACE ("32-unit tube missing: the fallback document stands in");
        // default_model_json stands in for the missing 32-unit tube document, so the stage still
        // counts as loaded.
        MissingDocuments missing ({ "model_tube_R_lstm_sd_json" });
        TessivarProcessor processor;
        EXPECT_TRUE (processor.lstm32Bank.tubeLoaded);
    }
    {
        SCOPED_TRACE ("32-unit tube and the fallback missing: the tube stage cannot run");
        MissingDocuments missing ({ "model_tube_R_lstm_sd_json", "default_model_json" });
        TessivarProcessor processor;
        EXPECT_FALSE (processor.lstm32Bank.tubeLoaded);
        // Losing both tube documents leaves the 32-unit transformer stage unaffected.
        EXPECT_TRUE (processor.lstm32Bank.transLoaded);
    }
    {
        SCOPED_TRACE ("one 32-unit transformer pattern missing: both patterns use the fallback");
        MissingDocuments missing ({ "model_trans_A_lstm_sd_json" });
        TessivarProcessor processor;
        EXPECT_TRUE (processor.lstm32Bank.transLoaded);
        // Both patterns are read from the same fallback document, so their norm factors match
        // exactly.
        EXPECT_FLOAT_EQ (processor.lstm32Bank.transNormFactorA, processor.lstm32Bank.transNormFactorB);
    }
    {
        SCOPED_TRACE ("no curve documents: the curve sets stay empty");
        MissingDocuments missing ({ "static_curves_tube_R_json", "static_curves_trans_A_json", "static_curves_trans_B_json" });
        TessivarProcessor processor;
        EXPECT_TRUE (processor.tubeCurves.curves.empty());
        // With no curve documents, no norms are derived either.
        EXPECT_TRUE (processor.transCurveNormsA.empty());
    }
}

// A tube section whose networks did not load stands aside: with the section
// switched on, the plug-in sounds exactly as a complete one with the tube
// section bypassed (the transformer and the rest of the chain still work),
// neither silent nor stuck on untrained weights.
TEST (EmbeddedModelLoading, WithoutTubeNetworksTheTubeSectionSoundsBypassed)
{
    juce::AudioBuffer<float> withoutTube, bypassed;
    {
        MissingDocuments missing ({ "model_tube_R_lstm_sd_json", "default_model_json" });
        TessivarProcessor processor;
        // ASSERT stops the test here, since the comparison below means nothing if the tube loaded
        // anyway.
        ASSERT_FALSE (processor.lstm32Bank.tubeLoaded);
        setPlain (processor, "amplitudeLfo", 0.0f); // the delay modulation follows the tube switch
        setPlain (processor, "tubeBypass", 0.0f);
        withoutTube = render (processor);
    }
    TessivarProcessor complete;
    setPlain (complete, "amplitudeLfo", 0.0f);
    // The reference keeps every network but switches the tube section off, so both paths should
    // produce the same output.
    setPlain (complete, "tubeBypass", 1.0f);
    bypassed = render (complete);

    // Skipping latency plus 2048 samples leaves settling time before the loudness check. Equality
    // is still checked for every sample.
    const int latency = complete.getLatencySamples();
    float loudest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < withoutTube.getNumSamples(); ++k)
        {
            // The comparison is exact, not approximate: standing aside must follow the bypassed
            // path bit for bit.
            ASSERT_EQ (withoutTube.getSample (c, k), bypassed.getSample (c, k)) << "channel " << c << " sample " << k;
            if (k > latency + 2048)
                loudest = std::max (loudest, std::abs (withoutTube.getSample (c, k)));
        }
    EXPECT_GT (loudest, 0.05f) << "the transformer and the rest of the chain still pass the signal";
}

// The documents are loaded once per process: instances made from the same
// texts share one read-only set, which goes with the last of them. A lookup
// that serves other texts gets a set of its own, and what it left out never
// reaches an instance made from the embedded table.
TEST (EmbeddedModelLoading, InstancesShareOneSetPerDocumentTextsAndTheLastFreesIt)
{
    // Observes the shared set without extending its life, so expiry can be checked once the
    // instances are gone.
    std::weak_ptr<const EmbeddedModelSet> firstSet;
    {
        auto first = std::make_unique<TessivarProcessor>();
        firstSet = first->embeddedModels;
        {
            TessivarProcessor second;
            EXPECT_EQ (second.embeddedModels, first->embeddedModels);
            // Channel 1 of one instance and channel 0 of another point at the same weight storage.
            EXPECT_EQ (second.filmPlusBank.transB[1].sharedWeights(), first->filmPlusBank.transB[0].sharedWeights())
                << "one copy of a network's weights for every instance and channel";
        }
        {
            MissingDocuments missing ({ "model_tube_R_lstm_sd_json", "default_model_json" });
            TessivarProcessor withoutTube;
            // The lookup leaves out two documents, so this instance gets a different set from the
            // full-table one.
            EXPECT_NE (withoutTube.embeddedModels, first->embeddedModels);
            EXPECT_FALSE (withoutTube.lstm32Bank.tubeLoaded);
            TessivarProcessor alsoWithoutTube;
            EXPECT_EQ (alsoWithoutTube.embeddedModels, withoutTube.embeddedModels)
                << "a document that fails, fails the same way for every instance";

            // The same lookup serving every document again.
            missingNames.clear();
            TessivarProcessor complete;
            // With the lookup serving everything again, this instance's set differs from the
            // partial one it was made alongside.
            EXPECT_NE (complete.embeddedModels, withoutTube.embeddedModels);
            EXPECT_TRUE (complete.lstm32Bank.tubeLoaded);
        }
        TessivarProcessor afterwards;
        // After the guard restores the real lookup, new instances rejoin the first set. The
        // partial set did not replace or alter it.
        EXPECT_EQ (afterwards.embeddedModels, first->embeddedModels);
        EXPECT_TRUE (afterwards.lstm32Bank.tubeLoaded);
        // The instance that first created the set is destroyed here, while afterwards still holds
        // it.
        first.reset();
        EXPECT_FALSE (firstSet.expired()) << "held by the instance made afterwards";
    }
    // afterwards was the last holder, and it left scope just above.
    EXPECT_TRUE (firstSet.expired()) << "freed with the last instance";
}
