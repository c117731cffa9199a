// What the editor's buttons and toggles do. Parameters with an attachment
// are changed by it; these handlers change the others, the settings, the
// compare slots and the editor's own state.

#include "editor/TessivarEditor.h"

#include "processor/TessivarProcessor.h"

void TessivarEditor::onClipOrderClicked()
{
    clipOrderButton.setButtonText (clipOrderButton.getToggleState() ? "OUT > CLIP" : "CLIP > OUT");
}

void TessivarEditor::flipToggleParameter (const char* parameterId)
{
    // Switches flip from their raw value, without a gesture: a click is one
    // complete change.
    if (auto* parameter = processorRef.apvts.getParameter (parameterId))
    {
        const float current = processorRef.apvts.getRawParameterValue (parameterId)->load();
        parameter->setValueNotifyingHost (current <= 0.5f ? 1.0f : 0.0f);
    }
}

void TessivarEditor::onExpansionModeChanged()
{
    flipToggleParameter ("analogExpansionMS");
    syncExpansionModeToggle();
}

void TessivarEditor::onHpfTightChanged()
{
    flipToggleParameter ("hpfTight");
    syncHpfTightToggle();
}

void TessivarEditor::onClipperPosChanged()
{
    flipToggleParameter ("clipperPos");
    syncClipperPosToggle();
}

void TessivarEditor::onTransPatternChanged()
{
    flipToggleParameter ("transPattern");
    syncTransPatternToggle();
}

void TessivarEditor::onLowShelfPosChanged()
{
    flipToggleParameter ("lowShelfPreTrans");
    lowShelfPosToggle.setSelectedIndex (raw (17)->load() > 0.5f, true);
}

void TessivarEditor::onHighShelfPosChanged()
{
    flipToggleParameter ("highShelfPreTrans");
    highShelfPosToggle.setSelectedIndex (raw (18)->load() > 0.5f, true);
}

void TessivarEditor::onAbSlotChanged()
{
    processorRef.selectCompareSlot (! processorRef.abStateBActive.load());
    updateAbControls();
}

void TessivarEditor::onAbCopyClicked()
{
    if (processorRef.abStateBActive.load())
        processorRef.copyBToA();
    else
        processorRef.copyAToB();
    abCopyFlash = 10;
    updateAbControls();
}

void TessivarEditor::onSavePresetClicked() { processorRef.showSavePresetDialog(); }
void TessivarEditor::onLoadPresetClicked() { processorRef.showLoadPresetDialog(); }

void TessivarEditor::onUndoClicked()
{
    processorRef.undoManager.undo();
    undoFlash = 10;
}

void TessivarEditor::onRedoClicked()
{
    processorRef.undoManager.redo();
    redoFlash = 10;
}

void TessivarEditor::onHelpToggled()
{
    helpMode = helpButton.getToggleState();
    processorRef.helpMode.exchange (helpMode);
    if (! helpMode)
        helpPopupLabel.setVisible (false);
}

void TessivarEditor::onHomeClicked()
{
    // Without a configured server there is no product page to open.
    const juce::String base (TESSIVAR_WEB_BASE);
    if (base.isNotEmpty())
        juce::URL (base + "/products").launchInDefaultBrowser();
}

void TessivarEditor::onSettingsClicked()
{
    if (optionsPanel.isVisible())
    {
        optionsPanel.dismiss();
        return;
    }
    presetPanel.dismiss();
    const float s = (float) getWidth() * 0.0009276438f;
    optionsPanel.scale = s;
    optionsOpen = true;
    repaint();
    optionsPanel.showAt (settingsButton.getRight(), settingsButton.getBottom() + juce::roundToInt (4.0f * s), getHeight());
}

void TessivarEditor::onRow2Toggled()
{
    setRow2Expanded (! row2Expanded);
}

void TessivarEditor::onModelModeToggleChanged (int)
{
}

void TessivarEditor::onPresetBoxChanged()
{
    onPresetSelected();
}

void TessivarEditor::onPresetSelected()
{
}

void TessivarEditor::onOptionsPanelClosed()
{
    optionsOpen = false;
    repaint();
}

void TessivarEditor::mouseEnter (const juce::MouseEvent& event)
{
    if (auto* knob = dynamic_cast<juce::Slider*> (event.eventComponent))
        hoveredKnob = knob;
    else if (event.eventComponent != this)
        lastHoveredComponent = event.eventComponent;
}

void TessivarEditor::mouseExit (const juce::MouseEvent& event)
{
    if (event.eventComponent == hoveredKnob)
        hoveredKnob = nullptr;
    if (event.eventComponent == lastHoveredComponent)
        lastHoveredComponent = nullptr;
}

void TessivarEditor::mouseDown (const juce::MouseEvent&)
{
}

void TessivarEditor::mouseDoubleClick (const juce::MouseEvent&)
{
}
