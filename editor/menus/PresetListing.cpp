/*
 * Scans the presets folder one level deep into a PresetListing and supplies the naming and lookup
 * rules that the preset box and menu share. scan lists the sub-folders with their preset files,
 * both sorted by comesBefore, then the top-level files. allFiles flattens them in the order that
 * fixes the box ids.
 */
#include "editor/menus/PresetListing.h"

#include "processor/PresetFolders.h"

#include <algorithm>

namespace
{
// Case-insensitive order comes first and case-sensitive order only breaks ties: "Warm" and "warm"
// tie ignoring case, then 'W' sorts before 'w', so "Warm" comes first.
bool comesBefore (const juce::File& a, const juce::File& b)
{
    const auto& pathA = a.getFullPathName();
    const auto& pathB = b.getFullPathName();
    if (const int order = pathA.compareIgnoreCase (pathB); order != 0)
        return order < 0;
    return pathA.compare (pathB) < 0;
}

std::vector<juce::File> sorted (std::vector<juce::File> files)
{
    std::sort (files.begin(), files.end(), comesBefore);
    return files;
}

std::vector<juce::File> presetFilesIn (const juce::File& folder)
{
    const auto found = findPresetFiles (folder);
    return sorted ({ found.begin(), found.end() });
}

std::vector<juce::File> subFoldersOf (const juce::File& folder)
{
    std::vector<juce::File> folders;
    // false keeps the search to the folder's direct sub-folders, no deeper.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
        folders.push_back (entry.getFile());
    return sorted (std::move (folders));
}

bool isUserDefaultName (const juce::File& file)
{
    return file.getFileName().equalsIgnoreCase (userDefaultFileName);
}
} // namespace

PresetListing PresetListing::scan (const juce::File& presetsFolder)
{
    PresetListing listing;
    // A default-constructed or non-directory folder yields an empty listing.
    if (presetsFolder == juce::File() || ! presetsFolder.isDirectory())
        return listing;

    for (const auto& folder : subFoldersOf (presetsFolder))
        if (auto files = presetFilesIn (folder); ! files.empty())
            listing.folders.push_back ({ folder, std::move (files) });

    for (const auto& file : presetFilesIn (presetsFolder))
        if (! isUserDefaultName (file))
            listing.topLevelFiles.push_back (file);
    return listing;
}

std::vector<juce::File> PresetListing::allFiles() const
{
    std::vector<juce::File> files;
    for (const auto& folder : folders)
        files.insert (files.end(), folder.files.begin(), folder.files.end());
    files.insert (files.end(), topLevelFiles.begin(), topLevelFiles.end());
    return files;
}

juce::String presetDisplayName (const juce::File& file)
{
    // The framework keeps a name whose only dot is its first character whole.
    return file.getFileNameWithoutExtension();
}

juce::String presetFolderDisplayName (const juce::File& folder)
{
    return folder.getFileName();
}

int indexOfPresetFile (const std::vector<juce::File>& files, const juce::File& file)
{
    const auto found = std::find (files.begin(), files.end(), file);
    return found == files.end() ? -1 : (int) std::distance (files.begin(), found);
}
