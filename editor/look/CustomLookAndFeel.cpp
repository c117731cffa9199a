/*
 * Draws the editor's buttons, toggles, popup menus, combo boxes and rotary knobs, and picks a
 * Latin or Japanese font for each piece of text. Fonts are built lazily: the button, menu, combo
 * and label font paths call createFonts whenever fontsReady is false, and it sizes all six font
 * members from scale. A caller that changes scale must clear fontsReady to get them rebuilt. Knob
 * drop shadows are blurred once per rounded diameter into knobShadowCache and reused on later
 * paints. The two free helpers decide dimmed drawing and Japanese font choice for every control
 * here.
 */
#include "editor/look/CustomLookAndFeel.h"

#include "editor/look/AccentStyle.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <cmath>

bool isVisuallyDisabled (const juce::Component& component)
{
    // isEnabled is false when the component or any ancestor is disabled.
    if (! component.isEnabled())
        return true;
    // A missing property counts as false, so only components that set it are dimmed while enabled.
    return static_cast<bool> (component.getProperties().getWithDefault ("visuallyDisabled", false));
}

bool containsJapanese (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // getAndAdvance yields one whole character per step, so a multi-byte character is tested
        // once, by its Unicode value.
        const auto c = static_cast<juce::uint32> (p.getAndAdvance());
        if ((c >= 0x3040 && c <= 0x30ff)     // hiragana and katakana
            || (c >= 0x4e00 && c <= 0x9faf)  // CJK unified ideographs
            || (c >= 0xff00 && c <= 0xffef)) // full-width and half-width forms
            return true;
    }
    // Empty text, or text with none of these ranges, keeps the Latin font.
    return false;
}

namespace
{
// Knob drawing, in knob-scale units. The shadow image has 12 pixels of room on
// each side of the knob for the 4-pixel blur and the 8-pixel drop.
constexpr int shadowMargin = 12;
// Knob inset from the slider bounds at scale 1; at scale 2 the knob sits 20 pixels inside on every
// side.
constexpr float knobMargin = 10.0f;
// Base text height at scale 1; at scale 1.5 the fonts are 19.5 high.
constexpr float fontHeightUnits = 13.0f;
// A level knob maps slider position 0..1 onto -36..0 dB, so position 0.5 is -18 dB.
constexpr float levelKnobRangeDb = 36.0f;

void detachLookAndFeel (juce::Component& component, const juce::LookAndFeel* lookAndFeel)
{
    // A component that still reports this look-and-feel after its parent let go
    // of it holds it itself.
    if (&component.getLookAndFeel() == lookAndFeel)
        component.setLookAndFeel (nullptr);
    // Children are visited even when the parent did not hold it, since a descendant can set this
    // look-and-feel on itself.
    for (auto* child : component.getChildren())
        detachLookAndFeel (*child, lookAndFeel);
}
} // namespace

CustomLookAndFeel::CustomLookAndFeel()
    : knobShadow (juce::Colours::black.withAlpha (Palette::alphaByte (0.55f)), 4, { 0, 8 }, 0),
      latinTypeface (EmbeddedTypefaces::latin()),
      japaneseTypeface (EmbeddedTypefaces::japanese())
{
    // These ids serve any drawing that still asks for them, including the inherited LookAndFeel_V4
    // code.
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff181a1d));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffe2e4e9));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff9500));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff2d3139));
    setColour (juce::Label::textColourId, juce::Colour (0xffa1a6b4));
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // Repeated here so that any window opened after the editor's own call also lets go before this
    // object is destroyed.
    detachFromDesktopWindows();
}

void CustomLookAndFeel::setUsingOpenGL (bool shouldUseOpenGL) noexcept
{
    usingOpenGL = shouldUseOpenGL;
}

void CustomLookAndFeel::setEditorComponent (juce::Component* newEditorComponent) noexcept
{
    editorComponent = newEditorComponent;
}

void CustomLookAndFeel::detachFromDesktopWindows()
{
    // Desktop windows are only touched on the message thread; on any other thread nothing is
    // detached.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;
    auto& desktop = juce::Desktop::getInstance();
    // Counting down, from the last desktop component to the first.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i))
            detachLookAndFeel (*window, this);
}

// boldFallback applies only to the default font; an embedded typeface keeps its own weight.
juce::Font CustomLookAndFeel::typefaceFontOrDefault (const juce::Typeface::Ptr& typeface, float height, bool boldFallback) const
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, boldFallback ? juce::Font::bold : juce::Font::plain);
}

void CustomLookAndFeel::createFonts()
{
    // At scale 1.5 every Latin font is 13 x 1.5 = 19.5 high.
    const auto height = fontHeightUnits * scale;
    const auto latin = typefaceFontOrDefault (latinTypeface, height, false);
    // Sized so that Japanese glyphs match the Latin ones.
    const auto japanese = typefaceFontOrDefault (japaneseTypeface, height * japaneseHeightFactor(), false);
    // The three Latin members hold the same font; they differ only in which control asks for them.
    labelFontLatin = buttonFontLatin = comboFontLatin = latin;
    labelFontJapanese = buttonFontJapanese = comboFontJapanese = japanese;
    // Set last, so the getters rebuild nothing until fontsReady is cleared again.
    fontsReady = true;
}

float CustomLookAndFeel::japaneseHeightFactor() const
{
    return EmbeddedTypefaces::japaneseHeightFactor (latinTypeface, japaneseTypeface);
}

juce::Font CustomLookAndFeel::atLatinHeight (const juce::Font& font, float latinHeight) const
{
    // A font is recognised as Japanese by its typeface name; with no Japanese typeface every font
    // keeps the height it was given.
    const auto isJapanese = japaneseTypeface != nullptr && font.getTypefaceName() == japaneseTypeface->getName();
    return font.withHeight (isJapanese ? latinHeight * japaneseHeightFactor() : latinHeight);
}

const juce::Font& CustomLookAndFeel::chooseLabelFont (const juce::String& text)
{
    if (! fontsReady)
        createFonts();
    // The reference is to a member, so a later createFonts changes the font it refers to.
    return containsJapanese (text) ? labelFontJapanese : labelFontLatin;
}

//==============================================================================
void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    AccentStyle::drawPillBase (g, bounds);

    // Plain dark buttons show only the pill until pressed; coloured ones
    // (bypassed sections, flashes) are lit in their own colour.
    constexpr float darkBrightness = 0.4f;
    // Brightness is the largest channel over 255: a largest channel of 102 gives exactly 0.4 and
    // counts as dark, 103 gives about 0.404 and is lit.
    const auto brightness = static_cast<float> (juce::jmax (backgroundColour.getRed(), backgroundColour.getGreen(), backgroundColour.getBlue())) / 255.0f;

    juce::Colour lit;
    // A toggled-on state wins over a press, and a press wins over the button's own colour.
    if (button.getToggleState())
    {
        lit = button.findColour (juce::TextButton::buttonOnColourId);
        // A fully transparent on-colour falls back to the accent.
        if (lit.getAlpha() == 0)
            lit = Palette::accentColour;
    }
    else if (shouldDrawButtonAsDown)
    {
        lit = brightness <= darkBrightness ? Palette::accentColour : backgroundColour;
    }
    else if (brightness > darkBrightness)
    {
        lit = backgroundColour;
    }
    else
    {
        // A dark button that is neither on nor pressed keeps only the pill base.
        return;
    }

    AccentStyle::drawLit (g, bounds, lit);
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    if (! fontsReady)
        createFonts();
    auto font = containsJapanese (button.getButtonText()) ? buttonFontJapanese : buttonFontLatin;
    // A "fontHeight" property sets the height as a Latin height; atLatinHeight scales it up when
    // the text chose the Japanese font.
    if (const auto* height = button.getProperties().getVarPointer ("fontHeight"))
        font = atLatinHeight (font, static_cast<float> (static_cast<double> (*height)));
    return font;
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    AccentStyle::drawPillBase (g, bounds);

    if (button.getToggleState() || shouldDrawButtonAsDown)
    {
        auto lit = button.findColour (juce::ToggleButton::tickColourId);
        if (lit.getAlpha() == 0)
            lit = Palette::accentColour;
        AccentStyle::drawLit (g, bounds, lit);
    }

    // Dimmed toggles draw grey text whatever their text colour.
    g.setColour (isVisuallyDisabled (button) ? juce::Colours::grey : button.findColour (juce::ToggleButton::textColourId));
    // The default font has no Japanese glyphs; the embedded typefaces carry the text.
    if (! fontsReady)
        createFonts();
    const auto& font = containsJapanese (button.getButtonText()) ? buttonFontJapanese : buttonFontLatin;
    // The height follows the display scale only, not the button's size.
    g.setFont (atLatinHeight (font, fontHeightUnits * scale));
    // The text is inset 2 pixels on each side and shortened with an ellipsis when it does not fit.
    g.drawText (button.getButtonText(), button.getLocalBounds().reduced (2, 0), juce::Justification::centred, true);
}

//==============================================================================
juce::Font CustomLookAndFeel::getAlertWindowTitleFont()
{
    // Bold only takes effect when the Latin typeface is missing and the default font is used.
    return typefaceFontOrDefault (latinTypeface, 16.0f * scale, true);
}

juce::Font CustomLookAndFeel::getAlertWindowMessageFont()
{
    return typefaceFontOrDefault (latinTypeface, 14.0f * scale, false);
}

juce::Font CustomLookAndFeel::getAlertWindowFont()
{
    return typefaceFontOrDefault (latinTypeface, 13.0f * scale, false);
}

//==============================================================================
void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::menuFillColour);
    g.setColour (Palette::menuBorderColour);
    g.drawRect (0, 0, width, height, 1);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (Palette::menuBorderColour);
        // A separator is a 1-pixel line across the item's vertical middle.
        g.fillRect (area.getX(), area.getY() + area.getHeight() / 2, area.getWidth(), 1);
        return;
    }

    if (isHighlighted)
    {
        // The highlight fills the row at alpha 0.2 (byte 51) and outlines it at full opacity.
        const juce::Colour highlight (0xffff9000);
        g.setColour (Palette::withAlphaFraction (highlight, 0.2f));
        g.fillRect (area);
        g.setColour (highlight);
        g.drawRect (area, 1);
    }

    // Preset and folder names may be Japanese: the menu font is Latin, so such
    // an item is drawn with the Japanese typeface instead.
    g.setColour (isActive ? juce::Colours::white : juce::Colours::grey);
    g.setFont (chooseLabelFont (text));
    // Text starts 10 pixels in from the left edge of the row.
    g.drawText (text, area.reduced (10, 0), juce::Justification::centredLeft, true);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    if (! fontsReady)
        createFonts();
    // The menu's own font is always Latin; drawPopupMenuItem swaps in the Japanese font item by
    // item.
    return labelFontLatin;
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators get a fixed 50 x 8 size.
        idealWidth = 50;
        idealHeight = 8;
        return;
    }
    // Wide enough for the font the item is drawn in; every row as high as
    // the menu font's, Japanese or not.
    idealWidth = static_cast<int> (std::ceil (chooseLabelFont (text).getStringWidthFloat (text))) + 32;
    // At scale 1 every row is 13 x 1.6 = 20.8, rounded to 21 pixels high.
    idealHeight = juce::roundToInt (getPopupMenuFont().getHeight() * 1.6f);
}

juce::Component* CustomLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Menus open inside the plug-in window, except under OpenGL, where a child
    // window over the GL surface is the safer choice.
    if (! usingOpenGL && editorComponent != nullptr)
        return editorComponent->getTopLevelComponent();
    return LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

//==============================================================================
void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // Inset by 1 pixel so the 1-pixel border stays inside the box.
    const auto r = juce::Rectangle<int> (0, 0, width, height).reduced (1).toFloat();
    g.setColour (Palette::menuFillColour);
    g.fillRect (r);
    g.setColour (Palette::menuBorderColour);
    g.drawRect (r, 1.0f);

    const auto w = static_cast<float> (width);
    const auto h2 = static_cast<float> (height) / 2.0f;
    juce::Path chevron;
    // The chevron is 8 pixels wide and 5 tall, 12 pixels from the right edge: for a 100 x 24 box
    // its points are (80, 10), (84, 15) and (88, 10).
    chevron.startNewSubPath (w - 20.0f, h2 - 2.0f);
    chevron.lineTo (w - 16.0f, h2 + 3.0f);
    chevron.lineTo (w - 12.0f, h2 - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (Palette::alphaByte (0.6f)));
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (! fontsReady)
        createFonts();
    // The font follows the text shown now, so selecting a Japanese item switches the box to the
    // Japanese font.
    return containsJapanese (box.getText()) ? comboFontJapanese : comboFontLatin;
}

//==============================================================================
juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    // The typeface follows the text; the height is the label's own, since the
    // editor sizes its captions, credits and pop-ups differently.
    return atLatinHeight (chooseLabelFont (label.getText()), label.getFont().getHeight());
}

//==============================================================================
void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    auto knobColour = Palette::knobDefaultColour;
    const auto& properties = slider.getProperties();
    // A "levelColour" property, stored as an integer ARGB value, wins over "knobType"; knob type 1
    // colours the knob by position, so 0.75 gives -9 dB.
    if (const auto* levelColour = properties.getVarPointer ("levelColour"))
        knobColour = juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*levelColour)));
    else if (static_cast<int> (properties.getWithDefault ("knobType", 0)) == 1)
        knobColour = levelToColour (levelKnobRangeDb * juce::jlimit (0.0f, 1.0f, sliderPos) - levelKnobRangeDb);

    const auto disabled = isVisuallyDisabled (slider);

    const auto margin = knobMargin * scale;
    // At scale 1 an 80 x 60 slider gives a 60 x 40 area, a 40-pixel square centred in it and a
    // radius of 20.
    const juce::Rectangle<float> area (static_cast<float> (x) + margin, static_cast<float> (y) + margin,
                                       juce::jmax (0.0f, static_cast<float> (width) - 2.0f * margin),
                                       juce::jmax (0.0f, static_cast<float> (height) - 2.0f * margin));
    const auto side = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (side, side).withCentre (area.getCentre());
    const auto radius = side / 2.0f;
    const auto cx = square.getCentreX();
    const auto cy = square.getCentreY();

    // Blurring is far dearer than drawing the knob: one shadow per diameter.
    const auto diameter = juce::roundToInt (side);
    auto cached = knobShadowCache.find (diameter);
    if (cached == knobShadowCache.end())
    {
        juce::Path disc;
        // The disc sits 12 pixels in from the image's corner: a diameter of 40 gives a 64 x 64
        // image.
        disc.addEllipse (static_cast<float> (shadowMargin), static_cast<float> (shadowMargin),
                         static_cast<float> (diameter), static_cast<float> (diameter));
        cached = knobShadowCache.emplace (diameter, knobShadow.renderToImage (disc, diameter + 2 * shadowMargin, diameter + 2 * shadowMargin)).first;
    }
    // Drawn 12 pixels up and left of the square so the disc lines up with the knob; the shadow's
    // own 8-pixel drop moves it below.
    g.drawImageAt (cached->second, juce::roundToInt (square.getX()) - shadowMargin, juce::roundToInt (square.getY()) - shadowMargin);

    // The body shades from top to bottom, with a darker pair of colours when dimmed.
    g.setGradientFill (juce::ColourGradient (juce::Colour (disabled ? 0xff313540 : 0xff4a5060), cx, cy - radius,
                                             juce::Colour (disabled ? 0xff0d0f11 : 0xff181b20), cx, cy + radius, false));
    g.fillEllipse (square);

    g.setColour (juce::Colour (0xff2a2e36));
    g.drawEllipse (square, 1.2f * scale);

    // Two strokes on a rim 0.5 scale units inside the edge: a highlight fading from the top to the
    // centre, then a shading that starts just above the centre and darkens toward the bottom.
    const auto rim = square.reduced (0.5f * scale);
    g.setGradientFill (juce::ColourGradient (Palette::withAlphaFraction (juce::Colours::white, 0.18f), cx, cy - radius,
                                             juce::Colour (0x00ffffff), cx, cy, false));
    g.drawEllipse (rim, 1.0f * scale);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, cx, cy - 0.2f * radius,
                                             Palette::withAlphaFraction (juce::Colours::black, 0.25f), cx, cy + radius, false));
    g.drawEllipse (rim, 1.5f * scale);

    juce::Path pointer;
    // Built around the origin so the rotation pivots on the knob centre; with radius 20 at scale 1
    // it runs from y = -16 to y = -2.
    pointer.addRoundedRectangle (-1.75f * scale, 4.0f * scale - radius, 3.5f * scale, 0.7f * radius, 1.5f * scale);
    // The angle is linear in position: 0.5 is midway between the start and end angles.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));

    // A dimmed knob draws only a grey pointer, ignoring the level colour.
    if (disabled)
    {
        g.setColour (Palette::withAlphaFraction (juce::Colours::darkgrey, 0.6f));
        g.fillPath (pointer);
        return;
    }
    g.setColour (Palette::withAlphaFraction (knobColour, 0.25f));
    g.fillPath (pointer);
    // The top layer is 85 % of the way from the knob colour to white, so the pointer keeps only a
    // tint of the level.
    g.setColour (knobColour.interpolatedWith (juce::Colours::white, 0.85f));
    g.fillPath (pointer);
}
