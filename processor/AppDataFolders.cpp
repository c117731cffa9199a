#include "processor/AppDataFolders.h"

namespace
{
// The framework resolves both folders below the home directory (on Linux
// "~/.config" and "~/Documents", or an XDG override); without a usable home
// directory neither can be trusted.
juce::File userFolderBelowHome (juce::File::SpecialLocationType location)
{
    if (! isUsableUserFolder (juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
        return {};

    const auto folder = juce::File::getSpecialLocation (location);
    return isUsableUserFolder (folder) ? folder : juce::File();
}
} // namespace

bool isUsableUserFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;
    return folder.getParentDirectory() != folder; // the root is its own parent
}

juce::File getUserApplicationDataFolder()
{
    return userFolderBelowHome (juce::File::userApplicationDataDirectory);
}

juce::File getUserDocumentsFolder()
{
    return userFolderBelowHome (juce::File::userDocumentsDirectory);
}
