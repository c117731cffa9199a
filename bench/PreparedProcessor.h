#pragma once

// A processor ready for benchmarks: 48 kHz, blocks of 512, 2x, stereo, with
// every chain stage running in a model mode (-1: the static curves).

#include "processor/TessivarProcessor.h"

#include <initializer_list>
#include <memory>

namespace benchsupport
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

inline juce::ScopedJuceInitialiser_GUI& juceRuntime()
{
    // The framework keeps the objects it deletes at shutdown in a list that is
    // a static of its own, made when the first such object (here the font
    // cache) appears. Made before the runtime it is destroyed after it, so the
    // runtime's shutdown at exit still finds it; made later (by a first paint
    // inside a benchmark) it was freed first and the exit crashed.
    static const bool shutdownListFirst = juce::Font().getHeight() > 0.0f;
    static juce::ScopedJuceInitialiser_GUI runtime;
    juce::ignoreUnused (shutdownListFirst);
    return runtime;
}

inline void setPlain (TessivarProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// withLowPass: also run the host-rate low-pass (the chain benchmark leaves
// it out, as it is not part of the oversampled chain).
inline std::unique_ptr<TessivarProcessor> preparedProcessor (int mode, bool withLowPass)
{
    juceRuntime();
    auto processor = std::make_unique<TessivarProcessor>();
    for (auto* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "lowShelfBypass",
                      "highShelfBypass", "hpfBypass" })
        setPlain (*processor, id, 0.0f);
    if (withLowPass)
        setPlain (*processor, "lpfBypass", 0.0f);
    setPlain (*processor, "lowShelfGain", 3.0f);
    setPlain (*processor, "hysteresisBloom", 5.0f);
    setPlain (*processor, "standardMode", mode < 0 ? 1.0f : 0.0f);
    setPlain (*processor, "modelMode", (float) juce::jmax (0, mode));
    setPlain (*processor, "oversample", 1.0f);
    processor->setPlayConfigDetails (2, 2, hostRate, hostBlock);
    processor->prepareToPlay (hostRate, hostBlock);
    return processor;
}
} // namespace benchsupport
