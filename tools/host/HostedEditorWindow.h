#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A hosted plug-in's editor in a top-level window of its own, placed at the
// screen's top-left corner so that its pixels can be read back from the root
// window. The window follows the editor's size; resizing goes through the
// host side's size call, as when a user drags a DAW's window edge.
// Only where an X display is available (screengrab::displayAvailable).
class HostedEditorWindow
{
public:
    // Opens the plug-in's editor (nothing when it has none).
    explicit HostedEditorWindow (juce::AudioProcessor& plugin);
    // Closes it: the editor is deleted before the window.
    ~HostedEditorWindow();

    bool isOpen() const { return editor != nullptr; }
    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }

    // The host's size call; the plug-in may constrain it.
    void resizeEditor (int width, int height);
    juce::Rectangle<int> editorScreenBounds() const;

    // What the screen shows over the editor, after the message loop ran for
    // `settleMilliseconds` so that pending paints reached the display.
    juce::Image grab (int settleMilliseconds = 200) const;

private:
    class Frame;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
