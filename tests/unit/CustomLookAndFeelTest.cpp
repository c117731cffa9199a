// The editor's look-and-feel: its helpers, fonts, knob drawing, pill buttons,
// menus and combo boxes, and its release from windows that outlive the editor.

#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "UiSnapshot.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace WidgetTestSupport;

namespace
{
// The test strings are UTF-8 byte escapes, so they go through fromUTF8. The plain const char*
// constructor of juce::String expects ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

TEST (ContainsJapanese, FindsKanaIdeographsAndFullWidthForms)
{
    // The cases sit on the edges of the searched ranges: the first and last of the kana block, the
    // first ideograph, and one code point past the ideographs. Near-misses such as punctuation,
    // Greek, accented Latin and emoji must not count.
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        { "", false },
        { "Dry/Wet", false },
        { "\xe3\x81\x82", true },                  // U+3042 hiragana a
        { "Preset \xe3\x83\x9c", true },           // U+30DC katakana bo after Latin
        { "\xe6\x9a\x96", true },                  // U+6696 ideograph
        { "\xef\xbc\xa1", true },                  // U+FF21 full-width A
        { "\xef\xbd\xb1", true },                  // U+FF71 half-width katakana
        { "\xe3\x81\x80", true },                  // U+3040, first of the kana block
        { "\xe3\x83\xbf", true },                  // U+30FF, last of it
        { "\xe4\xb8\x80", true },                  // U+4E00, first ideograph
        { "\xe3\x80\x81", false },                 // U+3001 ideographic comma: punctuation only
        { "\xe9\xbe\xb0", false },                 // U+9FB0, past the ideographs searched
        { "\xce\x94 Delta", false },               // Greek
        { "Caf\xc3\xa9", false },                  // Latin with an accent
        { "\xf0\x9f\x8e\xb5", false },             // a musical-note emoji
    };
    for (const auto& c : cases)
        EXPECT_EQ (containsJapanese (utf8 (c.text)), c.expected) << c.text;
}

TEST (IsVisuallyDisabled, DisabledItselfThroughAParentOrByItsProperty)
{
    const struct
    {
        const char* what;
        bool selfEnabled, parentEnabled;
        // A void var means the property is not set at all, which is a different case from setting
        // it to false.
        juce::var property;
        bool expected;
    } cases[] = {
        { "plain", true, true, juce::var(), false },
        { "property true", true, true, true, true },
        { "property false", true, true, false, false },
        { "property as int", true, true, 1, true },
        { "disabled", false, true, juce::var(), true },
        { "disabled parent", true, false, juce::var(), true },
        { "disabled, property false", false, true, false, true },
    };
    for (const auto& c : cases)
    {
        juce::Component parent, child;
        parent.addAndMakeVisible (child);
        child.setEnabled (c.selfEnabled);
        // juce::Component::isEnabled is false when any parent is disabled. That is why the
        // disabled-parent case expects true even though the child itself stays enabled.
        parent.setEnabled (c.parentEnabled);
        // A disabled component counts as disabled even when visuallyDisabled is false, so the
        // property can only add disabling, never remove it.
        if (! c.property.isVoid())
            child.getProperties().set ("visuallyDisabled", c.property);
        EXPECT_EQ (isVisuallyDisabled (child), c.expected) << c.what;
    }
}

// gtest builds a new fixture for each test, so scale, fontsReady and knobShadowCache changes never
// carry over between tests.
class LookFixture : public ::testing::Test
{
protected:
    CustomLookAndFeel look;
};

TEST_F (LookFixture, StartsWithTheEditorColoursAndNoFonts)
{
    EXPECT_EQ (look.scale, 1.0f);
    EXPECT_FALSE (look.fontsReady);
    EXPECT_FALSE (look.usingOpenGL);
    EXPECT_EQ (look.editor, nullptr);
    EXPECT_TRUE (look.knobShadowCache.empty());
    ASSERT_NE (look.latinTypeface, nullptr);
    ASSERT_NE (look.japaneseTypeface, nullptr);
    // The knob shadow is black at alpha 140 of 255, blurred with radius 4 and shifted 8 pixels
    // down. ShadowsAreRenderedOncePerDiameter relies on this downward offset.
    EXPECT_EQ (look.knobShadow.getColour(), juce::Colours::black.withAlpha (static_cast<juce::uint8> (140)));
    EXPECT_EQ (look.knobShadow.getBlurRadius(), 4);
    EXPECT_EQ (look.knobShadow.getOffset(), juce::Point<int> (0, 8));

    const struct
    {
        int id;
        juce::uint32 argb;
    } colours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff181a1d },
        { juce::Slider::thumbColourId, 0xffe2e4e9 },
        { juce::Slider::rotarySliderFillColourId, 0xffff9500 },
        { juce::Slider::rotarySliderOutlineColourId, 0xff2d3139 },
        { juce::Label::textColourId, 0xffa1a6b4 },
    };
    for (const auto& c : colours)
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb) << c.id;
}

TEST_F (LookFixture, FontsFollowTheTextsScriptAndTheScale)
{
    // Comparing typeface names only tells the two fonts apart if the Latin and Japanese typefaces
    // differ, hence the assertion.
    const auto latinName = look.latinTypeface->getName();
    const auto japaneseName = look.japaneseTypeface->getName();
    ASSERT_NE (latinName, japaneseName);

    juce::Label label;
    const struct
    {
        const char* text;
        bool japanese;
    } cases[] = { { "Dry/Wet", false }, { "", false }, { "Vocal \xe3\x83\x9c", true }, { "\xe6\x9a\x96", true } };
    // Labels, combo boxes and text buttons each choose the typeface from containsJapanese on their
    // own text. Empty text gets the Latin typeface.
    for (const auto& c : cases)
    {
        label.setText (utf8 (c.text), juce::dontSendNotification);
        EXPECT_EQ (look.getLabelFont (label).getTypefaceName(), c.japanese ? japaneseName : latinName) << c.text;

        juce::ComboBox box;
        // A juce::ComboBox does not accept an empty item text, so "-" is used instead. It is Latin
        // and keeps the Latin expectation.
        box.addItem (utf8 (c.text).isEmpty() ? "-" : utf8 (c.text), 1);
        box.setSelectedId (1, juce::dontSendNotification);
        EXPECT_EQ (look.getComboBoxFont (box).getTypefaceName(), c.japanese ? japaneseName : latinName) << c.text;

        juce::TextButton button (utf8 (c.text));
        EXPECT_EQ (look.getTextButtonFont (button, 20).getTypefaceName(), c.japanese ? japaneseName : latinName) << c.text;
    }
    // Asking for any of these fonts prepares the font cache and sets the flag.
    EXPECT_TRUE (look.fontsReady);

    // Menus measure and name with the Latin font.
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), latinName);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);

    // The editor's resize writes the scale and clears the flag.
    look.scale = 1.5f;
    look.fontsReady = false;
    juce::TextButton plain ("Bypass");
    // Both results are 13 × 1.5 = 19.5. The button height of 20 passed in does not set the button
    // font's height.
    EXPECT_FLOAT_EQ (look.getTextButtonFont (plain, 20).getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 19.5f);
}

TEST_F (LookFixture, LabelsKeepTheirOwnHeightAndButtonsTheirFontHeightProperty)
{
    // The editor sizes its credit, footer and pop-up labels itself: the look
    // chooses the typeface only. Japanese text is drawn with glyphs as large
    // as the Latin font's at that height (its height holds more line gap).
    look.scale = 1.5f;
    // This gives the point height of the Latin typeface at a given font height. Japanese fonts are
    // checked against it, so both scripts draw glyphs of the same size.
    const auto latinEmAt = [this] (float height) { return juce::Font (look.latinTypeface).withHeight (height).getHeightInPoints(); };
    juce::Label credit;
    const struct
    {
        float labelHeight;
        const char* text;
    } cases[] = { { 11.0f, "Quillfen" }, { 19.5f, "IN" }, { 16.0f, "\xe3\x81\x82" }, { 11.0f, "\xe6\x9a\x96 Warm" } };
    for (const auto& c : cases)
    {
        credit.setText (utf8 (c.text), juce::dontSendNotification);
        credit.setFont (juce::Font (c.labelHeight));
        const auto font = look.getLabelFont (credit);
        // Every case, Latin or Japanese, must match the Latin point height at the label's own
        // height. The look's scale of 1.5 does not resize labels.
        EXPECT_NEAR (font.getHeightInPoints(), latinEmAt (c.labelHeight), 0.01f) << c.text;
        if (! containsJapanese (utf8 (c.text)))
            EXPECT_FLOAT_EQ (font.getHeight(), c.labelHeight) << c.text;
        else
            EXPECT_GT (font.getHeight(), 1.1f * c.labelHeight) << c.text;
    }

    juce::TextButton subLpf ("Sub LPF");
    // A fontHeight property takes precedence over both the scale and the button height of 40.
    // Without it, the height falls back to 13 × 1.5 = 19.5.
    subLpf.getProperties().set ("fontHeight", 11.0);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (subLpf, 40).getHeight(), 11.0f);
    subLpf.getProperties().remove ("fontHeight");
    EXPECT_FLOAT_EQ (look.getTextButtonFont (subLpf, 40).getHeight(), 19.5f);
}

TEST_F (LookFixture, AlertFontsAreScaledAndIndependentOfTheFontCache)
{
    look.scale = 1.25f;
    // At scale 1.25 the title is 16 × 1.25 = 20, the message 14 × 1.25 = 17.5 and the general
    // alert font 13 × 1.25 = 16.25.
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 17.5f);
    EXPECT_FLOAT_EQ (look.getAlertWindowFont().getHeight(), 16.25f);
    // The alert fonts are built directly, so requesting them does not fill the font cache or set
    // fontsReady.
    EXPECT_FALSE (look.fontsReady);
    EXPECT_EQ (look.getAlertWindowTitleFont().getTypefaceName(), look.latinTypeface->getName());

    // Without the typeface, the default font, bold for the title.
    look.latinTypeface = nullptr;
    // Only the title is bold in the fallback, while the scaled height of 20 stays the same.
    EXPECT_TRUE (look.getAlertWindowTitleFont().isBold());
    EXPECT_FALSE (look.getAlertWindowMessageFont().isBold());
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 20.0f);
}

TEST_F (LookFixture, PopupItemSizes)
{
    int width = 0, height = 0;
    // A separator is 50 × 8 no matter what standard height is passed; the 99 has no effect.
    look.getIdealPopupMenuItemSize ({}, true, 99, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 8);

    look.getIdealPopupMenuItemSize ("Vocal Chain", false, 99, width, height);
    const auto font = look.getPopupMenuFont();
    // A text item is its measured text width, rounded up, plus 32 pixels of padding.
    EXPECT_EQ (width, static_cast<int> (std::ceil (font.getStringWidthFloat ("Vocal Chain"))) + 32);
    EXPECT_EQ (height, 21); // 13 x 1.6 = 20.8
}

// Knobs drawn into an image, probed on the pointer and the body.
class KnobFixture : public LookFixture
{
protected:
    // A 120-pixel square. The knob's 100-pixel diameter at scale 1 leaves a 10-pixel margin on
    // each side.
    static constexpr int size = 120;
    // The rotary range in radians, 4.8 in total, centred on twelve o'clock.
    static constexpr float start = -2.4f, end = 2.4f;

    juce::Image drawKnob (float position, float scale = 1.0f)
    {
        look.scale = scale;
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        // Same background as ResizableWindow::backgroundColourId, so brightness comparisons below
        // are against the editor's background.
        g.fillAll (juce::Colour (0xff181a1d));
        look.drawRotarySlider (g, 0, 0, size, size, position, start, end, slider);
        return image;
    }

    // Knob square 100 x 100 centred at (60, 60), r = 50; the pointer runs
    // from 46 to 11 units from the centre along its angle.
    static juce::Point<int> onPointer (float position)
    {
        // Angles are measured clockwise from twelve o'clock, since x uses sin and y uses −cos.
        // Position 0.5 gives angle 0 and the point (60, 30). Position 0 gives −2.4 rad and the
        // point (40, 82).
        const auto angle = start + position * (end - start);
        // 30 lies inside the pointer's 11 to 46 span, so the sample always falls on the pointer
        // stroke.
        const auto distance = 30.0f;
        return { juce::roundToInt (60.0f + distance * std::sin (angle)), juce::roundToInt (60.0f - distance * std::cos (angle)) };
    }

    juce::Slider slider;
};

TEST_F (KnobFixture, PointerColourComesFromTheKnobsProperties)
{
    // The pointer is the knob's colour moved 85% of the way to white.
    const auto pointerOf = [] (juce::Colour knob) { return knob.interpolatedWith (juce::Colours::white, 0.85f); };
    const struct
    {
        const char* what;
        juce::var knobType, levelColour;
        float position;
        juce::Colour expected;
    } cases[] = {
        { "no type", juce::var(), juce::var(), 0.5f, pointerOf (Palette::knobDefaultColour) },
        { "type 2", 2, juce::var(), 0.5f, pointerOf (Palette::knobDefaultColour) },
        { "level at 0", 1, juce::var(), 0.0f, pointerOf (levelToColour (-36.0f)) },
        { "level at 1", 1, juce::var(), 1.0f, pointerOf (levelToColour (0.0f)) },
        { "level colour wins", 1, static_cast<int> (0xff00ff00), 1.0f, pointerOf (juce::Colour (0xff00ff00)) },
        { "level colour alone", juce::var(), static_cast<int> (0xffff0000), 0.3f, pointerOf (juce::Colour (0xffff0000)) },
    };
    for (const auto& c : cases)
    {
        // Properties are cleared so that each case sees only its own knobType and levelColour.
        slider.getProperties().clear();
        if (! c.knobType.isVoid())
            slider.getProperties().set ("knobType", c.knobType);
        if (! c.levelColour.isVoid())
            slider.getProperties().set ("levelColour", c.levelColour);
        const auto image = drawKnob (c.position);
        const auto p = onPointer (c.position);
        // The small tolerance absorbs antialiasing on the pointer stroke.
        EXPECT_LE (colourDistance (image.getPixelAt (p.x, p.y), c.expected), 3) << c.what;
    }
}

TEST_F (KnobFixture, DisabledKnobsAreDarkerWithAGreyPointer)
{
    const auto enabled = drawKnob (0.5f);
    const juce::Point<int> bodyProbe (80, 80);

    const struct
    {
        const char* what;
        bool enabledFlag;
        bool property;
    } cases[] = { { "disabled", false, false }, { "visually disabled", true, true } };
    for (const auto& c : cases)
    {
        slider.setEnabled (c.enabledFlag);
        slider.getProperties().set ("visuallyDisabled", c.property);
        const auto image = drawKnob (0.5f);
        const auto p = onPointer (0.5f);
        // Sampled at (60, 90) on a second drawing of the same disabled knob. The body colour under
        // the pointer is the backdrop for the expected grey.
        const auto body = drawKnob (0.5f).getPixelAt (p.x, 90);
        // The disabled pointer is dark grey at 60% opacity, composited over the disabled body.
        const auto greyPointer = over (body, Palette::withAlphaFraction (juce::Colours::darkgrey, 0.6f));
        EXPECT_LE (colourDistance (image.getPixelAt (p.x, p.y), greyPointer), 12) << c.what;
        // The disabled body at (80, 80) must be darker than the same pixel on the enabled knob
        // drawn first.
        EXPECT_LT (image.getPixelAt (bodyProbe.x, bodyProbe.y).getBrightness(), enabled.getPixelAt (bodyProbe.x, bodyProbe.y).getBrightness()) << c.what;
        // The slider is restored so that the next case starts enabled with no properties.
        slider.setEnabled (true);
        slider.getProperties().clear();
    }
}

TEST_F (KnobFixture, ShadowsAreRenderedOncePerDiameter)
{
    drawKnob (0.2f);
    drawKnob (0.8f);
    ASSERT_EQ (look.knobShadowCache.size(), 1u);
    // The cache is keyed by diameter. Two draws at scale 1 share the 100-pixel entry, whatever the
    // knob position.
    ASSERT_EQ (look.knobShadowCache.count (100), 1u);
    const auto* first = look.knobShadowCache.at (100).getPixelData();
    // The shadow image is the diameter plus 24 pixels: 100 + 24 = 124.
    EXPECT_EQ (look.knobShadowCache.at (100).getWidth(), 124);

    // A new scale changes the margin and so the diameter: a new entry, the
    // old one kept.
    drawKnob (0.5f, 1.5f);
    EXPECT_EQ (look.knobShadowCache.size(), 2u);
    // At scale 1.5 the margin grows from 10 to 15 pixels a side, so the diameter is 120 − 30 = 90.
    EXPECT_EQ (look.knobShadowCache.count (90), 1u);
    // The scale-1 image is the same pixel buffer, so it was neither rendered again nor evicted.
    EXPECT_EQ (look.knobShadowCache.at (100).getPixelData(), first);

    // The shadow falls below the knob: dark under it, nothing above it.
    const auto image = drawKnob (0.5f);
    // (60, 115) is 5 pixels below the knob's bottom edge at 110, so the shadow there is darker
    // than the background.
    EXPECT_LT (image.getPixelAt (60, 115).getBrightness(), juce::Colour (0xff181a1d).getBrightness());
    // (60, 5) is above the knob's top edge at 10. The downward offset leaves it untouched
    // background.
    EXPECT_EQ (image.getPixelAt (60, 5), juce::Colour (0xff181a1d));

    // A knob smaller than its margins: a zero-sized square and an empty shadow.
    juce::Image tiny (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (tiny);
    look.scale = 1.0f;
    look.drawRotarySlider (g, 0, 0, 16, 16, 0.5f, start, end, slider);
    // At 16 pixels, the 20 pixels of margins at scale 1 exceed the size, so the diameter becomes
    // 0. Its shadow is the 24-pixel padding alone.
    ASSERT_EQ (look.knobShadowCache.count (0), 1u);
    EXPECT_EQ (look.knobShadowCache.at (0).getWidth(), 24);
}

// Pill buttons: the colour of the lit fill below the sheen.
TEST_F (LookFixture, ButtonBackgroundsLightInTheRightColour)
{
    // A lit pill is the given colour at alpha 46 of 255 (about 18%) over the pill fill.
    const auto litWith = [] (juce::Colour c) { return over (Palette::pillFillColour, c.withAlpha (static_cast<juce::uint8> (46))); };
    const struct
    {
        const char* what;
        bool toggled, down;
        juce::Colour background, onColour;
        juce::Colour expected;
    } cases[] = {
        { "on, transparent on-colour", true, false, Palette::controlBackgroundColour, juce::Colours::transparentBlack, litWith (Palette::accentColour) },
        { "on, own on-colour", true, false, Palette::controlBackgroundColour, Palette::bypassColour, litWith (Palette::bypassColour) },
        { "dark, idle", false, false, Palette::controlBackgroundColour, juce::Colours::transparentBlack, Palette::pillFillColour },
        { "dark, pressed", false, true, Palette::controlBackgroundColour, juce::Colours::transparentBlack, litWith (Palette::accentColour) },
        { "bright, idle", false, false, Palette::bypassColour, juce::Colours::transparentBlack, litWith (Palette::bypassColour) },
        { "bright, pressed", false, true, Palette::bypassColour, juce::Colours::transparentBlack, litWith (Palette::bypassColour) },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("Bypass");
        button.setSize (80, 30);
        button.setClickingTogglesState (true);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setColour (juce::TextButton::buttonOnColourId, c.onColour);
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, c.background, false, c.down);
        EXPECT_LE (colourDistance (image.getPixelAt (40, 22), c.expected), 2) << c.what;
    }
}

TEST_F (LookFixture, ToggleButtonsLightAndGreyTheirText)
{
    juce::ToggleButton toggle ("Link");
    toggle.setSize (80, 30);
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    const auto draw = [&] {
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);
        return image;
    };
    const auto off = draw();
    // An untoggled toggle shows the plain pill fill, and its text is drawn near white.
    EXPECT_LE (colourDistance (off.getPixelAt (6, 22), Palette::pillFillColour), 1);
    EXPECT_LE (colourDistance (strongestInk (off, { 20, 5, 40, 20 }, Palette::pillFillColour), juce::Colours::white), 40);

    toggle.setToggleState (true, juce::dontSendNotification);
    // A toggled toggle lights in tickColourId, falling back to the accent colour when that is
    // transparent, just like buttonOnColourId on text buttons.
    toggle.setColour (juce::ToggleButton::tickColourId, Palette::bypassColour);
    EXPECT_LE (colourDistance (draw().getPixelAt (6, 22), over (Palette::pillFillColour, Palette::bypassColour.withAlpha (static_cast<juce::uint8> (46)))), 2);
    toggle.setColour (juce::ToggleButton::tickColourId, juce::Colours::transparentBlack);
    const auto on = draw();
    EXPECT_LE (colourDistance (on.getPixelAt (6, 22), over (Palette::pillFillColour, Palette::accentColour.withAlpha (static_cast<juce::uint8> (46)))), 2);

    toggle.getProperties().set ("visuallyDisabled", true);
    const auto dimmed = draw();
    const auto litFill = on.getPixelAt (6, 22);
    // With visuallyDisabled set, the text turns grey while the fill stays lit. The ink is
    // therefore measured against the lit fill.
    EXPECT_LE (colourDistance (strongestInk (dimmed, { 20, 5, 40, 20 }, litFill), juce::Colours::grey), 40);
}

TEST_F (LookFixture, MenusAndComboBoxesDrawInTheMenuColours)
{
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    look.drawPopupMenuBackground (g, 200, 100);
    // The menu has a one-pixel border at the edge and the fill inside.
    EXPECT_EQ (image.getPixelAt (0, 50), Palette::menuBorderColour);
    EXPECT_EQ (image.getPixelAt (100, 50), Palette::menuFillColour);

    look.drawPopupMenuItem (g, { 0, 10, 200, 8 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    // An 8-pixel separator item starting at y = 10 draws its line across the middle, at y = 14.
    // The row above it is still fill.
    EXPECT_EQ (image.getPixelAt (100, 14), Palette::menuBorderColour);
    EXPECT_EQ (image.getPixelAt (100, 13), Palette::menuFillColour);

    look.drawPopupMenuItem (g, { 0, 30, 200, 24 }, false, true, true, false, false, "Vocal Chain", {}, nullptr, nullptr);
    // A highlighted item has a solid stripe in this colour at its left edge. The rest of the item
    // is the same colour at alpha 51 (20%) over the menu fill.
    EXPECT_EQ (image.getPixelAt (0, 40), juce::Colour (0xffff9000));
    EXPECT_LE (colourDistance (image.getPixelAt (190, 40), over (Palette::menuFillColour, juce::Colour (0xffff9000).withAlpha (static_cast<juce::uint8> (51)))), 1);
    // Highlighted item text is near white, measured against the tinted fill.
    EXPECT_LE (colourDistance (strongestInk (image, { 10, 32, 100, 20 }, image.getPixelAt (190, 40)), juce::Colours::white), 40);

    // An inactive item's text is grey.
    look.drawPopupMenuItem (g, { 0, 60, 200, 24 }, false, false, false, false, false, "Extreme", {}, nullptr, nullptr);
    EXPECT_LE (colourDistance (strongestInk (image, { 10, 62, 100, 20 }, Palette::menuFillColour), juce::Colours::grey), 40);

    juce::ComboBox box;
    juce::Image comboImage (juce::Image::ARGB, 120, 24, true);
    juce::Graphics cg (comboImage);
    look.drawComboBox (cg, 120, 24, false, 0, 0, 0, 0, box);
    // The combo box is inset by one pixel: the outermost column stays transparent and the border
    // starts at x = 1.
    EXPECT_EQ (comboImage.getPixelAt (0, 12).getAlpha(), 0);
    EXPECT_EQ (comboImage.getPixelAt (1, 12), Palette::menuBorderColour);
    EXPECT_EQ (comboImage.getPixelAt (40, 12), Palette::menuFillColour);
    // The chevron's tip, white at 0.6 over the fill.
    EXPECT_GT (comboImage.getPixelAt (104, 14).getBrightness(), Palette::menuFillColour.getBrightness() + 0.2f);
}

TEST_F (LookFixture, JapaneseTextIsActuallyDrawn)
{
    // A label and a menu item holding only Japanese leave as much ink as a
    // Latin text of similar width; a code point no typeface has leaves little.
    const auto inkOfLabel = [this] (const juce::String& text) {
        juce::Label label;
        label.setLookAndFeel (&look);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setFont (juce::Font (20.0f));
        label.setText (text, juce::dontSendNotification);
        label.setSize (200, 30);
        const auto image = render (label);
        // The label is detached before it goes out of scope at the end of the lambda.
        label.setLookAndFeel (nullptr);
        return inkPixels (image, image.getBounds(), juce::Colours::transparentBlack, 60);
    };
    const auto japanese = inkOfLabel (utf8 ("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84\xe9\x9f\xb3"));
    const auto latin = inkOfLabel ("Warm tone");
    const auto missing = inkOfLabel (utf8 ("\xee\x80\x80\xee\x80\x80\xee\x80\x80\xee\x80\x80"));
    // The Japanese text must leave at least half the ink of the Latin text and more than three
    // times the ink of the code points no typeface covers. This shows that the Japanese typeface
    // really draws the glyphs.
    EXPECT_GT (japanese, latin / 2);
    EXPECT_GT (japanese, 3 * missing);

    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, false, false,
                            utf8 ("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84\xe9\x9f\xb3"), {}, nullptr, nullptr);
    // A menu item with the same text must also leave ink, because menu items render text through
    // the look as well.
    EXPECT_GT (inkPixels (image, image.getBounds(), juce::Colours::transparentBlack, 60), 30);
}

TEST_F (LookFixture, MenusOpenInsideTheEditorUnlessOpenGLIsOn)
{
    juce::Component window, host, other;
    auto editorStandIn = std::make_unique<juce::Component>();
    window.addAndMakeVisible (host);
    host.addAndMakeVisible (*editorStandIn);
    const auto options = juce::PopupMenu::Options().withParentComponent (&other);

    // With no editor set, the options' own parent is used.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &other) << "no editor yet";
    look.setEditorComponent (editorStandIn.get());
    // With an editor set, menus open in the editor's top-level component, two levels up in this
    // hierarchy.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &window);
    look.setUsingOpenGL (true);
    // While OpenGL is on, the options' parent is used again, even with an editor set.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &other);
    look.setUsingOpenGL (false);

    // An editor that is gone is not used.
    editorStandIn.reset();
    // The look notices on its own that the editor was deleted; setEditor was never called before
    // this check.
    EXPECT_EQ (look.getParentComponentForMenuOptions (options), &other);
    look.setEditor (nullptr);
    EXPECT_EQ (look.editor, nullptr);
}

TEST (CustomLookAndFeelWindows, WindowsThatOutliveItAreReleased)
{
    // addToDesktop needs a native window, so the test skips when there is no X display.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    // A dialog window with the look set on itself and on one of its children.
    juce::Component dialog, button;
    dialog.setSize (200, 100);
    dialog.addAndMakeVisible (button);
    dialog.addToDesktop (juce::ComponentPeer::windowIsTemporary);

    auto look = std::make_unique<CustomLookAndFeel>();
    dialog.setLookAndFeel (look.get());
    button.setLookAndFeel (look.get());
    ASSERT_EQ (&button.getLookAndFeel(), look.get());

    // This releases the look from desktop windows and from their children, not only from the
    // top-level component.
    look->detachFromDesktopWindows();
    EXPECT_NE (&dialog.getLookAndFeel(), look.get());
    EXPECT_NE (&button.getLookAndFeel(), look.get());

    // The destructor does the same for a dialog opened later.
    dialog.setLookAndFeel (look.get());
    look.reset();
    // Destroying the look does the same for a window attached after the explicit detach, so the
    // dialog falls back to the default look.
    EXPECT_EQ (&dialog.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    dialog.removeFromDesktop();
}

// The pictures: knobs, buttons, a combo box and a menu at 100 % and 150 %.
class Gallery : public juce::Component
{
public:
    explicit Gallery (float s) : scale (s)
    {
        // u converts layout units to pixels at this scale: 540 × 250 becomes 810 × 375 at 1.5.
        const auto u = [s] (float n) { return juce::roundToInt (n * s); };
        setSize (u (540), u (250));

        // Each knob covers one pointer case: the default colour, knobType 1, a fixed levelColour,
        // and visually disabled.
        const std::pair<juce::Slider*, float> knobs[] = { { &plain, 0.3f }, { &level, 0.85f }, { &coloured, 0.6f }, { &dimmed, 0.5f } };
        int x = u (10);
        for (auto [knob, value] : knobs)
        {
            knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            knob->setRange (0.0, 1.0);
            knob->setValue (value, juce::dontSendNotification);
            knob->setBounds (x, u (10), u (100), u (100));
            addAndMakeVisible (*knob);
            x += u (105);
        }
        level.getProperties().set ("knobType", 1);
        // The level colour is stored as the int of its ARGB value, the form the knob drawing
        // reads.
        coloured.getProperties().set ("levelColour", static_cast<int> (levelToColour (-9.0f).getARGB()));
        dimmed.getProperties().set ("visuallyDisabled", true);

        bypassed.setClickingTogglesState (true);
        bypassed.setToggleState (true, juce::dontSendNotification);
        bypassed.setColour (juce::TextButton::buttonOnColourId, Palette::bypassColour);
        linked.setClickingTogglesState (true);
        linked.setToggleState (true, juce::dontSendNotification);
        linked.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        plainButton.setColour (juce::TextButton::buttonColourId, Palette::controlBackgroundColour);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setColour (juce::ToggleButton::textColourId, Palette::foregroundColour);
        x = u (10);
        // One button for each fill case: toggled with its own on-colour, toggled with the accent
        // fallback, an untoggled dark pill, and a ticked toggle.
        for (auto* b : std::initializer_list<juce::Button*> { &bypassed, &linked, &plainButton, &toggle })
        {
            b->setBounds (x, u (125), u (95), u (26));
            addAndMakeVisible (*b);
            x += u (105);
        }
        box.addItem ("Vocal Chain", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.setBounds (u (430), u (10), u (100), u (24));
        addAndMakeVisible (box);

        caption.setText (juce::String::fromUTF8 ("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab / Warm Vocal"), juce::dontSendNotification);
        caption.setFont (juce::Font (13.0f * s));
        caption.setColour (juce::Label::textColourId, Palette::foregroundColour);
        caption.setBounds (u (10), u (165), u (300), u (24));
        addAndMakeVisible (caption);

        // The scale is set before the look is attached, so the first layout and paint already use
        // scaled fonts.
        look.scale = s;
        setLookAndFeel (&look);
    }

    // Members are destroyed before the Component base, so the look would be gone while the base
    // still referred to it. Clearing it here keeps the base from holding a destroyed look.
    ~Gallery() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff181a1d));
        // Popup menu items as the look draws them.
        const auto u = [this] (float n) { return juce::roundToInt (n * scale); };
        // The saved state restores the origin after the menu drawing, so nothing painted later is
        // shifted.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (u (330), u (165));
        look.drawPopupMenuBackground (g, u (200), u (76));
        // The menu shows a highlighted item, a separator and a plain item, stacked at scaled
        // offsets inside a 200 × 76 unit background.
        look.drawPopupMenuItem (g, { 1, u (2), u (198), u (24) }, false, true, true, false, false, "Vocal Chain", {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 1, u (26), u (198), u (8) }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        look.drawPopupMenuItem (g, { 1, u (34), u (198), u (24) }, false, true, false, false, false,
                                juce::String::fromUTF8 ("\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab"), {}, nullptr, nullptr);
    }

    float scale;
    CustomLookAndFeel look;
    juce::Slider plain, level, coloured, dimmed;
    juce::TextButton bypassed { "Bypass" }, linked { "Link" }, plainButton { "Unity" };
    juce::ToggleButton toggle { "Delta" };
    juce::ComboBox box;
    juce::Label caption;
};

TEST (CustomLookAndFeelPictures, RenderAtBothScales)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        Gallery gallery (scale);
        const auto image = render (gallery);
        // The Japanese caption leaves ink over its first half.
        EXPECT_GT (inkPixels (image, gallery.caption.getBounds().withWidth (gallery.caption.getWidth() / 3), juce::Colour (0xff181a1d), 60), 20);
        // Each scale writes its own snapshot, so the 100% and 150% pictures can be compared side
        // by side.
        writeUiSnapshot (image, scale == 1.0f ? "look-and-feel-100" : "look-and-feel-150");
    }
}
} // namespace
