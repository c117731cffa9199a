#pragma once

#include "editor/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// A pill split into two or three labelled segments with a lit thumb that
// slides to the selected one. It holds no parameter: a click reports the
// segment and the owner sets the selection back, usually animated.
class SlideToggle : public juce::Component, public juce::Timer
{
public:
    SlideToggle();
    ~SlideToggle() override;

    void setLabels (const juce::String& first, const juce::String& second);
    // Three segments when `third` is not empty, else two.
    void setLabels (const juce::String& first, const juce::String& second, const juce::String& third);

    // Clamped to the segments; animated moves run on a 16 ms timer.
    void setSelectedIndex (int index, bool animate);
    void setSelectedIndex (bool index, bool animate);

    int getSelectedIndex() const noexcept { return targetIndex; }
    float getThumbPosition() const noexcept { return position; }
    int getOptionCount() const noexcept { return optionCount; }
    const juce::String& getLabel (int index) const { return labels[static_cast<size_t> (juce::jlimit (0, 2, index))]; }

    // The segment a click at x (component pixels) falls on.
    int segmentAt (float x) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Called by a click with the clicked segment; when empty, onClick is.
    std::function<void()> onClick;
    std::function<void (int)> onOptionClicked;

    // Written directly by the editor (segment availability and the model
    // colours), followed by a repaint.
    std::array<bool, 3> optionEnabled { true, true, true };
    std::array<juce::Colour, 3> optionColours { Palette::accentColour, juce::Colour (0xffff9800), juce::Colour (0xffff8800) };
    juce::Colour textColour { Palette::foregroundColour };
    float fontHeight = 12.0f;
    juce::Typeface::Ptr typeface;

    static constexpr int animationIntervalMs = 16;

private:
    void clampSelectionToSegments();

    int targetIndex = 0;
    float position = 0.0f;
    int optionCount = 2;
    std::array<juce::String, 3> labels { "A", "B", {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideToggle)
};
