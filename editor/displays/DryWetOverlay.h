#pragma once

#include "editor/displays/OverlayPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Translucent pop-over panel hosting a slider and its label (not owned).

    hovered tells the editor's timer to keep the panel open: it is set while
    the pointer is anywhere over the panel, including over the slider or the
    label, so moving from the panel onto one of them is no leaving. The
    panel takes the pointer inside its rounded rectangle only; the shadow
    margin lets clicks through to the controls underneath.
*/
class DryWetOverlay : public juce::Component
{
public:
    static constexpr int shadowMargin = OverlayPanel::margin;

    DryWetOverlay();
    ~DryWetOverlay() override;

    /** Stores both, makes each visible and a child of the panel. */
    void setContentComponents (juce::Component* content, juce::Component* label);

    bool isHovered() const noexcept { return hovered; }

    juce::Rectangle<int> getPanelBounds() const noexcept { return getLocalBounds().reduced (shadowMargin); }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void visibilityChanged() override;

private:
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> label;
    bool hovered = false;
    OverlayPanel panel;

    void stopListeningToChildren();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetOverlay)
};
