#pragma once

#include <juce_core/juce_core.h>

// The user's folders that presets live in, or an empty juce::File ("no
// folder") when they cannot be had. JUCE builds these folders from the home
// directory; with HOME empty or "/" it would hand back "/.config" or
// "/Documents", and presets would land at the top of the file system. Every
// caller treats an empty File as "preset input and output disabled".
juce::File getUserApplicationDataFolder();
juce::File getUserDocumentsFolder();

// True for a folder that may hold the user's files: an absolute path that is
// not the file-system root.
bool isUsableUserFolder (const juce::File& folder);
