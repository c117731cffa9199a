#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// A host parameter that only ever holds a value it can stand for. JUCE 7's
// VST3 wrapper hands the processor whatever the host sends, through the edit
// controller and through the audio thread's parameter changes alike: NaN,
// infinities, 0.77 for a switch. This parameter wraps one of the framework's
// parameter kinds (float, bool, choice; it keeps their ranges and texts) and
// gives it a value only after
//   - NaN is refused: the parameter keeps the value it has;
//   - infinities and anything else outside 0..1 are clamped to the nearer end;
//   - the value is snapped to the parameter's grid (a switch holds 0 or 1),
//     so that what a host reads back is exactly what a saved state restores.
// Listeners that were told of a refused value hear the kept one at once, and
// when the host's edit controller sent it, the controller and the host are
// told the kept value too (from the message loop, once the wrapper's own
// call has returned; inside it the wrapper ignores changes).
class FiniteValueParameter final : public juce::RangedAudioParameter
{
public:
    explicit FiniteValueParameter (std::unique_ptr<juce::RangedAudioParameter> kindToWrap);
    ~FiniteValueParameter() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // The value this parameter would hold if set to `normalisedValue`: on
    // its grid within 0..1, or, for NaN, the value it holds now.
    float heldValueFor (float normalisedValue) const;

private:
    // Registered first, so that it hears every change last.
    struct RefusedValueRepeater : juce::AudioProcessorParameter::Listener
    {
        explicit RefusedValueRepeater (FiniteValueParameter& p) : owner (p) {}
        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool) override {}
        FiniteValueParameter& owner;
    };

    void tellTheHostTheHeldValueLater();

    std::unique_ptr<juce::RangedAudioParameter> kind;
    RefusedValueRepeater repeater { *this };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteValueParameter)
};
