// The 33 ms tick: everything the audio thread and the processor produce
// reaches the screen here. Every step compares with what is shown and acts
// only on a change, so a tick with nothing new repaints nothing. The tick
// writes no parameter: it only clears the meter holds it has read and the
// processor's two change flags.

#include "editor/TessivarEditor.h"
#include "editor/dialogs/FixedAlertWindow.h"
#include "editor/enablement/ControlState.h"
#include "editor/enablement/VisuallyDisabled.h"
#include "editor/menus/PresetChoice.h"

#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "editor/painting/KnobRings.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFolders.h"
#include "processor/TessivarProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// A meter value as the display takes it: a value that is not finite (a
// broken meter somewhere upstream) is silence.
float finiteLevel (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

juce::Rectangle<int> grownBy (juce::Rectangle<int> r, int margin)
{
    return { r.getX() - margin, r.getY() - margin, juce::jmax (0, r.getWidth() + 2 * margin),
             juce::jmax (0, r.getHeight() + 2 * margin) };
}
} // namespace

juce::String TessivarEditor::formatLevelText (float gain)
{
    if (std::isfinite (gain) && gain > 0.0f)
    {
        const float decibels = juce::jmax (-100.0f, 20.0f * std::log10 (gain));
        if (decibels > -99.0f)
            return juce::String (decibels, 1) + " dB";
    }
    return "-inf dB";
}

void TessivarEditor::decayPeakHold (float& hold, float reading) noexcept
{
    reading = finiteLevel (reading);
    hold = reading >= hold ? reading : juce::jmax (0.0f, hold - 0.015f);
}

void TessivarEditor::tickFlashCounter (int& counter, juce::TextButton& button)
{
    if (counter <= 0)
        return;
    --counter;
    button.setColour (juce::TextButton::buttonColourId,
                      counter > 0 ? Palette::accentColour : Palette::controlBackgroundColour);
}

void TessivarEditor::updateBypassButtonColours (bool masterOn, juce::TextButton& button, bool filterOn)
{
    const bool on = masterOn && filterOn;
    const auto fill = on ? Palette::buttonColour : Palette::bypassColour;
    const auto text = on ? Palette::foregroundColour : juce::Colours::white;
    button.setColour (juce::TextButton::buttonColourId, fill);
    button.setColour (juce::TextButton::buttonOnColourId, fill);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

void TessivarEditor::updateToggleButtonColours (bool shownBypassed, juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonOnColourId, Palette::bypassColour);
    const bool bypassLook = shownBypassed && ! button.getToggleState();
    button.setColour (juce::TextButton::buttonColourId, bypassLook ? Palette::bypassColour : Palette::buttonColour);
    button.setColour (juce::TextButton::textColourOffId, bypassLook ? juce::Colours::white : Palette::foregroundColour);
}

void TessivarEditor::followControlState()
{
    // 5. Control-state bits; a change of a mute flag re-runs every rule.
    ControlState::Inputs inputs;
    float* const bypasses[] = { &inputs.bypass,          &inputs.tubeBypass,     &inputs.transBypass,
                                &inputs.expansionBypass, &inputs.clipBypass,     &inputs.hysteresisBypass,
                                &inputs.lowShelfBypass,  &inputs.highShelfBypass, &inputs.lpfBypass,
                                &inputs.hpfBypass };
    for (int i = 0; i < 10; ++i)
        *bypasses[i] = raw (i)->load();
    inputs.deltaMonitor = processorRef.apvts.getRawParameterValue ("deltaMonitor")->load();
    inputs.dryWet = processorRef.apvts.getRawParameterValue ("dryWet")->load();
    inputs.editWhileBypassed = processorRef.editWhileBypassed.load();
    const int bits = ControlState::bitsOf (inputs);
    if (processorRef.mutesChanged.exchange (false))
        controlStateMask = -1;
    const int changed = ControlState::changedBits (bits, controlStateMask);
    controlStateMask = bits;

    // 6, 7. Enable rules, and the whole editor repainted when any ran.
    applyEnableRules (changed, bits);
    if (changed != 0)
        repaint();

    // 8. Filter bypass buttons, from the raw filter switches and the master.
    const bool masterOn = (bits & ControlState::masterOn) != 0;
    const bool lpfOn = inputs.lpfBypass < 0.5f, hpfOn = inputs.hpfBypass < 0.5f;
    if (masterOn != shownFilterStates[0] || lpfOn != shownFilterStates[1] || hpfOn != shownFilterStates[2])
    {
        shownFilterStates[0] = masterOn;
        shownFilterStates[1] = lpfOn;
        shownFilterStates[2] = hpfOn;
        updateBypassButtonColours (masterOn, lpfBypassButton, lpfOn);
        updateBypassButtonColours (masterOn, hpfBypassButton, hpfOn);
    }

    // 9. The LPF-scale box fades with its own filter only.
    const float boxAlpha = lpfOn ? 1.0f : 0.75f;
    if (boxAlpha != lpfScaleBoxAlpha)
    {
        lpfScaleBoxAlpha = boxAlpha;
        lpfScaleBox.setAlpha (boxAlpha);
    }

    // 10. Section bypass buttons: each shows the bypass colour while its
    // section is out, by its own switch or by the master.
    const bool masterBypassed = ! masterOn;
    const bool sectionBypassed[8] = { masterBypassed,
                                      inputs.tubeBypass >= 0.5f,
                                      inputs.transBypass >= 0.5f,
                                      inputs.expansionBypass >= 0.5f,
                                      inputs.clipBypass >= 0.5f,
                                      inputs.hysteresisBypass >= 0.5f,
                                      inputs.lowShelfBypass >= 0.5f,
                                      inputs.highShelfBypass >= 0.5f };
    if (! std::equal (std::begin (sectionBypassed), std::end (sectionBypassed), std::begin (shownSectionBypassed)))
    {
        std::copy (std::begin (sectionBypassed), std::end (sectionBypassed), std::begin (shownSectionBypassed));
        juce::TextButton* const buttons[] = { &tubeBypassButton,      &transBypassButton,    &expansionBypassButton,
                                              &clipBypassButton,      &hysteresisBypassButton, &lowShelfBypassButton,
                                              &highShelfBypassButton };
        for (int i = 0; i < 7; ++i)
            updateToggleButtonColours (masterBypassed || sectionBypassed[i + 1], *buttons[i]);
    }
}

void TessivarEditor::applyEnableRules (int changed, int bits)
{
    using namespace ControlState;
    const bool editWhile = (bits & editWhileBypassed) != 0;
    const auto on = [bits] (int bit) { return (bits & bit) != 0; };
    const auto runs = [changed] (int mask) { return (changed & mask) != 0; };
    // A control alone, or a knob with its name label, which fades to 0.75.
    const auto control = [editWhile] (juce::Component& c, bool active) { setVisuallyDisabled (editWhile, c, active); };
    const auto knob = [editWhile] (juce::Slider& k, juce::Label& label, bool active)
    {
        setVisuallyDisabled (editWhile, k, active);
        label.setAlpha (active ? 1.0f : 0.75f);
    };
    const auto muted = [] (const std::atomic<bool>& flag) { return flag.load(); };
    const bool master = on (masterOn), mixed = on (mixedOrDelta);

    if (runs (masterOn | mixedOrDelta | editWhileBypassed))
    {
        for (auto* button : { &masterBypassButton, &bypassLinkedButton, &lpfBypassButton, &hpfBypassButton })
            button->setEnabled (true);
        lpfBypassButton.setAlpha (1.0f);
        hpfBypassButton.setAlpha (1.0f);
    }
    if (runs (masterOn | editWhileBypassed))
    {
        lpfBypassButton.setInterceptsMouseClicks (master, master);
        hpfBypassButton.setInterceptsMouseClicks (master, master);
        knob (inputTrimKnob, inputTrimLabel, master);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &unityButton, &compensateGainButton,
                                                                            &polarityButton, &lpfScaleBox })
            control (*c, master);
        knob (outputTrimKnob, outputTrimLabel, master);
        knob (dryWetKnob, dryWetLabel, master);
    }
    {
        // Every tick: the clip order button is no control-state bit. A
        // change of the dimmed look alone repaints nothing by itself.
        const bool wasDimmed = isVisuallyDisabled (autoLevelButton);
        control (autoLevelButton, master && ! clipOrderButton.getToggleState());
        if (isVisuallyDisabled (autoLevelButton) != wasDimmed)
            autoLevelButton.repaint();
    }
    if (runs (tubeOn | mixedOrDelta | editWhileBypassed))
    {
        knob (tubeDriveKnob, tubeDriveLabel, on (tubeOn));
        knob (amplitudeLfoKnob, amplitudeLfoLabel, on (tubeOn) && ! muted (processorRef.muteLfo) && ! mixed);
    }
    if (runs (transOn | editWhileBypassed))
    {
        knob (transToleranceKnob, transToleranceLabel, on (transOn));
        control (hysteresisBypassButton, on (transOn));
    }
    if (runs (clipOn | editWhileBypassed))
    {
        const bool clip = on (clipOn);
        knob (clipCharacterKnob, clipCharacterLabel, clip && ! muted (processorRef.muteClipCh));
        knob (clipCeilingKnob, clipCeilingLabel, clip);
        knob (clipDriveKnob, clipDriveLabel, clip);
        knob (clipSymmetryKnob, clipSymmetryLabel, clip && ! muted (processorRef.muteClipSym));
        control (clipOrderButton, clip);
    }
    if (runs (hystOn | mixedOrDelta | editWhileBypassed))
        knob (hysteresisKnob, hysteresisLabel, on (hystOn) && ! muted (processorRef.muteHyst) && ! mixed);
    if (runs (hystBloomOn | mixedOrDelta | editWhileBypassed))
        knob (hysteresisBloomKnob, hysteresisBloomLabel,
              on (hystBloomOn) && ! muted (processorRef.muteBloom) && ! mixed);
    if (runs (hpfOn | editWhileBypassed))
        knob (hpfResonanceKnob, hpfResonanceLabel, on (hpfOn));
    if (runs (lpfOn | editWhileBypassed))
        knob (lpfResonanceKnob, lpfResonanceLabel, on (lpfOn));
    if (runs (expansionOn | editWhileBypassed))
        knob (analogExpansionKnob, analogExpansionLabel, on (expansionOn) && ! muted (processorRef.muteExpansion));
    if (runs (lowShelfOn | editWhileBypassed))
    {
        knob (lowShelfKnob, lowShelfLabel, on (lowShelfOn));
        control (lowShelfPosToggle, on (lowShelfOn));
    }
    if (runs (highShelfOn | editWhileBypassed))
    {
        knob (highShelfKnob, highShelfLabel, on (highShelfOn));
        control (highShelfPosToggle, on (highShelfOn));
    }
}

void TessivarEditor::followModelMode()
{
    // 12. The toggle shows the mode's family; its labels and colours the
    // variants of both families, the current one or the one remembered.
    // "standardMode" is not written here: it changes with "modelMode", in
    // the user's own gesture, and only then.
    const int mode = ModelModeRules::modeFromRaw (processorRef.apvts.getRawParameterValue ("modelMode")->load());
    modelModeToggle.setSelectedIndex (ModelModeRules::segmentOf (mode), true);

    const bool anyHybrid = ModelModeRules::Availability::of (processorRef).anyHybrid();
    const std::array<int, 4> state { mode, lastHybridMode, lastProfessionalMode, anyHybrid ? 1 : 0 };
    if (state == shownModelModeState)
        return;
    shownModelModeState = state;

    const auto look = ModelModeRules::switchLook (mode, modelModeMemory());
    modelModeToggle.optionEnabled = { true, anyHybrid, true };
    modelModeToggle.optionColours = { look.colours[0], look.colours[1], look.colours[2] };
    modelModeToggle.textColour = Palette::foregroundColour;
    modelModeToggle.setLabels (look.labels[0], look.labels[1], look.labels[2]);
    modelModeToggle.setEnabled (true);
    modelModeToggle.repaint();
}

void TessivarEditor::timerCallback()
{
    // 1. A preset chosen in the box costs this tick. The list is not opened
    // again: it opens only when the user asks for it, never after a choice.
    if (presetPopupPending)
    {
        presetPopupPending = false;
        return;
    }

    // 2. Second-row animation.
    if (row2Animating)
        stepRow2Animation();

    // 3. Only this editor's dialogs follow it, so two open editors never pull
    // one dialog between them.
    FixedAlertWindow::centreModalWindowsOf (*this);

    // 4. Preset list.
    if (processorRef.presetListChanged.exchange (false))
        refreshPresetBox();

    // A preset chosen in the menu, or a state the host restored, may carry
    // another second row, size or help mode.
    if (processorRef.currentRestoreGeneration() != followedRestoreGeneration)
    {
        PresetChoice::forgetReplacedChoice (processorRef, presetBox);
        followStoredSettings();
    }

    // 5 to 10. What is live, dimmed or disabled, and the bypass colours.
    followControlState();

    // 11. Sub LPF button colour.
    const int subLpf = (int) (raw (16)->load() + 0.5f);
    if (subLpf != shownSubLpf)
    {
        shownSubLpf = subLpf;
        const auto fill = subLpf == 0 ? Palette::buttonColour : subLpf == 1 ? Palette::accentColour : juce::Colour (0xffe53935);
        subLpfButton.setColour (juce::TextButton::buttonColourId, fill);
        subLpfButton.setColour (juce::TextButton::textColourOffId, subLpf == 0 ? Palette::foregroundColour : juce::Colours::white);
    }

    // 12. Model-mode toggle.
    followModelMode();

    // 13. Oversampling button.
    updateOversampleButton();

    // 14. Level meter.
    float rms[4];
    for (int c = 0; c < 2; ++c)
    {
        rms[c] = finiteLevel (processorRef.inputRmsLevel[c].load (std::memory_order_relaxed));
        rms[2 + c] = finiteLevel (processorRef.outputRmsLevel[c].load (std::memory_order_relaxed));
    }
    rmsMeter.setLevels (rms[0], rms[1], rms[2], rms[3]);

    // 15. Level texts every tenth tick.
    ++tickCount;
    const bool textTick = tickCount % 10 == 0;
    if (textTick)
    {
        juce::Label* labels[] = { &inputRmsLeftLabel, &inputRmsRightLabel, &outputRmsLeftLabel, &outputRmsRightLabel };
        for (int i = 0; i < 4; ++i)
        {
            labels[i]->setText (formatLevelText (rms[i]), juce::dontSendNotification);
            labels[i]->setColour (juce::Label::textColourId, levelToColour (gainToLevelDecibels (rms[i])));
        }
    }

    // 16. Peak holds: read, then cleared for the next tick.
    float readings[4];
    for (int c = 0; c < 2; ++c)
    {
        readings[2 + c] = finiteLevel (processorRef.outputPeakHold[c].load (std::memory_order_relaxed));
        processorRef.outputPeakHold[c].store (0.0f, std::memory_order_relaxed);
    }
    for (int c = 0; c < 2; ++c)
    {
        readings[c] = finiteLevel (processorRef.inputPeakHold[c].load (std::memory_order_relaxed));
        processorRef.inputPeakHold[c].store (0.0f, std::memory_order_relaxed);
    }
    for (int i = 0; i < 4; ++i)
        decayPeakHold (shownPeaks[i], readings[i]);
    if (textTick)
    {
        const float input = juce::jmax (readings[0], readings[1]), output = juce::jmax (readings[2], readings[3]);
        inputPeakLabel.setText (formatLevelText (input), juce::dontSendNotification);
        inputPeakLabel.setColour (juce::Label::textColourId, levelToColour (gainToLevelDecibels (input)));
        outputPeakLabel.setText (formatLevelText (output), juce::dontSendNotification);
        outputPeakLabel.setColour (juce::Label::textColourId, levelToColour (gainToLevelDecibels (output)));
    }

    // 17, 18. Flashes and the compare controls.
    tickFlashCounter (undoFlash, undoButton);
    tickFlashCounter (redoFlash, redoButton);
    if (abCopyFlash > 0)
        --abCopyFlash;
    if (processorRef.abStateBActive.load() != shownAbSlot || abCopyFlash != shownAbFlash)
    {
        shownAbSlot = processorRef.abStateBActive.load();
        shownAbFlash = abCopyFlash;
        updateAbControls();
    }

    // 19. Slide toggles that follow parameters changed elsewhere.
    const std::tuple<bool*, int, std::function<void()>> followers[] = {
        { &shownTransPattern, 10, [this] { syncTransPatternToggle(); } },
        { &shownHpfTight, 11, [this] { syncHpfTightToggle(); } },
        { &shownClipperPos, 12, [this] { syncClipperPosToggle(); } },
        { &shownLowShelfPreTrans, 17, [this] { lowShelfPosToggle.setSelectedIndex (shownLowShelfPreTrans, true); } },
        { &shownHighShelfPreTrans, 18, [this] { highShelfPosToggle.setSelectedIndex (shownHighShelfPreTrans, true); } },
    };
    for (const auto& [shown, index, sync] : followers)
    {
        const bool on = raw (index)->load() > 0.5f;
        if (on != *shown)
        {
            *shown = on;
            sync();
        }
    }

    // 20. The choices within the processor's limits, when either moved.
    const int oversample = juce::roundToInt (raw (13)->load());
    const int maxOversampling = processorRef.maxOversamplingOrder.load();
    if (oversample != shownOversample || maxOversampling != shownMaxOversampling)
    {
        shownOversample = oversample;
        shownMaxOversampling = maxOversampling;
        limitOversampleChoice();
    }
    const int lpfScale = juce::roundToInt (raw (14)->load());
    const int maxLpfScale = processorRef.maxLowpassScaleIndex.load();
    if (lpfScale != shownLpfScale || maxLpfScale != shownMaxLpfScale)
    {
        shownLpfScale = lpfScale;
        shownMaxLpfScale = maxLpfScale;
        updateLpfScaleChoices();
    }

    // 21. AUTO LEVEL text.
    const int matchState = processorRef.loudnessMatchState.load();
    if (matchState == gainMatchMeasuring)
        autoLevelButton.setButtonText ("Capturing...");
    else if (matchState == gainMatchDone)
    {
        const float result = processorRef.loudnessMatchResultDb.load();
        autoLevelButton.setButtonText ((result >= 0.0f ? "+" : "") + juce::String (result, 1) + " dB");
    }
    else
        autoLevelButton.setButtonText ("AUTO LEVEL");

    // 22. Clipper reduction colours the clip drive and ceiling knobs.
    float reduction = finiteLevel (processorRef.clipReductionHold[1].load (std::memory_order_relaxed));
    reduction = juce::jmax (finiteLevel (processorRef.clipReductionHold[0].load (std::memory_order_relaxed)), reduction);
    processorRef.clipReductionHold[0].store (0.0f, std::memory_order_relaxed);
    processorRef.clipReductionHold[1].store (0.0f, std::memory_order_relaxed);
    if (std::abs (reduction - shownClipReduction) > 0.002f)
    {
        shownClipReduction = reduction;
        const auto colour = (int) clipReductionColour (reduction).getARGB();
        clipDriveKnob.getProperties().set ("levelColour", colour);
        clipCeilingKnob.getProperties().set ("levelColour", colour);
        repaint (grownBy (clipDriveKnob.getBounds(), overlayMargin));
        if (clipCeilingOverlay.isVisible())
            repaint (grownBy (clipCeilingOverlay.getBounds(), overlayMargin));
    }

    // 23, 24. Displays, while shown.
    if (clipCharOverlay.isVisible())
        clipCharOverlay.update ((float) clipCharacterKnob.getValue(), (float) clipDriveKnob.getValue(),
                                (float) clipCeilingKnob.getValue(), (float) clipSymmetryKnob.getValue(),
                                ClipCharOverlay::gainReductionDbForHold (shownClipReduction));
    if (eqResponseOverlay.isVisible())
    {
        // The values the audio thread published whole. The low-pass runs at
        // the host rate: its corner is the one of that rate, within the
        // chain's limits for the current "lpfScale" choice.
        const auto filters = processorRef.publishedFilterValues.read();
        eqResponseOverlay.update ((float) lowShelfKnob.getValue(), (float) highShelfKnob.getValue(),
                                  lowShelfBypassButton.getToggleState(), highShelfBypassButton.getToggleState(),
                                  raw (8)->load() < 0.5f, (float) processorRef.getLowpassCutoff (filters.hostRate),
                                  filters.lowpassQ, raw (9)->load() < 0.5f, filters.highpassFrequency,
                                  filters.highpassQ, (float) lpfResonanceKnob.getValue(),
                                  (float) hpfResonanceKnob.getValue(), (float) filters.oversampledRate,
                                  (float) filters.hostRate);
    }

    // 25. Pop-overs, value popup and help popup.
    advancePopups();

    // 26. Knob enablement, own flag and ancestors: a change repaints the
    // whole editor, whose background draws the knobs' rings.
    {
        juce::Slider* const knobs[] = { &tubeDriveKnob, &hysteresisKnob, &transToleranceKnob, &clipDriveKnob,
                                        &clipSymmetryKnob, &lpfResonanceKnob, &hpfResonanceKnob };
        int mask = 0;
        for (int i = 0; i < 7; ++i)
            mask |= knobs[i]->isEnabled() ? 1 << i : 0;
        if (mask != enabledKnobMask)
        {
            enabledKnobMask = mask;
            repaint();
        }
    }

    // 27. Trim knobs take the colour of their level.
    const std::tuple<std::atomic<float>*, float*, juce::Slider*> trims[] = {
        { processorRef.inputRmsLevel, &shownInputLevelDb, &inputTrimKnob },
        { processorRef.outputRmsLevel, &shownOutputLevelDb, &outputTrimKnob },
    };
    for (const auto& [levels, shown, knob] : trims)
    {
        const float x = juce::jmax (finiteLevel (levels[0].load (std::memory_order_relaxed)),
                                    finiteLevel (levels[1].load (std::memory_order_relaxed)));
        const float decibels = x > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (x)) : -60.0f;
        if (std::abs (decibels - *shown) > 0.1f)
        {
            *shown = decibels;
            knob->getProperties().set ("levelColour", (int) levelToColour (decibels).getARGB());
            repaint (grownBy (knob->getBounds(), 4));
        }
    }

    // 28. The meter, while a needle is away from its level (each reaches a
    // new level over two paints); a meter at rest is not repainted.
    for (int i = 0; i < 4; ++i)
        if (rmsMeter.getNeedleLevel (i) != rms[i])
        {
            rmsMeter.repaint();
            break;
        }

    // 29. Peak display.
    if (peakMeterArea.getWidth() > 0 && peakMeterArea.getHeight() > 0)
    {
        bool moved = false;
        for (int i = 0; i < 4; ++i)
            moved = moved || std::abs (shownPeaks[i] - paintedPeaks[i]) > 0.01f;
        if (moved)
        {
            std::copy (std::begin (shownPeaks), std::end (shownPeaks), std::begin (paintedPeaks));
            repaint (peakMeterArea);
        }
    }
}

void TessivarEditor::updateAbControls()
{
    const bool slotB = processorRef.abStateBActive.load();
    abToggle.setSelectedIndex (slotB, true);
    abCopyButton.setButtonText (slotB ? "B > A" : "A > B");
    const bool flashing = abCopyFlash > 0;
    abCopyButton.setColour (juce::TextButton::buttonColourId,
                            flashing ? Palette::accentColour : Palette::controlBackgroundColour);
    abCopyButton.setColour (juce::TextButton::textColourOffId, flashing ? juce::Colours::white : Palette::foregroundColour);
}

void TessivarEditor::refreshPresetBox()
{
    presetFiles = PresetChoice::refreshBox (presetBox, PresetListing::scan (getPresetsFolder()));
    // The entries of the files may have moved: a remembered one could name
    // another file now.
    comparePresetIds = { 0, 0 };
}
