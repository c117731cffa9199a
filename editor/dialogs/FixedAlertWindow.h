#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's modal dialog window: a framework alert window that cannot be
// dragged (the editor keeps it centred over itself instead), and that knows
// which editor opened it. Only that editor centres it, so with two editors
// open a dialog never jumps between them; when that editor goes away while
// the dialog is open, the dialog closes as if cancelled (result 0) instead of
// staying behind, modal, for a window that no longer exists.
class FixedAlertWindow : public juce::AlertWindow,
                         private juce::ComponentListener
{
public:
    FixedAlertWindow (const juce::String& title, const juce::String& message, juce::Component* owner);
    ~FixedAlertWindow() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}

    juce::Component* getOwner() const { return owner.getComponent(); }

    // A message drawn by a component of its own (the window owns it), placed
    // where the framework places custom components, below the title.
    void setMessageComponent (std::unique_ptr<juce::Component> component);
    juce::Component* getMessageComponent() const { return messageComponent.get(); }

    // Centres every modal FixedAlertWindow that `owner` opened over it, with
    // its own size. Returns how many it centred. Called on each editor tick.
    static int centreModalWindowsOf (juce::Component& owner);

private:
    void componentBeingDeleted (juce::Component& component) override;

    juce::Component::SafePointer<juce::Component> owner;
    std::unique_ptr<juce::Component> messageComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedAlertWindow)
};
