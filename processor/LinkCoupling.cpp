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

bool parameterIsOn (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr && raw->load() > 0.5f;
}

void setSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool on)
{
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
}

// The Bypass parameter that belongs to a Link parameter: the two filters are
// named apart ("filterLink" drives "hpfBypass"); every other one is the same
// prefix with "Bypass".
juce::String bypassIdForLink (const juce::String& linkId)
{
    for (const auto& section : linkedSections)
        if (linkId == section.linkId)
            return section.bypassId;
    return linkId.dropLastCharacters (4) + "Bypass";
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

    if (parameterID.endsWith ("Link"))
    {
        // Joining a bypassed group bypasses the section; leaving it changes nothing.
        if (newValue > 0.5f)
            setSwitch (apvts, bypassIdForLink (parameterID), true);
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
