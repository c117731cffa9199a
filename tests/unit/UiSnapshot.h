#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

// Widget and display tests render into images for their pixel probes. With
// TESSIVAR_UI_SNAPSHOT_DIR set (docs/ui when refreshing the pictures), each
// such image is also written there as <name>.png, so the committed pictures
// are exactly what the tests looked at.
inline void writeUiSnapshot (const juce::Image& image, const juce::String& name)
{
    const char* folder = std::getenv ("TESSIVAR_UI_SNAPSHOT_DIR");
    if (folder == nullptr || *folder == '\0' || ! image.isValid())
        return;

    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    directory.createDirectory();
    const auto file = directory.getChildFile (name + ".png");
    file.deleteFile();
    if (juce::FileOutputStream stream (file); stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);
}
