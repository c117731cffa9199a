#include "processor/FiniteValueParameter.h"

#include <cmath>

namespace
{
juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& kind)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (kind.getLabel())
        .withCategory (kind.getCategory())
        .withMeta (kind.isMetaParameter())
        .withAutomatable (kind.isAutomatable())
        .withInverted (kind.isOrientationInverted());
}
} // namespace

FiniteValueParameter::FiniteValueParameter (std::unique_ptr<juce::RangedAudioParameter> kindToWrap)
    : juce::RangedAudioParameter (juce::ParameterID (kindToWrap->getParameterID(), kindToWrap->getVersionHint()),
                                  kindToWrap->getName (1024), attributesOf (*kindToWrap)),
      kind (std::move (kindToWrap))
{
    addListener (&repeater);
}

FiniteValueParameter::~FiniteValueParameter()
{
    alive->store (false);
    removeListener (&repeater);
}

float FiniteValueParameter::heldValueFor (float normalisedValue) const
{
    if (std::isnan (normalisedValue))
        return getValue();
    // convertFrom0to1 clamps to 0..1 (infinities included) and snaps to the
    // range's grid; back again gives the value the kind will hold.
    return kind->convertTo0to1 (kind->convertFrom0to1 (normalisedValue));
}

float FiniteValueParameter::getValue() const
{
    return kind->getValue();
}

void FiniteValueParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        tellTheHostTheHeldValueLater();
    if (std::isnan (newValue))
        return;
    // The framework's kinds are reached through their public base: their own
    // setValue is private.
    static_cast<juce::AudioProcessorParameter&> (*kind).setValue (heldValueFor (newValue));
}

void FiniteValueParameter::tellTheHostTheHeldValueLater()
{
    // The edit controller calls on the message thread; the audio thread's
    // parameter changes never reached the controller, which keeps its value.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return;
    juce::MessageManager::callAsync ([this, stillAlive = alive]
                                     {
                                         if (stillAlive->load())
                                             sendValueChangedMessageToListeners (getValue());
                                     });
}

void FiniteValueParameter::RefusedValueRepeater::parameterValueChanged (int, float newValue)
{
    // The framework passes every listener the value it was given, not the one
    // held; the ones before this heard a value that is not a number.
    if (! std::isfinite (newValue))
        owner.sendValueChangedMessageToListeners (owner.getValue());
}

float FiniteValueParameter::getDefaultValue() const
{
    return kind->getDefaultValue();
}

int FiniteValueParameter::getNumSteps() const
{
    return kind->getNumSteps();
}

bool FiniteValueParameter::isDiscrete() const
{
    return kind->isDiscrete();
}

bool FiniteValueParameter::isBoolean() const
{
    return kind->isBoolean();
}

juce::String FiniteValueParameter::getText (float normalisedValue, int maximumStringLength) const
{
    // Hosts ask for the text of the value they hold, which may be what they
    // sent: the text is that of the value this parameter holds for it.
    return kind->getText (heldValueFor (normalisedValue), maximumStringLength);
}

float FiniteValueParameter::getValueForText (const juce::String& text) const
{
    return heldValueFor (kind->getValueForText (text));
}

juce::StringArray FiniteValueParameter::getAllValueStrings() const
{
    return kind->getAllValueStrings();
}

const juce::NormalisableRange<float>& FiniteValueParameter::getNormalisableRange() const
{
    return kind->getNormalisableRange();
}
