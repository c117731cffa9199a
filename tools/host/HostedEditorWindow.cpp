/*
 * Puts a plug-in's editor into an undecorated top-level Frame that listens to the editor and
 * follows its size, so resizing the editor resizes the window. The constructor creates the editor,
 * hands it to the Frame and runs messages briefly. The destructor runs messages again, detaches
 * the editor from the Frame, then deletes the editor before the Frame.
 */
#include "tools/host/HostedEditorWindow.h"

#include "tools/host/HeadlessHost.h"
#include "tools/host/ScreenGrab.h"

// The top-level window: undecorated, opaque, sized to its one child.
class HostedEditorWindow::Frame : public juce::Component,
                                  private juce::ComponentListener
{
public:
    Frame() { setOpaque (true); }
    ~Frame() override { release(); }

    void hold (juce::Component& content)
    {
        held = &content;
        addAndMakeVisible (content);
        content.addComponentListener (this);
        // The jmax keeps the window at least 1 by 1 even when the editor reports a zero size.
        setBounds (0, 0, juce::jmax (1, content.getWidth()), juce::jmax (1, content.getHeight()));
        addToDesktop (0);
        setVisible (true);
    }

    void release()
    {
        if (held != nullptr)
        {
            held->removeComponentListener (this);
            removeChildComponent (held);
            held = nullptr;
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    // Only resizes are followed; moves of the editor inside the Frame are ignored.
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        if (wasResized)
            setSize (juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()));
    }

    juce::Component* held = nullptr;
};

HostedEditorWindow::HostedEditorWindow (juce::AudioProcessor& plugin)
{
    if (! plugin.hasEditor())
        return;
    editor.reset (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return;
    frame = std::make_unique<Frame>();
    frame->hold (*editor);
    // Gives the message loop 50 ms to handle the new window before the constructor returns.
    HeadlessHost::pumpMessages (50);
}

HostedEditorWindow::~HostedEditorWindow()
{
    // The framework's embedding component answers a resize of the plug-in's
    // window with a message that holds a plain pointer to itself: let those
    // messages run while it still exists.
    if (editor != nullptr)
        HeadlessHost::pumpMessages (60);
    // Detached first, so the Frame neither listens to nor holds the editor when the editor is
    // deleted.
    if (frame != nullptr)
        frame->release();
    editor.reset();
    frame.reset();
}

void HostedEditorWindow::resizeEditor (int width, int height)
{
    if (editor != nullptr)
        editor->setSize (width, height);
    // The pause lets the plug-in's constraint and the Frame's listener act before
    // editorScreenBounds is read.
    HeadlessHost::pumpMessages (50);
}

juce::Rectangle<int> HostedEditorWindow::editorScreenBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

juce::Image HostedEditorWindow::grab (int settleMilliseconds) const
{
    HeadlessHost::pumpMessages (settleMilliseconds);
    return screengrab::grabScreenArea (editorScreenBounds());
}
