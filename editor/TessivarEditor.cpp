// Construction and tear-down of the editor: every control created, styled,
// wired and bound in a fixed order, and released in an order that leaves no
// callback, attachment, timer or dialog pointing into a freed editor.

#include "editor/TessivarEditor.h"

#include "editor/OpenGLAvailability.h"
#include "editor/help/HelpTexts.h"
#include "editor/layout/EditorLayout.h"
#include "editor/look/Palette.h"
#include "editor/painting/NoiseTexture.h"
#include "processor/TessivarProcessor.h"

namespace
{
// Raw values the editor reads every tick, in the order of rawParameterValues.
constexpr const char* rawParameterIds[19] = {
    "bypass",         "tubeBypass",  "transBypass", "expansionBypass", "clipBypass",
    "hysteresisBypass", "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass",
    "transPattern",   "hpfTight",    "clipperPos",  "oversample",      "lpfScale",
    "analogExpansionMS", "hystSubLPF", "lowShelfPreTrans", "highShelfPreTrans",
};

// A null pointer, as from an id the tree does not hold, reads as off, and so does any value at or
// below 0.5, so a two-way toggle gets index 0 unless its raw value is above 0.5.
bool rawIsOn (const std::atomic<float>* value) { return value != nullptr && value->load() > 0.5f; }
} // namespace

// The numbered steps below depend on their order. Each control is styled and added before its
// attachment is made, so the attachment's first push of the stored value lands on a finished
// control. The raw pointers are read after the attachments. The timer starts only once every child
// exists, and the size is set last, so the first layout sees every child.
TessivarEditor::TessivarEditor (TessivarProcessor& owner)
    : juce::AudioProcessorEditor (owner), processorRef (owner), undoStepPerGesture (owner, owner.apvts)
{
    // A shorthand for the processor's parameter tree. Every attachment and raw-value read below
    // goes through it.
    auto& apvts = processorRef.apvts;

    // 1. Look-and-feel and renderer.
    setLookAndFeel (&customLookAndFeel);
    // The look-and-feel holds a pointer back to this editor. The destructor clears it before the
    // editor goes.
    customLookAndFeel.setEditor (this);
    // OpenGL is attached only when the stored preference asks for it and the display offers GLX.
    // Otherwise the editor keeps the software renderer and the look-and-feel is never switched to
    // its OpenGL mode.
    if (processorRef.useOpenGL.load() && displayOffersGlx())
    {
        // The look-and-feel is switched before the context attaches, so the first frame it draws
        // already uses the OpenGL mode.
        customLookAndFeel.setUsingOpenGL (true);
        openGLContext.attachTo (*this);
    }

    // 2. The first-row and section knobs.
    setupKnob (inputTrimKnob, inputTrimLabel, "Input Trim");
    setupKnob (tubeDriveKnob, tubeDriveLabel, "Tube Drive");
    setupKnob (transToleranceKnob, transToleranceLabel, "Transformer Tolerance");
    setupKnob (lpfResonanceKnob, lpfResonanceLabel, "LPF");
    setupKnob (hpfResonanceKnob, hpfResonanceLabel, "HPF");
    setupKnob (hysteresisKnob, hysteresisLabel, "Core Hysteresis");
    setupKnob (outputTrimKnob, outputTrimLabel, "Output Trim");
    setupKnob (lowShelfKnob, lowShelfLabel, "Low Shelf");
    setupKnob (highShelfKnob, highShelfLabel, "High Shelf");
    // knobType is a component property set per knob. The trims and shelves get 2; the section
    // knobs, the clip knobs, the expansion knob and the two clipped knobs get 1. The clip ceiling
    // and dry/wet knobs get none.
    inputTrimKnob.getProperties().set ("knobType", 2);
    outputTrimKnob.getProperties().set ("knobType", 2);
    for (auto* knob : { &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob, &hysteresisKnob })
        knob->getProperties().set ("knobType", 1);
    lowShelfKnob.getProperties().set ("knobType", 2);
    highShelfKnob.getProperties().set ("knobType", 2);

    // 3. Section bypass buttons; the expansion and hysteresis ones stay
    // hidden (their sections follow the tube and transformer bypasses) but
    // are laid out all the same.
    for (auto* button : { &tubeBypassButton, &transBypassButton, &expansionBypassButton, &clipBypassButton,
                          &hysteresisBypassButton })
        setupToggleButton (*button, true);
    // setupToggleButton adds each button visible, so the buttons that must stay hidden are hidden
    // afterwards, not before.
    hysteresisBypassButton.setVisible (false);
    setupToggleButton (lowShelfBypassButton, true);
    setupToggleButton (highShelfBypassButton, true);
    tubeBypassButton.setVisible (true);
    transBypassButton.setVisible (true);
    expansionBypassButton.setVisible (false);
    clipBypassButton.setVisible (true);

    // 4.
    setupToggleButton (clipOrderButton, false);
    // The click handler sits beside the clipPostOutput attachment made in step 32, so a click both
    // flips the parameter and runs onClipOrderClicked.
    clipOrderButton.setButtonText ("CLIP > OUT");
    clipOrderButton.onClick = [this] { onClipOrderClicked(); };
    setupToggleButton (lpfBypassButton, true);
    setupToggleButton (hpfBypassButton, true);
    // setupTextButton is setupToggleButton without the bypass colour, so unity, compensate and
    // auto-level all toggle on click.
    setupTextButton (unityButton);
    setupTextButton (compensateGainButton);
    setupToggleButton (polarityButton, false);

    // 5. Captions under the meters and the peak display.
    for (auto* label : { &inputCaptionLabel, &outputCaptionLabel, &rmsInCaptionLabel, &rmsOutCaptionLabel })
    {
        // Each caption takes the look-and-feel's label font at 13 px and the foreground colour at
        // 60 % opacity.
        label->setColour (juce::Label::textColourId, Palette::withAlphaFraction (Palette::foregroundColour, 0.6f));
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }
    inputCaptionLabel.setText ("IN", juce::dontSendNotification);
    outputCaptionLabel.setText ("OUT", juce::dontSendNotification);
    rmsInCaptionLabel.setText ("RMS IN", juce::dontSendNotification);
    rmsOutCaptionLabel.setText ("RMS OUT", juce::dontSendNotification);

    // 6, 7.
    setupTextButton (autoLevelButton);
    setupKnob (analogExpansionKnob, analogExpansionLabel, "Analog Expansion");
    analogExpansionKnob.getProperties().set ("knobType", 1);
    expansionModeToggle.setLabels ("L/R", "M/S");
    // The bool from rawIsOn becomes the segment index: M/S (1) when analogExpansionMS is above
    // 0.5, L/R (0) otherwise.
    expansionModeToggle.setSelectedIndex (rawIsOn (apvts.getRawParameterValue ("analogExpansionMS")), false);
    addAndMakeVisible (expansionModeToggle);
    expansionModeToggle.onClick = [this] { onExpansionModeChanged(); };

    // 8. The needle dials.
    addAndMakeVisible (rmsMeter);
    // The meter takes clicks but its children do not. Because the editor is registered as a mouse
    // listener, it receives the meter's mouse events as well.
    rmsMeter.setInterceptsMouseClicks (true, false);
    rmsMeter.addMouseListener (this, false);

    // 9, 10. Master bypass, bypass linked and the link buttons.
    setupToggleButton (masterBypassButton, false);
    // When on, the master bypass shows the bypass colour with white text, unlike the section
    // toggles, which use the accent colour unless styled for bypass.
    masterBypassButton.setColour (juce::TextButton::buttonOnColourId, Palette::bypassColour);
    masterBypassButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setupToggleButton (bypassLinkedButton, false);
    bypassLinkedButton.setColour (juce::TextButton::buttonOnColourId, Palette::bypassColour);
    bypassLinkedButton.setColour (juce::TextButton::textColourOnId, Palette::bypassColour);
    bypassLinkedButton.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    // All eight link buttons become "Link" toggles. The expansion one is hidden below, like the
    // expansion bypass button.
    for (auto* button : { &tubeLinkButton, &transLinkButton, &expansionLinkButton, &filterLinkButton, &lpfLinkButton,
                          &clipLinkButton, &lowShelfLinkButton, &highShelfLinkButton })
        setupLinkButton (*button);
    tubeLinkButton.setVisible (true);
    transLinkButton.setVisible (true);
    expansionLinkButton.setVisible (false);
    for (auto* button : { &filterLinkButton, &lpfLinkButton, &clipLinkButton, &hpfBypassButton, &lpfBypassButton })
        button->setVisible (true);

    // 11. Section bypass attachments.
    tubeBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "tubeBypass", tubeBypassButton);
    transBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "transBypass", transBypassButton);
    expansionBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "expansionBypass", expansionBypassButton);
    clipBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "clipBypass", clipBypassButton);
    hysteresisBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "hysteresisBypass", hysteresisBypassButton);
    lowShelfBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "lowShelfBypass", lowShelfBypassButton);
    highShelfBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "highShelfBypass", highShelfBypassButton);

    // 12. Two-way slide toggles of the sections.
    const std::tuple<SlideToggle*, const char*, const char*, const char*, std::function<void()>> sectionToggles[] = {
        { &hpfTightToggle, "5.0Hz", "5.47Hz", "hpfTight", [this] { onHpfTightChanged(); } },
        { &clipperPosToggle, "Pre HPF", "Post HPF", "clipperPos", [this] { onClipperPosChanged(); } },
        { &transPatternToggle, "A", "B", "transPattern", [this] { onTransPatternChanged(); } },
    };
    // Each toggle gets its labels, an index from its raw parameter (1 when that is above 0.5) and
    // its handler. The lambda in the table is copied into onClick, so the table can go out of
    // scope.
    for (const auto& [toggle, first, second, id, click] : sectionToggles)
    {
        toggle->setLabels (first, second);
        toggle->setSelectedIndex (rawIsOn (apvts.getRawParameterValue (id)), false);
        addAndMakeVisible (*toggle);
        toggle->onClick = click;
    }

    // 13. Clipper knobs and the dry/wet knob.
    setupKnob (clipCeilingKnob, clipCeilingLabel, "Clip Ceiling");
    setupKnob (clipDriveKnob, clipDriveLabel, "Clip Drive");
    setupKnob (clipCharacterKnob, clipCharacterLabel, "Clip Character");
    setupKnob (clipSymmetryKnob, clipSymmetryLabel, "Clip Symmetry");
    for (auto* knob : { &clipDriveKnob, &clipCharacterKnob, &clipSymmetryKnob })
        knob->getProperties().set ("knobType", 1);
    setupKnob (dryWetKnob, dryWetLabel, "Dry/Wet");
    setupToggleButton (deltaButton, false);

    // 14, 15. Compare slots and preset files.
    abToggle.setLabels ("A", "B");
    // The B slot shows as index 1 when the processor marks it active.
    abToggle.setSelectedIndex (processorRef.abStateBActive.load(), false);
    addAndMakeVisible (abToggle);
    abToggle.onClick = [this] { onAbSlotChanged(); };
    updateAbControls();
    setupPanelButton (savePresetButton);
    setupPanelButton (loadPresetButton);
    savePresetButton.onClick = [this] { onSavePresetClicked(); };
    loadPresetButton.onClick = [this] { onLoadPresetClicked(); };

    // 16. Footer texts.
    creditLabel.setText ("Product by Quillfen", juce::dontSendNotification);
    creditLabel.setColour (juce::Label::textColourId, Palette::withAlphaFraction (Palette::foregroundColour, 0.5f));
    creditLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (creditLabel);
    footerLabel.setText ("ORV-707 Tessivar - Quillfen", juce::dontSendNotification);
    footerLabel.setColour (juce::Label::textColourId, Palette::foregroundColour);
    footerLabel.setJustificationType (juce::Justification::centredLeft);
    footerLabel.setInterceptsMouseClicks (true, false);
    footerLabel.addMouseListener (this, false);
    addAndMakeVisible (footerLabel);

    // 17. Model-mode toggle: the Hybrid and Professional segments stand for
    // three variants each; the segment of the stored mode is shown.
    {
        // These colours are built once per process and shared by every editor instance.
        static const juce::Colour standardColour (0xff4fc3f7), hybridColour (0xff4db6ac),
            professionalColour (0xffff8800);
        modelModeToggle.setLabels ("Standard", "Hybrid", "Professional");
        modelModeToggle.optionColours = { standardColour, hybridColour, professionalColour };
        modelModeToggle.textColour = Palette::foregroundColour;
        modelModeToggle.repaint();
        // The float choice is rounded to the nearest whole mode, e.g. 4.9 gives 5. This
        // dereferences the raw pointer unchecked, so "modelMode" must exist in the tree.
        const int mode = (int) (apvts.getRawParameterValue ("modelMode")->load() + 0.5f);
        // The remembered variant for each segment is taken only from the modes that belong to it:
        // 2 to 4 for Professional, 5 and 6 for Hybrid.
        if (mode >= 2 && mode <= 4)
            lastProfessionalMode = mode;
        if (mode == 5 || mode == 6)
            lastHybridMode = mode;
        // Mode 5 or 6 shows segment 1 (Hybrid). Any other mode is clamped to 0..2, e.g. 0 shows
        // Standard, 1 shows Hybrid, and 3 or 4 show Professional.
        modelModeToggle.setSelectedIndex ((mode == 5 || mode == 6) ? 1 : juce::jlimit (0, 2, mode), false);
        addAndMakeVisible (modelModeToggle);
        // With true, the editor also hears mouse events from the toggle's nested children.
        modelModeToggle.addMouseListener (this, true);
        // The handler receives the clicked segment index, not a model mode.
        // onModelModeToggleChanged turns it into a mode.
        modelModeToggle.onOptionClicked = [this] (int segment) { onModelModeToggleChanged (segment); };
        modelModeToggle.setEnabled (true);
        // "standardMode" is written with "modelMode" when the user picks a
        // mode, never here: opening the editor must not change the session
        // (or what it sounds like) even where the two disagree.
    }

    // 18, 19. Sub LPF, home and settings.
    subLpfButton.setClickingTogglesState (false);
    subLpfButton.setColour (juce::TextButton::buttonColourId, Palette::buttonColour);
    subLpfButton.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    addAndMakeVisible (subLpfButton);
    subLpfButton.addMouseListener (this, false);
    homeButton.setColour (juce::TextButton::buttonColourId, Palette::controlBackgroundColour);
    homeButton.setColour (juce::TextButton::textColourOffId, Palette::accentColour);
    homeButton.onClick = [this] { onHomeClicked(); };
    addAndMakeVisible (homeButton);
    homeButton.addMouseListener (this, true);
    setupPanelButton (settingsButton);
    settingsButton.onClick = [this] { onSettingsClicked(); };
    // The menu closes when it loses focus: a press on its opener must not
    // take the focus, or it would close the menu the release then reopens.
    settingsButton.setMouseClickGrabsKeyboardFocus (false);
    settingsButton.addMouseListener (this, true);

    // 20. The options menu opens its sub-menus to the left (it hangs from
    // the right edge of the window).
    optionsPanel.setVisible (false);
    optionsPanel.openSubmenusToLeft();
    // The dismiss callback captures this, so the destructor empties it after dismissing the panel.
    optionsPanel.setOnDismiss ([this] { onOptionsPanelClosed(); });

    // 21, 22. Undo, redo, A/B copy and help.
    for (auto* button : { &undoButton, &redoButton, &abCopyButton })
        setupPanelButton (*button);
    undoButton.onClick = [this] { onUndoClicked(); };
    redoButton.onClick = [this] { onRedoClicked(); };
    abCopyButton.onClick = [this] { onAbCopyClicked(); };
    helpButton.setColour (juce::TextButton::buttonColourId, Palette::controlBackgroundColour);
    helpButton.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    helpButton.setColour (juce::TextButton::buttonOnColourId, Palette::accentColour);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    helpButton.setClickingTogglesState (true);
    // The help state is copied from the processor, so it survives closing and reopening the
    // editor. The toggle is set without notification, so onHelpToggled does not run during
    // construction.
    helpMode = processorRef.helpMode.load();
    helpButton.setToggleState (helpMode, juce::dontSendNotification);
    helpButton.onClick = [this] { onHelpToggled(); };
    addAndMakeVisible (helpButton);

    // 23. Peak texts and the peak display's hover area.
    for (auto* label : { &inputPeakLabel, &outputPeakLabel })
    {
        // Both peak texts start at "-inf dB" until the timer writes a level.
        label->setText ("-inf dB", juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, Palette::accentColour);
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
        label->setInterceptsMouseClicks (true, false);
        label->addMouseListener (this, false);
    }
    // The hit area takes no clicks on children and forwards its events to the editor, so hovering
    // anywhere over the peak display reaches the editor's mouse handlers.
    peakMeterHitArea.setInterceptsMouseClicks (true, false);
    peakMeterHitArea.addMouseListener (this, false);
    addAndMakeVisible (peakMeterHitArea);

    // 24. The preset box only shows; clicks reach the editor, which opens
    // the preset menu.
    presetBox.setTextWhenNothingSelected ("Presets");
    for (auto* box : { &presetBox, &lpfScaleBox })
    {
        box->setColour (juce::ComboBox::backgroundColourId, Palette::controlBackgroundColour);
        box->setColour (juce::ComboBox::textColourId, Palette::foregroundColour);
        box->setColour (juce::ComboBox::outlineColourId, Palette::borderColour);
    }
    presetBox.setJustificationType (juce::Justification::centred);
    presetBox.setInterceptsMouseClicks (false, false);
    presetBox.setMouseClickGrabsKeyboardFocus (false);
    // onChange is assigned only after this fill, so anything the fill selects runs no handler.
    refreshPresetBox();
    presetBox.onChange = [this] { onPresetBoxChanged(); };
    addAndMakeVisible (presetBox);

    // 25, 26.
    oversampleButton.setClickingTogglesState (false);
    oversampleButton.setColour (juce::TextButton::buttonColourId, Palette::buttonColour);
    oversampleButton.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    addAndMakeVisible (oversampleButton);
    oversampleButton.addMouseListener (this, false);
    // JUCE's ComboBoxAttachment selects by item position, so these three items must stay in the
    // lpfScale parameter's choice order.
    lpfScaleBox.addItem ("18.98kHz", 1);
    lpfScaleBox.addItem ("37.95kHz", 2);
    lpfScaleBox.addItem ("75.90kHz", 3);
    addAndMakeVisible (lpfScaleBox);

    // 27, 28. Level texts and the slider attachments.
    for (auto* label : { &inputRmsLeftLabel, &inputRmsRightLabel, &outputRmsLeftLabel, &outputRmsRightLabel })
        setupLevelLabel (*label);
    // Each slider attachment copies the parameter's value and range into its knob when built.
    inputTrimAttachment = std::make_unique<SliderAttachment> (apvts, "inputTrim", inputTrimKnob);
    tubeDriveAttachment = std::make_unique<SliderAttachment> (apvts, "tubeDrive", tubeDriveKnob);
    transToleranceAttachment = std::make_unique<SliderAttachment> (apvts, "transTolerance", transToleranceKnob);
    lpfResonanceAttachment = std::make_unique<SliderAttachment> (apvts, "lpfResonance", lpfResonanceKnob);
    hpfResonanceAttachment = std::make_unique<SliderAttachment> (apvts, "hpfResonance", hpfResonanceKnob);
    analogExpansionAttachment = std::make_unique<SliderAttachment> (apvts, "analogExpansion", analogExpansionKnob);
    hysteresisAttachment = std::make_unique<SliderAttachment> (apvts, "hysteresis", hysteresisKnob);
    outputTrimAttachment = std::make_unique<SliderAttachment> (apvts, "outputTrim", outputTrimKnob);
    analogClipCeilAttachment = std::make_unique<SliderAttachment> (apvts, "analogClipCeil", clipCeilingKnob);
    // The Clip Drive knob is bound to analogClipTone, and the help texts below use the same
    // pairing.
    analogClipToneAttachment = std::make_unique<SliderAttachment> (apvts, "analogClipTone", clipDriveKnob);
    analogClipCharAttachment = std::make_unique<SliderAttachment> (apvts, "analogClipChar", clipCharacterKnob);
    clipSymmetryAttachment = std::make_unique<SliderAttachment> (apvts, "clipSymmetry", clipSymmetryKnob);
    dryWetAttachment = std::make_unique<SliderAttachment> (apvts, "dryWet", dryWetKnob);
    // This attachment is made before step 29 styles the bloom knob.
    hysteresisBloomAttachment = std::make_unique<SliderAttachment> (apvts, "hysteresisBloom", hysteresisBloomKnob);

    // 29. Bloom and the delay modulation: their painting stays clipped.
    for (auto [knob, label, name, caption] : { std::tuple { &hysteresisBloomKnob, &hysteresisBloomLabel,
                                                            "Hysteresis Bloom", "Hysteresis Bloom" },
                                               std::tuple { &amplitudeLfoKnob, &amplitudeLfoLabel, "Amplitude",
                                                            "Fluctuation" } })
    {
        // These two knobs skip setupKnob, so setPaintingIsUnclipped is never called for them.
        // Their painting stays inside their bounds.
        knob->setName (name);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->getProperties().set ("knobType", 1);
        addAndMakeVisible (*knob);
        label->setText (caption, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, Palette::foregroundColour);
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
        // The amplitudeLfo attachment is created once, during the bloom pass of the loop, before
        // the second pass styles its own knob.
        if (knob == &hysteresisBloomKnob)
            amplitudeLfoAttachment = std::make_unique<SliderAttachment> (apvts, "amplitudeLfo", amplitudeLfoKnob);
    }

    // 30, 31. Shelves.
    lowShelfGainAttachment = std::make_unique<SliderAttachment> (apvts, "lowShelfGain", lowShelfKnob);
    highShelfGainAttachment = std::make_unique<SliderAttachment> (apvts, "highShelfGain", highShelfKnob);
    // Each position toggle shows "Pre Trans" (index 1) when its raw value is above 0.5 and "Post"
    // otherwise. Their handlers are assigned after the loop because they differ.
    for (auto [toggle, id] : { std::pair { &lowShelfPosToggle, "lowShelfPreTrans" },
                               std::pair { &highShelfPosToggle, "highShelfPreTrans" } })
    {
        toggle->setLabels ("Post", "Pre Trans");
        toggle->setSelectedIndex (rawIsOn (apvts.getRawParameterValue (id)), false);
        addAndMakeVisible (*toggle);
    }
    lowShelfPosToggle.onClick = [this] { onLowShelfPosChanged(); };
    highShelfPosToggle.onClick = [this] { onHighShelfPosChanged(); };

    // 32. Button and combo-box attachments.
    deltaMonitorAttachment = std::make_unique<ButtonAttachment> (apvts, "deltaMonitor", deltaButton);
    unityModeAttachment = std::make_unique<ButtonAttachment> (apvts, "unityMode", unityButton);
    compensateGainAttachment = std::make_unique<ButtonAttachment> (apvts, "compensateGain", compensateGainButton);
    invertPolarityAttachment = std::make_unique<ButtonAttachment> (apvts, "invertPolarity", polarityButton);
    lpfBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "lpfBypass", lpfBypassButton);
    hpfBypassAttachment = std::make_unique<ButtonAttachment> (apvts, "hpfBypass", hpfBypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, "bypass", masterBypassButton);
    loudnessMatchAttachment = std::make_unique<ButtonAttachment> (apvts, "loudnessMatch", autoLevelButton);
    clipPostOutputAttachment = std::make_unique<ButtonAttachment> (apvts, "clipPostOutput", clipOrderButton);
    // This is the only combo-box attachment. It drives lpfScaleBox through the item order fixed
    // above.
    lpfScaleAttachment = std::make_unique<ComboBoxAttachment> (apvts, "lpfScale", lpfScaleBox);
    tubeLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "tubeLink", tubeLinkButton);
    transLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "transLink", transLinkButton);
    expansionLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "expansionLink", expansionLinkButton);
    filterLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "filterLink", filterLinkButton);
    lpfLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "lpfLink", lpfLinkButton);
    clipLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "clipLink", clipLinkButton);
    lowShelfLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "lowShelfLink", lowShelfLinkButton);
    highShelfLinkAttachment = std::make_unique<ButtonAttachment> (apvts, "highShelfLink", highShelfLinkButton);
    bypassLinkedAttachment = std::make_unique<ButtonAttachment> (apvts, "bypassLinked", bypassLinkedButton);

    // 33-35. Raw values, the toggles' shown states and the choice limits.
    for (size_t i = 0; i < rawParameterValues.size(); ++i)
        rawParameterValues[i] = apvts.getRawParameterValue (rawParameterIds[i]);
    shownTransPattern = rawIsOn (raw (10));
    shownHpfTight = rawIsOn (raw (11));
    shownClipperPos = rawIsOn (raw (12));
    // The choice parameters are rounded to whole indices, e.g. a raw 1.9 gives 2. This
    // dereferences unchecked, so both ids must exist.
    shownOversample = juce::roundToInt (raw (13)->load());
    shownLpfScale = juce::roundToInt (raw (14)->load());
    // The sync calls run after the shown values above are set from the raw parameters, which they
    // rely on.
    syncTransPatternToggle();
    syncHpfTightToggle();
    syncClipperPosToggle();
    syncExpansionModeToggle();
    limitOversampleChoice();
    updateLpfScaleChoices();
    // The texture is built once here, after all controls exist.
    createNoiseTexture();

    // 36. Value and help popups.
    valuePopupLabel.setFont (customLookAndFeel.getLabelFont (valuePopupLabel).withHeight (12.0f));
    valuePopupLabel.setColour (juce::Label::textColourId, Palette::knobDefaultColour);
    valuePopupLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xe8101020));
    valuePopupLabel.setJustificationType (juce::Justification::centred);
    valuePopupLabel.setVisible (false);
    valuePopupLabel.setInterceptsMouseClicks (true, false);
    addChildComponent (valuePopupLabel);
    valuePopupLabel.addMouseListener (this, false);
    // The help popup's text and background are both transparent, and it takes no mouse events, so
    // it never blocks a control under it.
    helpPopupLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    helpPopupLabel.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
    helpPopupLabel.setJustificationType (juce::Justification::centred);
    helpPopupLabel.setVisible (false);
    helpPopupLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (helpPopupLabel);

    // 37.
    wireHelpTexts();

    // 38, 39. Displays and pop-overs.
    addAndMakeVisible (clipCharOverlay);
    clipCharOverlay.addMouseListener (this, false);
    addChildComponent (eqResponseOverlay);
    eqResponseOverlay.addMouseListener (this, false);
    // The dry/wet and clip-ceiling pop-overs are given the knob and label to present.
    dryWetOverlay.setContentComponents (&dryWetKnob, &dryWetLabel);
    dryWetOverlay.setVisible (false);
    addChildComponent (dryWetOverlay);
    clipCeilingOverlay.setContentComponents (&clipCeilingKnob, &clipCeilingLabel);
    clipCeilingOverlay.setVisible (false);
    addChildComponent (clipCeilingOverlay);

    // 40, 41.
    row2Button.setColour (juce::TextButton::buttonColourId, Palette::controlBackgroundColour);
    row2Button.setColour (juce::TextButton::textColourOffId, Palette::withAlphaFraction (Palette::foregroundColour, 0.6f));
    row2Button.onClick = [this] { onRow2Toggled(); };
    addAndMakeVisible (row2Button);
    // Like the knobs, these buttons may paint outside their bounds.
    for (auto* button : { &unityButton, &compensateGainButton, &polarityButton, &autoLevelButton, &lpfBypassButton,
                          &hpfBypassButton, &tubeBypassButton, &transBypassButton, &expansionBypassButton,
                          &clipBypassButton, &hysteresisBypassButton, &lowShelfBypassButton, &highShelfBypassButton,
                          &tubeLinkButton, &transLinkButton, &expansionLinkButton, &filterLinkButton, &lpfLinkButton,
                          &clipLinkButton, &lowShelfLinkButton, &highShelfLinkButton, &masterBypassButton,
                          &bypassLinkedButton, &clipOrderButton, &deltaButton, &savePresetButton, &loadPresetButton,
                          &abCopyButton, &undoButton, &redoButton, &helpButton, &row2Button })
        button->setPaintingIsUnclipped (true);

    // 42. The second row as the session left it.
    row2Expanded = processorRef.row2Expanded.load();
    row2Position = row2Target = row2Expanded ? 1.0f : 0.0f;
    row2Button.setButtonText (juce::String::fromUTF8 (row2Expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    updateRow2Visibility();

    // 43, 44. The editor hears hovering over every knob and most controls.
    for (auto* knob : allKnobs())
        knob->addMouseListener (this, true);
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &compensateGainButton, &unityButton, &autoLevelButton, &clipOrderButton, &deltaButton, &subLpfButton,
             &modelModeToggle, &masterBypassButton, &bypassLinkedButton, &polarityButton, &settingsButton,
             &undoButton, &redoButton, &savePresetButton, &loadPresetButton, &presetBox, &abToggle, &abCopyButton,
             &lowShelfPosToggle, &highShelfPosToggle, &hpfTightToggle, &transPatternToggle, &clipperPosToggle,
             &expansionModeToggle, &lpfScaleBox, &helpButton, &homeButton })
        control->addMouseListener (this, true);
    // Each lambda captures only its own knob, not the editor, and repaints that knob whenever its
    // value changes.
    for (auto* knob : allKnobs())
        knob->onValueChange = [knob] { knob->repaint(); };

    // 45, 46.
    addChildComponent (optionsPanel);
    addChildComponent (presetPanel);
    // The restore generation is noted before the first tick. The 33 ms timer then runs about 30
    // times a second.
    followedRestoreGeneration = processorRef.currentRestoreGeneration();
    startTimer (33);

    // 47. Size limits, corner resizers and the stored size.
    applySizeLimits (row2Expanded ? EditorDesign::fullHeight : EditorDesign::compactHeight);
    setConstrainer (&constrainer);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
    setResizable (true, true);
    // The stored scale is clamped and turned into a fraction, e.g. 150 gives 1.5. Width and height
    // are then that fraction of the design size, rounded.
    const float percent = (float) clampedScalePercent (processorRef.editorScale.load()) * 0.01f;
    setSize (juce::roundToInt (percent * (float) EditorDesign::width),
             juce::roundToInt (percent * (float) (row2Expanded ? EditorDesign::fullHeight : EditorDesign::compactHeight)));
    // The flag is cleared only after setSize, so whatever reads it sees the constructor's own
    // resize while it is still set.
    applyingStoredSize = false;
}

// The tear-down mirrors construction. First everything that could call in, such as dialogs,
// rendering, the timer, panels and lambdas, is stopped. Then the attachments go, and only then the
// look-and-feel links.
TessivarEditor::~TessivarEditor()
{
    // Dialogs, call-outs and open lists first: they hold pointers into the
    // editor and would otherwise outlive it.
    closeOpenDialogs();

    // Detaching first stops OpenGL rendering into the editor before the editor is hidden and its
    // parts are torn down.
    openGLContext.detach();
    setVisible (false);
    // With the timer stopped, no tick can run against a half-destroyed editor.
    stopTimer();

    // Each panel is dismissed before its callback is emptied. After that, nothing later can reach
    // the editor through the panels.
    optionsPanel.dismiss();
    optionsPanel.setOnDismiss ({});
    presetPanel.dismiss();
    presetPanel.setOnDismiss ({});

    // Every lambda set in the constructor captures this and is cleared here. The link and bypass
    // buttons carry no lambdas and need none cleared.
    clipOrderButton.onClick = nullptr;
    for (auto* toggle : { &expansionModeToggle, &hpfTightToggle, &clipperPosToggle, &transPatternToggle, &abToggle })
        toggle->onClick = nullptr;
    savePresetButton.onClick = nullptr;
    loadPresetButton.onClick = nullptr;
    modelModeToggle.onOptionClicked = nullptr;
    for (auto* button : { &settingsButton, &undoButton, &redoButton, &abCopyButton, &helpButton })
        button->onClick = nullptr;
    presetBox.onChange = nullptr;
    lowShelfPosToggle.onClick = nullptr;
    highShelfPosToggle.onClick = nullptr;
    row2Button.onClick = nullptr;
    for (auto* knob : allKnobs())
        knob->onValueChange = nullptr;

    // Every attachment goes before any control.
    for (auto* attachment : { &inputTrimAttachment, &tubeDriveAttachment, &transToleranceAttachment,
                              &lpfResonanceAttachment, &hpfResonanceAttachment, &hysteresisAttachment,
                              &dryWetAttachment, &outputTrimAttachment, &analogClipCeilAttachment,
                              &analogClipCharAttachment, &analogExpansionAttachment, &analogClipToneAttachment,
                              &hysteresisBloomAttachment, &clipSymmetryAttachment, &amplitudeLfoAttachment,
                              &lowShelfGainAttachment, &highShelfGainAttachment })
        attachment->reset();
    // The button attachments are reset while their buttons still exist, just like the slider ones
    // above.
    for (auto* attachment : { &unityModeAttachment, &compensateGainAttachment, &invertPolarityAttachment,
                              &lpfBypassAttachment, &hpfBypassAttachment, &loudnessMatchAttachment,
                              &deltaMonitorAttachment, &clipPostOutputAttachment })
        attachment->reset();
    // The combo-box attachment goes here, while lpfScaleBox still exists.
    lpfScaleAttachment.reset();
    // The last group covers the link, master bypass and section bypass attachments, all reset
    // before any control is destroyed.
    for (auto* attachment : { &tubeLinkAttachment, &transLinkAttachment, &expansionLinkAttachment,
                              &filterLinkAttachment, &lpfLinkAttachment, &clipLinkAttachment, &lowShelfLinkAttachment,
                              &highShelfLinkAttachment, &bypassLinkedAttachment, &bypassAttachment,
                              &tubeBypassAttachment, &transBypassAttachment, &expansionBypassAttachment,
                              &clipBypassAttachment, &hysteresisBypassAttachment, &lowShelfBypassAttachment,
                              &highShelfBypassAttachment })
        attachment->reset();

    // The look-and-feel drops its pointer to the editor before it is detached.
    customLookAndFeel.setEditor (nullptr);
    // Every child drops its look-and-feel before the editor does, going backwards over the
    // children.
    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent (i)->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    // The look-and-feel is separated from any desktop windows it still styles.
    customLookAndFeel.detachFromDesktopWindows();
}

// This runs at the start of the destructor. Each step empties the editor of modal state while its
// members are still whole.
void TessivarEditor::closeOpenDialogs()
{
    // Lists of the two combo boxes, then every dialog or call-out the editor
    // registered that is still open: leaving a modal state runs its callback
    // now, while the editor is whole, instead of after it is gone.
    presetBox.hidePopup();
    // Hiding both lists first means no open list can pick an item after the editor is gone.
    lpfScaleBox.hidePopup();
    // getComponent returns null for a dialog that is already deleted, so such an entry is skipped.
    for (auto& dialog : openDialogs)
        if (auto* component = dialog.getComponent())
        {
            // With false, any modal dialog counts, not only the foremost one. Exiting with 0 runs
            // the dialog's callback now.
            if (component->isCurrentlyModal (false))
                component->exitModalState (0);
            component->setVisible (false);
        }
    // The list is emptied so later code cannot reach the closed dialogs.
    openDialogs.clear();
    // The loop runs backwards because exiting a modal state can take the component out of the
    // manager's list. Only modal components inside the editor are closed.
    for (int i = juce::ModalComponentManager::getInstance()->getNumModalComponents(); --i >= 0;)
        if (auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (i))
            if (isParentOf (modal))
                modal->exitModalState (0);
}

// These are the 17 rotary controls. The constructor uses the list to add listeners and repaint
// lambdas, and the destructor uses it to clear the lambdas.
juce::Array<juce::Slider*> TessivarEditor::allKnobs()
{
    return { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
             &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob, &outputTrimKnob,
             &clipCharacterKnob, &clipCeilingKnob, &clipDriveKnob, &clipSymmetryKnob, &dryWetKnob, &lowShelfKnob,
             &highShelfKnob };
}

// The knob's name and its label text are the same caption. The knob has no text box, and it paints
// unclipped.
void TessivarEditor::setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption)
{
    knob.setName (caption);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setPaintingIsUnclipped (true);
    addAndMakeVisible (knob);
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::foregroundColour);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

// A toggle uses the bypass colour when on if bypassStyle is set, and the accent colour otherwise.
// The on text is white either way.
void TessivarEditor::setupToggleButton (juce::TextButton& button, bool bypassStyle)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, Palette::buttonColour);
    button.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    button.setColour (juce::TextButton::buttonOnColourId, bypassStyle ? Palette::bypassColour : Palette::accentColour);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (button);
}

void TessivarEditor::setupTextButton (juce::TextButton& button)
{
    setupToggleButton (button, false);
}

// A link button is a plain toggle with fixed text and a fixed tooltip.
void TessivarEditor::setupLinkButton (juce::TextButton& button)
{
    setupToggleButton (button, false);
    button.setButtonText ("Link");
    button.setTooltip ("Link to Master Bypass");
}

// Panel buttons are not made toggles. They keep whatever click behaviour they had and only get the
// panel colours.
void TessivarEditor::setupPanelButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::controlBackgroundColour);
    button.setColour (juce::TextButton::textColourOffId, Palette::foregroundColour);
    addAndMakeVisible (button);
}

// Level texts are styled like the peak texts, but they take no mouse listener.
void TessivarEditor::setupLevelLabel (juce::Label& label)
{
    label.setText ("-inf dB", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::accentColour);
    label.setFont (customLookAndFeel.getLabelFont (label).withHeight (13.0f));
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

// The global qualifier calls the free function. Without it, the name would resolve to this member
// and the call would recurse.
void TessivarEditor::createNoiseTexture()
{
    noiseTexture = ::createNoiseTexture();
}

// Each help text is looked up by key. The "peakMeter" key serves all three parts of the peak
// display.
void TessivarEditor::wireHelpTexts()
{
    const auto texts = getHelpTexts();
    // Knob texts go to knobHelpTexts. The keys match the parameter ids, except that the Clip Drive
    // knob takes analogClipTone.
    bindHelpTexts (texts,
                   { { "inputTrim", &inputTrimKnob }, { "tubeDrive", &tubeDriveKnob },
                     { "transTolerance", &transToleranceKnob }, { "analogExpansion", &analogExpansionKnob },
                     { "hysteresis", &hysteresisKnob }, { "hysteresisBloom", &hysteresisBloomKnob },
                     { "lpfResonance", &lpfResonanceKnob }, { "hpfResonance", &hpfResonanceKnob },
                     { "analogClipChar", &clipCharacterKnob }, { "analogClipTone", &clipDriveKnob },
                     { "analogClipCeil", &clipCeilingKnob }, { "clipSymmetry", &clipSymmetryKnob },
                     { "dryWet", &dryWetKnob }, { "outputTrim", &outputTrimKnob },
                     { "amplitudeLfo", &amplitudeLfoKnob }, { "lowShelfGain", &lowShelfKnob },
                     { "highShelfGain", &highShelfKnob } },
                   knobHelpTexts);
    // Texts for buttons, toggles, displays and boxes go to controlHelpTexts.
    bindHelpTexts (texts,
                   { { "compensateGain", &compensateGainButton }, { "unityMode", &unityButton },
                     { "loudnessMatch", &autoLevelButton }, { "clipPostOutput", &clipOrderButton },
                     { "deltaMonitor", &deltaButton }, { "hystSubLPF", &subLpfButton },
                     { "oversample", &oversampleButton }, { "rmsMeter", &rmsMeter },
                     { "peakMeter", &inputPeakLabel }, { "peakMeter", &outputPeakLabel },
                     { "peakMeter", &peakMeterHitArea }, { "eqResponse", &eqResponseOverlay },
                     { "clipCharOverlay", &clipCharOverlay }, { "undo", &undoButton }, { "redo", &redoButton },
                     { "presetSave", &savePresetButton }, { "presetLoad", &loadPresetButton },
                     { "factoryPreset", &presetBox }, { "presetAB", &abToggle }, { "presetCopy", &abCopyButton },
                     { "modelMode", &modelModeToggle }, { "masterBypass", &masterBypassButton },
                     { "bypassLinked", &bypassLinkedButton }, { "invertPolarity", &polarityButton },
                     { "settings", &settingsButton }, { "helpToggle", &helpButton }, { "home", &homeButton },
                     { "lowShelfPreTrans", &lowShelfPosToggle }, { "highShelfPreTrans", &highShelfPosToggle },
                     { "hpfTight", &hpfTightToggle }, { "transPattern", &transPatternToggle },
                     { "clipperPos", &clipperPosToggle }, { "analogExpansionMS", &expansionModeToggle },
                     { "lpfScale", &lpfScaleBox } },
                   controlHelpTexts);
}

// The preference is stored even when the display offers no GLX, so it remains in place, while this
// display keeps the software renderer.
void TessivarEditor::setOpenGLEnabled (bool on)
{
    processorRef.useOpenGL.exchange (on);
    // The context is attached only when asked for and offered. In every other case it is detached,
    // which covers turning OpenGL off.
    const bool attach = on && displayOffersGlx();
    customLookAndFeel.setUsingOpenGL (attach);
    if (attach)
        openGLContext.attachTo (*this);
    else
        openGLContext.detach();
}
