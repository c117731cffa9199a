// The editor's pop-overs and popups, ticked by hand over a real processor
// without a window: when the two knob panels open and close, how the value
// and help popups fade, where the help popup sits and that its text stays
// inside it, and that every help text reaches its control with its Japanese
// half drawn in Japanese glyphs.

#include <gtest/gtest.h>

#include "editor/TessivarEditor.h"
#include "editor/entry/ValuePopup.h"
#include "editor/help/HelpPopup.h"
#include "editor/help/HelpTexts.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "editor/painting/HelpPopupPainter.h"
#include "processor/TessivarProcessor.h"
#include "tests/support/GlyphMatch.h"
#include "tests/unit/UiSnapshot.h"
#include "tests/unit/WidgetTestSupport.h"

#include <cmath>
#include <vector>

// Reaches the editor's popup members for the tests.
struct TessivarEditorPopupsProbe
{
    struct PopOver
    {
        const char* name;
        juce::Slider* knob;
        DryWetOverlay* panel;
        const bool* open;
        const float* alpha;
    };

    // Each pop-over once for each of its two knobs.
    static std::vector<PopOver> popOversByKnob (TessivarEditor& e)
    {
        return { { "clip drive", &e.clipDriveKnob, &e.clipCeilingOverlay, &e.clipOverlayOpen, &e.clipOverlayAlpha },
                 { "clip ceiling", &e.clipCeilingKnob, &e.clipCeilingOverlay, &e.clipOverlayOpen, &e.clipOverlayAlpha },
                 { "output trim", &e.outputTrimKnob, &e.dryWetOverlay, &e.dryWetOverlayOpen, &e.dryWetOverlayAlpha },
                 { "dry/wet", &e.dryWetKnob, &e.dryWetOverlay, &e.dryWetOverlayOpen, &e.dryWetOverlayAlpha } };
    }

    struct HelpBinding
    {
        const char* key;
        juce::Component* component;
    };

    // Every control that carries a help text, by the key of its text: the
    // 17 knobs, then the 34 other controls.
    static std::vector<HelpBinding> knobHelp (TessivarEditor& e)
    {
        return { { "inputTrim", &e.inputTrimKnob },           { "tubeDrive", &e.tubeDriveKnob },
                 { "transTolerance", &e.transToleranceKnob }, { "analogExpansion", &e.analogExpansionKnob },
                 { "hysteresis", &e.hysteresisKnob },         { "hysteresisBloom", &e.hysteresisBloomKnob },
                 { "lpfResonance", &e.lpfResonanceKnob },     { "hpfResonance", &e.hpfResonanceKnob },
                 { "analogClipChar", &e.clipCharacterKnob },  { "analogClipTone", &e.clipDriveKnob },
                 { "analogClipCeil", &e.clipCeilingKnob },    { "clipSymmetry", &e.clipSymmetryKnob },
                 { "dryWet", &e.dryWetKnob },                 { "outputTrim", &e.outputTrimKnob },
                 { "amplitudeLfo", &e.amplitudeLfoKnob },     { "lowShelfGain", &e.lowShelfKnob },
                 { "highShelfGain", &e.highShelfKnob } };
    }
    static std::vector<HelpBinding> controlHelp (TessivarEditor& e)
    {
        return { { "compensateGain", &e.compensateGainButton }, { "unityMode", &e.unityButton },
                 { "loudnessMatch", &e.autoLevelButton },       { "clipPostOutput", &e.clipOrderButton },
                 { "deltaMonitor", &e.deltaButton },            { "hystSubLPF", &e.subLpfButton },
                 { "oversample", &e.oversampleButton },         { "rmsMeter", &e.rmsMeter },
                 { "peakMeter", &e.inputPeakLabel },            { "peakMeter", &e.outputPeakLabel },
                 { "peakMeter", &e.peakMeterHitArea },          { "eqResponse", &e.eqResponseOverlay },
                 { "clipCharOverlay", &e.clipCharOverlay },     { "undo", &e.undoButton },
                 { "redo", &e.redoButton },                     { "presetSave", &e.savePresetButton },
                 { "presetLoad", &e.loadPresetButton },         { "factoryPreset", &e.presetBox },
                 { "presetAB", &e.abToggle },                   { "presetCopy", &e.abCopyButton },
                 { "modelMode", &e.modelModeToggle },           { "masterBypass", &e.masterBypassButton },
                 { "bypassLinked", &e.bypassLinkedButton },     { "invertPolarity", &e.polarityButton },
                 { "settings", &e.settingsButton },             { "helpToggle", &e.helpButton },
                 { "home", &e.homeButton },                     { "lowShelfPreTrans", &e.lowShelfPosToggle },
                 { "highShelfPreTrans", &e.highShelfPosToggle }, { "hpfTight", &e.hpfTightToggle },
                 { "transPattern", &e.transPatternToggle },     { "clipperPos", &e.clipperPosToggle },
                 { "analogExpansionMS", &e.expansionModeToggle }, { "lpfScale", &e.lpfScaleBox } };
    }

    static juce::Label& valuePopup (TessivarEditor& e) { return e.valuePopupLabel; }
    static float valuePopupAlpha (TessivarEditor& e) { return e.valuePopupAlpha; }
    static juce::Label& helpPopup (TessivarEditor& e) { return e.helpPopupLabel; }
    static float helpPopupAlpha (TessivarEditor& e) { return e.helpPopupAlpha; }
    static juce::TextButton& helpButton (TessivarEditor& e) { return e.helpButton; }
    static juce::Label& inputRmsLeftLabel (TessivarEditor& e) { return e.inputRmsLeftLabel; }
    static juce::Slider& tubeDriveKnob (TessivarEditor& e) { return e.tubeDriveKnob; }
    static juce::Slider& clipDriveKnob (TessivarEditor& e) { return e.clipDriveKnob; }
    static DryWetOverlay& clipCeilingOverlay (TessivarEditor& e) { return e.clipCeilingOverlay; }
    static juce::Component& tubeBypassButton (TessivarEditor& e) { return e.tubeBypassButton; }
    static const float* shownPeaks (TessivarEditor& e) { return e.shownPeaks; }

    struct ValuePopupCase
    {
        const char* name;
        juce::Slider* knob;
    };
    static std::vector<ValuePopupCase> valuePopupKnobs (TessivarEditor& e)
    {
        return { { "tube drive", &e.tubeDriveKnob }, { "low shelf", &e.lowShelfKnob },
                 { "input trim", &e.inputTrimKnob }, { "output trim", &e.outputTrimKnob },
                 { "clip drive", &e.clipDriveKnob }, { "dry/wet", &e.dryWetKnob } };
    }
    static void setRow2Expanded (TessivarEditor& e, bool expanded) { e.setRow2Expanded (expanded); }
    static std::vector<juce::Component*> peakReadouts (TessivarEditor& e)
    {
        return { &e.inputPeakLabel, &e.outputPeakLabel, &e.peakMeterHitArea };
    }
};

namespace
{
using Probe = TessivarEditorPopupsProbe;

const juce::Point<float> offTheCorner { -5.0f, -5.0f };

int units (int editorWidth, float n)
{
    return juce::roundToInt (n * (float) editorWidth / 1078.0f);
}

class EditorPopupsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.useOpenGL = false;
        processor.showValues = false;
    }

    std::unique_ptr<TessivarEditor> open (bool help = false, int scalePercent = 100)
    {
        processor.helpMode = help;
        processor.editorScale = scalePercent;
        return std::make_unique<TessivarEditor> (processor);
    }

    static void tick (TessivarEditor& editor, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            editor.timerCallback();
    }

    // The pointer arrives on a component, or leaves it for nowhere in
    // particular, as the component's mouse listener tells the editor.
    static void enter (TessivarEditor& editor, juce::Component& c)
    {
        editor.mouseEnter (WidgetTestSupport::mouseAt (c, { 2.0f, 2.0f }));
    }
    static void leave (TessivarEditor& editor, juce::Component& c)
    {
        editor.mouseExit (WidgetTestSupport::mouseAt (c, offTheCorner));
    }

    TessivarProcessor processor;
};

// Where the popup's text is drawn, in the popup's own coordinates.
juce::Rectangle<float> textAreaIn (juce::Rectangle<int> popup, int editorWidth)
{
    const float s = (float) editorWidth / 1078.0f;
    return popup.withZeroOrigin().toFloat().reduced (18.0f * s).reduced (12.0f * s, 8.0f * s);
}

// The popup painted on its own over a dark editor background.
juce::Image paintPopupAlone (const juce::String& text, int editorWidth)
{
    const auto bounds = HelpPopup::bounds (text, editorWidth, units (editorWidth, 18.0f));
    juce::Image image (juce::Image::RGB, bounds.getRight() + 4, bounds.getBottom() + 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101018));
    HelpPopupPainter::Cache cache;
    HelpPopupPainter::paint (g, bounds, text, 1.0f, editorWidth, cache);
    return image.getClippedImage (bounds.withHeight (bounds.getHeight() + 36));
}

// The start of a Japanese half up to its third Japanese character (some
// begin with a Latin word, which any font would draw).
juce::String openingWithJapanese (const juce::String& japaneseHalf)
{
    juce::String opening;
    int japanese = 0;
    for (auto p = japaneseHalf.getCharPointer(); ! p.isEmpty() && japanese < 3;)
    {
        const auto c = juce::String::charToString (p.getAndAdvance());
        opening << c;
        japanese += containsJapanese (c) ? 1 : 0;
    }
    return opening;
}

// A few characters drawn light on dark in `font`, as the popup draws text.
juce::Image glyphTemplate (const juce::String& characters, const juce::Font& font)
{
    return glyphmatch::drawnInFont (characters, font, Palette::foregroundColour);
}
} // namespace

TEST_F (EditorPopupsTest, PopOverOpensAfterFortyFiveTicksOnEitherKnobHoldsOverItsPanelAndFadesOverSix)
{
    // In ticks from the moment the pointer arrives on the knob, then from the
    // moment it leaves the panel: opacity in sixths, -1 meaning hidden.
    struct Step
    {
        int ticks;
        bool open;
        int sixths;
    };
    const Step resting[] = { { 44, false, -1 }, { 1, true, 1 }, { 4, true, 5 }, { 1, true, 6 } };
    const Step leaving[] = { { 44, true, 6 }, { 1, false, 5 }, { 4, false, 1 }, { 1, false, -1 } };

    auto editor = open();
    for (const auto& popOver : Probe::popOversByKnob (*editor))
    {
        SCOPED_TRACE (popOver.name);
        auto check = [&] (const Step& step, const char* phase)
        {
            tick (*editor, step.ticks);
            EXPECT_EQ (*popOver.open, step.open) << phase;
            EXPECT_EQ (popOver.panel->isVisible(), step.sixths >= 0) << phase;
            if (step.sixths >= 0)
            {
                EXPECT_NEAR (*popOver.alpha, (float) step.sixths / 6.0f, 1.0e-5f) << phase;
                EXPECT_NEAR (popOver.panel->getAlpha(), (float) step.sixths / 6.0f, 1.0e-2f) << phase;
            }
        };

        enter (*editor, *popOver.knob);
        for (const auto& step : resting)
            check (step, "resting on the knob");

        // From the knob onto the open panel: it stays for as long as the
        // pointer does.
        leave (*editor, *popOver.knob);
        popOver.panel->mouseEnter (WidgetTestSupport::mouseAt (*popOver.panel, { 40.0f, 40.0f }));
        check ({ 200, true, 6 }, "on the panel");

        popOver.panel->mouseExit (WidgetTestSupport::mouseAt (*popOver.panel, offTheCorner));
        for (const auto& step : leaving)
            check (step, "after leaving");
    }
}

TEST_F (EditorPopupsTest, ValuePopupFadesOverTenTicksAndStaysWhileAPopOverIsUp)
{
    auto editor = open();
    auto& popup = Probe::valuePopup (*editor);
    auto& knob = Probe::tubeDriveKnob (*editor);

    enter (*editor, knob);
    for (int i = 1; i <= 10; ++i)
    {
        tick (*editor);
        EXPECT_NEAR (Probe::valuePopupAlpha (*editor), 0.1f * (float) i, 1.0e-5f) << i;
        EXPECT_TRUE (popup.isVisible()) << i;
    }
    EXPECT_EQ (Probe::valuePopupAlpha (*editor), 1.0f);

    leave (*editor, knob);
    tick (*editor, 9);
    EXPECT_NEAR (Probe::valuePopupAlpha (*editor), 0.1f, 1.0e-5f);
    EXPECT_TRUE (popup.isVisible());
    tick (*editor);
    EXPECT_EQ (Probe::valuePopupAlpha (*editor), 0.0f);
    EXPECT_FALSE (popup.isVisible());

    // A click on the clip drive knob opens its panel at once; without a
    // hovered knob the panel closes 45 ticks later and the popup stays up
    // until the panel has faded out.
    auto& drive = Probe::clipDriveKnob (*editor);
    auto& panel = Probe::clipCeilingOverlay (*editor);
    editor->mouseDown (WidgetTestSupport::mouseAt (drive, { 5.0f, 5.0f }));
    struct Step
    {
        int ticks;
        bool panelShown;
        float popupAlpha;
    };
    for (const auto& step : { Step { 44, true, 1.0f }, Step { 1, true, 1.0f }, Step { 5, false, 1.0f },
                              Step { 1, false, 0.9f }, Step { 9, false, 0.0f } })
    {
        tick (*editor, step.ticks);
        EXPECT_EQ (panel.isVisible(), step.panelShown) << step.ticks;
        EXPECT_NEAR (Probe::valuePopupAlpha (*editor), step.popupAlpha, 1.0e-5f) << step.ticks;
        EXPECT_EQ (popup.isVisible(), step.popupAlpha > 0.0f) << step.ticks;
    }
}

TEST_F (EditorPopupsTest, ValuePopupShowsTheKnobsTextInItsColourUnderIt)
{
    processor.inputRmsLevel[1] = 0.5f;   // -6 dB on the input side
    processor.outputRmsLevel[0] = 0.25f; // -12 dB on the output side
    auto editor = open();
    auto& popup = Probe::valuePopup (*editor);

    for (const auto& c : Probe::valuePopupKnobs (*editor))
    {
        SCOPED_TRACE (c.name);
        auto& knob = *c.knob;
        knob.setValue (knob.getMinimum() + 0.75 * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
        const juce::String name (c.name);
        const juce::Colour expected =
            name == "tube drive"    ? levelToColour (36.0f * (float) juce::jlimit (0.0, 1.0, knob.getValue() / knob.getMaximum()) - 36.0f)
            : name == "low shelf"   ? levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, std::abs ((float) knob.getValue()) / 6.0f) - 36.0f)
            : name == "input trim"  ? levelToColour (20.0f * std::log10 (0.5f))
            : name == "output trim" ? levelToColour (20.0f * std::log10 (0.25f))
            : name == "clip drive"  ? levelToColour (-18.0f)
                                    : Palette::accentColour;

        enter (*editor, knob);
        processor.clipReductionHold[0] = 1.0f - 0.70794578f; // 3 dB of reduction, read this tick
        tick (*editor);
        ASSERT_TRUE (popup.isVisible());
        EXPECT_EQ (popup.getText(), knob.getTextFromValue (knob.getValue()));
        EXPECT_EQ (popup.findColour (juce::Label::textColourId).toDisplayString (true), expected.toDisplayString (true));
        const auto knobInEditor = editor->getLocalArea (&knob, knob.getLocalBounds());
        EXPECT_EQ (popup.getBounds(), ValuePopup::bounds (knobInEditor, editor->getWidth()));
        EXPECT_EQ (popup.getY(), knobInEditor.getBottom() + 8);

        // The text follows the knob while the popup is up.
        knob.setValue (knob.getMinimum(), juce::sendNotificationSync);
        tick (*editor);
        EXPECT_EQ (popup.getText(), knob.getTextFromValue (knob.getMinimum()));
        leave (*editor, knob);
        tick (*editor, 70); // pop-overs the knob opened close and fade
    }

    // Moving on to another knob takes the popup along at once, not a tick
    // later.
    auto& tubeDrive = Probe::tubeDriveKnob (*editor);
    auto& lowShelf = *Probe::valuePopupKnobs (*editor)[1].knob;
    enter (*editor, tubeDrive);
    tick (*editor);
    leave (*editor, tubeDrive);
    enter (*editor, lowShelf);
    EXPECT_EQ (popup.getText(), lowShelf.getTextFromValue (lowShelf.getValue()));
    EXPECT_EQ (popup.getBounds(),
               ValuePopup::bounds (editor->getLocalArea (&lowShelf, lowShelf.getLocalBounds()), editor->getWidth()));
}

TEST_F (EditorPopupsTest, HelpPopupShowsAfterFifteenTicksFadesOverSixAndGoesAtOnceWithHelpOff)
{
    auto editor = open (true);
    auto& help = Probe::helpPopup (*editor);
    auto& knob = Probe::tubeDriveKnob (*editor);
    const auto text = getHelpTexts().at ("tubeDrive");

    struct Step
    {
        int ticks;
        int sixths; // -1: hidden
    };
    auto run = [&] (std::initializer_list<Step> steps, const char* phase)
    {
        for (const auto& step : steps)
        {
            tick (*editor, step.ticks);
            EXPECT_EQ (help.isVisible(), step.sixths >= 0) << phase << " after " << step.ticks;
            EXPECT_NEAR (Probe::helpPopupAlpha (*editor), (float) juce::jmax (0, step.sixths) / 6.0f, 1.0e-5f) << phase;
        }
    };

    enter (*editor, knob);
    run ({ { 15, -1 }, { 1, 1 }, { 4, 5 }, { 1, 6 }, { 50, 6 } }, "resting");
    EXPECT_EQ (help.getText(), text);
    leave (*editor, knob);
    run ({ { 1, 5 }, { 4, 1 }, { 1, -1 } }, "left");

    // Help off while the popup shows: gone in the same click, and no tick
    // brings it back or fades it out.
    enter (*editor, knob);
    run ({ { 21, 6 } }, "back");
    Probe::helpButton (*editor).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (help.isVisible());
    run ({ { 1, -1 }, { 60, -1 } }, "help off");
    EXPECT_FALSE (processor.helpMode.load());

    // On again, the rest starts over.
    Probe::helpButton (*editor).setToggleState (true, juce::sendNotificationSync);
    run ({ { 15, -1 }, { 1, 1 } }, "help on again");
}

TEST_F (EditorPopupsTest, HelpPopupSitsCentredUnderTheMeterReadoutAtEveryScale)
{
    for (const int percent : { 75, 100, 150 })
    {
        SCOPED_TRACE (percent);
        auto editor = open (true, percent);
        const int w = editor->getWidth();
        enter (*editor, Probe::tubeDriveKnob (*editor));
        tick (*editor, 21);

        const auto bounds = Probe::helpPopup (*editor).getBounds();
        const int width = units (w, 300.0f) + 2 * units (w, 18.0f);
        EXPECT_EQ (bounds.getWidth(), width);
        EXPECT_EQ (bounds.getX(), (w - width) / 2);
        EXPECT_EQ (bounds.getY(), Probe::inputRmsLeftLabel (*editor).getBottom() - units (w, 18.0f));
        const int textHeight = bounds.getHeight() - 2 * units (w, 18.0f) - 2 * units (w, 8.0f);
        EXPECT_EQ (textHeight, (int) std::ceil (HelpPopup::layOut (getHelpTexts().at ("tubeDrive"), w).getHeight()));
    }
}

TEST (HelpPopupText, LongestTextsFitTheirPopupWithOneBlankLineBetweenTheLanguages)
{
    // The longest English and the longest Japanese half, painted at the
    // smallest, the design and the largest size: every lit pixel of the
    // text lies inside the text area, and the last line ends near its bottom.
    juce::String longestEnglish, longestJapanese;
    for (const auto& [key, text] : getHelpTexts())
    {
        const auto parts = splitHelpText (text);
        if (parts.english.length() > splitHelpText (longestEnglish).english.length())
            longestEnglish = text;
        if (parts.japanese.length() > splitHelpText (longestJapanese).japanese.length())
            longestJapanese = text;
    }

    // (One text may be the longest in both languages.)
    juce::StringArray longest { longestEnglish };
    longest.addIfNotAlreadyThere (longestJapanese);
    for (const auto& text : longest)
        for (const int editorWidth : { 808, 1078, 1617 })
        {
            SCOPED_TRACE (text.substring (0, 20) + " at " + juce::String (editorWidth));
            const auto popup = HelpPopup::bounds (text, editorWidth, units (editorWidth, 18.0f));
            const auto picture = paintPopupAlone (text, editorWidth);
            const auto area = textAreaIn (popup, editorWidth).expanded (1.0f);
            int firstInkRow = -1, lastInkRow = -1, outside = 0, widestGap = 0;
            for (int y = 0; y < picture.getHeight(); ++y)
            {
                bool inked = false;
                for (int x = 0; x < picture.getWidth(); ++x)
                    if (picture.getPixelAt (x, y).getBrightness() > 0.5f)
                    {
                        inked = true;
                        outside += area.contains ((float) x + 0.5f, (float) y + 0.5f) ? 0 : 1;
                    }
                if (! inked)
                    continue;
                if (firstInkRow < 0)
                    firstInkRow = y;
                else
                    widestGap = juce::jmax (widestGap, y - lastInkRow - 1);
                lastInkRow = y;
            }
            EXPECT_EQ (outside, 0);
            const float s = (float) editorWidth / 1078.0f;
            EXPECT_GT ((float) lastInkRow, area.getBottom() - 15.0f * s) << "an empty line at the bottom";
            // Between the languages one blank line of 13 units, not two.
            EXPECT_LT ((float) widestGap, 2.0f * 13.0f * s);
            EXPECT_GT ((float) widestGap, 13.0f * s);
            if (editorWidth == 1078)
                writeUiSnapshot (picture, text == longestJapanese ? "help-popup-longest-japanese" : "help-popup-longest-english");
        }
}

TEST_F (EditorPopupsTest, EveryHelpTextReachesItsControlWithItsJapaneseInJapaneseGlyphs)
{
    auto editor = open (true);
    const int w = editor->getWidth();
    const auto texts = getHelpTexts();
    auto& help = Probe::helpPopup (*editor);
    const float s = (float) w / 1078.0f;
    const auto japaneseFont = EmbeddedTypefaces::japaneseFont (15.0f * s);
    const auto defaultFont = juce::Font (15.0f * s);

    auto knobs = Probe::knobHelp (*editor);
    auto controls = Probe::controlHelp (*editor);
    EXPECT_EQ (knobs.size(), 17u);
    EXPECT_EQ (controls.size(), 34u);
    std::vector<Probe::HelpBinding> all (knobs);
    all.insert (all.end(), controls.begin(), controls.end());

    juce::StringArray probed;
    for (const auto& binding : all)
    {
        SCOPED_TRACE (binding.key);
        enter (*editor, *binding.component);
        tick (*editor, HelpPopup::restTicks + HelpPopup::fadeTicks);
        ASSERT_TRUE (help.isVisible());
        EXPECT_EQ (help.getText(), texts.at (binding.key));
        const auto popup = help.getBounds();
        leave (*editor, *binding.component);
        tick (*editor, HelpPopup::fadeTicks);
        EXPECT_FALSE (help.isVisible());
        if (probed.contains (binding.key))
            continue;
        probed.add (binding.key);

        // Shown again to take its picture; the first characters of the
        // Japanese half must be there in the Japanese typeface, below the
        // English lines, and not in the default font's placeholder boxes.
        enter (*editor, *binding.component);
        tick (*editor, HelpPopup::restTicks + HelpPopup::fadeTicks);
        const auto picture = editor->createComponentSnapshot (popup, true, 1.0f);
        leave (*editor, *binding.component);
        tick (*editor, HelpPopup::fadeTicks);

        const auto japanese = openingWithJapanese (splitHelpText (texts.at (binding.key)).japanese);
        const auto area = textAreaIn (popup, w);
        const int left = juce::roundToInt (area.getX());
        // At least an English line and the blank line, of 13 units each.
        const int belowEnglish = juce::roundToInt (area.getY() + 2.0f * 13.0f * s) - 2;
        const auto inJapanese = glyphmatch::bestMatch (picture, left, belowEnglish, picture.getHeight(), glyphTemplate (japanese, japaneseFont));
        const auto inDefault = glyphmatch::bestMatch (picture, left, belowEnglish, picture.getHeight(), glyphTemplate (japanese, defaultFont));
        EXPECT_GT (inJapanese.score, 0.85f) << japanese;
        EXPECT_GT (inJapanese.score, inDefault.score + 0.2f) << japanese;
        if (juce::String (binding.key) == "tubeDrive")
            writeUiSnapshot (picture, "help-popup-in-editor");
    }
    EXPECT_EQ (probed.size(), 49);

    // A section bypass button has no text: resting on it shows nothing.
    enter (*editor, Probe::tubeBypassButton (*editor));
    tick (*editor, 40);
    EXPECT_FALSE (help.isVisible());
}

TEST_F (EditorPopupsTest, HelpModeOffShowsNoPopupWhateverThePointerRestsOn)
{
    auto editor = open (false);
    for (const auto& binding : Probe::knobHelp (*editor))
    {
        enter (*editor, *binding.component);
        tick (*editor, 25);
        EXPECT_FALSE (Probe::helpPopup (*editor).isVisible()) << binding.key;
        leave (*editor, *binding.component);
    }
}

TEST_F (EditorPopupsTest, PressOnAnyPeakReadoutResetsTheHeldPeaks)
{
    auto editor = open();
    for (auto* readout : Probe::peakReadouts (*editor))
    {
        SCOPED_TRACE (readout->getName() + " " + juce::String (readout == Probe::peakReadouts (*editor).back() ? "area" : "label"));
        processor.inputPeakHold[0] = 0.5f;
        processor.outputPeakHold[1] = 0.9f;
        tick (*editor);
        ASSERT_GT (Probe::shownPeaks (*editor)[0], 0.4f);
        ASSERT_GT (Probe::shownPeaks (*editor)[3], 0.8f);

        editor->mouseDown (WidgetTestSupport::mouseAt (*readout, { 2.0f, 2.0f }));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (Probe::shownPeaks (*editor)[i], 0.0f) << i;
        // The hold starts afresh: silence keeps it at zero.
        tick (*editor);
        EXPECT_EQ (Probe::shownPeaks (*editor)[3], 0.0f);
    }
}

// The same through the framework's own mouse dispatch in a real window, which
// reaches the editor only through the listeners it registered: the pointer
// moved onto each control with a help text shows that text, and a press on
// each peak readout drops the held peaks.
// A point of the editor where the pointer is over `component` itself, not
// over a sibling that covers part of it (the peak display lies over the
// middle of the RMS meter); the middle for a component that lets the pointer
// through to the editor.
juce::Point<int> pointOn (TessivarEditor& editor, juce::Component& component)
{
    const auto area = editor.getLocalArea (&component, component.getLocalBounds());
    for (int y = area.getY() + 2; y < area.getBottom() - 2; y += 3)
        for (int x = area.getX() + 2; x < area.getRight() - 2; x += 3)
            if (auto* hit = editor.getComponentAt (x, y); hit == &component || component.isParentOf (hit))
                return { x, y };
    return area.getCentre();
}

class EditorPopupsWindowTest : public EditorPopupsTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test scripts start one)";
        EditorPopupsTest::SetUp();
    }

    static juce::ComponentPeer& showOnDesktop (TessivarEditor& editor)
    {
        editor.addToDesktop (0);
        editor.setVisible (true);
        auto* peer = editor.getPeer();
        EXPECT_NE (peer, nullptr);
        return *peer;
    }

    static void pointer (juce::ComponentPeer& peer, juce::Point<int> at, juce::ModifierKeys mods = {})
    {
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    }
};

TEST_F (EditorPopupsWindowTest, PointerOnEachControlShowsItsHelpText)
{
    processor.row2Expanded = true;
    auto editor = open (true);
    auto& peer = showOnDesktop (*editor);
    const auto texts = getHelpTexts();
    auto& help = Probe::helpPopup (*editor);
    // A point of the bottom bar with nothing of its own under it.
    const juce::Point<int> nowhere { editor->getWidth() / 2 + 200, editor->getHeight() - 8 };

    auto bindings = Probe::knobHelp (*editor);
    const auto controls = Probe::controlHelp (*editor);
    bindings.insert (bindings.end(), controls.begin(), controls.end());
    int reached = 0;
    for (const auto& binding : bindings)
    {
        if (! binding.component->isShowing())
            continue; // inside a closed pop-over
        SCOPED_TRACE (binding.key);
        pointer (peer, nowhere);
        tick (*editor, HelpPopup::fadeTicks);
        ASSERT_FALSE (help.isVisible());

        pointer (peer, pointOn (*editor, *binding.component));
        tick (*editor, HelpPopup::restTicks + 1);
        EXPECT_TRUE (help.isVisible());
        EXPECT_EQ (help.getText(), texts.at (binding.key));
        ++reached;
    }
    // All but the dry/wet and clip ceiling knobs, which live in their pop-overs.
    EXPECT_EQ (reached, 49);
}

TEST_F (EditorPopupsWindowTest, PressOnEachPeakReadoutResetsTheHeldPeaks)
{
    auto editor = open();
    auto& peer = showOnDesktop (*editor);
    for (auto* readout : Probe::peakReadouts (*editor))
    {
        processor.outputPeakHold[0] = 0.9f;
        tick (*editor);
        ASSERT_GT (Probe::shownPeaks (*editor)[2], 0.8f);

        const auto centre = editor->getLocalArea (readout, readout->getLocalBounds()).getCentre();
        pointer (peer, centre);
        pointer (peer, centre, juce::ModifierKeys::leftButtonModifier);
        pointer (peer, centre);
        EXPECT_EQ (Probe::shownPeaks (*editor)[2], 0.0f) << centre.toString();
    }
}
