#include "editor/displays/DryWetOverlay.h"

#include "editor/displays/OverlayPanel.h"
#include "editor/look/Palette.h"

namespace
{
// Insets of the hosted slider and label as fractions of the panel width, so
// the content keeps its proportions at every editor scale: 4/65 left and
// right, 5/65 on top, 3/65 at the bottom, a label 9/65 high with 4/65 above it.
constexpr float sideInset = 0.06153846f, topInset = 0.07692308f, bottomInset = 0.046153847f,
                labelHeight = 0.13846155f;
} // namespace

DryWetOverlay::DryWetOverlay()
{
    setInterceptsMouseClicks (true, true);
}

DryWetOverlay::~DryWetOverlay()
{
    stopListeningToChildren();
}

void DryWetOverlay::stopListeningToChildren()
{
    for (auto* child : { content.getComponent(), label.getComponent() })
        if (child != nullptr)
            child->removeMouseListener (this);
}

void DryWetOverlay::setContentComponents (juce::Component* newContent, juce::Component* newLabel)
{
    stopListeningToChildren();
    content = newContent;
    label = newLabel;
    // The panel hears the pointer entering and leaving its children too, so
    // that moving from the panel onto the slider or the label keeps it hovered.
    for (auto* child : { newContent, newLabel })
        if (child != nullptr)
        {
            child->setVisible (true);
            addAndMakeVisible (child);
            child->addMouseListener (this, true);
        }
    resized();
}

void DryWetOverlay::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
}

void DryWetOverlay::mouseExit (const juce::MouseEvent& e)
{
    // Leaving the panel for one of its children, or a child for the panel or
    // the other child, is no leaving: only a pointer outside the panel is.
    const auto position = e.getEventRelativeTo (this).position;
    hovered = isVisible()
              && hitTest (juce::roundToInt (std::floor (position.x)), juce::roundToInt (std::floor (position.y)));
}

void DryWetOverlay::visibilityChanged()
{
    // A hidden panel is under no pointer, whatever its last events said; the
    // exit the framework sends on hiding still reports a point inside it.
    if (! isVisible())
        hovered = false;
}

bool DryWetOverlay::hitTest (int x, int y)
{
    return OverlayPanel::contains (getLocalBounds(), x, y);
}

void DryWetOverlay::resized()
{
    if (content == nullptr || label == nullptr)
        return;

    const auto r = [] (float x) { return juce::roundToInt (x); };
    const int W = juce::jmax (0, getWidth() - 2 * shadowMargin);
    const int H = juce::jmax (0, getHeight() - 2 * shadowMargin);
    const float w = (float) W;

    const int left = juce::jmin (W, r (w * sideInset));
    const int top = juce::jmin (H, r (w * topInset));
    int width = W - left;
    width -= juce::jmin (width, r (w * sideInset));
    int height = H - top;
    height -= juce::jmin (height, r (w * bottomInset));
    const int labelH = juce::jmin (r (w * labelHeight), height);
    const int gap = juce::jmin (height - labelH, r (w * sideInset));

    content->setBounds (left + shadowMargin, top + shadowMargin, width, height - labelH - gap);
    label->setBounds (left + shadowMargin, top + shadowMargin + height - labelH, width, labelH);
}

void DryWetOverlay::paint (juce::Graphics& g)
{
    panel.draw (g, getLocalBounds(), Palette::withAlphaFraction (Palette::controlBackgroundColour, 0.92f),
                Palette::withAlphaFraction (Palette::accentColour, 0.3f));
}
