/*
 * Draws a two- or three-segment selector. The selection is targetIndex; the thumb is a fractional
 * position that a 16 ms timer moves towards it. Paint places the thumb at position × segment width
 * and blends its colour between neighbouring option colours, so a moving thumb changes hue. A
 * click only reports the segment under the mouse through a callback; the selection changes only
 * through setSelectedIndex.
 */
#include "editor/widgets/SlideToggle.h"

#include "editor/look/AccentStyle.h"

#include <cmath>

namespace
{
// Each tick closes 28 % of the remaining distance; within 0.005 of the target
// the thumb snaps: a one-segment move takes 17 steps and the snap.
constexpr float easingPerTick = 0.28f;
constexpr float snapDistance = 0.005f;
constexpr float disabledDimming = 0.3f;
constexpr float unavailableSegmentDimming = 0.2f;

juce::Colour withAlphaScaled (juce::Colour colour, float factor)
{
    // Clamped to 0..255 so that a factor above 1 cannot overflow the byte.
    const auto alpha = juce::jmin (255, juce::roundToInt (static_cast<float> (colour.getAlpha()) * factor));
    return colour.withAlpha (static_cast<juce::uint8> (juce::jmax (0, alpha)));
}
} // namespace

SlideToggle::SlideToggle() = default;

SlideToggle::~SlideToggle()
{
    // Stops the timer so that no tick reaches a half-destroyed component.
    stopTimer();
}

void SlideToggle::setLabels (const juce::String& first, const juce::String& second)
{
    setLabels (first, second, {});
}

void SlideToggle::setLabels (const juce::String& first, const juce::String& second, const juce::String& third)
{
    labels = { first, second, third };
    optionCount = third.isEmpty() ? 2 : 3;
    clampSelectionToSegments();
    repaint();
}

void SlideToggle::clampSelectionToSegments()
{
    // Going from three segments to two must not leave the selection, or a
    // running animation, on a segment that is gone.
    const auto last = optionCount - 1;
    targetIndex = juce::jlimit (0, last, targetIndex);
    position = juce::jlimit (0.0f, static_cast<float> (last), position);
}

void SlideToggle::setSelectedIndex (int index, bool animate)
{
    index = juce::jlimit (0, optionCount - 1, index);
    // A call with the current target returns here, so a move already heading there keeps running
    // even when animate is false.
    if (index == targetIndex)
        return;

    targetIndex = index;
    if (animate)
    {
        // The position stays where it is; timerCallback moves it towards the new target.
        startTimer (animationIntervalMs);
        return;
    }
    stopTimer();
    position = static_cast<float> (index);
    repaint();
}

void SlideToggle::setSelectedIndex (bool index, bool animate)
{
    // This overload catches bool arguments, mapping false to segment 0 and true to segment 1.
    setSelectedIndex (index ? 1 : 0, animate);
}

int SlideToggle::segmentAt (float x) const noexcept
{
    const auto width = static_cast<float> (getWidth());
    if (width <= 0.0f || ! std::isfinite (x))
        return -1;
    // With width 120 and three segments, x = 50 gives 1.25, so segment 1. x = 120 gives 3, which
    // is clamped to 2. A slightly negative x truncates towards zero and lands on segment 0.
    const auto segment = static_cast<int> (static_cast<float> (optionCount) * x / width);
    return juce::jlimit (0, optionCount - 1, segment);
}

void SlideToggle::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // A toggle laid out to zero width has no segments to click.
    const auto segment = segmentAt (e.position.x);
    // Clicks on a segment that the editor marked unavailable are ignored.
    if (segment < 0 || ! optionEnabled[static_cast<size_t> (segment)])
        return;

    // A segment callback takes precedence; onClick gets no segment number.
    if (onOptionClicked)
        onOptionClicked (segment);
    else if (onClick)
        onClick();
}

void SlideToggle::enablementChanged()
{
    repaint();
}

void SlideToggle::timerCallback()
{
    const auto target = static_cast<float> (targetIndex);
    // Going from 0 to 1, the gap after n ticks is 0.72^n. It is 0.0052 after 16 ticks and 0.0037
    // after 17, so the move ends about 18 × 16 = 288 ms after it starts.
    if (std::abs (position - target) > snapDistance)
    {
        position += (target - position) * easingPerTick;
    }
    else
    {
        position = target;
        stopTimer();
    }
    repaint();
}

void SlideToggle::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto dimming = isEnabled() ? 1.0f : disabledDimming;

    AccentStyle::drawPillBase (g, bounds);

    const auto segmentWidth = bounds.getWidth() / static_cast<float> (optionCount);
    // For example, position 1.5 on a 120-pixel, three-segment toggle puts the thumb's left edge at
    // 60.
    const juce::Rectangle<float> thumb (bounds.getX() + segmentWidth * position, bounds.getY(), segmentWidth, bounds.getHeight());
    // Between segments 0 and 1 the colour blends from option 0 to option 1. Past 1, only possible
    // with three segments, it blends from 1 to 2; for example, position 0.25 is a quarter of the
    // way to option 1.
    const auto thumbColour = (optionCount == 2 || position <= 1.0f)
                                 ? optionColours[0].interpolatedWith (optionColours[1], juce::jlimit (0.0f, 1.0f, position))
                                 : optionColours[1].interpolatedWith (optionColours[2], juce::jlimit (0.0f, 1.0f, position - 1.0f));
    AccentStyle::drawLit (g, thumb, thumbColour, dimming);

    g.setColour (juce::Colour (0xff2a2c36).withAlpha (static_cast<juce::uint8> (128)));
    for (int i = 1; i < optionCount; ++i)
    {
        const auto x = bounds.getX() + static_cast<float> (i) * segmentWidth;
        // The dividers are inset 4 pixels top and bottom; jmax keeps the height from going
        // negative on toggles shorter than 8 pixels.
        g.fillRect (juce::Rectangle<float> (x, bounds.getY() + 4.0f, 1.0f, juce::jmax (0.0f, bounds.getHeight() - 8.0f)));
    }

    g.setFont (typeface != nullptr ? juce::Font (typeface).withHeight (fontHeight) : juce::Font (fontHeight));
    for (int i = 0; i < optionCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        // A label takes its own option colour while the thumb is within half a segment of it.
        // Otherwise it falls back to the faint text colour.
        auto colour = std::abs (position - static_cast<float> (i)) < 0.5f ? optionColours[index]
                                                                          : textColour.withAlpha (static_cast<juce::uint8> (89));
        // The two dimmings multiply: an unavailable segment on a disabled toggle keeps 0.3 × 0.2 =
        // 6 % of its alpha.
        colour = withAlphaScaled (colour, dimming * (optionEnabled[index] ? 1.0f : unavailableSegmentDimming));
        g.setColour (colour);
        const juce::Rectangle<float> segment (bounds.getX() + static_cast<float> (i) * segmentWidth, bounds.getY(), segmentWidth, bounds.getHeight());
        g.drawText (labels[index], segment, juce::Justification::centred, false);
    }
}
