/*
 * Holds the built-in presets as lists of parameter IDs with values in each parameter's own units,
 * and applies such a list to the processor. applyFactoryPreset works inside
 * replaceParametersInBulk while holding stateReplacementLock: it first returns every ranged
 * parameter to its default, then sets the listed values, then clears the six mute flags and sets
 * mutesChanged. A preset therefore states only where it differs from the defaults.
 */
#include "processor/FactoryPresets.h"
#include "processor/LinkCoupling.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

std::vector<FactoryPreset> getFactoryPresets()
{
    // A new vector is built on every call. A parameter a preset leaves out takes its default when
    // applied, so "Subtle Tube" means tubeDrive at 15 with everything else at default.
    return {
        { "Gentle Warmth",
          { { "tubeDrive", 25 }, { "transTolerance", 15 }, { "hysteresis", 1.5f }, { "hysteresisBloom", 1 },
            { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 } } },
        { "Saturated",
          { { "tubeDrive", 65 }, { "transTolerance", 50 }, { "analogClipTone", 6 }, { "analogClipChar", 3 },
            { "analogClipCeil", 80 }, { "hysteresis", 4 }, { "hysteresisBloom", 3 } } },
        { "Subtle Tube", { { "tubeDrive", 15 } } },
        { "Tape Machine",
          { { "tubeDrive", 20 }, { "hysteresis", 5 }, { "hysteresisBloom", 4 }, { "amplitudeLfo", 3 },
            { "lowShelfGain", 1 }, { "lowShelfBypass", 0 } } },
        { "Bus Glue",
          { { "tubeDrive", 10 }, { "transTolerance", 10 }, { "analogClipTone", 3 }, { "analogClipChar", 1 },
            { "analogClipCeil", 90 }, { "hysteresis", 1 }, { "lowShelfGain", 0.5f }, { "lowShelfBypass", 0 } } },
        { "Aggressive",
          { { "tubeDrive", 80 }, { "transTolerance", 70 }, { "analogClipTone", 12 }, { "analogClipChar", 5 },
            { "analogClipCeil", 70 }, { "clipSymmetry", 50 }, { "hysteresis", 6 }, { "hysteresisBloom", 5 },
            { "highShelfGain", -2 }, { "highShelfBypass", 0 } } },
        { "Vintage Warmth",
          { { "tubeDrive", 30 }, { "transTolerance", 20 }, { "analogClipTone", 2 }, { "analogClipChar", 2 },
            { "analogClipCeil", 85 }, { "lowShelfGain", 2.5f }, { "lowShelfBypass", 0 }, { "amplitudeLfo", 1.5f } } },
        { "Transformer Color", { { "transTolerance", 40 }, { "hysteresis", 3 }, { "hysteresisBloom", 2 } } },
        { "Clean Presence", { { "tubeDrive", 8 }, { "highShelfGain", 3 }, { "highShelfBypass", 0 } } },
        { "Thick & Dark",
          { { "tubeDrive", 45 }, { "transTolerance", 25 }, { "lowShelfGain", 3 }, { "lowShelfBypass", 0 },
            { "highShelfGain", -3 }, { "highShelfBypass", 0 }, { "amplitudeLfo", 2 } } },
        { "Transformer Drive",
          { { "transTolerance", 65 }, { "hysteresis", 4.5f }, { "hysteresisBloom", 3.5f }, { "lowShelfGain", 1 },
            { "lowShelfBypass", 0 } } },
        { "Iron Tone",
          { { "tubeDrive", 20 }, { "transTolerance", 55 }, { "transPattern", 1 }, { "hysteresis", 3 },
            { "hysteresisBloom", 2 }, { "highShelfGain", -1.5f }, { "highShelfBypass", 0 } } },
        { "Clipper Only",
          { { "analogClipTone", 8 }, { "analogClipChar", 4 }, { "analogClipCeil", 75 }, { "clipSymmetry", 30 } } },
    };
}

// Built once, on the first call, as a function-local static; the returned reference stays valid
// for the rest of the program.
const std::vector<PresetValue>& vocalChainFileValues()
{
    static const std::vector<PresetValue> values {
        { "tubeDrive", 12 },    { "transTolerance", 35 }, { "analogClipTone", 2 },  { "analogClipCeil", 90 },
        { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 }, { "highShelfGain", 1 }, { "highShelfBypass", 0 },
    };
    return values;
}

void TessivarProcessor::applyFactoryPreset (const std::vector<std::pair<juce::String, float>>& values)
{
    // A bulk change like any other: a save on another thread sees all of it
    // or none.
    const juce::ScopedLock replacing (stateReplacementLock);
    replaceParametersInBulk (*this,
                             [&]
                             {
                                 // Resetting first keeps earlier values from leaking through:
                                 // applying "Subtle Tube" after "Aggressive" brings transTolerance
                                 // from 70 back to its default instead of leaving it at 70.
                                 for (auto* parameter : getParameters())
                                     if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                                         ranged->setValueNotifyingHost (ranged->getDefaultValue());

                                 // The range's conversion clamps to its ends; a value that is not a
                                 // number at all is skipped like an unknown ID.
                                 for (const auto& [parameterID, value] : values)
                                     if (auto* parameter = apvts.getParameter (parameterID);
                                         parameter != nullptr && std::isfinite (value))
                                         parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

                                 // The mutes are not parameters, so the reset above does not reach
                                 // them; they are cleared here so that no stage of a freshly
                                 // applied preset stays muted.
                                 for (auto* flag : { &muteExpansion, &muteLfo, &muteHyst, &muteBloom, &muteClipCh, &muteClipSym })
                                     flag->store (false);
                                 // Set after all six flags are cleared, so one signal covers the
                                 // whole change.
                                 mutesChanged.store (true);
                             });
}
