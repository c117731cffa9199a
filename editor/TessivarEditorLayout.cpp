// Layout and sizing: resized applies the bounds table of EditorLayout, the
// second row opens and closes with an animated height, and the LPF-scale
// and oversampling choices are shown within what the processor can run.

#include "editor/TessivarEditor.h"

#include "editor/entry/UserEdit.h"

#include "editor/layout/EditorLayout.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "processor/TessivarProcessor.h"

// Lays out the editor and keeps its size, second row, fonts and option displays in step with the
// processor. resized asks computeEditorLayout for every bound at the current width, height and
// shown fraction of the second row, then applyLayout places the components; the fraction is the
// animated position while row2Animating is set, else 0 or 1. setRow2Expanded starts an animation
// that stepRow2Animation advances, and each step's new height runs resized again. The toggle syncs
// and the LPF-scale and oversample displays clamp what they show to what the processor can run,
// leaving the stored parameters as they are.
float TessivarEditor::row2VisibleFraction() const noexcept
{
    if (row2Animating)
        return row2Position;
    return row2Expanded ? 1.0f : 0.0f;
}

void TessivarEditor::resized()
{
    // While the second row animates, the fraction lies between 0 and 1, so each step lays the row
    // out partly open.
    const auto layout = computeEditorLayout (getWidth(), getHeight(), row2VisibleFraction());
    const float s = layout.scale;

    // 1, 2. The stored size never leaves 75..150 %, whatever size the host
    // imposed: a zero-width window must not make the next editor open at
    // nothing.
    // A new width needs a new background; a new height alone (the second
    // row opening) shows more or less of the same one.
    if (backgroundImage.isNull() || getWidth() != laidOutWidth)
        backgroundDirty = true;
    // Kept so the next call can tell a new width from a change of height alone.
    laidOutWidth = getWidth();
    // A size the user gave the window (its corner dragged, the host's frame)
    // is a setting the project keeps; one the editor took from the stored
    // setting is not a change.
    const int percent = scalePercentForWidth (getWidth());
    // exchange returns the old percentage, so the project is marked changed only when the
    // percentage really moved, and not while followStoredSettings holds applyingStoredSize for a
    // size it took from the stored setting.
    if (processorRef.editorScale.exchange (percent) != percent && ! applyingStoredSize)
        UserEdit::settingsChanged (processorRef);
    overlayMargin = layout.overlayMargin;
    customLookAndFeel.scale = s;
    // Marks the look-and-feel's fonts as not ready, since they were made for the previous scale.
    customLookAndFeel.fontsReady = false;

    // 3.
    for (auto* knob : allKnobs())
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    applyLayout (layout);

    // 14. Fonts.
    popupFont = juce::Font (juce::Font::getDefaultSansSerifFontName(), (float) juce::roundToInt (11.0f * s),
                            juce::Font::plain);
    for (auto* label : { &inputCaptionLabel, &outputCaptionLabel, &rmsInCaptionLabel, &rmsOutCaptionLabel,
                         &inputPeakLabel, &outputPeakLabel, &inputRmsLeftLabel, &inputRmsRightLabel,
                         &outputRmsLeftLabel, &outputRmsRightLabel })
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f * s));
    // Knob captions draw in the look-and-feel's label font at 13 units.
    for (auto* label : { &inputTrimLabel, &tubeDriveLabel, &transToleranceLabel, &lpfResonanceLabel,
                         &hpfResonanceLabel, &hysteresisLabel, &outputTrimLabel, &hysteresisBloomLabel,
                         &analogExpansionLabel, &dryWetLabel, &clipCeilingLabel, &clipDriveLabel, &clipCharacterLabel,
                         &clipSymmetryLabel, &amplitudeLfoLabel, &lowShelfLabel, &highShelfLabel })
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f * s));
    // These toggles draw their own text from typeface and fontHeight, which are set here as plain
    // members, so each toggle is repainted to show the new size.
    for (auto* toggle : { &hpfTightToggle, &clipperPosToggle, &expansionModeToggle, &transPatternToggle, &abToggle,
                          &modelModeToggle, &lowShelfPosToggle, &highShelfPosToggle })
    {
        toggle->typeface = customLookAndFeel.latinTypeface;
        toggle->fontHeight = 12.0f * s;
        toggle->repaint();
    }
    // Without a loaded Japanese typeface the help text falls back to the default font at the same
    // 13-unit height.
    const auto helpFont = customLookAndFeel.japaneseTypeface != nullptr
                              ? juce::Font (customLookAndFeel.japaneseTypeface).withHeight (13.0f * s)
                              : juce::Font (13.0f * s);
    // Set only on a real change, so a resize that keeps the scale does not repaint the help popup.
    if (helpPopupLabel.getFont() != helpFont)
    {
        helpPopupLabel.setFont (helpFont);
        helpPopupLabel.repaint();
    }

    // 15.
    if (resizer != nullptr)
        resizer->setBounds (layout.resizer);
}

void TessivarEditor::applyLayout (const EditorLayout& layout)
{
    // 4. Header.
    masterBypassButton.setBounds (layout.masterBypassButton);
    polarityButton.setBounds (layout.polarityButton);
    undoButton.setBounds (layout.undoButton);
    redoButton.setBounds (layout.redoButton);
    presetBox.setBounds (layout.presetBox);
    savePresetButton.setBounds (layout.savePresetButton);
    loadPresetButton.setBounds (layout.loadPresetButton);
    abToggle.setBounds (layout.abToggle);
    abCopyButton.setBounds (layout.abCopyButton);
    settingsButton.setBounds (layout.settingsButton);
    helpButton.setBounds (layout.helpButton);
    oversampleButton.setBounds (layout.oversampleButton);
    subLpfButton.setBounds (layout.subLpfButton);
    // The 12-unit height is passed as a component property at the current scale, next to the
    // button's bounds.
    subLpfButton.getProperties().set ("fontHeight", (double) (12.0f * layout.scale));
    modelModeToggle.setBounds (layout.modelModeToggle);

    // 5, 7. Trim columns.
    inputTrimKnob.setBounds (layout.inputTrimKnob);
    inputTrimLabel.setBounds (layout.inputTrimLabel);
    compensateGainButton.setBounds (layout.compensateGainButton);
    unityButton.setBounds (layout.unityButton);
    bypassLinkedButton.setBounds (layout.bypassLinkedButton);
    outputTrimKnob.setBounds (layout.outputTrimKnob);
    outputTrimLabel.setBounds (layout.outputTrimLabel);
    autoLevelButton.setBounds (layout.autoLevelButton);
    clipOrderButton.setBounds (layout.clipOrderButton);
    deltaButton.setBounds (layout.deltaButton);

    // 6. Section columns, hidden buttons included.
    struct Column
    {
        juce::Component *knob, *label, *option, *bypass, *link;
    };
    // The order must match layout.sections: entry k here takes the bounds of section k.
    const Column columns[] = {
        { &tubeDriveKnob, &tubeDriveLabel, &expansionModeToggle, &tubeBypassButton, &tubeLinkButton },
        { &transToleranceKnob, &transToleranceLabel, &transPatternToggle, &transBypassButton, &transLinkButton },
        { &lowShelfKnob, &lowShelfLabel, &lowShelfPosToggle, &lowShelfBypassButton, &lowShelfLinkButton },
        { &highShelfKnob, &highShelfLabel, &highShelfPosToggle, &highShelfBypassButton, &highShelfLinkButton },
        { &clipDriveKnob, &clipDriveLabel, &clipperPosToggle, &clipBypassButton, &clipLinkButton },
        { &hpfResonanceKnob, &hpfResonanceLabel, &hpfTightToggle, &hpfBypassButton, &filterLinkButton },
        { &lpfResonanceKnob, &lpfResonanceLabel, &lpfScaleBox, &lpfBypassButton, &lpfLinkButton },
    };
    // Seven is both the number of columns above and the number of sections read from the layout.
    for (size_t k = 0; k < 7; ++k)
    {
        const auto& bounds = layout.sections[k];
        columns[k].knob->setBounds (bounds.knob);
        columns[k].label->setBounds (bounds.label);
        columns[k].option->setBounds (bounds.option);
        columns[k].bypass->setBounds (bounds.bypass);
        columns[k].link->setBounds (bounds.link);
    }

    // 8. Pop-overs, in front of the rows.
    dryWetOverlay.setBounds (layout.dryWetOverlay);
    // Brought forward after each placement so the pop-overs paint over the knobs of the first row;
    // false keeps keyboard focus where it was.
    dryWetOverlay.toFront (false);
    clipCeilingOverlay.setBounds (layout.clipCeilingOverlay);
    clipCeilingOverlay.toFront (false);

    // 9. Row 2.
    if (layout.row2Laid)
    {
        // Each stack pairs a layout column with its upper knob, upper label, lower knob and lower
        // label, in that order; when the row is not laid out these keep their previous bounds.
        const std::pair<const EditorLayout::StackedKnobs*, std::array<juce::Component*, 4>> stacks[] = {
            { &layout.expansionColumn, { &analogExpansionKnob, &analogExpansionLabel, &amplitudeLfoKnob, &amplitudeLfoLabel } },
            { &layout.hysteresisColumn, { &hysteresisKnob, &hysteresisLabel, &hysteresisBloomKnob, &hysteresisBloomLabel } },
            { &layout.clipperColumn, { &clipCharacterKnob, &clipCharacterLabel, &clipSymmetryKnob, &clipSymmetryLabel } },
        };
        for (const auto& [stack, components] : stacks)
        {
            components[0]->setBounds (stack->upperKnob);
            components[1]->setBounds (stack->upperLabel);
            components[2]->setBounds (stack->lowerKnob);
            components[3]->setBounds (stack->lowerLabel);
        }
        clipCharOverlay.setBounds (layout.clipCharOverlay);
        eqResponseOverlay.setBounds (layout.eqResponseOverlay);
    }

    // 10, 11. Meters, level texts and the peak display.
    rmsMeter.setBounds (layout.rmsMeter);
    rmsMeter.setMeterGap (layout.meterGap);
    inputRmsLeftLabel.setBounds (layout.inputRmsLeftLabel);
    inputRmsRightLabel.setBounds (layout.inputRmsRightLabel);
    outputRmsLeftLabel.setBounds (layout.outputRmsLeftLabel);
    outputRmsRightLabel.setBounds (layout.outputRmsRightLabel);
    // Left values align right and right values align left, so each pair meets at the gap between
    // the meters.
    inputRmsLeftLabel.setJustificationType (juce::Justification::centredRight);
    outputRmsLeftLabel.setJustificationType (juce::Justification::centredRight);
    inputRmsRightLabel.setJustificationType (juce::Justification::centredLeft);
    outputRmsRightLabel.setJustificationType (juce::Justification::centredLeft);
    rmsInCaptionLabel.setBounds (layout.rmsInCaptionLabel);
    rmsOutCaptionLabel.setBounds (layout.rmsOutCaptionLabel);
    peakMeterArea = layout.peakMeterArea;
    inputCaptionLabel.setBounds (layout.inputCaptionLabel);
    outputCaptionLabel.setBounds (layout.outputCaptionLabel);
    inputPeakLabel.setBounds (layout.inputPeakLabel);
    outputPeakLabel.setBounds (layout.outputPeakLabel);
    // The hit area covers the peak display and sits in front, so a press there reaches mouseDown,
    // which clears the held peaks.
    peakMeterHitArea.setBounds (peakMeterArea);
    peakMeterHitArea.toFront (false);

    // 12, 13. Row toggle and footer.
    row2Button.setBounds (layout.row2Button);
    homeButton.setBounds (layout.homeButton);
    creditLabel.setBounds (layout.creditLabel);
    creditLabel.setFont (EmbeddedTypefaces::latinFont (10.0f * layout.scale));
    footerLabel.setBounds (layout.footerLabel);
    footerLabel.setFont (EmbeddedTypefaces::latinFont (11.0f * layout.scale));
    footerLabel.setJustificationType (juce::Justification::centred);
    // The footer goes behind everything; the sub-LPF button and the model switch are raised last
    // so nothing laid out after them covers them.
    footerLabel.toBack();
    subLpfButton.toFront (false);
    modelModeToggle.toFront (false);
}

void TessivarEditor::setRow2Expanded (bool expanded)
{
    // Returns only when the row already rests in the asked state; a call during an animation sets
    // the new target, and the next step moves from the current position toward it.
    if (expanded == row2Expanded && ! row2Animating)
        return;
    row2Expanded = expanded;
    // Stored in the processor so that followStoredSettings and a later editor open with the row as
    // it was left.
    processorRef.row2Expanded.exchange (expanded);
    // The arrow on the button is chosen from the new state before the animation begins.
    row2Button.setButtonText (juce::String::fromUTF8 (expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    row2Target = expanded ? 1.0f : 0.0f;
    row2Animating = true;
    // Visibility changes at once: an opening row shows its knobs while the height grows, a closing
    // one hides them before it shrinks.
    updateRow2Visibility();
}

void TessivarEditor::updateRow2Visibility()
{
    for (juce::Component* component : std::initializer_list<juce::Component*> {
             &analogExpansionKnob, &analogExpansionLabel, &amplitudeLfoKnob, &amplitudeLfoLabel, &hysteresisKnob,
             &hysteresisLabel, &hysteresisBloomKnob, &hysteresisBloomLabel, &clipCharacterKnob, &clipCharacterLabel,
             &clipSymmetryKnob, &clipSymmetryLabel, &eqResponseOverlay, &clipCharOverlay })
        component->setVisible (row2Expanded);
}

void TessivarEditor::applySizeLimits (int designHeight)
{
    // Width and height limits and the fixed aspect ratio all follow from the design height, so a
    // taller design height changes both the allowed heights and the window's shape.
    const auto limits = editorSizeLimits (designHeight);
    constrainer.setSizeLimits (limits.minimumWidth, limits.minimumHeight, limits.maximumWidth, limits.maximumHeight);
    constrainer.setFixedAspectRatio (limits.aspectRatio);
}

void TessivarEditor::stepRow2Animation()
{
    // The global qualifier calls the free function of that name, not this member again.
    const auto step = ::stepRow2Animation (row2Position, row2Target);
    row2Position = step.position;
    if (step.finished)
    {
        row2Animating = false;
        constrainer.setSizeLimits (constrainer.getMinimumWidth(), constrainer.getMinimumHeight(),
                                   editorSizeLimits (EditorDesign::fullHeight).maximumWidth,
                                   constrainer.getMaximumHeight());
        backgroundDirty = true;
    }
    // The design height follows the animated position, so the window grows or shrinks a little on
    // each step.
    const float designHeight = row2DesignHeight (row2Position);
    // Pixel height is the width times the design height times unitsPerPixel, rounded to whole
    // pixels.
    const int newHeight = juce::roundToInt ((float) getWidth() * designHeight * EditorDesign::unitsPerPixel);
    applySizeLimits (juce::roundToInt (designHeight));
    // Changing the bounds runs resized, which lays out the row at the new row2Position.
    setBounds (getX(), getY(), getWidth(), newHeight);
}

namespace
{
void syncTwoWayToggle (SlideToggle& toggle, const std::atomic<float>* value)
{
    // A raw value above 0.5 selects the second option; a null value selects the first, and jmin
    // keeps the index within a toggle that has fewer options.
    const int index = juce::jmin (value != nullptr && value->load() > 0.5f ? 1 : 0, toggle.getOptionCount() - 1);
    toggle.setSelectedIndex (index, true);
}
} // namespace

void TessivarEditor::syncHpfTightToggle() { syncTwoWayToggle (hpfTightToggle, raw (11)); }
void TessivarEditor::syncExpansionModeToggle() { syncTwoWayToggle (expansionModeToggle, raw (15)); }
void TessivarEditor::syncClipperPosToggle() { syncTwoWayToggle (clipperPosToggle, raw (12)); }
void TessivarEditor::syncTransPatternToggle() { syncTwoWayToggle (transPatternToggle, raw (10)); }

void TessivarEditor::updateLpfScaleChoices()
{
    // Items above what the current rate allows are disabled and the box
    // shows the choice the processor actually runs; the parameter keeps the
    // stored choice, so a session saved at 96 kHz and opened at 48 kHz still
    // has its setting when it goes back to 96 kHz.
    const int maximum = processorRef.maxLowpassScaleIndex.load();
    // Item ids 1 to 3 stand for indices 0 to 2; with a maximum of 1, ids 1 and 2 stay enabled and
    // id 3 is disabled.
    for (int id = 1; id <= 3; ++id)
        lpfScaleBox.setItemEnabled (id, maximum >= id - 1);
    // The stored choice is rounded and kept within 0..2, and the shown one is capped at the
    // maximum: stored 2 with maximum 1 shows index 1, and a negative maximum shows 0.
    const int stored = juce::jlimit (0, 2, juce::roundToInt (raw (14)->load()));
    const int shown = juce::jlimit (0, juce::jmax (0, maximum), stored);
    // Set without notification, so showing the capped choice does not write it back over the
    // stored parameter.
    if (lpfScaleBox.getSelectedItemIndex() != shown)
        lpfScaleBox.setSelectedItemIndex (shown, juce::dontSendNotification);
}

int TessivarEditor::shownOversampleChoice() const
{
    // Adding 0.5 before the cast rounds a non-negative value to the nearest choice, then the
    // result is held to 0..2 and to the processor's maximum order.
    const int stored = juce::jlimit (0, 2, (int) (raw (13)->load() + 0.5f));
    return juce::jlimit (0, juce::jmax (0, processorRef.maxOversamplingOrder.load()), stored);
}

void TessivarEditor::limitOversampleChoice()
{
    // The processor already runs at most its maximum order; the button shows
    // that, and the stored choice stays for rates that allow it.
    updateOversampleButton();
}

void TessivarEditor::updateOversampleButton()
{
    static const char* const texts[] = { "1x", "2x", "4x" };
    static const juce::uint32 fills[] = { 0xff2a2a4a, 0xffffd740, 0xffe53935 };
    static const juce::uint32 textColours[] = { 0xffddddee, 0xffffffff, 0xffffffff };
    // k is always 0..2, the range of the three tables.
    const int k = shownOversampleChoice();
    // Comparing the text means the colours are reset only when the shown choice changes, not on
    // every call.
    if (oversampleButton.getButtonText() != texts[k])
    {
        oversampleButton.setButtonText (texts[k]);
        oversampleButton.setColour (juce::TextButton::buttonColourId, juce::Colour (fills[k]));
        oversampleButton.setColour (juce::TextButton::textColourOffId, juce::Colour (textColours[k]));
    }
}
