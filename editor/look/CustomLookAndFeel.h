#pragma once

#include "editor/look/PathShadow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>
#include <unordered_map>

class TessivarEditor;

// True when the component is disabled (itself or through an ancestor), or
// enabled but marked with the property "visuallyDisabled": controls stay
// editable while their section is bypassed and are only drawn dimmed.
bool isVisuallyDisabled (const juce::Component& component);

// True when the text holds kana, CJK ideographs or full-width forms: such text
// must be drawn with the Japanese typeface, since a font without the glyphs
// draws nothing for them.
bool containsJapanese (const juce::String& text);

// The one look-and-feel of the editor: fonts from the embedded typefaces,
// knobs with a cached drop shadow, pill buttons, popup menus, combo boxes and
// alert fonts. The editor writes `scale` and clears `fontsReady` on every
// resize; the fonts are rebuilt on the next request.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    void setUsingOpenGL (bool shouldUseOpenGL) noexcept;

    // The editor, whose outermost window becomes the parent of popup menus so
    // that they open inside the plug-in window. A template so that this header
    // needs only the editor's name; call it where the editor is complete.
    template <typename Editor, std::enable_if_t<std::is_same_v<Editor, TessivarEditor>, int> = 0>
    void setEditor (Editor* newEditor) noexcept
    {
        editor = newEditor;
        setEditorComponent (newEditor);
    }
    void setEditor (std::nullptr_t) noexcept
    {
        editor = nullptr;
        setEditorComponent (nullptr);
    }

    // The component side of setEditor; tests stand a plain component in for
    // the editor through it.
    void setEditorComponent (juce::Component* editorComponent) noexcept;

    // Builds the Latin and Japanese font of each pair for the current scale.
    void createFonts();

    // Takes this look-and-feel off every window on the desktop (and their
    // children) that still uses it. A dialog opened by the editor can outlive
    // it; the editor calls this before the look-and-feel goes, and the
    // destructor calls it again.
    void detachFromDesktopWindows();

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Alert window
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // Popup menu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // Combo box
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    // The editor's display scale; every length drawn here is a multiple of it.
    float scale = 1.0f;
    // Black at 0.55, blur 4, 8 pixels down: rendered once per knob diameter.
    PathShadow knobShadow;
    std::unordered_map<int, juce::Image> knobShadowCache;
    bool usingOpenGL = false;
    TessivarEditor* editor = nullptr;
    juce::Typeface::Ptr latinTypeface;
    juce::Typeface::Ptr japaneseTypeface;
    juce::Font labelFontLatin, labelFontJapanese;
    juce::Font buttonFontLatin, buttonFontJapanese;
    juce::Font comboFontLatin, comboFontJapanese;
    bool fontsReady = false;

private:
    const juce::Font& chooseLabelFont (const juce::String& text);
    // Japanese fonts are this much taller than Latin ones of the same glyph size.
    float japaneseHeightFactor() const;
    // `font` at a height given for Latin text, scaled up when it is Japanese.
    juce::Font atLatinHeight (const juce::Font& font, float latinHeight) const;
    juce::Font typefaceFontOrDefault (const juce::Typeface::Ptr& typeface, float height, bool boldFallback) const;

    juce::Component::SafePointer<juce::Component> editorComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
