#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The user's preset files as the editor lists them, in the preset box and in
// the preset menu alike: the sub-folders of the presets folder that hold
// preset files (one level down only), each with its files, then the files
// directly in the folder apart from the user default. Every listing runs in
// ascending order of the full path without regard to case; two names that
// differ only in case (possible on Linux) follow in case-sensitive order, so
// both are listed and the order never depends on the directory.
struct PresetListing
{
    struct Folder
    {
        juce::File folder;
        std::vector<juce::File> files;
    };

    std::vector<Folder> folders;
    std::vector<juce::File> topLevelFiles;

    static PresetListing scan (const juce::File& presetsFolder);

    // All files in box order: the folders' files, then the top-level ones.
    // Element i stands for the item id 1001 + i.
    std::vector<juce::File> allFiles() const;

    bool isEmpty() const { return folders.empty() && topLevelFiles.empty(); }
};

// The one naming rule for presets shown anywhere in the editor: the file's
// own name without its extension, "Warm" for "Warm.QFPD"; a name that is
// nothing but the extension (".qfpd") shows whole. Names are never cut at a
// backslash: on Linux it is an ordinary character of a name.
juce::String presetDisplayName (const juce::File& file);

// A folder shows its own name.
juce::String presetFolderDisplayName (const juce::File& folder);

// The position of `file` in `files` by file identity (case-sensitive where
// the file system is), or -1.
int indexOfPresetFile (const std::vector<juce::File>& files, const juce::File& file);
