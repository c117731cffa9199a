// The editor's 33 ms tick, driven by hand over a real processor without a
// window: which controls are live, dimmed or disabled, the colours and texts
// of the buttons, meters and peak holds, the model-mode toggle, what an idle
// tick repaints, and the EQ display fed with the chain's own filters.

#include <gtest/gtest.h>

#include "editor/TessivarEditor.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "tests/unit/ChunkTestSupport.h"
#include "tests/unit/ParameterWriteCounter.h"
#include "tests/unit/ResourceGaps.h"

#include <cmath>
#include <functional>
#include <map>
#include <set>

// Reaches the editor's members for the tests.
struct EditorTimerProbe
{
    // A control the enable rules govern, with its name label when it has one.
    struct Governed
    {
        // The editor control the enable rules act on: a knob, button, toggle or combo box.
        juce::Component* control;
        // The control's name label, or nullptr when it has none; only non-null labels get their
        // alpha checked.
        juce::Label* label;
    };
    // Built fresh on each call, keyed by the same names that everyGoverned and the test cases'
    // inactive lists use; the pointers stay valid only while the editor passed in lives.
    static std::map<std::string, Governed> governed (TessivarEditor& e)
    {
        return {
            { "inputTrim", { &e.inputTrimKnob, &e.inputTrimLabel } },
            { "outputTrim", { &e.outputTrimKnob, &e.outputTrimLabel } },
            { "dryWet", { &e.dryWetKnob, &e.dryWetLabel } },
            { "unity", { &e.unityButton, nullptr } },
            { "compensateGain", { &e.compensateGainButton, nullptr } },
            { "polarity", { &e.polarityButton, nullptr } },
            { "lpfScaleBox", { &e.lpfScaleBox, nullptr } },
            { "autoLevel", { &e.autoLevelButton, nullptr } },
            { "tubeDrive", { &e.tubeDriveKnob, &e.tubeDriveLabel } },
            { "amplitudeLfo", { &e.amplitudeLfoKnob, &e.amplitudeLfoLabel } },
            { "transTolerance", { &e.transToleranceKnob, &e.transToleranceLabel } },
            { "hysteresisBypass", { &e.hysteresisBypassButton, nullptr } },
            { "clipCharacter", { &e.clipCharacterKnob, &e.clipCharacterLabel } },
            { "clipCeiling", { &e.clipCeilingKnob, &e.clipCeilingLabel } },
            { "clipDrive", { &e.clipDriveKnob, &e.clipDriveLabel } },
            { "clipSymmetry", { &e.clipSymmetryKnob, &e.clipSymmetryLabel } },
            { "clipOrder", { &e.clipOrderButton, nullptr } },
            { "hysteresis", { &e.hysteresisKnob, &e.hysteresisLabel } },
            { "hysteresisBloom", { &e.hysteresisBloomKnob, &e.hysteresisBloomLabel } },
            { "hpfResonance", { &e.hpfResonanceKnob, &e.hpfResonanceLabel } },
            { "lpfResonance", { &e.lpfResonanceKnob, &e.lpfResonanceLabel } },
            { "analogExpansion", { &e.analogExpansionKnob, &e.analogExpansionLabel } },
            { "lowShelf", { &e.lowShelfKnob, &e.lowShelfLabel } },
            { "lowShelfPosition", { &e.lowShelfPosToggle, nullptr } },
            { "highShelf", { &e.highShelfKnob, &e.highShelfLabel } },
            { "highShelfPosition", { &e.highShelfPosToggle, nullptr } },
        };
    }
    // The four controls that every case of the enable-rule test expects to stay enabled, whatever
    // the bypasses, mutes or dry/wet say.
    static std::vector<juce::Component*> alwaysEnabled (TessivarEditor& e)
    {
        return { &e.masterBypassButton, &e.bypassLinkedButton, &e.lpfBypassButton, &e.hpfBypassButton };
    }
    // Looks a button up by name for the tests; an unknown name makes map::at throw
    // std::out_of_range, so a mistyped name fails the test instead of reading a wrong member.
    static juce::TextButton& button (TessivarEditor& e, const std::string& name)
    {
        const std::map<std::string, juce::TextButton*> buttons {
            { "oversample", &e.oversampleButton }, { "subLpf", &e.subLpfButton }, { "autoLevel", &e.autoLevelButton },
            { "lpfBypass", &e.lpfBypassButton },   { "hpfBypass", &e.hpfBypassButton }, { "tubeBypass", &e.tubeBypassButton },
            { "clipBypass", &e.clipBypassButton }, { "undo", &e.undoButton },         { "redo", &e.redoButton },
        };
        return *buttons.at (name);
    }
    static juce::ComboBox& lpfScaleBox (TessivarEditor& e) { return e.lpfScaleBox; }
    static juce::ComboBox& presetBox (TessivarEditor& e) { return e.presetBox; }
    static SlideToggle& modelModeToggle (TessivarEditor& e) { return e.modelModeToggle; }
    // Points into the editor's own array, so the pointer keeps showing later ticks; the tests read
    // index 0 after inputPeakHold[0] and index 3 after outputPeakHold[1].
    static const float* shownPeaks (TessivarEditor& e) { return e.shownPeaks; }
    static juce::Label& inputPeakLabel (TessivarEditor& e) { return e.inputPeakLabel; }
    static juce::Label& outputPeakLabel (TessivarEditor& e) { return e.outputPeakLabel; }
    static juce::Label& inputRmsLeftLabel (TessivarEditor& e) { return e.inputRmsLeftLabel; }
    static juce::Slider& clipDriveKnob (TessivarEditor& e) { return e.clipDriveKnob; }
    static juce::Slider& clipCeilingKnob (TessivarEditor& e) { return e.clipCeilingKnob; }
    static juce::Slider& inputTrimKnob (TessivarEditor& e) { return e.inputTrimKnob; }
    static RmsMeter& rmsMeter (TessivarEditor& e) { return e.rmsMeter; }
    // Returned by value, in the editor's coordinates, to be compared with the repaint areas the
    // recorder collects.
    static juce::Rectangle<int> peakMeterArea (TessivarEditor& e) { return e.peakMeterArea; }
    static const EQResponseOverlay& eqResponseOverlay (TessivarEditor& e) { return e.eqResponseOverlay; }
    // Only raises the flag; the editor acts on it in its next tick, which the preset test shows
    // opens no list and leaves the meters for the tick after.
    static void choosePresetInTheBox (TessivarEditor& e) { e.presetPopupPending = true; }
};

namespace
{
using chunktest::setPlain;
using chunktest::plainValue;

// Calls the timer callback directly, with no timer or message loop running, so each call is
// exactly one tick; a count of zero or less does nothing.
void tick (TessivarEditor& editor, int ticks = 1)
{
    for (int i = 0; i < ticks; ++i)
        editor.timerCallback();
}

// Records what the editor and its children ask to repaint, in the editor's
// coordinates. A component's repaint requests pass through its cached image
// before anything else, with or without a window.
struct RepaintRecorder : juce::CachedComponentImage
{
    // Nothing is drawn; the recorder exists only to catch the invalidation calls.
    void paint (juce::Graphics&) override {}
    // A request for the whole component is kept as a flag, separate from the area list.
    bool invalidateAll() override
    {
        wholeEditor = true;
        return true;
    }
    // RectangleList::add merges the requests, so getBounds later spans every area asked for since
    // the last clear.
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    // Cleared by the record lambda right after attaching, since attaching itself repaints the
    // whole editor.
    bool wholeEditor = false;
    juce::RectangleList<int> areas;
};

// Each test gets a fresh processor; editors opened in a test body are locals and are destroyed
// before this fixture's processor.
class EditorTimerTest : public ::testing::Test
{
protected:
    // Set before any editor is built, so no test opens a GL context.
    void SetUp() override { processor.useOpenGL = false; }

    // Made visible because a hidden component issues no repaint requests, which the repaint test
    // depends on.
    std::unique_ptr<TessivarEditor> open()
    {
        auto editor = std::make_unique<TessivarEditor> (processor);
        editor->setVisible (true);
        return editor;
    }

    // Walks all six mute flags and stores true only for those listed, so an empty list clears
    // every mute; raising mutesChanged makes the next tick re-run the rules even though no
    // parameter moved.
    void setMutes (std::initializer_list<std::atomic<bool> TessivarProcessor::*> muted)
    {
        for (auto flag : { &TessivarProcessor::muteExpansion, &TessivarProcessor::muteLfo, &TessivarProcessor::muteHyst,
                           &TessivarProcessor::muteBloom, &TessivarProcessor::muteClipCh, &TessivarProcessor::muteClipSym })
            (processor.*flag).store (std::find (muted.begin(), muted.end(), flag) != muted.end());
        processor.mutesChanged = true;
    }

    // Every section in, nothing mixed, nothing muted.
    void everySectionOn()
    {
        // Master bypass off first, since it governs every listed control.
        setPlain (processor, "bypass", 0.0f);
        for (auto* id : { "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hysteresisBypass",
                          "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass", "deltaMonitor",
                          "clipPostOutput" })
            setPlain (processor, id, 0.0f);
        // Full wet: at 99.4 the LFO and hysteresis controls go inactive, so anything below the
        // 99.5 boundary would change the baseline.
        setPlain (processor, "dryWet", 100.0f);
        // Off, so that an inactive control would show as disabled rather than dimmed.
        processor.editWhileBypassed = false;
        setMutes ({});
    }

    TessivarProcessor processor;
};

// A component keeps its alpha as a byte.
constexpr float alphaStep = 1.0f / 255.0f;

enum class Shown { live, dimmed, disabled };

// Maps the two signals the editor sets, enabled and the "visuallyDisabled" property, onto three
// states; disabled and marked together is not one of them and comes back as Shown (-1).
Shown shownState (juce::Component& control)
{
    const bool marked = control.getProperties().getWithDefault ("visuallyDisabled", false);
    if (! control.isEnabled())
        return marked ? Shown (-1) : Shown::disabled;
    return marked ? Shown::dimmed : Shown::live;
}

// Gives each state a readable name so a mismatch prints words; Shown (-1) falls past the switch to
// the last return, so it never equals an expected name.
const char* nameOf (Shown s)
{
    switch (s)
    {
        case Shown::live: return "live";
        case Shown::dimmed: return "dimmed";
        case Shown::disabled: return "disabled";
    }
    return "disabled and marked";
}

// The controls that the master bypass governs: all the rules list.
const std::vector<std::string> everyGoverned {
    "inputTrim",     "outputTrim",     "dryWet",        "unity",          "compensateGain",   "polarity",
    "lpfScaleBox",   "autoLevel",      "tubeDrive",     "amplitudeLfo",   "transTolerance",   "hysteresisBypass",
    "clipCharacter", "clipCeiling",    "clipDrive",     "clipSymmetry",   "clipOrder",        "hysteresis",
    "hysteresisBloom", "hpfResonance", "lpfResonance",  "analogExpansion", "lowShelf",        "lowShelfPosition",
    "highShelf",     "highShelfPosition",
};
} // namespace

TEST_F (EditorTimerTest, EnableRulesFollowBypassesMutesDryWetAndDelta)
{
    // parameters are applied on top of everySectionOn, and inactive names the controls expected
    // not to be live; all others are expected live.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> parameters;
        std::initializer_list<std::atomic<bool> TessivarProcessor::*> mutes;
        bool editWhileBypassed;
        std::vector<std::string> inactive;
    };
    const Case cases[] = {
        { "every section on", {}, {}, false, {} },
        { "master bypass", { { "bypass", 1.0f } }, {}, false, everyGoverned },
        { "master bypass, edit while bypassed", { { "bypass", 1.0f } }, {}, true, everyGoverned },
        { "dry/wet 99.4", { { "dryWet", 99.4f } }, {}, false, { "amplitudeLfo", "hysteresis", "hysteresisBloom" } },
        { "dry/wet 99.5", { { "dryWet", 99.5f } }, {}, false, {} },
        { "delta", { { "deltaMonitor", 1.0f } }, {}, true, { "amplitudeLfo", "hysteresis", "hysteresisBloom" } },
        { "tube bypassed", { { "tubeBypass", 1.0f } }, {}, false, { "tubeDrive", "amplitudeLfo", "analogExpansion" } },
        { "expansion bypassed", { { "expansionBypass", 1.0f } }, {}, false, { "analogExpansion" } },
        { "transformer bypassed", { { "transBypass", 1.0f } }, {}, true,
          { "transTolerance", "hysteresisBypass", "hysteresis", "hysteresisBloom" } },
        { "hysteresis bypassed", { { "hysteresisBypass", 1.0f } }, {}, false, { "hysteresis", "hysteresisBloom" } },
        { "clipper bypassed", { { "clipBypass", 1.0f } }, {}, false,
          { "clipCharacter", "clipCeiling", "clipDrive", "clipSymmetry", "clipOrder" } },
        { "clip after the output", { { "clipPostOutput", 1.0f } }, {}, false, { "autoLevel" } },
        { "filters bypassed", { { "lpfBypass", 1.0f }, { "hpfBypass", 1.0f } }, {}, true,
          { "lpfResonance", "hpfResonance" } },
        { "shelves bypassed", { { "lowShelfBypass", 1.0f }, { "highShelfBypass", 1.0f } }, {}, false,
          { "lowShelf", "lowShelfPosition", "highShelf", "highShelfPosition" } },
        { "every mute, edit while bypassed", {},
          { &TessivarProcessor::muteExpansion, &TessivarProcessor::muteLfo, &TessivarProcessor::muteHyst,
            &TessivarProcessor::muteBloom, &TessivarProcessor::muteClipCh, &TessivarProcessor::muteClipSym },
          true,
          { "analogExpansion", "amplitudeLfo", "hysteresis", "hysteresisBloom", "clipCharacter", "clipSymmetry" } },
        { "clip character muted", {}, { &TessivarProcessor::muteClipCh }, false, { "clipCharacter" } },
    };

    auto editor = open();
    // Built once; its pointers stay valid because the editor outlives the loop.
    const auto controls = EditorTimerProbe::governed (*editor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from every section on, as the last tick showed it,
        // so both the change into the case and the one back are exercised.
        everySectionOn();
        // This tick settles the baseline, so the next one sees only the change into the case.
        tick (*editor);
        for (const auto& [id, value] : c.parameters)
            setPlain (processor, id, value);
        // Also raises mutesChanged, so even a case with no parameter change forces the rules to
        // run again.
        setMutes (c.mutes);
        processor.editWhileBypassed = c.editWhileBypassed;
        tick (*editor);

        for (const auto& [name, governed] : controls)
        {
            const bool active = std::find (c.inactive.begin(), c.inactive.end(), name) == c.inactive.end();
            // An inactive control is dimmed with edit-while-bypassed and disabled without it; for
            // example the "delta" case expects amplitudeLfo dimmed, the "tube bypassed" case
            // tubeDrive disabled.
            const auto expected = active ? Shown::live : c.editWhileBypassed ? Shown::dimmed : Shown::disabled;
            EXPECT_STREQ (nameOf (shownState (*governed.control)), nameOf (expected)) << name;
            if (governed.label != nullptr)
            {
                // The label goes to 0.75 in both the dimmed and the disabled state; the tolerance
                // is one byte step because 0.75 is stored as 191 of 255, about 0.749.
                EXPECT_NEAR (governed.label->getAlpha(), active ? 1.0f : 0.75f, alphaStep) << name;
            }
        }
        for (auto* control : EditorTimerProbe::alwaysEnabled (*editor))
            EXPECT_TRUE (control->isEnabled()) << control->getName();
    }
}

TEST_F (EditorTimerTest, FilterBypassButtonsTakeNoClicksWhileTheMasterBypassIsOn)
{
    auto editor = open();
    auto& lpf = EditorTimerProbe::button (*editor, "lpfBypass");
    // The second pass turns the master back off, checking that the clicks come back too.
    for (const bool bypassed : { true, false })
    {
        setPlain (processor, "bypass", bypassed ? 1.0f : 0.0f);
        tick (*editor);
        // Both start true, so the expectations below rest on the values the call writes.
        bool self = true, children = true;
        lpf.getInterceptsMouseClicks (self, children);
        EXPECT_EQ (self, ! bypassed);
        EXPECT_EQ (children, ! bypassed);
        // The button stays enabled; only its click interception is switched off.
        EXPECT_TRUE (lpf.isEnabled());
    }
}

// The first tick, and a tick after the mute flags changed, re-run every
// rule, including those whose bits are all set.
TEST_F (EditorTimerTest, ForcedRefreshReRunsEveryRuleWithEditWhileBypassed)
{
    everySectionOn();
    // With edit-while-bypassed on, a muted control is expected dimmed rather than disabled.
    processor.editWhileBypassed = true;

    // Opening with a muted knob in an active section.
    setMutes ({ &TessivarProcessor::muteClipCh });
    {
        // The inner scope destroys this editor before the second one opens on the same processor.
        auto editor = open();
        tick (*editor);
        auto& knob = *EditorTimerProbe::governed (*editor).at ("clipCharacter").control;
        EXPECT_STREQ (nameOf (shownState (knob)), "dimmed");
        EXPECT_NEAR (EditorTimerProbe::governed (*editor).at ("clipCharacter").label->getAlpha(), 0.75f, alphaStep);
        // The mute touches only its own knob; its neighbour in the same section stays live.
        EXPECT_STREQ (nameOf (shownState (*EditorTimerProbe::governed (*editor).at ("clipDrive").control)), "live");
    }

    // Restoring a state that differs only by a mute flag.
    juce::MemoryBlock muted;
    // Captured while muteClipCh is set; the assertion after the restore shows the saved state
    // carries mute flags.
    processor.getStateInformation (muted);
    setMutes ({});
    auto editor = open();
    // Three ticks consume the mutesChanged raised by clearing the mutes, so the knob starts out
    // live.
    tick (*editor, 3);
    auto& knob = *EditorTimerProbe::governed (*editor).at ("clipCharacter").control;
    ASSERT_STREQ (nameOf (shownState (knob)), "live");
    // The restore changes a mute flag without the test raising mutesChanged itself.
    processor.setStateInformation (muted.getData(), (int) muted.getSize());
    ASSERT_TRUE (processor.muteClipCh.load());
    tick (*editor);
    // The knob dims on the next tick, so restoring a state must trigger a full refresh of the
    // rules.
    EXPECT_STREQ (nameOf (shownState (knob)), "dimmed");
}

TEST (EditorTimerTexts, LevelTextsAndPeakHoldDecay)
{
    struct Case { float gain; const char* text; };
    // Zero, negative and very small gains all read "-inf dB"; 0.5 gives 20·log10(0.5) = -6.02,
    // shown as "-6.0 dB" with one decimal.
    for (const auto& c : { Case { 0.0f, "-inf dB" }, Case { 1.0f, "0.0 dB" }, Case { 1.0e-5f, "-inf dB" },
                           Case { 0.5f, "-6.0 dB" }, Case { -1.0f, "-inf dB" } })
        EXPECT_EQ (TessivarEditor::formatLevelText (c.gain), c.text) << c.gain;

    // A peak of 0.9 read once, then silence: down by 0.015 a tick, at 0 after 60.
    float hold = 0.0f;
    // A reading above the current hold replaces it outright.
    TessivarEditor::decayPeakHold (hold, 0.9f);
    EXPECT_FLOAT_EQ (hold, 0.9f);
    // Each silent tick takes 0.015 off: 0.9 − 60 × 0.015 = 0, clamped by jmax so the expected
    // value never goes negative.
    for (int i = 1; i <= 60; ++i)
    {
        TessivarEditor::decayPeakHold (hold, 0.0f);
        EXPECT_NEAR (hold, juce::jmax (0.0f, 0.9f - 0.015f * (float) i), 1.0e-5f) << i;
    }
    // Single-precision steps leave a residue far below anything shown.
    EXPECT_LT (hold, 1.0e-5f);
    // One more tick removes the single-precision leftover and lands exactly on zero.
    TessivarEditor::decayPeakHold (hold, 0.0f);
    EXPECT_EQ (hold, 0.0f);
    // A new reading above the hold takes its place at once.
    TessivarEditor::decayPeakHold (hold, 0.3f);
    EXPECT_FLOAT_EQ (hold, 0.3f);
}

TEST_F (EditorTimerTest, MetersPeaksAndTheirTextsOnEveryTenthTick)
{
    auto editor = open();
    // Nine ticks, so the next one is the tenth, the one that refreshes the texts.
    tick (*editor, 9);   // the next tick is a tenth one

    processor.inputRmsLevel[0] = 0.5f;
    // 20·log10(0.9) = -0.92, shown as "-0.9 dB"; 0.25 below gives -12.04, shown as "-12.0 dB".
    processor.outputPeakHold[1] = 0.9f;
    processor.inputPeakHold[0] = 0.25f;
    tick (*editor);
    // The holds read are cleared for the audio thread to fill again.
    EXPECT_EQ (processor.outputPeakHold[1].load(), 0.0f);
    EXPECT_EQ (processor.inputPeakHold[0].load(), 0.0f);
    EXPECT_EQ (EditorTimerProbe::inputRmsLeftLabel (*editor).getText(), "-6.0 dB");
    // The text colour comes from the level in decibels, here -6.02 dB.
    EXPECT_EQ (EditorTimerProbe::inputRmsLeftLabel (*editor).findColour (juce::Label::textColourId),
               levelToColour (20.0f * std::log10 (0.5f)));
    EXPECT_EQ (EditorTimerProbe::outputPeakLabel (*editor).getText(), "-0.9 dB");
    EXPECT_EQ (EditorTimerProbe::inputPeakLabel (*editor).getText(), "-12.0 dB");
    const auto* peaks = EditorTimerProbe::shownPeaks (*editor);
    EXPECT_FLOAT_EQ (peaks[0], 0.25f);
    EXPECT_FLOAT_EQ (peaks[3], 0.9f);

    // Silence after that: the held display falls, the texts show this tick's
    // readings (not the held ones) on the next tenth tick.
    tick (*editor, 10);
    EXPECT_NEAR (peaks[3], 0.9f - 10 * 0.015f, 1.0e-5f);
    EXPECT_EQ (EditorTimerProbe::outputPeakLabel (*editor).getText(), "-inf dB");
    // 61 decays in all from 0.9, past the 60 that reach zero.
    tick (*editor, 51);
    EXPECT_EQ (peaks[3], 0.0f);

    // A reading between two tenth ticks never reaches the text.
    processor.outputPeakHold[0] = 0.9f;
    // The count is now 9 + 1 + 10 + 51 = 71; five more end at 76, short of the text refresh at
    // tick 80.
    tick (*editor, 5);
    EXPECT_EQ (EditorTimerProbe::outputPeakLabel (*editor).getText(), "-inf dB");
}

TEST_F (EditorTimerTest, ClipperReductionColoursTheClipKnobsAboveItsThreshold)
{
    auto editor = open();
    auto& drive = EditorTimerProbe::clipDriveKnob (*editor);
    auto& ceiling = EditorTimerProbe::clipCeilingKnob (*editor);
    tick (*editor);
    // The colour shown with no reduction, as the baseline for the small reading below.
    const auto before = drive.getProperties()["levelColour"];

    // 0.001 is within the 0.002 threshold of the zero shown, so it must leave the colour as it
    // was.
    processor.clipReductionHold[0] = 0.001f;   // within 0.002 of the 0 shown
    tick (*editor);
    EXPECT_EQ (drive.getProperties()["levelColour"], before);

    // A reduction factor of 0.5 is 6.02 dB, which maps to the same colour as levelToColour (0.0f).
    processor.clipReductionHold[1] = 0.5f;     // 6.02 dB: the top of the map
    tick (*editor);
    // The property holds the colour as an int of its ARGB, so both sides are compared as int.
    const int hottest = (int) levelToColour (0.0f).getARGB();
    EXPECT_EQ ((int) drive.getProperties()["levelColour"], hottest);
    EXPECT_EQ ((int) ceiling.getProperties()["levelColour"], hottest);
    // The hold read by the tick is cleared for the audio thread to fill again.
    EXPECT_EQ (processor.clipReductionHold[1].load(), 0.0f);
}

TEST_F (EditorTimerTest, ButtonTextsAndColoursFollowTheirParameters)
{
    auto editor = open();
    // Compares the off-state fill and text colours together as one pair.
    const auto colours = [] (juce::TextButton& b)
    {
        return std::pair { b.findColour (juce::TextButton::buttonColourId), b.findColour (juce::TextButton::textColourOffId) };
    };

    // Oversampling: the raw value rounded half up.
    auto& oversample = EditorTimerProbe::button (*editor, "oversample");
    struct Choice { float raw; const char* text; juce::uint32 fill, ink; };
    // Raw 0.4 rounds to 0 and shows 1x, 0.6 rounds to 1 and shows 2x, 2.0 shows 4x; the last case
    // returns to 1x, checking the colours go back too.
    for (const auto& c : { Choice { 0.4f, "1x", 0xff2a2a4a, 0xffddddee }, Choice { 0.6f, "2x", 0xffffd740, 0xffffffff },
                           Choice { 2.0f, "4x", 0xffe53935, 0xffffffff }, Choice { 0.0f, "1x", 0xff2a2a4a, 0xffddddee } })
    {
        // The raw atomic is written directly, without notifying, so the tick must read the raw
        // value rather than wait for a callback.
        processor.apvts.getRawParameterValue ("oversample")->store (c.raw);
        tick (*editor);
        EXPECT_EQ (oversample.getButtonText(), c.text) << c.raw;
        EXPECT_EQ (colours (oversample), std::pair (juce::Colour (c.fill), juce::Colour (c.ink))) << c.raw;
    }

    // Sub LPF: off, two poles, four poles.
    auto& subLpf = EditorTimerProbe::button (*editor, "subLpf");
    // Indexed by the parameter value: 0 off, 1 two poles, 2 four poles.
    const std::pair<juce::Colour, juce::Colour> subLpfColours[] = {
        { Palette::buttonColour, Palette::foregroundColour },
        { Palette::accentColour, juce::Colours::white },
        { juce::Colour (0xffe53935), juce::Colours::white },
    };
    // Visited as 1, 0, 2 so that every step changes the colours.
    for (int poles : { 1, 0, 2 })
    {
        setPlain (processor, "hystSubLPF", (float) poles);
        tick (*editor);
        EXPECT_EQ (colours (subLpf), subLpfColours[poles]) << poles;
    }

    // AUTO LEVEL shows the Loudness Match state and its result.
    auto& autoLevel = EditorTimerProbe::button (*editor, "autoLevel");
    struct Match { int state; float result; const char* text; };
    // State 2 shows the result signed with one decimal, state 1 shows "Capturing...", state 0
    // shows "AUTO LEVEL" and ignores the result.
    for (const auto& c : { Match { 2, 0.0f, "+0.0 dB" }, Match { 2, 1.5f, "+1.5 dB" }, Match { 2, -2.3f, "-2.3 dB" },
                           Match { 1, 0.0f, "Capturing..." }, Match { 0, 3.0f, "AUTO LEVEL" } })
    {
        processor.loudnessMatchState = c.state;
        processor.loudnessMatchResultDb = c.result;
        tick (*editor);
        EXPECT_EQ (autoLevel.getButtonText(), c.text) << c.state << " " << c.result;
    }

    // Bypass colours: a filter button shows the bypass colours while its
    // filter or the master is out; a section button shows them while the
    // master holds its section out and it is not bypassed by itself.
    struct Bypasses { float master, lpf, tube; bool lpfBypassLook, tubeOffLook; };
    // The third case has the master on and the tube section in, so the tube button takes the
    // bypass look; in the fourth the tube section is bypassed by itself and the button looks
    // normal again.
    for (const auto& c : { Bypasses { 0, 0, 0, false, false }, Bypasses { 0, 1, 0, true, false },
                           Bypasses { 1, 0, 0, true, true }, Bypasses { 1, 0, 1, true, false } })
    {
        setPlain (processor, "bypass", c.master);
        setPlain (processor, "lpfBypass", c.lpf);
        setPlain (processor, "tubeBypass", c.tube);
        tick (*editor);
        SCOPED_TRACE (juce::String (c.master) + " " + juce::String (c.lpf) + " " + juce::String (c.tube));
        auto& lpf = EditorTimerProbe::button (*editor, "lpfBypass");
        const auto lpfFill = c.lpfBypassLook ? Palette::bypassColour : Palette::buttonColour;
        const auto lpfInk = c.lpfBypassLook ? juce::Colours::white : Palette::foregroundColour;
        EXPECT_EQ (colours (lpf), std::pair (lpfFill, lpfInk));
        if (c.lpfBypassLook)
        {
            // Toggled on, the button shows its bypass colours too.
            EXPECT_EQ (lpf.findColour (juce::TextButton::buttonOnColourId), lpfFill);
            EXPECT_EQ (lpf.findColour (juce::TextButton::textColourOnId), lpfInk);
        }
        auto& hpf = EditorTimerProbe::button (*editor, "hpfBypass");
        // hpfBypass is never set in this test, so its fill follows the master alone.
        EXPECT_EQ (colours (hpf).first, c.master > 0.5f ? Palette::bypassColour : Palette::buttonColour);
        auto& tube = EditorTimerProbe::button (*editor, "tubeBypass");
        EXPECT_EQ (colours (tube), c.tubeOffLook ? std::pair (Palette::bypassColour, juce::Colours::white)
                                                 : std::pair (Palette::buttonColour, Palette::foregroundColour));
        // The toggled-on colour of the tube button is the bypass colour in every case.
        EXPECT_EQ (tube.findColour (juce::TextButton::buttonOnColourId), Palette::bypassColour);
        // The scale box dims only with its own filter bypassed; the master alone leaves it at full
        // alpha.
        EXPECT_NEAR (EditorTimerProbe::lpfScaleBox (*editor).getAlpha(), c.lpf > 0.5f ? 0.75f : 1.0f, alphaStep);
    }

    // An undo flash lasts ten ticks.
    auto& undo = EditorTimerProbe::button (*editor, "undo");
    editor->onUndoClicked();
    // Ticks 1 to 9 show the accent fill; the tenth tick restores the normal background.
    for (int i = 1; i <= 10; ++i)
    {
        tick (*editor);
        EXPECT_EQ (undo.findColour (juce::TextButton::buttonColourId),
                   i < 10 ? Palette::accentColour : Palette::controlBackgroundColour) << i;
    }
}

TEST_F (EditorTimerTest, PresetChosenInTheBoxCostsOneTickAndOpensNoList)
{
    auto editor = open();
    tick (*editor);
    EditorTimerProbe::choosePresetInTheBox (*editor);
    // Written before the preset tick, to show that tick does not read the meters.
    processor.inputPeakHold[0] = 0.5f;
    tick (*editor);
    EXPECT_FALSE (EditorTimerProbe::presetBox (*editor).isPopupActive());
    EXPECT_EQ (processor.inputPeakHold[0].load(), 0.5f) << "the meters wait for the next tick";
    tick (*editor);
    EXPECT_FALSE (EditorTimerProbe::presetBox (*editor).isPopupActive());
    // The following tick reads and shows the held peak.
    EXPECT_FLOAT_EQ (EditorTimerProbe::shownPeaks (*editor)[0], 0.5f);
}

TEST (EditorTimerModelMode, ToggleShowsFamiliesColoursAndTheSegmentsTheLoadedBanksAllow)
{
    struct Case
    {
        const char* what;
        std::set<std::string> missing;
        float mode;
        int segment;
        const char* labels[3];
        juce::uint32 hybridColour, professionalColour;
        bool hybridOffered;
    };
    // Every FiLM bank name hidden together, for the case where the middle segment cannot be
    // offered.
    const auto noFilm = unite ({ hybridDocuments(), hybridPlusDocuments(), hybridMinusDocuments() });
    // Segment follows the mode: 0 → 0, 1, 5 and 6 → 1, 2 to 4 → 2; the middle label names mode 1
    // or 5 and otherwise shows "Hybrid-", the right label names modes 3 and 4 and otherwise shows
    // "Professional".
    const Case cases[] = {
        { "Hybrid- without any FiLM bank", noFilm, 6.0f, 1, { "Standard", "Hybrid-", "Professional" }, 0xff1976d2,
          0xffff8800, false },
        { "Standard", {}, 0.0f, 0, { "Standard", "Hybrid-", "Professional" }, 0xff1976d2, 0xffff8800, true },
        { "Hybrid", {}, 1.0f, 1, { "Standard", "Hybrid", "Professional" }, 0xff4db6ac, 0xffff8800, true },
        { "Hybrid+", {}, 5.0f, 1, { "Standard", "Hybrid+", "Professional" }, 0xffffc107, 0xffff8800, true },
        { "Professional+", {}, 3.0f, 2, { "Standard", "Hybrid-", "Professional+" }, 0xff1976d2, 0xffe91e70, true },
        { "Extreme without the LSTM banks beyond 32", unite ({ professionalPlusDocuments(), extremeDocuments() }), 4.0f,
          2, { "Standard", "Hybrid-", "Extreme" }, 0xff1976d2, 0xffe53935, true },
        { "only the Hybrid- bank", unite ({ hybridDocuments(), hybridPlusDocuments() }), 2.0f, 2,
          { "Standard", "Hybrid-", "Professional" }, 0xff1976d2, 0xffff8800, true },
        { "only the Hybrid bank", unite ({ hybridPlusDocuments(), hybridMinusDocuments() }), 0.0f, 0,
          { "Standard", "Hybrid-", "Professional" }, 0xff1976d2, 0xffff8800, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lives for one iteration and is built before the processor below, so the processor is
        // built while the case's missing names are in force.
        const WithoutResources gaps (c.missing);
        TessivarProcessor processor;
        processor.useOpenGL = false;
        setPlain (processor, "modelMode", c.mode);
        // Kept consistent with the mode so the case tests only the toggle, not a disagreement.
        setPlain (processor, "standardMode", c.mode == 0.0f ? 1.0f : 0.0f);
        TessivarEditor editor (processor);
        tick (editor);
        const auto& toggle = EditorTimerProbe::modelModeToggle (editor);
        EXPECT_EQ (toggle.getSelectedIndex(), c.segment);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (toggle.getLabel (i), c.labels[i]) << i;
        EXPECT_EQ (toggle.optionColours[0], Palette::accentColour);
        EXPECT_EQ (toggle.optionColours[1], juce::Colour (c.hybridColour));
        EXPECT_EQ (toggle.optionColours[2], juce::Colour (c.professionalColour));
        EXPECT_EQ (toggle.textColour, Palette::foregroundColour);
        EXPECT_TRUE (toggle.optionEnabled[0]);
        // Only the middle segment depends on the banks present; in the first case it stays
        // selected yet not offered.
        EXPECT_EQ (toggle.optionEnabled[1], c.hybridOffered);
        EXPECT_TRUE (toggle.optionEnabled[2]);
        EXPECT_TRUE (toggle.isEnabled());
    }
}

TEST_F (EditorTimerTest, TicksWriteNoParameterAndAddNoUndoStep)
{
    auto editor = open();
    for (int mode = 0; mode <= 6; ++mode)
    {
        // "standardMode" disagreeing with the mode, as a host may leave it:
        // the tick shows the mode and leaves both parameters alone.
        const float standard = mode == 0 ? 0.0f : 1.0f;
        setPlain (processor, "modelMode", (float) mode);
        setPlain (processor, "standardMode", standard);
        // Flushed now so the counter below does not see the writes just made.
        processor.apvts.copyState();   // the tree takes the values now, not in a later step
        // Emptied so any undo step the ticks add shows up in canUndo.
        processor.undoManager.clearUndoHistory();

        ParameterWriteCounter counter (processor);
        // Twelve ticks include a tenth one, so the meter and text paths run too.
        tick (*editor, 12);
        processor.apvts.copyState();
        EXPECT_TRUE (counter.written.isEmpty()) << "mode " << mode << ": parameter " << counter.written.getFirst();
        EXPECT_FALSE (processor.undoManager.canUndo()) << mode;
        EXPECT_FLOAT_EQ (plainValue (processor, "standardMode"), standard) << mode;
        // Worked mapping: modes 5 and 6 show segment 1, mode 4 shows jmin (4, 2) = 2, mode 1 shows
        // 1.
        EXPECT_EQ (EditorTimerProbe::modelModeToggle (*editor).getSelectedIndex(), mode == 5 || mode == 6 ? 1 : juce::jmin (mode, 2));
    }
}

TEST_F (EditorTimerTest, IdleTickRepaintsNothingAndAChangeRepaintsItsOwnArea)
{
    processor.row2Expanded = true;   // both displays shown, and fed every tick
    everySectionOn();
    auto editor = open();
    // Twenty ticks let the first full refresh and any settling repaints pass before recording.
    tick (*editor, 20);

    const auto record = [&editor] (const std::function<void()>& change, int ticks)
    {
        // The editor takes ownership of the recorder; setting nullptr later deletes it, so its
        // results are copied out first.
        auto* recorder = new RepaintRecorder();
        editor->setCachedComponentImage (recorder);
        // Attaching it repaints the editor once.
        recorder->wholeEditor = false;
        recorder->areas.clear();
        change();
        tick (*editor, ticks);
        RepaintRecorder result;
        result.wholeEditor = recorder->wholeEditor;
        result.areas = recorder->areas;
        // Deletes the recorder; result holds the copies.
        editor->setCachedComponentImage (nullptr);
        return result;
    };

    // Twenty ticks, two of them tenth ones, with nothing new.
    const auto idle = record ([] {}, 20);
    EXPECT_FALSE (idle.wholeEditor);
    EXPECT_TRUE (idle.areas.isEmpty()) << idle.areas.getBounds().toString();

    // A section bypass: the whole editor.
    const auto bypass = record ([this] { setPlain (processor, "clipBypass", 1.0f); }, 1);
    EXPECT_TRUE (bypass.wholeEditor);

    // A peak: only the peak display, and the next idle tick nothing again.
    const auto peak = record ([this] { processor.outputPeakHold[0] = 0.5f; }, 1);
    EXPECT_FALSE (peak.wholeEditor);
    ASSERT_FALSE (peak.areas.isEmpty());
    // The union of all requested areas must lie inside the peak display.
    EXPECT_TRUE (EditorTimerProbe::peakMeterArea (*editor).contains (peak.areas.getBounds()))
        << peak.areas.getBounds().toString();

    // A level: the trim knob that shows it and the meter, nothing else.
    const auto level = record ([this] { processor.inputRmsLevel[1] = 0.3f; }, 1);
    EXPECT_FALSE (level.wholeEditor);
    ASSERT_FALSE (level.areas.isEmpty());
    juce::RectangleList<int> outside (level.areas);
    // Trim knob bounds are widened by 4 pixels to cover what the knob repaints around itself.
    outside.subtract (EditorTimerProbe::inputTrimKnob (*editor).getBounds().expanded (4));
    outside.subtract (EditorTimerProbe::rmsMeter (*editor).getBounds());
    EXPECT_TRUE (outside.isEmpty()) << outside.getBounds().toString();
}

TEST_F (EditorTimerTest, EqDisplayDrawsTheChainsOwnFilterDesigns)
{
    // The low-pass runs at the host rate, the high-pass of the chain at the
    // oversampled rate; at 32 kHz the low-pass corner is held at 14.4 kHz.
    struct Case { double rate; float order, lpfScale; bool tight; };
    // Oversample order is a power of two: 32000 Hz at order 2 runs at 128000 Hz, 96000 Hz at order
    // 0 stays at 96000 Hz.
    for (const auto& c : { Case { 32000.0, 2.0f, 2.0f, false }, Case { 48000.0, 1.0f, 0.0f, true },
                           Case { 96000.0, 0.0f, 1.0f, false }, Case { 192000.0, 1.0f, 2.0f, true } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, order " + juce::String (c.order));
        TessivarProcessor chain;
        chain.useOpenGL = false;
        chain.row2Expanded = true;
        setPlain (chain, "oversample", c.order);
        setPlain (chain, "lpfScale", c.lpfScale);
        setPlain (chain, "hpfTight", c.tight ? 1.0f : 0.0f);
        setPlain (chain, "lpfResonance", 60.0f);
        setPlain (chain, "hpfResonance", 30.0f);
        chunktest::prepare (chain, c.rate, 64);
        juce::AudioBuffer<float> silence (2, 64 * 4);
        silence.clear();
        // Four silent blocks of 64 samples, so the chain designs its filters before the editor
        // reads them.
        chunktest::processInBlocks (chain, silence, 64);

        TessivarEditor editor (chain);
        editor.setVisible (true);
        tick (editor);
        const auto& overlay = EditorTimerProbe::eqResponseOverlay (editor);
        const double oversampled = chain.oversampledRate;
        ASSERT_EQ (oversampled, c.rate * (1 << (int) c.order));
        int compared = 0;
        for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
        {
            const double f = overlay.pointFrequency (i);
            // Below 0.45 of the host rate only, e.g. 14400 Hz at 32 kHz, where the low-pass corner
            // is held.
            if (f < 0.45 * c.rate)
            {
                // The low-pass magnitude is taken at the host rate from the first channel's
                // filter, as the overlay is expected to draw it.
                const double lowpass = 20.0 * std::log10 (chain.lpfFilters[0].coefficients->getMagnitudeForFrequency (f, c.rate));
                EXPECT_NEAR (overlay.getLpfDb()[(size_t) i], lowpass, 0.01) << f << " Hz";
                ++compared;
            }
            // The high-pass is evaluated at the oversampled rate, where the chain runs it.
            const double highpass = 20.0 * std::log10 (chain.hpfFilters[0].coefficients->getMagnitudeForFrequency (f, oversampled));
            // Points below -60 dB are skipped, where the stopband is too deep for a 0.01 dB
            // comparison to mean much.
            if (f < 0.45 * c.rate && highpass > -60.0)
            {
                EXPECT_NEAR (overlay.getHpfDb()[(size_t) i], highpass, 0.01) << f << " Hz";
            }
        }
        // At least 100 points must fall below the cutoff, so a sparse or empty comparison cannot
        // pass.
        EXPECT_GT (compared, 100);
    }
}
