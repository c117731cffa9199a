// The 33 ms tick: everything the audio thread and the processor produce
// reaches the screen here. Every step compares with what is shown and acts
// only on a change, except the level meter, which moves every tick.

#include "editor/TessivarEditor.h"
#include "editor/dialogs/FixedAlertWindow.h"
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

void TessivarEditor::timerCallback()
{
    // 2. Second-row animation.
    if (row2Animating)
        stepRow2Animation();

    // 4. Preset list.
    if (processorRef.presetListChanged.exchange (false))
        refreshPresetBox();

    // A preset chosen in the menu, or a state the host restored, may carry
    // another second row, size or help mode.
    juce::uint32 generation;
    {
        const juce::SpinLock::ScopedLockType lock (processorRef.stateLock);
        generation = processorRef.restoreGeneration;
    }
    if (generation != followedRestoreGeneration)
        followStoredSettings();

    // Only this editor's dialogs follow it, so two open editors never pull
    // one dialog between them.
    FixedAlertWindow::centreModalWindowsOf (*this);

    // 11. Sub LPF button colour.
    const int subLpf = (int) (raw (16)->load() + 0.5f);
    if (subLpf != shownSubLpf)
    {
        shownSubLpf = subLpf;
        const auto fill = subLpf == 0 ? Palette::buttonColour : subLpf == 1 ? Palette::accentColour : juce::Colour (0xffe53935);
        subLpfButton.setColour (juce::TextButton::buttonColourId, fill);
        subLpfButton.setColour (juce::TextButton::textColourOffId, subLpf == 0 ? Palette::foregroundColour : juce::Colours::white);
    }

    // 13, 20. Oversampling button and the two choices within the processor's limits.
    const int oversample = juce::roundToInt (raw (13)->load());
    const int maxOversampling = processorRef.maxOversamplingOrder.load();
    if (oversample != shownOversample || maxOversampling != shownMaxOversampling)
    {
        shownOversample = oversample;
        shownMaxOversampling = maxOversampling;
    }
    limitOversampleChoice();
    const int lpfScale = juce::roundToInt (raw (14)->load());
    const int maxLpfScale = processorRef.maxLowpassScaleIndex.load();
    if (lpfScale != shownLpfScale || maxLpfScale != shownMaxLpfScale)
    {
        shownLpfScale = lpfScale;
        shownMaxLpfScale = maxLpfScale;
        updateLpfScaleChoices();
    }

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
    for (auto [counter, button] : { std::pair { &undoFlash, &undoButton }, std::pair { &redoFlash, &redoButton } })
        if (*counter > 0)
        {
            --*counter;
            button->setColour (juce::TextButton::buttonColourId,
                               *counter > 0 ? Palette::accentColour : Palette::controlBackgroundColour);
        }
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
        const bool tight = processorRef.lastHpfTight;
        eqResponseOverlay.update ((float) lowShelfKnob.getValue(), (float) highShelfKnob.getValue(),
                                  lowShelfBypassButton.getToggleState(), highShelfBypassButton.getToggleState(),
                                  raw (8)->load() < 0.5f,
                                  (float) processorRef.getLowpassCutoff (processorRef.oversampledRate),
                                  processorRef.tubeLpfQ, raw (9)->load() < 0.5f,
                                  tight ? processorRef.tubeHpfFrequency : processorRef.xfmrHpfFrequency,
                                  tight ? processorRef.tubeHpfQ : processorRef.xfmrHpfQ,
                                  (float) lpfResonanceKnob.getValue(), (float) hpfResonanceKnob.getValue(),
                                  (float) processorRef.oversampledRate, (float) processorRef.getSampleRate());
    }

    // 25. Pop-overs, value popup and help popup.
    advancePopups();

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

    // 28, 29. Meter and peak display.
    rmsMeter.repaint();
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
}
