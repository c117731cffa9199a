/*
 * Gives tests direct access to TessivarEditor's private controls and flags through static
 * functions, each taking the editor by reference. Several functions return tables that tie
 * parameter IDs, member names, labels and expected texts to the editor's components, so a test can
 * loop over a table instead of naming each member. Every pointer or reference handed out points
 * into the editor that was passed in and is valid only while that editor lives. No state is kept
 * here, so the calls can be made in any order.
 */
#pragma once

// Reaches the editor's members for the tests (the editor befriends this one
// struct, so every test file shares this definition).

#include "editor/TessivarEditor.h"

#include <vector>

// Reaches the editor's members for the tests.
struct TessivarEditorProbe
{
    // Tells a test which attachment class a control should have, so it knows what to cast the
    // plain Component pointer to.
    enum class Kind { slider, button, comboBox };
    // One parameter-to-control pairing; control is the address of a member of the editor passed to
    // attachedControls.
    struct Binding
    {
        const char* parameterId;
        Kind kind;
        juce::Component* control;
    };

    // Lists the controls expected to be attached to a parameter, with the parameter ID first.
    // lpfScale is the one comboBox entry, and the slide toggles reached by toggle() are not in
    // this list.
    static std::vector<Binding> attachedControls (TessivarEditor& e)
    {
        return {
            { "inputTrim", Kind::slider, &e.inputTrimKnob },
            { "tubeDrive", Kind::slider, &e.tubeDriveKnob },
            { "transTolerance", Kind::slider, &e.transToleranceKnob },
            { "lpfResonance", Kind::slider, &e.lpfResonanceKnob },
            { "hpfResonance", Kind::slider, &e.hpfResonanceKnob },
            { "hysteresis", Kind::slider, &e.hysteresisKnob },
            { "dryWet", Kind::slider, &e.dryWetKnob },
            { "outputTrim", Kind::slider, &e.outputTrimKnob },
            { "analogClipCeil", Kind::slider, &e.clipCeilingKnob },
            { "analogClipChar", Kind::slider, &e.clipCharacterKnob },
            { "analogExpansion", Kind::slider, &e.analogExpansionKnob },
            { "analogClipTone", Kind::slider, &e.clipDriveKnob },
            { "hysteresisBloom", Kind::slider, &e.hysteresisBloomKnob },
            { "clipSymmetry", Kind::slider, &e.clipSymmetryKnob },
            { "amplitudeLfo", Kind::slider, &e.amplitudeLfoKnob },
            { "lowShelfGain", Kind::slider, &e.lowShelfKnob },
            { "highShelfGain", Kind::slider, &e.highShelfKnob },
            { "unityMode", Kind::button, &e.unityButton },
            { "compensateGain", Kind::button, &e.compensateGainButton },
            { "invertPolarity", Kind::button, &e.polarityButton },
            { "lpfBypass", Kind::button, &e.lpfBypassButton },
            { "hpfBypass", Kind::button, &e.hpfBypassButton },
            { "loudnessMatch", Kind::button, &e.autoLevelButton },
            { "deltaMonitor", Kind::button, &e.deltaButton },
            { "clipPostOutput", Kind::button, &e.clipOrderButton },
            { "lpfScale", Kind::comboBox, &e.lpfScaleBox },
            { "tubeLink", Kind::button, &e.tubeLinkButton },
            { "transLink", Kind::button, &e.transLinkButton },
            { "expansionLink", Kind::button, &e.expansionLinkButton },
            { "filterLink", Kind::button, &e.filterLinkButton },
            { "lpfLink", Kind::button, &e.lpfLinkButton },
            { "clipLink", Kind::button, &e.clipLinkButton },
            { "lowShelfLink", Kind::button, &e.lowShelfLinkButton },
            { "highShelfLink", Kind::button, &e.highShelfLinkButton },
            { "bypassLinked", Kind::button, &e.bypassLinkedButton },
            { "bypass", Kind::button, &e.masterBypassButton },
            { "tubeBypass", Kind::button, &e.tubeBypassButton },
            { "transBypass", Kind::button, &e.transBypassButton },
            { "expansionBypass", Kind::button, &e.expansionBypassButton },
            { "clipBypass", Kind::button, &e.clipBypassButton },
            { "hysteresisBypass", Kind::button, &e.hysteresisBypassButton },
            { "lowShelfBypass", Kind::button, &e.lowShelfBypassButton },
            { "highShelfBypass", Kind::button, &e.highShelfBypassButton },
        };
    }

    // Expected facts for one knob and its label, used to check the names and captions the editor
    // sets.
    struct KnobFacts
    {
        juce::Slider* knob;
        juce::Label* label;
        // name and caption are equal for every entry except the amplitude LFO knob, whose caption
        // is Fluctuation.
        const char* name;
        const char* caption;
        int knobType;   // 0: not set
    };
    // Covers the knobs with a label; dryWet and clipCeiling carry a knobType of 0.
    static std::vector<KnobFacts> knobs (TessivarEditor& e)
    {
        return {
            { &e.inputTrimKnob, &e.inputTrimLabel, "Input Trim", "Input Trim", 2 },
            { &e.tubeDriveKnob, &e.tubeDriveLabel, "Tube Drive", "Tube Drive", 1 },
            { &e.transToleranceKnob, &e.transToleranceLabel, "Transformer Tolerance", "Transformer Tolerance", 1 },
            { &e.lpfResonanceKnob, &e.lpfResonanceLabel, "LPF", "LPF", 1 },
            { &e.hpfResonanceKnob, &e.hpfResonanceLabel, "HPF", "HPF", 1 },
            { &e.hysteresisKnob, &e.hysteresisLabel, "Core Hysteresis", "Core Hysteresis", 1 },
            { &e.outputTrimKnob, &e.outputTrimLabel, "Output Trim", "Output Trim", 2 },
            { &e.hysteresisBloomKnob, &e.hysteresisBloomLabel, "Hysteresis Bloom", "Hysteresis Bloom", 1 },
            { &e.analogExpansionKnob, &e.analogExpansionLabel, "Analog Expansion", "Analog Expansion", 1 },
            { &e.dryWetKnob, &e.dryWetLabel, "Dry/Wet", "Dry/Wet", 0 },
            { &e.clipCeilingKnob, &e.clipCeilingLabel, "Clip Ceiling", "Clip Ceiling", 0 },
            { &e.clipDriveKnob, &e.clipDriveLabel, "Clip Drive", "Clip Drive", 1 },
            { &e.clipCharacterKnob, &e.clipCharacterLabel, "Clip Character", "Clip Character", 1 },
            { &e.clipSymmetryKnob, &e.clipSymmetryLabel, "Clip Symmetry", "Clip Symmetry", 1 },
            { &e.amplitudeLfoKnob, &e.amplitudeLfoLabel, "Amplitude", "Fluctuation", 1 },
            { &e.lowShelfKnob, &e.lowShelfLabel, "Low Shelf", "Low Shelf", 2 },
            { &e.highShelfKnob, &e.highShelfLabel, "High Shelf", "High Shelf", 2 },
        };
    }

    // Maps a parameter ID to its slide toggle by exact string compare, tried in the order written.
    static SlideToggle& toggle (TessivarEditor& e, const juce::String& id)
    {
        if (id == "hpfTight") return e.hpfTightToggle;
        if (id == "clipperPos") return e.clipperPosToggle;
        if (id == "analogExpansionMS") return e.expansionModeToggle;
        if (id == "transPattern") return e.transPatternToggle;
        if (id == "lowShelfPreTrans") return e.lowShelfPosToggle;
        // Reached by any ID not matched above, so an unknown or misspelled ID silently yields the
        // high shelf position toggle rather than failing.
        return e.highShelfPosToggle;
    }

    static SlideToggle& modelModeToggle (TessivarEditor& e) { return e.modelModeToggle; }
    // Returns the mode values the editor keeps in these members, as they stand at the moment of
    // the call.
    static int lastProfessionalMode (TessivarEditor& e) { return e.lastProfessionalMode; }
    static int lastHybridMode (TessivarEditor& e) { return e.lastHybridMode; }
    static juce::TextButton& clipOrderButton (TessivarEditor& e) { return e.clipOrderButton; }
    static juce::TextButton& oversampleButton (TessivarEditor& e) { return e.oversampleButton; }
    static juce::TextButton& row2Button (TessivarEditor& e) { return e.row2Button; }
    static juce::ComboBox& lpfScaleBox (TessivarEditor& e) { return e.lpfScaleBox; }
    // The preset box itself, for tests that read or choose its items.
    static juce::ComboBox& presetBox (TessivarEditor& e) { return e.presetBox; }
    // The id of the preset box entry with this text; 0 when there is none.
    static int presetBoxIdOf (TessivarEditor& e, const juce::String& text)
    {
        // Searches by item index and returns the item's id, because a ComboBox's ids are set by
        // its owner and need not follow the index.
        for (int i = 0; i < e.presetBox.getNumItems(); ++i)
            if (e.presetBox.getItemText (i) == text)
                return e.presetBox.getItemId (i);
        // JUCE ComboBox item ids are non-zero, so 0 cannot be mistaken for a real entry.
        return 0;
    }
    static OptionsPanel& optionsPanel (TessivarEditor& e) { return e.optionsPanel; }
    static OptionsPanel& presetPanel (TessivarEditor& e) { return e.presetPanel; }
    static juce::TextButton& settingsButton (TessivarEditor& e) { return e.settingsButton; }
    static juce::TextButton& helpButton (TessivarEditor& e) { return e.helpButton; }
    // Dereferences resizer without checking it, so a test may call this only once the editor has
    // created its resize corner.
    static juce::Component& resizeCorner (TessivarEditor& e) { return *e.resizer; }
    static juce::TextButton& subLpfButton (TessivarEditor& e) { return e.subLpfButton; }
    static juce::Slider& analogExpansionKnob (TessivarEditor& e) { return e.analogExpansionKnob; }
    static juce::Label& valuePopupLabel (TessivarEditor& e) { return e.valuePopupLabel; }
    // Writes hoveredKnob directly, letting a test set the hovered knob without sending mouse
    // events.
    static void hover (TessivarEditor& e, juce::Slider* knob) { e.hoveredKnob = knob; }
    static juce::Slider* hoveredKnob (TessivarEditor& e) { return e.hoveredKnob; }
    static juce::Component* lastHovered (TessivarEditor& e) { return e.lastHoveredComponent; }
    static juce::Component& peakMeterHitArea (TessivarEditor& e) { return e.peakMeterHitArea; }
    static bool row2Expanded (TessivarEditor& e) { return e.row2Expanded; }
    static bool row2Animating (TessivarEditor& e) { return e.row2Animating; }
    static size_t knobHelpCount (TessivarEditor& e) { return e.knobHelpTexts.size(); }
    static size_t controlHelpCount (TessivarEditor& e) { return e.controlHelpTexts.size(); }
    static bool backgroundDirty (TessivarEditor& e) { return e.backgroundDirty; }
    // Returns the image's pixel address, so a test can compare two calls to see whether the
    // background image was replaced.
    static const void* backgroundPixels (TessivarEditor& e) { return e.backgroundImage.getPixelData(); }
    // Points into the editor's own peak array, so the values change as the editor updates them.
    static const float* shownPeaks (TessivarEditor& e) { return e.shownPeaks; }
    static juce::Rectangle<int> peakMeterArea (TessivarEditor& e) { return e.peakMeterArea; }
    static juce::Slider& tubeDriveKnob (TessivarEditor& e) { return e.tubeDriveKnob; }
    // Second-row knobs, each followed by its label, plus the two overlays, for checking what shows
    // and hides as row 2 expands or collapses.
    static std::vector<juce::Component*> row2Components (TessivarEditor& e)
    {
        return { &e.analogExpansionKnob, &e.analogExpansionLabel, &e.amplitudeLfoKnob, &e.amplitudeLfoLabel,
                 &e.hysteresisKnob, &e.hysteresisLabel, &e.hysteresisBloomKnob, &e.hysteresisBloomLabel,
                 &e.clipCharacterKnob, &e.clipCharacterLabel, &e.clipSymmetryKnob, &e.clipSymmetryLabel,
                 &e.eqResponseOverlay, &e.clipCharOverlay };
    }
    // Expected button captions. deltaButton is paired with nullptr, so a caller must test for null
    // before comparing text.
    static std::vector<std::pair<juce::TextButton*, const char*>> buttonTexts (TessivarEditor& e)
    {
        return { { &e.unityButton, "Unity" },          { &e.compensateGainButton, "Compensate Gain" },
                 { &e.autoLevelButton, "AUTO LEVEL" }, { &e.bypassLinkedButton, "Bypass Linked" },
                 { &e.abCopyButton, "A > B" },          { &e.helpButton, "?" },
                 { &e.subLpfButton, "Sub LPF" },        { &e.tubeBypassButton, "Bypass" },
                 { &e.clipLinkButton, "Link" },         { &e.deltaButton, nullptr } };
    }
    // Section buttons expected to be hidden, set against visibleSectionButtons below.
    static std::vector<juce::Component*> hiddenSectionButtons (TessivarEditor& e)
    {
        return { &e.expansionBypassButton, &e.hysteresisBypassButton, &e.expansionLinkButton };
    }
    static std::vector<juce::Component*> visibleSectionButtons (TessivarEditor& e)
    {
        // Bypass and link buttons of the sections expected on screen.
        return { &e.tubeBypassButton, &e.transBypassButton, &e.clipBypassButton, &e.lowShelfBypassButton,
                 &e.highShelfBypassButton, &e.lpfBypassButton, &e.hpfBypassButton, &e.tubeLinkButton,
                 &e.transLinkButton, &e.filterLinkButton, &e.lpfLinkButton, &e.clipLinkButton,
                 &e.lowShelfLinkButton, &e.highShelfLinkButton };
    }

    // A control by its member name, for tables of clicks; nullptr for a name
    // the table does not know.
    static juce::Component* named (TessivarEditor& e, const juce::String& name)
    {
        // Keyed by each member's own name. Not every control appears, for example lpfScaleBox and
        // several knobs are absent, and a name outside the table gives nullptr.
        const std::pair<const char*, juce::Component*> controls[] {
            { "unityButton", &e.unityButton },
            { "compensateGainButton", &e.compensateGainButton },
            { "polarityButton", &e.polarityButton },
            { "autoLevelButton", &e.autoLevelButton },
            { "deltaButton", &e.deltaButton },
            { "clipOrderButton", &e.clipOrderButton },
            { "lpfBypassButton", &e.lpfBypassButton },
            { "hpfBypassButton", &e.hpfBypassButton },
            { "tubeBypassButton", &e.tubeBypassButton },
            { "transBypassButton", &e.transBypassButton },
            { "clipBypassButton", &e.clipBypassButton },
            { "lowShelfBypassButton", &e.lowShelfBypassButton },
            { "highShelfBypassButton", &e.highShelfBypassButton },
            { "tubeLinkButton", &e.tubeLinkButton },
            { "transLinkButton", &e.transLinkButton },
            { "filterLinkButton", &e.filterLinkButton },
            { "lpfLinkButton", &e.lpfLinkButton },
            { "clipLinkButton", &e.clipLinkButton },
            { "lowShelfLinkButton", &e.lowShelfLinkButton },
            { "highShelfLinkButton", &e.highShelfLinkButton },
            { "bypassLinkedButton", &e.bypassLinkedButton },
            { "masterBypassButton", &e.masterBypassButton },
            { "hpfTightToggle", &e.hpfTightToggle },
            { "clipperPosToggle", &e.clipperPosToggle },
            { "expansionModeToggle", &e.expansionModeToggle },
            { "transPatternToggle", &e.transPatternToggle },
            { "lowShelfPosToggle", &e.lowShelfPosToggle },
            { "highShelfPosToggle", &e.highShelfPosToggle },
            { "subLpfButton", &e.subLpfButton },
            { "oversampleButton", &e.oversampleButton },
            { "modelModeToggle", &e.modelModeToggle },
            { "abToggle", &e.abToggle },
            { "abCopyButton", &e.abCopyButton },
            { "savePresetButton", &e.savePresetButton },
            { "loadPresetButton", &e.loadPresetButton },
            { "undoButton", &e.undoButton },
            { "redoButton", &e.redoButton },
            { "helpButton", &e.helpButton },
            { "homeButton", &e.homeButton },
            { "settingsButton", &e.settingsButton },
            { "row2Button", &e.row2Button },
            { "presetBox", &e.presetBox },
            { "valuePopupLabel", &e.valuePopupLabel },
            { "clipDriveKnob", &e.clipDriveKnob },
            { "tubeDriveKnob", &e.tubeDriveKnob },
            { "inputTrimKnob", &e.inputTrimKnob },
            { "outputTrimKnob", &e.outputTrimKnob },
            { "lowShelfKnob", &e.lowShelfKnob },
            { "dryWetKnob", &e.dryWetKnob },
            { "clipCeilingKnob", &e.clipCeilingKnob },
            { "analogExpansionKnob", &e.analogExpansionKnob },
            { "amplitudeLfoKnob", &e.amplitudeLfoKnob },
            { "hysteresisKnob", &e.hysteresisKnob },
            { "hysteresisBloomKnob", &e.hysteresisBloomKnob },
            { "clipCharacterKnob", &e.clipCharacterKnob },
            { "clipSymmetryKnob", &e.clipSymmetryKnob },
        };
        // A linear scan with an exact, case-sensitive compare; the first matching name wins.
        for (const auto& [controlName, control] : controls)
            if (name == controlName)
                return control;
        return nullptr;
    }
    // Reads the options flag, without side effects, as the editor holds it at the time of the
    // call.
    static bool optionsOpen (TessivarEditor& e) { return e.optionsOpen; }
    static bool clipOverlayOpen (TessivarEditor& e) { return e.clipOverlayOpen; }
    // The undo and A > B copy flash counters, copied out as ints at the moment of the call.
    static int undoFlash (TessivarEditor& e) { return e.undoFlash; }
    static int abCopyFlash (TessivarEditor& e) { return e.abCopyFlash; }
    // Reads the editor's own help flag, which is distinct from the processor's helpMode setting.
    static bool helpMode (TessivarEditor& e) { return e.helpMode; }
    static juce::Label& helpPopupLabel (TessivarEditor& e) { return e.helpPopupLabel; }
};
