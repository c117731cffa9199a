#pragma once

#include "processor/TessivarProcessor.h"

// A presets folder of its own for one test, deleted afterwards, filled with
// real preset files (the processor's state with one parameter changed) or
// with whatever bytes a test needs.
class PresetFolderFixture
{
public:
    PresetFolderFixture()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("presets", ""))
    {
        root.createDirectory();
    }
    ~PresetFolderFixture() { root.deleteRecursively(); }

    // A preset file at `relativePath` whose tube drive is `tubeDrive`.
    juce::File preset (TessivarProcessor& processor, const juce::String& relativePath, float tubeDrive)
    {
        auto* drive = processor.apvts.getParameter ("tubeDrive");
        const float before = drive->getValue();
        drive->setValueNotifyingHost (drive->convertTo0to1 (tubeDrive));
        const auto file = at (relativePath);
        file.getParentDirectory().createDirectory();
        processor.onSavePresetChosen (file);
        drive->setValueNotifyingHost (before);
        return file;
    }

    juce::File text (const juce::String& relativePath, const juce::String& content)
    {
        const auto file = at (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    juce::File at (const juce::String& relativePath) const { return root.getChildFile (relativePath); }

    const juce::File root;
};
