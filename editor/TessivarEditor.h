#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "editor/displays/ClipCharOverlay.h"
#include "editor/displays/DryWetOverlay.h"
#include "editor/displays/EQResponseOverlay.h"
#include "editor/entry/UserEdit.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/modes/ModelModeRules.h"
#include "editor/painting/EditorBackground.h"
#include "editor/painting/HelpPopupPainter.h"
#include "editor/painting/KnobRings.h"
#include "editor/widgets/OptionsPanel.h"
#include "editor/widgets/RmsMeter.h"
#include "editor/widgets/SlideToggle.h"

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class TessivarProcessor;
struct EditorLayout;

// The plug-in's editor window: knobs, buttons, slide toggles, meters, the
// two displays, the options and preset panels, laid out on a 1078-unit
// design width and scaled between 75 % and 150 %. It keeps a reference to
// the processor, binds 43 controls to parameters through attachments, drives
// the others through its callbacks, and polls the processor every 33 ms.
// Its methods are split into files by topic (construction, layout, timer,
// callbacks, painting); this header lists every member.
class TessivarEditor : public juce::AudioProcessorEditor,
                       public juce::Timer
{
public:
    explicit TessivarEditor (TessivarProcessor&);
    ~TessivarEditor() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Layout and sizing.
    void setRow2Expanded (bool expanded);
    void updateRow2Visibility();
    void applySizeLimits (int designHeight);
    void syncHpfTightToggle();
    void syncExpansionModeToggle();
    void syncClipperPosToggle();
    void syncTransPatternToggle();
    void updateLpfScaleChoices();
    void limitOversampleChoice();

    // Renderer: the OpenGL context is attached only where the display offers
    // GLX; elsewhere the software renderer paints whatever the setting says.
    void setOpenGLEnabled (bool on);
    bool isOpenGLAttached() const noexcept { return openGLContext.isAttached(); }

    // Timer helpers used by construction.
    void refreshPresetBox();
    void updateAbControls();
    static juce::String formatLevelText (float gain);
    static void decayPeakHold (float& hold, float reading) noexcept;
    // A flash of 10 ticks on the undo and redo buttons: the accent fill while
    // the counter runs, the control background when it reaches 0.
    static void tickFlashCounter (int& counter, juce::TextButton& button);
    // The LPF and HPF bypass buttons: the button colours while the master
    // and the filter are on, the bypass colours otherwise.
    static void updateBypassButtonColours (bool masterOn, juce::TextButton& button, bool filterOn);
    // A section bypass button: its off state shows the bypass colour too
    // while its section is out by the master bypass.
    static void updateToggleButtonColours (bool shownBypassed, juce::TextButton& button);
    // The oversampling button's text and colours for the choice in force.
    void updateOversampleButton();

    // Pop-overs and popups, once per tick: the two knob panels open and
    // close, the value popup and the help popup fade in and out.
    void advancePopups();
    // The value popup's text, colour and place for the hovered knob.
    void updateValuePopup();
    // The preset box lets the pointer through to the editor, so it has no
    // enter or exit of its own: its help follows the editor's own pointer
    // position (in the editor's coordinates) instead.
    void followPointerOverPresetBox (juce::Point<float> position);

    // Callback handlers.
    void onClipOrderClicked();
    void onExpansionModeChanged();
    void onHpfTightChanged();
    void onClipperPosChanged();
    void onTransPatternChanged();
    void onLowShelfPosChanged();
    void onHighShelfPosChanged();
    void onAbSlotChanged();
    void onAbCopyClicked();
    void onSavePresetClicked();
    void onLoadPresetClicked();
    void onUndoClicked();
    void onRedoClicked();
    void onHelpToggled();
    void onHomeClicked();
    void onSettingsClicked();
    void onRow2Toggled();
    void onModelModeToggleChanged (int segment);
    void onPresetBoxChanged();
    void onPresetSelected();
    void onOptionsPanelClosed();

    // Menus, dialogs and what a press or double-click does.
    void buildOptionsMenu();
    void buildPresetMenu();
    void togglePresetPanel();
    void setWindowScale (int percent);
    void showAboutBox();
    void toggleKnobMute (juce::Slider& knob, std::atomic<bool>& flag);
    // The knob under the pointer, whose value the popup shows; the popup
    // and the knob's pop-over come to the front.
    void setHoveredKnob (juce::Slider* knob);
    // After a preset or a host state replaced the settings, the open window
    // takes the stored second row, size and help mode.
    void followStoredSettings();

    // Which oversampling choice the button shows: the parameter's, capped to
    // what the processor can run at its current rate.
    int shownOversampleChoice() const;

private:
    friend struct TessivarEditorProbe;
    friend struct EditorTimerProbe;
    friend struct TessivarEditorPopupsProbe;

    void setupKnob (juce::Slider&, juce::Label&, const juce::String& caption);
    void setupToggleButton (juce::TextButton&, bool bypassStyle);
    void setupTextButton (juce::TextButton&);
    void setupLinkButton (juce::TextButton&);
    void setupPanelButton (juce::TextButton&);
    void setupLevelLabel (juce::Label&);
    void createNoiseTexture();
    void wireHelpTexts();
    void flipToggleParameter (const char* parameterId);
    std::atomic<float>* raw (int index) const noexcept { return rawParameterValues[(size_t) index]; }
    void applyLayout (const EditorLayout&);
    float row2VisibleFraction() const noexcept;
    void stepRow2Animation();
    juce::Array<juce::Slider*> allKnobs();

    TessivarProcessor& processorRef;
    // Each edit made with a control is an undo step of its own.
    UserEdit::UndoStepPerGesture undoStepPerGesture;
    CustomLookAndFeel customLookAndFeel;
    juce::OpenGLContext openGLContext;

    juce::Slider inputTrimKnob, tubeDriveKnob, transToleranceKnob, lpfResonanceKnob, hpfResonanceKnob, hysteresisKnob,
        outputTrimKnob, hysteresisBloomKnob;
    juce::Label hysteresisBloomLabel, inputTrimLabel, tubeDriveLabel, transToleranceLabel, lpfResonanceLabel,
        hpfResonanceLabel, hysteresisLabel, outputTrimLabel;
    juce::Slider analogExpansionKnob;
    juce::Label analogExpansionLabel;
    juce::TextButton unityButton { "Unity" }, compensateGainButton { "Compensate Gain" }, polarityButton { "" };
    juce::Label inputCaptionLabel, outputCaptionLabel;
    juce::TextButton autoLevelButton { "AUTO LEVEL" };
    juce::TextButton lpfBypassButton { "Bypass" }, hpfBypassButton { "Bypass" }, tubeBypassButton { "Bypass" },
        transBypassButton { "Bypass" }, expansionBypassButton { "Bypass" }, clipBypassButton { "Bypass" },
        hysteresisBypassButton { "Bypass" }, lowShelfBypassButton { "Bypass" }, highShelfBypassButton { "Bypass" };
    juce::TextButton tubeLinkButton { "Link" }, transLinkButton { "Link" }, expansionLinkButton { "Link" },
        filterLinkButton { "Link" }, lpfLinkButton { "Link" }, clipLinkButton { "Link" }, lowShelfLinkButton { "Link" },
        highShelfLinkButton { "Link" };
    juce::TextButton masterBypassButton { "" }, bypassLinkedButton { "Bypass Linked" };
    SlideToggle hpfTightToggle;
    juce::TextButton clipOrderButton { "OUT > CLIP" };
    SlideToggle clipperPosToggle, expansionModeToggle, transPatternToggle;
    juce::Slider dryWetKnob;
    juce::Label dryWetLabel;
    juce::TextButton deltaButton { juce::String::fromUTF8 ("\xce\x94 Delta") };
    SlideToggle abToggle;
    juce::TextButton savePresetButton { "" }, loadPresetButton { "" }, abCopyButton { "A > B" };
    juce::ComboBox presetBox;
    std::vector<juce::File> presetFiles;
    juce::Label footerLabel, creditLabel;
    juce::TextButton undoButton { "" }, redoButton { "" }, helpButton { "?" };
    juce::Slider clipCeilingKnob, clipDriveKnob, clipCharacterKnob, clipSymmetryKnob;
    juce::Label clipCeilingLabel, clipDriveLabel, clipCharacterLabel, clipSymmetryLabel;
    juce::TextButton oversampleButton;
    juce::ComboBox lpfScaleBox;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    std::unique_ptr<SliderAttachment> inputTrimAttachment, tubeDriveAttachment, transToleranceAttachment,
        lpfResonanceAttachment, hpfResonanceAttachment, hysteresisAttachment, dryWetAttachment, outputTrimAttachment,
        analogClipCeilAttachment, analogClipCharAttachment, analogExpansionAttachment, analogClipToneAttachment,
        hysteresisBloomAttachment, clipSymmetryAttachment;
    std::unique_ptr<ButtonAttachment> unityModeAttachment, compensateGainAttachment, invertPolarityAttachment,
        lpfBypassAttachment, hpfBypassAttachment, loudnessMatchAttachment, deltaMonitorAttachment,
        clipPostOutputAttachment;
    std::unique_ptr<ComboBoxAttachment> lpfScaleAttachment;
    std::unique_ptr<ButtonAttachment> tubeLinkAttachment, transLinkAttachment, expansionLinkAttachment,
        filterLinkAttachment, lpfLinkAttachment, clipLinkAttachment, lowShelfLinkAttachment, highShelfLinkAttachment,
        bypassLinkedAttachment, bypassAttachment, tubeBypassAttachment, transBypassAttachment,
        expansionBypassAttachment, clipBypassAttachment, hysteresisBypassAttachment, lowShelfBypassAttachment,
        highShelfBypassAttachment;

    juce::Label rmsInCaptionLabel, rmsOutCaptionLabel;
    juce::Label inputRmsLeftLabel, inputRmsRightLabel, outputRmsLeftLabel, outputRmsRightLabel;
    RmsMeter rmsMeter;
    juce::Rectangle<int> peakMeterArea;
    juce::Component peakMeterHitArea;
    juce::Label inputPeakLabel, outputPeakLabel;
    float shownPeaks[4] {};
    unsigned int tickCount = 0;
    int enabledKnobMask = -1;
    int shownOversample = -1, shownLpfScale = -1, shownMaxOversampling = -1, shownMaxLpfScale = -1;
    bool shownHpfTight = false, shownClipperPos = false, shownTransPattern = false;
    bool shownLowShelfPreTrans = false, shownHighShelfPreTrans = false;
    bool shownFilterStates[3] { true, true, true };
    bool shownSectionBypassed[8] { true, true, true, true, true, true, true, true };
    float lpfScaleBoxAlpha = -1.0f;
    int abCopyFlash = 0, undoFlash = 0, redoFlash = 0;
    float shownInputLevelDb = -999.0f, shownOutputLevelDb = -999.0f;
    float paintedPeaks[4] { -999.0f, -999.0f, -999.0f, -999.0f };
    float shownClipReduction = 0.0f;
    bool shownAbSlot = false;
    int shownAbFlash = -1;
    int controlStateMask = -1;
    // Steps of the tick that have functions of their own.
    void followControlState();
    void applyEnableRules (int changed, int bits);
    void followModelMode();
    // Mode, remembered Hybrid and Professional variants and whether any FiLM
    // bank loaded, as the model-mode toggle last showed them.
    std::array<int, 4> shownModelModeState { -1, -1, -1, -1 };
    bool helpMode = false;
    juce::Label helpPopupLabel;
    float helpPopupAlpha = 0.0f;
    int helpPopupDwell = 0;
    std::unordered_map<juce::Component*, juce::String> knobHelpTexts, controlHelpTexts;
    juce::Component* lastHoveredComponent = nullptr;
    juce::Label valuePopupLabel;
    juce::Slider* hoveredKnob = nullptr;
    float valuePopupAlpha = 0.0f;
    juce::Font popupFont;
    juce::Slider amplitudeLfoKnob;
    juce::Label amplitudeLfoLabel;
    std::unique_ptr<SliderAttachment> amplitudeLfoAttachment;
    ClipCharOverlay clipCharOverlay;
    EQResponseOverlay eqResponseOverlay;
    juce::Slider lowShelfKnob, highShelfKnob;
    juce::Label lowShelfLabel, highShelfLabel;
    std::unique_ptr<SliderAttachment> lowShelfGainAttachment, highShelfGainAttachment;
    SlideToggle lowShelfPosToggle, highShelfPosToggle;
    DryWetOverlay dryWetOverlay, clipCeilingOverlay;
    bool clipOverlayOpen = false, dryWetOverlayOpen = false;
    float clipOverlayAlpha = 0.0f, dryWetOverlayAlpha = 0.0f;
    int clipOverlayHold = 0, dryWetOverlayHold = 0, clipOverlayDwell = 0, dryWetOverlayDwell = 0;
    int overlayMargin = 12;
    HelpPopupPainter::Cache helpPopupPaintCache;
    // Editor width and bottom of the input RMS readout the help popup was
    // last sized for.
    juce::Point<int> helpPopupSizedFor;
    std::array<std::atomic<float>*, 19> rawParameterValues {};
    juce::Image backgroundImage;
    bool backgroundDirty = true;
    SlideToggle modelModeToggle;
    juce::TextButton subLpfButton { "Sub LPF" };
    int shownSubLpf = -1;
    juce::TextButton homeButton { "" }, settingsButton { "" };
    bool professionalWarningShown = false;
    int lastProfessionalMode = 2, lastHybridMode = 6;
    ModelModeRules::Memory modelModeMemory() const;
    void keepModelModeMemory (const ModelModeRules::Memory&);
    void showModelMode (int mode);
    juce::uint32 followedRestoreGeneration = 0;
    juce::Image noiseTexture;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    bool optionsOpen = false;
    bool presetPopupPending = false;
    OptionsPanel optionsPanel, presetPanel;
    bool row2Expanded = false;
    float row2Position = 0.0f, row2Target = 0.0f;
    bool row2Animating = false;
    juce::TextButton row2Button;

    // "Value Edit" as the last tick saw it.
    bool shownValueEdit = false;

    // The preset box entry naming the sound of each compare slot (A, B),
    // kept while the other slot is heard; 0 names none.
    std::array<int, 2> comparePresetIds { 0, 0 };

    // Dialogs and call-outs opened by the editor register here, so that the
    // destructor can close them before anything they point into goes.
    juce::Array<juce::Component::SafePointer<juce::Component>> openDialogs;
    // Width of the last layout, to tell a new scale from a new height.
    int laidOutWidth = -1;
    // While the editor takes its size from the stored setting (opening, a
    // restored state), resized() does not report a changed setting.
    bool applyingStoredSize = true;
    // The ten level arcs as images, redrawn only when they change.
    std::array<CachedLevelArc, 10> levelArcs;

public:
    void trackDialog (juce::Component* dialog) { openDialogs.add (dialog); }
    void closeOpenDialogs();

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessivarEditor)
};
