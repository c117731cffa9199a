// Pop-overs and popups, advanced once per timer tick: the clipper and
// dry/wet knob panels open when the pointer rests on one of their knobs and
// close a while after it left; the value popup follows the hovered knob; the
// help popup shows the hovered control's text in help mode. Everything here
// fades; nothing listens to the pointer directly (the mouse callbacks only
// record what is hovered).

#include "editor/TessivarEditor.h"

#include "editor/entry/ValuePopup.h"
#include "editor/help/HelpPopup.h"
#include "editor/popups/PopupTiming.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

namespace
{
// Alpha and visibility together: at (or below) the hidden threshold the
// component goes, so that it neither paints nor takes the pointer.
void showWithAlpha (juce::Component& component, float alpha)
{
    if (alpha > PopupTiming::hiddenAlpha)
    {
        component.setAlpha (alpha);
        component.setVisible (true);
    }
    else
        component.setVisible (false);
}

float finiteLevel (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace

void TessivarEditor::advancePopups()
{
    struct PopOver
    {
        DryWetOverlay& panel;
        juce::Slider* firstKnob;
        juce::Slider* secondKnob;
        bool& open;
        int& hold;
        int& dwell;
        float& alpha;
    };
    PopOver popOvers[] = {
        { clipCeilingOverlay, &clipDriveKnob, &clipCeilingKnob, clipOverlayOpen, clipOverlayHold, clipOverlayDwell,
          clipOverlayAlpha },
        { dryWetOverlay, &outputTrimKnob, &dryWetKnob, dryWetOverlayOpen, dryWetOverlayHold, dryWetOverlayDwell,
          dryWetOverlayAlpha },
    };

    // A knob kept for "Value Edit" after the pointer left it is let go when
    // the option goes off, as a plain hover is once the pointer is elsewhere.
    const bool valueEdit = processorRef.showValues.load();
    if (shownValueEdit && ! valueEdit && hoveredKnob != nullptr && ! hoveredKnob->isMouseOver (true)
        && ! valuePopupLabel.isMouseOver (true))
        hoveredKnob = nullptr;
    shownValueEdit = valueEdit;

    for (auto& p : popOvers)
    {
        const bool onKnobs = hoveredKnob != nullptr && (hoveredKnob == p.firstKnob || hoveredKnob == p.secondKnob);
        PopupTiming::advancePopOver (p.open, p.hold, p.dwell, p.panel.isHovered(), onKnobs);
    }

    // An open or fading panel keeps the value popup up: the panel's knob is
    // the one being read. The alphas are still those of the last tick.
    bool busy = false;
    for (const auto& p : popOvers)
        busy = busy || p.open || p.alpha > PopupTiming::hiddenAlpha;
    valuePopupAlpha = PopupTiming::fadeTowards (valuePopupAlpha, hoveredKnob != nullptr || busy,
                                                PopupTiming::valuePopupFadeStep);

    for (auto& p : popOvers)
    {
        p.alpha = PopupTiming::fadeTowards (p.alpha, p.open, PopupTiming::popOverFadeStep);
        showWithAlpha (p.panel, p.alpha);
    }
    showWithAlpha (valuePopupLabel, valuePopupAlpha);
    if (valuePopupLabel.isVisible())
        updateValuePopup();

    // Help: a knob's text before a control's, since a knob is what the
    // pointer is on when both were entered last.
    const juce::String* helpText = nullptr;
    if (helpMode)
    {
        if (hoveredKnob != nullptr)
        {
            if (const auto found = knobHelpTexts.find (hoveredKnob); found != knobHelpTexts.end())
                helpText = &found->second;
        }
        else if (lastHoveredComponent != nullptr)
        {
            if (const auto found = controlHelpTexts.find (lastHoveredComponent); found != controlHelpTexts.end())
                helpText = &found->second;
        }
    }
    if (HelpPopup::advance (helpPopupAlpha, helpPopupDwell, helpMode, helpText != nullptr))
    {
        // Sizing lays the text out: only for a new text, width or anchor.
        const juce::Point<int> sizedFor { getWidth(), inputRmsLeftLabel.getBottom() };
        if (*helpText != helpPopupLabel.getText() || sizedFor != helpPopupSizedFor)
        {
            helpPopupLabel.setText (*helpText, juce::dontSendNotification);
            helpPopupSizedFor = sizedFor;
            helpPopupLabel.setBounds (HelpPopup::bounds (*helpText, sizedFor.x, sizedFor.y));
        }
    }
    // The label paints nothing itself (the editor draws the popup over its
    // children), but its alpha changes repaint the editor beneath it.
    showWithAlpha (helpPopupLabel, helpPopupAlpha);
}

void TessivarEditor::updateValuePopup()
{
    if (hoveredKnob == nullptr)
        return;
    auto& knob = *hoveredKnob;
    valuePopupLabel.setFont (popupFont);
    valuePopupLabel.setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);

    // The knob's bounds in the editor: knobs inside a pop-over panel sit in
    // the panel's coordinates.
    auto knobBounds = knob.getBoundsInParent();
    if (auto* parent = knob.getParentComponent(); parent != nullptr && parent != this)
        knobBounds += parent->getPosition();

    const int knobType = knob.getProperties().getWithDefault ("knobType", 0);
    auto role = ValuePopup::Role::plain;
    ValuePopup::Reading reading;
    reading.value = knob.getValue();
    reading.rangeMaximum = knob.getMaximum();
    if (&knob == &lowShelfKnob || &knob == &highShelfKnob)
        role = ValuePopup::Role::shelf;
    else if (knobType == 2)
    {
        role = ValuePopup::Role::signalLevel;
        const auto* levels = &knob == &inputTrimKnob ? processorRef.inputRmsLevel : processorRef.outputRmsLevel;
        reading.level = juce::jmax (finiteLevel (levels[0].load (std::memory_order_relaxed)),
                                    finiteLevel (levels[1].load (std::memory_order_relaxed)));
    }
    else if (&knob == &clipDriveKnob || &knob == &clipCeilingKnob)
    {
        role = ValuePopup::Role::clipper;
        reading.clipReduction = shownClipReduction;
    }
    else if (knobType == 1)
        role = ValuePopup::Role::position;
    valuePopupLabel.setColour (juce::Label::textColourId, ValuePopup::textColour (role, reading));
    valuePopupLabel.setBounds (ValuePopup::bounds (knobBounds, getWidth()));
}

void TessivarEditor::mouseMove (const juce::MouseEvent& event)
{
    // Moves over children reach here too (the editor listens to them); only
    // the editor's own are moves over the preset box.
    if (event.eventComponent == this)
        followPointerOverPresetBox (event.position);
}

void TessivarEditor::followPointerOverPresetBox (juce::Point<float> position)
{
    if (presetBox.isShowing() && presetBox.getBounds().toFloat().contains (position))
        lastHoveredComponent = &presetBox;
    else if (lastHoveredComponent == &presetBox)
        lastHoveredComponent = nullptr;
}
