/*
 * Works out where presets live below the application-data folder and looks up files there,
 * matching names without regard to case. Every place is derived from getPresetsFolder, which is
 * empty when that folder is unusable; the lookups then return empty files and create nothing.
 * findChildIgnoringCase prefers the exact name and scans the folder only when that name does not
 * exist. findPresetFiles lists one folder level and sorts the result by full path, ignoring case.
 */
#include "processor/PresetFolders.h"
#include "processor/AppDataFolders.h"

namespace
{
// Comparator for juce::Array::sort, which calls compareElements and reads a negative, zero or
// positive result.
struct FullPathIgnoringCase
{
    static int compareElements (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName());
    }
};
} // namespace

juce::File presetsFolderIn (const juce::File& applicationDataFolder)
{
    if (! isUsableUserFolder (applicationDataFolder))
        return {};
    return applicationDataFolder.getChildFile ("Quillfen").getChildFile ("ORV-707").getChildFile ("Presets");
}

juce::File getPresetsFolder()
{
    return presetsFolderIn (getUserApplicationDataFolder());
}

juce::File findChildIgnoringCase (const juce::File& folder, const juce::String& name)
{
    const auto exact = folder.getChildFile (name);
    // The scan runs only when the exact name is missing. When the folder is not a directory, the
    // exact path comes back unchecked.
    if (exact.exists() || ! folder.isDirectory())
        return exact;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        if (entry.getFile().getFileName().equalsIgnoreCase (name))
            return entry.getFile();
    return exact;
}

juce::File getUserDefaultFile()
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return {};
    return findChildIgnoringCase (folder, userDefaultFileName);
}

juce::File getFactoryPresetFile()
{
    const auto folder = getPresetsFolder();
    if (folder == juce::File())
        return {};
    // The "Vocal" folder is found in any case, then the file inside it. Without such a folder the
    // result is folder/Vocal/Vocal Chain.qfpd.
    return findChildIgnoringCase (findChildIgnoringCase (folder, "Vocal"), "Vocal Chain.qfpd");
}

bool isPresetFile (const juce::File& file)
{
    return file.getFileName().endsWithIgnoreCase (presetFileExtension);
}

bool isUserDefaultFile (const juce::File& file)
{
    const auto folder = getPresetsFolder();
    // Only a file directly in the presets folder counts. A file of that name in a subfolder is an
    // ordinary preset.
    return folder != juce::File() && file.getParentDirectory() == folder
           && file.getFileName().equalsIgnoreCase (userDefaultFileName);
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // The search is not recursive and lists files only, so presets in subfolders such as Vocal are
    // not included.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isPresetFile (entry.getFile()))
            files.add (entry.getFile());

    FullPathIgnoringCase order;
    files.sort (order);
    return files;
}

juce::File presetFileForChosenName (const juce::File& chosen)
{
    // The empty file from a cancelled dialog passes through unchanged.
    if (chosen == juce::File() || isPresetFile (chosen))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + presetFileExtension);
}
