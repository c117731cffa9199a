#include "processor/LinkCoupling.h"
#include "processor/TessivarProcessor.h"

namespace
{
struct LinkedSection
{
    const char* linkId;
    const char* bypassId;
};

// The sections that "bypassLinked" switches together, in the order every rule
// visits them. Hysteresis has Link and Bypass parameters too but is left out
// of the group on purpose.
constexpr LinkedSection linkedSections[] = {
    { "tubeLink", "tubeBypass" },           { "transLink", "transBypass" },
    { "expansionLink", "expansionBypass" }, { "clipLink", "clipBypass" },
    { "filterLink", "hpfBypass" },          { "lpfLink", "lpfBypass" },
    { "lowShelfLink", "lowShelfBypass" },   { "highShelfLink", "highShelfBypass" },
};

// Hosts may deliver automation inside the audio callback, so these rules can
// run on the audio thread: every id stays a StringRef or a literal, and the
// tree's lookups by StringRef search its map without building a String.
bool parameterIsOn (juce::AudioProcessorValueTreeState& tree, juce::StringRef id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr && raw->load() > 0.5f;
}

void setSwitch (juce::AudioProcessorValueTreeState& tree, juce::StringRef id, bool on)
{
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// The section a Link or Bypass parameter belongs to. The two filters are named
// apart ("filterLink" drives "hpfBypass"), so the table is the only map; a Link
// outside the group (hysteresis) has no section and moves nothing.
const LinkedSection* sectionForLink (const juce::String& linkId)
{
    for (const auto& section : linkedSections)
        if (linkId == section.linkId)
            return &section;
    return nullptr;
}

const LinkedSection* sectionForBypass (const juce::String& bypassId)
{
    for (const auto& section : linkedSections)
        if (bypassId == section.bypassId)
            return &section;
    return nullptr;
}
} // namespace

void TessivarProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (suppressLinkLogic.load() > 0)
        return;

    if (parameterID == "bypassLinked")
    {
        // The group follows the switch both ways; unlinked sections keep their state.
        const bool groupBypassed = newValue > 0.5f;
        for (const auto& section : linkedSections)
            if (parameterIsOn (apvts, section.linkId))
                setSwitch (apvts, section.bypassId, groupBypassed);
        return;
    }

    if (! parameterIsOn (apvts, "bypassLinked"))
        return;

    if (const auto* section = sectionForLink (parameterID))
    {
        // Joining a bypassed group bypasses the section; leaving it changes nothing.
        if (newValue > 0.5f)
            setSwitch (apvts, section->bypassId, true);
        return;
    }

    // While the group is bypassed a linked section cannot be switched on by itself.
    if (const auto* section = sectionForBypass (parameterID))
        if (parameterIsOn (apvts, section->linkId) && newValue < 0.5f)
            setSwitch (apvts, section->bypassId, true);
}

void TessivarProcessor::applyBypassLinks()
{
    if (! parameterIsOn (apvts, "bypassLinked"))
        return;

    for (const auto& section : linkedSections)
        if (parameterIsOn (apvts, section.linkId))
            setSwitch (apvts, section.bypassId, true);
}

void replaceParametersInBulk (TessivarProcessor& processor, const juce::ValueTree& newState)
{
    {
        const ScopedLinkSuppression suppression (processor.suppressLinkLogic);
        processor.apvts.replaceState (newState);
    }
    processor.applyBypassLinks();
}
