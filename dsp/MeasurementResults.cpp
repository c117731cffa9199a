// Compensate Gain and Loudness Match results, applied on the message thread.

#include "processor/TessivarProcessor.h"

namespace
{
// Takes a value in the parameter's own units, converts it to the 0..1 form and notifies the host;
// an id that names no parameter changes nothing.
void setPlainValue (juce::AudioProcessorValueTreeState& apvts, const char* id, float plainValue)
{
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void applyCompensatedInputTrim (TessivarProcessor& processor, float value)
{
    // The measured trim is clamped to ±24 before it is stored, and compensateGain is then switched
    // off.
    setPlainValue (processor.apvts, "inputTrim", juce::jlimit (-24.0f, 24.0f, value));
    setPlainValue (processor.apvts, "compensateGain", 0.0f);
    // A loudness measurement follows, unless the clipper sits after the
    // output trim, where matching the output level would move the clipping.
    if (rawValue (processor.clipPostOutputParam) <= 0.5f)
        setPlainValue (processor.apvts, "loudnessMatch", 1.0f);
}

void applyLoudnessMatchedOutputTrim (TessivarProcessor& processor, float value)
{
    // The measurement is added to the current output trim in plain units rather than replacing it:
    // a current -3 plus 2 gives -1, while 23 plus 4 is clamped to 24.
    if (auto* parameter = processor.apvts.getParameter ("outputTrim"))
    {
        const float current = parameter->convertFrom0to1 (parameter->getValue());
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (juce::jlimit (-24.0f, 24.0f, current + value)));
    }
    setPlainValue (processor.apvts, "loudnessMatch", 0.0f);
}

template <typename Apply>
void postGuarded (TessivarProcessor* processor, std::shared_ptr<std::atomic<bool>> alive, float value, Apply apply)
{
    // The callback runs later on the message thread. It touches the processor only while the
    // shared flag reads true, and the captured shared_ptr keeps the flag itself in existence
    // however long the callback waits.
    juce::MessageManager::callAsync ([processor, alive = std::move (alive), value, apply]
                                     {
                                         if (alive->load())
                                             apply (*processor, value);
                                     });
}
} // namespace

// Nothing changes during this call; the trim is applied when the message thread runs the posted
// callback.
void TessivarProcessor::postCompensatedInputTrim (float value)
{
    postGuarded (this, aliveFlag, value, applyCompensatedInputTrim);
}

void TessivarProcessor::postLoudnessMatchedOutputTrim (float value)
{
    postGuarded (this, aliveFlag, value, applyLoudnessMatchedOutputTrim);
}
