#pragma once

// Small helpers for tests of the processor's state, presets and compare slots.

#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

#include <cstdlib>

namespace statetest
{
inline void setPlain (TessivarProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

inline float plain (TessivarProcessor& processor, const juce::String& id)
{
    auto* raw = processor.apvts.getRawParameterValue (id);
    EXPECT_NE (raw, nullptr) << id;
    return raw != nullptr ? raw->load() : -12345.0f;
}

inline float defaultOf (TessivarProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

inline juce::MemoryBlock saveState (TessivarProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (TessivarProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// The state block around an XML text, laid out as the framework writes it.
inline juce::MemoryBlock blockFromXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> xmlFromBlock (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

inline juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// Every ranged parameter's plain value, keyed by ID.
inline std::map<juce::String, float> allParameterValues (TessivarProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// The settings and mute flags as one comparable list.
inline std::vector<int> settingsAndFlags (const TessivarProcessor& p)
{
    return { p.row2Expanded.load(), p.editorScale.load(),     p.helpMode.load(),     p.refLevel.load(),
             p.proPlusEnabled.load(), p.editWhileBypassed.load(), p.showValues.load(), p.bounceAutoOS.load(),
             p.bounceModel.load(),  p.clipBiasMode.load(),    p.useOpenGL.load(),    p.muteExpansion.load(),
             p.muteLfo.load(),      p.muteHyst.load(),        p.muteBloom.load(),    p.muteClipCh.load(),
             p.muteClipSym.load() };
}

// Points HOME at a fresh empty folder for the life of the object, so that the
// presets folder, the user default and the factory file start out missing.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        std::string pattern = "/tmp/tessivar-preset-home-XXXXXX";
        if (char* created = mkdtemp (pattern.data()))
            folder = juce::File (juce::String (created));
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        setenv ("HOME", previous.c_str(), 1);
        folder.deleteRecursively();
    }

    const juce::File& home() const { return folder; }

private:
    std::string previous;
    juce::File folder;
};

// Puts a processor into a state far from its defaults: parameters, settings
// and mute flags.
inline void makeEveryPartNonDefault (TessivarProcessor& processor)
{
    setPlain (processor, "tubeDrive", 73.4f);
    setPlain (processor, "inputTrim", -7.5f);
    setPlain (processor, "modelMode", 2.0f);
    setPlain (processor, "lowShelfBypass", 0.0f);
    setPlain (processor, "hystSubLPF", 1.0f);
    setPlain (processor, "analogClipCeil", 61.2f);
    processor.row2Expanded = true;
    processor.editorScale = 125;
    processor.helpMode = true;
    processor.refLevel = 0;
    processor.proPlusEnabled = true;
    processor.editWhileBypassed = true;
    processor.showValues = true;
    processor.bounceAutoOS = true;
    processor.bounceModel = 4;
    processor.clipBiasMode = true;
    processor.useOpenGL = false;
    processor.muteLfo = true;
    processor.muteClipSym = true;
}
} // namespace statetest
