// What the editor's buttons and toggles do. Parameters with an attachment
// are changed by it; these handlers change the others, the settings, the
// compare slots and the editor's own state.

#include "editor/TessivarEditor.h"

#include "editor/dialogs/EditorDialogs.h"
#include "editor/entry/ClickSteps.h"
#include "editor/entry/UserEdit.h"
#include "editor/entry/ValueEntry.h"
#include "editor/entry/ValuePopup.h"
#include "editor/layout/EditorLayout.h"
#include "editor/menus/OptionsMenu.h"
#include "editor/menus/PanelDismissal.h"
#include "editor/menus/PresetChoice.h"
#include "editor/menus/PresetDialogs.h"
#include "editor/menus/PresetMenu.h"
#include "editor/menus/WebPages.h"
#include "editor/modes/ModelModeActions.h"
#include "processor/PresetFolders.h"
#include "processor/TessivarProcessor.h"

void TessivarEditor::onClipOrderClicked()
{
    clipOrderButton.setButtonText (clipOrderButton.getToggleState() ? "OUT > CLIP" : "CLIP > OUT");
}

void TessivarEditor::flipToggleParameter (const char* parameterId)
{
    // A click flips the switch from its raw value as one gesture, so that a
    // host records it like any other edit, and as one undo step of its own:
    // without the step's start it would merge into the previous edit and
    // the undo button would take both back at once.
    UserEdit::flipParameter (processorRef.apvts, parameterId);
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
    // The box names the preset of the slot heard: the slot left keeps its
    // name, the slot entered brings its own back. A slot never filled
    // starts as what was heard, name and all.
    const bool toB = ! processorRef.abStateBActive.load();
    const bool filled = (toB ? processorRef.abStateB : processorRef.abStateA).isValid();
    comparePresetIds[toB ? 0 : 1] = presetBox.getSelectedId();
    processorRef.selectCompareSlot (toB);
    if (filled)
        PresetChoice::showChosen (processorRef, presetBox, comparePresetIds[toB ? 1 : 0]);
    updateAbControls();
}

void TessivarEditor::onAbCopyClicked()
{
    const bool fromB = processorRef.abStateBActive.load();
    if (fromB)
        processorRef.copyBToA();
    else
        processorRef.copyAToB();
    comparePresetIds[fromB ? 0 : 1] = presetBox.getSelectedId();
    abCopyFlash = 10;
    updateAbControls();
}

void TessivarEditor::onSavePresetClicked() { PresetDialogs::save (processorRef); }
void TessivarEditor::onLoadPresetClicked() { PresetDialogs::load (processorRef); }

void TessivarEditor::onUndoClicked()
{
    UserEdit::undo (processorRef.apvts);
    undoFlash = 10;
}

void TessivarEditor::onRedoClicked()
{
    UserEdit::redo (processorRef.apvts);
    redoFlash = 10;
}

void TessivarEditor::onHelpToggled()
{
    helpMode = helpButton.getToggleState();
    UserEdit::setSetting (processorRef, processorRef.helpMode, helpMode);
    if (! helpMode)
        helpPopupLabel.setVisible (false);
}

void TessivarEditor::onHomeClicked()
{
    // Without a configured server there is no product page to open.
    WebPages::openPage (WebPages::configuredServer(), WebPages::productPagePath);
}

void TessivarEditor::onSettingsClicked()
{
    if (optionsPanel.isVisible())
    {
        optionsPanel.dismiss();
        return;
    }
    presetPanel.dismiss();
    buildOptionsMenu();
    const float s = (float) getWidth() * 0.0009276438f;
    optionsPanel.scale = s;
    optionsOpen = true;
    repaint();
    optionsPanel.showAt (settingsButton.getRight(), settingsButton.getBottom() + juce::roundToInt (4.0f * s), getHeight());
}

void TessivarEditor::onRow2Toggled()
{
    setRow2Expanded (! row2Expanded);
    UserEdit::settingsChanged (processorRef);
}

void TessivarEditor::buildOptionsMenu()
{
    OptionsMenu::Handlers handlers;
    handlers.showAboutBox = [this] { showAboutBox(); };
    handlers.setWindowScale = [this] (int percent)
    {
        setWindowScale (percent);
        UserEdit::settingsChanged (processorRef);
    };
    handlers.setOpenGLEnabled = [this] (bool on)
    {
        UserEdit::setSetting (processorRef, processorRef.useOpenGL, on);
        setOpenGLEnabled (on);
    };
    handlers.setSecretMode = [this] (bool on)
    {
        auto memory = modelModeMemory();
        ModelModeActions::setSecretMode (processorRef, on, memory);
        keepModelModeMemory (memory);
        showModelMode (ModelModeActions::currentMode (processorRef));
    };
    // The server the update check asked is the only one its address may
    // point to, and the one that serves the manual.
    OptionsMenu::build (optionsPanel, processorRef, handlers, TessivarProcessor::updateServerBase);
}

void TessivarEditor::setWindowScale (int percent)
{
    optionsPanel.dismiss();
    const int clamped = clampedScalePercent (percent);
    processorRef.editorScale.exchange (clamped);
    // Sized from the percentage, not from the width: 850 units at 125 % are
    // 1062.5 pixels, which rounds to the even 1062, where the width-based
    // 1348 x 850 / 1078 would give 1063.
    const auto size = OptionsMenu::windowSizeFor (clamped, row2Expanded);
    setSize (size.x, size.y);
}

void TessivarEditor::showAboutBox()
{
    trackDialog (EditorDialogs::open (EditorDialogs::createAboutBox (*this, &customLookAndFeel), {}));
}

ModelModeRules::Memory TessivarEditor::modelModeMemory() const
{
    ModelModeRules::Memory memory;
    memory.lastHybridMode = lastHybridMode;
    memory.lastProfessionalMode = lastProfessionalMode;
    memory.professionalWarningShown = professionalWarningShown;
    return memory;
}

void TessivarEditor::keepModelModeMemory (const ModelModeRules::Memory& memory)
{
    lastHybridMode = memory.lastHybridMode;
    lastProfessionalMode = memory.lastProfessionalMode;
    professionalWarningShown = memory.professionalWarningShown;
}

void TessivarEditor::showModelMode (int mode)
{
    const auto look = ModelModeRules::switchLook (mode, modelModeMemory());
    modelModeToggle.setLabels (look.labels[0], look.labels[1], look.labels[2]);
    modelModeToggle.optionColours = { look.colours[0], look.colours[1], look.colours[2] };
    modelModeToggle.setSelectedIndex (ModelModeRules::segmentOf (mode), true);
    modelModeToggle.repaint();
}

void TessivarEditor::onModelModeToggleChanged (int segment)
{
    auto memory = modelModeMemory();
    const auto outcome = ModelModeActions::click (processorRef, segment, memory);
    keepModelModeMemory (memory);
    if (outcome.kind != ModelModeRules::ClickOutcome::askForConfirmation)
    {
        showModelMode (ModelModeActions::currentMode (processorRef));
        return;
    }

    // The switch stays where it was until the warning is answered; the
    // answer is dropped when this editor has closed meanwhile.
    modelModeToggle.setSelectedIndex (outcome.keepSegment, true);
    auto onAnswer = [this] (int result)
    {
        if (result != EditorDialogs::confirmed)
            return;
        auto answered = modelModeMemory();
        const int mode = ModelModeActions::confirmProfessional (processorRef, answered);
        keepModelModeMemory (answered);
        showModelMode (mode);
    };
    trackDialog (EditorDialogs::open (EditorDialogs::createProfessionalWarning (*this, &customLookAndFeel),
                                      std::move (onAnswer)));
}

void TessivarEditor::onPresetBoxChanged()
{
    onPresetSelected();
}

void TessivarEditor::onPresetSelected()
{
    const int id = presetBox.getSelectedId();
    if (id < 1)
        return;
    // A preset that does not load leaves the sound as it was, so the box
    // goes back to the entry that still describes it.
    if (! PresetChoice::applySelected (processorRef, presetBox, presetFiles))
        return;
    followStoredSettings();
    // The list is not opened again after a choice: the user has just closed
    // it by choosing, and reopening it would swallow the next click.
}

void TessivarEditor::buildPresetMenu()
{
    PresetMenu::build (presetPanel, processorRef, presetBox, presetFiles, PresetListing::scan (getPresetsFolder()));
}

void TessivarEditor::togglePresetPanel()
{
    if (presetPanel.isVisible())
    {
        presetPanel.dismiss();
        return;
    }
    optionsPanel.dismiss();
    buildPresetMenu();
    const float s = (float) getWidth() * 0.0009276438f;
    presetPanel.scale = s;
    presetPanel.showAt (presetBox.getRight(), presetBox.getBottom() + juce::roundToInt (4.0f * s), getHeight());
}

void TessivarEditor::followStoredSettings()
{
    followedRestoreGeneration = processorRef.currentRestoreGeneration();

    // A loaded preset or restored state is shown as it is at once: the
    // second row without its animation, and the size from the stored
    // percentage (so 125 % with the row is 1062 high, as the menu makes it).
    const bool expanded = processorRef.row2Expanded.load();
    const int percent = clampedScalePercent (processorRef.editorScale.load());
    if (expanded != row2Expanded || row2Animating || percent != scalePercentForWidth (getWidth()))
    {
        if (expanded != row2Expanded)
        {
            row2Expanded = expanded;
            row2Button.setButtonText (juce::String::fromUTF8 (expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
            updateRow2Visibility();
        }
        row2Position = row2Target = expanded ? 1.0f : 0.0f;
        row2Animating = false;
        backgroundDirty = true;
        applySizeLimits (expanded ? EditorDesign::fullHeight : EditorDesign::compactHeight);
        processorRef.editorScale.exchange (percent);
        const auto size = OptionsMenu::windowSizeFor (percent, expanded);
        const juce::ScopedValueSetter<bool> stored (applyingStoredSize, true);
        setSize (size.x, size.y);
    }

    const bool help = processorRef.helpMode.load();
    if (help != helpMode)
    {
        helpButton.setToggleState (help, juce::dontSendNotification);
        helpMode = help;
        if (! help)
            helpPopupLabel.setVisible (false);
    }
}

void TessivarEditor::toggleKnobMute (juce::Slider& knob, std::atomic<bool>& flag)
{
    const bool wasMuted = flag.load();
    UserEdit::setSetting (processorRef, flag, ! wasMuted);
    knob.setEnabled (wasMuted);
    controlStateMask = -1;
    repaint (getLocalArea (knob.getParentComponent(), knob.getBounds()).expanded (overlayMargin));
}

void TessivarEditor::onOptionsPanelClosed()
{
    optionsOpen = false;
    repaint();
}

void TessivarEditor::mouseEnter (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;
    const auto isIn = [source] (juce::Component& area) { return source == &area || area.isParentOf (source); };

    // Moving from a knob onto its own value popup keeps the knob.
    if (source == &valuePopupLabel && hoveredKnob != nullptr)
        return;

    for (auto* knob : allKnobs())
        if (isIn (*knob))
        {
            setHoveredKnob (knob);
            return;
        }

    for (const auto& entry : controlHelpTexts)
        if (isIn (*entry.first))
        {
            lastHoveredComponent = entry.first;
            return;
        }
}

void TessivarEditor::setHoveredKnob (juce::Slider* knob)
{
    hoveredKnob = knob;
    // A popup still up for the last knob moves at once, not a tick later.
    updateValuePopup();
    if (knob == &clipDriveKnob || knob == &clipCeilingKnob)
        clipCeilingOverlay.toFront (false);
    else if (knob == &outputTrimKnob)
        dryWetOverlay.toFront (false);
    valuePopupLabel.toFront (false);
}

void TessivarEditor::mouseExit (const juce::MouseEvent& event)
{
    auto* source = event.eventComponent;
    const auto isIn = [source] (juce::Component& area) { return source == &area || area.isParentOf (source); };
    const auto pointIn = [&event] (juce::Component& target) { return event.getEventRelativeTo (&target).getPosition(); };

    if (lastHoveredComponent != nullptr && isIn (*lastHoveredComponent)
        && ! lastHoveredComponent->getLocalBounds().contains (pointIn (*lastHoveredComponent)))
        lastHoveredComponent = nullptr;
    if (source == this)
        followPointerOverPresetBox (event.position);

    if (hoveredKnob == nullptr)
        return;
    // With "Value Edit" on, the last knob keeps its popup until another
    // knob is entered, so that its value can be typed.
    const bool keepForEditing = processorRef.showValues.load();
    if (source == &valuePopupLabel)
    {
        const auto knobArea = getLocalArea (hoveredKnob, hoveredKnob->getLocalBounds());
        if (! knobArea.contains (pointIn (*this)) && ! keepForEditing)
            hoveredKnob = nullptr;
    }
    else if (isIn (*hoveredKnob) && ! hoveredKnob->getLocalBounds().contains (pointIn (*hoveredKnob)))
    {
        const bool ontoPopup = valuePopupLabel.isVisible() && valuePopupLabel.getBounds().contains (pointIn (*this));
        if (! ontoPopup && ! keepForEditing)
            hoveredKnob = nullptr;
    }
}

void TessivarEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getEventRelativeTo (this).getPosition();
    auto* source = event.eventComponent;
    const bool secondary = ClickSteps::isSecondaryClick (event.mods);

    if (optionsPanel.isVisible() && PanelDismissal::pressClosesPanel (optionsPanel, point, settingsButton.getBounds()))
        optionsPanel.dismiss();
    if (presetPanel.isVisible() && PanelDismissal::pressClosesPanel (presetPanel, point, presetBox.getBounds()))
        presetPanel.dismiss();

    // The box shows the current preset; the menu stands in for its list.
    if (presetBox.getBounds().contains (point))
    {
        togglePresetPanel();
        return;
    }

    if (source == &subLpfButton)
    {
        if (auto* parameter = processorRef.apvts.getParameter ("hystSubLPF"))
            UserEdit::setParameter (processorRef.apvts, "hystSubLPF",
                                    (float) ClickSteps::nextSubLpfStep (parameter->getValue(), secondary));
        return;
    }
    if (source == &oversampleButton)
    {
        const float order = processorRef.apvts.getRawParameterValue ("oversample")->load();
        const int next = ClickSteps::nextOversampleStep (order, processorRef.maxOversamplingOrder.load(), secondary);
        UserEdit::setParameter (processorRef.apvts, "oversample", (float) next);
        return;
    }

    // A click on the peak readout starts its hold afresh.
    if (source == &peakMeterHitArea || source == &inputPeakLabel || source == &outputPeakLabel)
    {
        std::fill (std::begin (shownPeaks), std::end (shownPeaks), 0.0f);
        repaint (peakMeterArea);
    }

    if (clipDriveKnob.getBounds().contains (point))
    {
        clipOverlayOpen = true;
        clipOverlayHold = 45;
        clipOverlayDwell = 0;
    }
    else if (clipOverlayOpen && ! clipCeilingOverlay.getBounds().contains (point))
        clipOverlayOpen = false;
    if (outputTrimKnob.getBounds().contains (point))
    {
        dryWetOverlayOpen = true;
        dryWetOverlayHold = 45;
        dryWetOverlayDwell = 0;
    }
    else if (dryWetOverlayOpen && ! dryWetOverlay.getBounds().contains (point))
        dryWetOverlayOpen = false;

    if (! secondary)
        return;
    juce::Component* target = source;
    if (source == &valuePopupLabel && hoveredKnob != nullptr)
        target = hoveredKnob;
    const std::pair<juce::Slider*, std::atomic<bool>*> muteTargets[] {
        { &analogExpansionKnob, &processorRef.muteExpansion }, { &amplitudeLfoKnob, &processorRef.muteLfo },
        { &hysteresisKnob, &processorRef.muteHyst },           { &hysteresisBloomKnob, &processorRef.muteBloom },
        { &clipCharacterKnob, &processorRef.muteClipCh },      { &clipSymmetryKnob, &processorRef.muteClipSym },
    };
    for (const auto& [knob, flag] : muteTargets)
        if (target != nullptr && (target == knob || knob->isParentOf (target)))
        {
            toggleKnobMute (*knob, *flag);
            return;
        }
}

void TessivarEditor::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.eventComponent != &valuePopupLabel || hoveredKnob == nullptr || ! hoveredKnob->isEnabled())
        return;
    const std::pair<juce::Slider*, const char*> knobParameters[] {
        { &inputTrimKnob, "inputTrim" },           { &tubeDriveKnob, "tubeDrive" },
        { &transToleranceKnob, "transTolerance" }, { &lpfResonanceKnob, "lpfResonance" },
        { &hpfResonanceKnob, "hpfResonance" },     { &hysteresisKnob, "hysteresis" },
        { &dryWetKnob, "dryWet" },                 { &outputTrimKnob, "outputTrim" },
        { &clipCeilingKnob, "analogClipCeil" },    { &clipCharacterKnob, "analogClipChar" },
        { &analogExpansionKnob, "analogExpansion" }, { &clipDriveKnob, "analogClipTone" },
        { &hysteresisBloomKnob, "hysteresisBloom" }, { &clipSymmetryKnob, "clipSymmetry" },
        { &amplitudeLfoKnob, "amplitudeLfo" },     { &lowShelfKnob, "lowShelfGain" },
        { &highShelfKnob, "highShelfGain" },
    };
    const char* parameterID = nullptr;
    for (const auto& [knob, id] : knobParameters)
        if (knob == hoveredKnob)
            parameterID = id;
    if (parameterID == nullptr)
        return;
    trackDialog (&ValueEntry::launch (processorRef.apvts, parameterID, *hoveredKnob, *this, popupFont, &customLookAndFeel));
}
