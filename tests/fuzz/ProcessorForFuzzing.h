#pragma once

// One processor for the whole fuzzing run, made the way a host makes it, with
// the framework initialised and a private HOME (the constructor writes the
// user default and the factory preset file). Restoring a known state before
// each input makes every input reproduce on its own.

#include "processor/TessivarProcessor.h"
#include "tests/fuzz/FuzzCheck.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace fuzzing
{
inline juce::File privateFolder()
{
    static const juce::File folder = []
    {
        std::string pattern = "/tmp/tessivar-fuzz-XXXXXX";
        const char* made = mkdtemp (pattern.data());
        FUZZ_CHECK (made != nullptr, "no temporary folder");
        return juce::File (juce::String (made));
    }();
    return folder;
}

inline TessivarProcessor& processor()
{
    static std::unique_ptr<TessivarProcessor> instance = []
    {
        setenv ("HOME", privateFolder().getFullPathName().toRawUTF8(), 1);
        juce::initialiseJuce_GUI();
        return std::make_unique<TessivarProcessor>();
    }();
    return *instance;
}

inline juce::MemoryBlock saveState()
{
    juce::MemoryBlock block;
    processor().getStateInformation (block);
    return block;
}

inline void restoreState (const juce::MemoryBlock& block)
{
    processor().setStateInformation (block.getData(), (int) block.getSize());
}

// A state far from the defaults, taken once: parameters, settings and flags.
inline const juce::MemoryBlock& baselineState()
{
    static const juce::MemoryBlock baseline = []
    {
        auto& p = processor();
        for (auto [id, value] : { std::pair { "tubeDrive", 0.734f }, std::pair { "modelMode", 0.5f },
                                  std::pair { "lowShelfBypass", 0.0f }, std::pair { "inputTrim", 0.3f } })
            p.apvts.getParameter (id)->setValueNotifyingHost (value);
        p.editorScale = 125;
        p.bounceModel = 3;
        p.muteLfo = true;
        return saveState();
    }();
    return baseline;
}

// What must hold after any input: every parameter holds a finite value
// inside its range (the chain reads them as they are), and the state saves,
// restores and saves again to the same bytes, as a state element with an
// entry for each of the 54 parameters.
inline void checkParametersAndRoundTrip()
{
    int parameters = 0;
    for (auto* parameter : processor().getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        FUZZ_CHECK (ranged != nullptr, "a parameter without a range");
        const auto* raw = processor().apvts.getRawParameterValue (ranged->paramID);
        const float value = raw->load();
        const auto& range = ranged->getNormalisableRange();
        if (! (std::isfinite (value) && value >= range.start && value <= range.end))
            std::fprintf (stderr, "parameter \"%s\" holds %g\n", ranged->paramID.toRawUTF8(), (double) value);
        FUZZ_CHECK (std::isfinite (value) && value >= range.start && value <= range.end,
                    "a parameter holds a value outside its range");
        ++parameters;
    }
    FUZZ_CHECK (parameters == 54, "the processor does not have 54 parameters");

    const auto saved = saveState();
    restoreState (saved);
    const auto again = saveState();
    if (again != saved)
    {
        // Where the two saves part, for the report.
        const auto a = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);
        const auto b = juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9);
        int i = 0;
        while (i < a.length() && i < b.length() && a[i] == b[i])
            ++i;
        std::fprintf (stderr, "saved:   ...%s\nresaved: ...%s\n", a.substring (i - 80, i + 80).toRawUTF8(),
                      b.substring (i - 80, i + 80).toRawUTF8());
    }
    FUZZ_CHECK (again == saved, "a saved state does not restore to the same bytes");

    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    FUZZ_CHECK (xml != nullptr && xml->hasTagName ("Parameters"), "saved state is not a state element");
    for (auto* parameter : processor().getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        int entries = 0;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            entries += child->getStringAttribute ("id") == id ? 1 : 0;
        if (entries == 0)
            std::fprintf (stderr, "parameter \"%s\" has no entry in the saved state\n", id.toRawUTF8());
        FUZZ_CHECK (entries > 0, "saved state has no entry for a parameter");
    }
}
} // namespace fuzzing
