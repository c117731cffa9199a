/*
 * Creates and tears down the processor and answers the host's fixed queries. The constructor
 * builds the parameter tree, loads the models, caches raw parameter pointers and registers the
 * link listeners. It then loads the user default, installs the factory files and starts the update
 * check. Four of these steps are optional and are wrapped so that an exception from them is
 * swallowed. The destructor clears the shared alive flag before removing the listeners, so pending
 * dialog callbacks stop touching the instance. createPluginFilter returns nullptr rather than let
 * an exception reach the host.
 */
#include "processor/TessivarProcessor.h"
#include "editor/TessivarEditor.h"
#include "processor/ParameterLayout.h"
#include "processor/StateElement.h"

namespace
{
// Parameters whose changes drive the link and bypass coupling, in the order
// the listeners are added and removed.
const char* const linkListenerIds[] = { "bypassLinked", "tubeLink",       "transLink",     "expansionLink",
                                        "filterLink",   "clipLink",       "lpfLink",       "tubeBypass",
                                        "transBypass",  "expansionBypass", "clipBypass",   "lowShelfLink",
                                        "lowShelfBypass", "highShelfLink", "highShelfBypass", "hpfBypass",
                                        "lpfBypass" };

// Runs one optional step of construction. A failure there (a document that
// cannot be parsed, a preset folder that cannot be written, a thread that
// cannot start) must not keep the plug-in from loading: the instance simply
// goes without that extra.
template <typename Step>
void runOptionalStep (Step&& step) noexcept
{
    // The function is noexcept, so an exception escaping step would terminate the host. Catching
    // everything here is what lets construction go on.
    try
    {
        step();
    }
    catch (...)
    {
    }
}
} // namespace

TessivarProcessor::TessivarProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      aliveFlag (std::make_shared<std::atomic<bool>> (true)),
      apvts (*this, &undoManager, stateRootTag, createParameterLayout())
{
    runOptionalStep ([this] { loadEmbeddedModels(); });
    // These two steps are not wrapped, so an exception from them leaves the constructor and is
    // caught in createPluginFilter.
    captureRawParameterPointers();
    registerLinkListeners();
    // The user default is loaded only after the raw pointers and link listeners are in place.
    runOptionalStep ([this] { loadUserDefault(); });
    runOptionalStep ([this] { installFactoryPresetFiles(); });
    runOptionalStep ([this] { startUpdateCheckThread(); });
}

TessivarProcessor::~TessivarProcessor()
{
    // Pending callbacks hold their own copy of this flag. Storing false first makes them skip the
    // processor from here on.
    aliveFlag->store (false);
    unregisterLinkListeners();
}

void TessivarProcessor::captureRawParameterPointers()
{
    // getRawParameterValue returns nullptr for an unknown ID, so each string must match a
    // parameter ID in the layout.
    auto raw = [this] (const char* id) { return apvts.getRawParameterValue (id); };
    inputTrimParam = raw ("inputTrim");
    outputTrimParam = raw ("outputTrim");
    invertPolarityParam = raw ("invertPolarity");
    tubeDriveParam = raw ("tubeDrive");
    transToleranceParam = raw ("transTolerance");
    analogExpansionParam = raw ("analogExpansion");
    hysteresisParam = raw ("hysteresis");
    hysteresisBloomParam = raw ("hysteresisBloom");
    dryWetParam = raw ("dryWet");
    deltaMonitorParam = raw ("deltaMonitor");
    unityModeParam = raw ("unityMode");
    lpfBypassParam = raw ("lpfBypass");
    hpfBypassParam = raw ("hpfBypass");
    hpfTightParam = raw ("hpfTight");
    clipperPosParam = raw ("clipperPos");
    transPatternParam = raw ("transPattern");
    loudnessMatchParam = raw ("loudnessMatch");
    compensateGainParam = raw ("compensateGain");
    standardModeParam = raw ("standardMode");
    analogClipCeilParam = raw ("analogClipCeil");
    analogClipCharParam = raw ("analogClipChar");
    analogClipToneParam = raw ("analogClipTone");
    clipSymmetryParam = raw ("clipSymmetry");
    clipPostOutputParam = raw ("clipPostOutput");
    oversampleParam = raw ("oversample");
    lpfScaleParam = raw ("lpfScale");
    bypassParam = raw ("bypass");
    tubeBypassParam = raw ("tubeBypass");
    transBypassParam = raw ("transBypass");
    clipBypassParam = raw ("clipBypass");
    hysteresisBypassParam = raw ("hysteresisBypass");
    lpfResonanceParam = raw ("lpfResonance");
    hpfResonanceParam = raw ("hpfResonance");
    amplitudeLfoParam = raw ("amplitudeLfo");
    lowShelfGainParam = raw ("lowShelfGain");
    highShelfGainParam = raw ("highShelfGain");
    lowShelfBypassParam = raw ("lowShelfBypass");
    highShelfBypassParam = raw ("highShelfBypass");
    lowShelfPreTransParam = raw ("lowShelfPreTrans");
    highShelfPreTransParam = raw ("highShelfPreTrans");
    analogExpansionMSParam = raw ("analogExpansionMS");
    hystSubLPFParam = raw ("hystSubLPF");
    modelModeParam = raw ("modelMode");
}

void TessivarProcessor::registerLinkListeners()
{
    // Ties the length of the ID list to the watch array, so an added ID without a matching watch
    // fails to compile.
    static_assert (std::size (linkListenerIds) == std::tuple_size_v<decltype (linkWatches)>);
    for (size_t i = 0; i < linkWatches.size(); ++i)
    {
        auto& watch = linkWatches[i];
        watch.id = linkListenerIds[i];
        watch.raw = apvts.getRawParameterValue (watch.id);
        // actedOn is seeded with the value at registration time.
        watch.actedOn.store (watch.raw->load());
    }
    // Values are indexed like linkWatches and published as one set before any listener can fire.
    decltype (wholeLinkValues)::Values values {};
    for (size_t i = 0; i < linkWatches.size(); ++i)
        values[i] = linkWatches[i].actedOn.load();
    wholeLinkValues.publish (values);
    // Listeners are added last, after every watch and the published set are filled in.
    for (auto* id : linkListenerIds)
        apvts.addParameterListener (id, this);
}

void TessivarProcessor::unregisterLinkListeners()
{
    // Uses the same list as registration, so every listener added is removed.
    for (auto* id : linkListenerIds)
        apvts.removeParameterListener (id, this);
}

const juce::String TessivarProcessor::getName() const
{
    return "ORV-707 Tessivar";
}

// VST3 hosts list the program by this name; an empty one reads as an error.
const juce::String TessivarProcessor::getProgramName (int)
{
    return "Default";
}

juce::AudioProcessorParameter* TessivarProcessor::getBypassParameter() const
{
    // apvts.getParameter returns nullptr for an unknown ID, so "bypass" must exist in the layout.
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* TessivarProcessor::createEditor()
{
    // The caller takes ownership of the returned editor.
    return new TessivarEditor (*this);
}

bool TessivarProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Allows mono to mono, mono to stereo and stereo to stereo. Stereo to mono and every other
    // channel set are refused.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    if (! monoOrStereo (in) || ! monoOrStereo (out))
        return false;
    return ! (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::mono());
}

// The class is over-aligned, so C++17's aligned new and delete are used.
// Nothing may throw into the host: JUCE's wrapper cannot report a failure,
// and construction already survives the failure of every optional step.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    try
    {
        return new TessivarProcessor();
    }
    catch (...)
    {
        // A failed construction reaches the host as a null processor.
        return nullptr;
    }
}
