// The knob pop-over panel: where it puts its slider and label at every
// size, when it counts as hovered, where it takes the pointer (and where the
// other pop-over panels do), and what it draws.

#include "editor/displays/ClipCharOverlay.h"
#include "editor/displays/DryWetOverlay.h"
#include "editor/displays/EQResponseOverlay.h"
#include "editor/look/Palette.h"
#include "tests/unit/DisplayTestSupport.h"

#include <cstdlib>

using namespace displaytest;

namespace
{
// Owns a slider, a label and the overlay that lays them out. The members are destroyed in reverse
// order, so the overlay goes first while the slider and label it holds pointers to still exist.
// The constructor sets the bounds before handing over the content, so the expected positions can
// only appear if handing over the content also lays it out.
struct Hosted
{
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Label label { {}, "Dry/Wet" };
    DryWetOverlay overlay;

    explicit Hosted (juce::Rectangle<int> bounds)
    {
        overlay.setBounds (bounds);
        overlay.setContentComponents (&slider, &label);
        overlay.setVisible (true);
    }
};

// Builds a synthetic mouse event on the main mouse source. Both the event component and the
// originator are `component`, so `position` must already be in that component's coordinates. The
// event has no modifiers, default pressure, one click and no drag; the mouse-down position and
// time repeat the current ones.
juce::MouseEvent eventAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                             position, now, 1, false);
}
} // namespace

TEST (DryWetOverlay, PlacesSliderAndLabelByFractionsOfItsWidth)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> bounds, slider, label;
    };
    // W = width - 36, H = height - 36 (at least 0); insets of 4/65 W left and
    // right, 5/65 W on top, 3/65 W below; a label 9/65 W high, 4/65 W under the slider.
    const Case cases[] = {
        { "100 %", { 0, 0, 166, 156 }, { 26, 28, 114, 78 }, { 26, 114, 114, 18 } },
        { "150 %", { 0, 0, 249, 234 }, { 31, 34, 187, 130 }, { 31, 177, 187, 29 } },
        { "tall and narrow", { 0, 0, 60, 300 }, { 19, 20, 22, 257 }, { 19, 278, 22, 3 } },
        { "no room below the margin", { 0, 0, 40, 30 }, { 18, 18, 4, 0 }, { 18, 18, 4, 0 } },
        { "36 wide: nothing left", { 0, 0, 36, 36 }, { 18, 18, 0, 0 }, { 18, 18, 0, 0 } },
        { "zero size", { 0, 0, 0, 0 }, { 18, 18, 0, 0 }, { 18, 18, 0, 0 } },
    };
    // Worked 100 % case: 166 x 156 gives W = 130. The left and right insets are 4/65 W = 8, so x =
    // 18 + 8 = 26 and the width is 130 - 16 = 114. The top inset is 10, so y = 28. The label is 18
    // high and sits 6 above the panel bottom (18 + 120), giving y = 114. The slider ends 8 above
    // the label: 28 + 78 = 106.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Hosted hosted (c.bounds);
        EXPECT_EQ (hosted.slider.getBounds(), c.slider);
        EXPECT_EQ (hosted.label.getBounds(), c.label);
        // The overlay is expected to take the slider as its own child, not merely position it
        // inside its parent.
        EXPECT_EQ (hosted.slider.getParentComponent(), &hosted.overlay);
        EXPECT_TRUE (hosted.slider.isVisible() && hosted.label.isVisible());
    }

    // Until both are given, a resize leaves the content where it is.
    juce::Slider slider;
    slider.setBounds (1, 2, 3, 4);
    DryWetOverlay overlay;
    // A null label counts as content not yet given.
    overlay.setContentComponents (&slider, nullptr);
    overlay.setBounds (0, 0, 166, 156);
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

// The overlay learns about hover only from enter and exit calls. Each exit carries the pointer's
// new position, and that position decides whether the pointer is still on the panel (or a child)
// or has left it.
TEST (DryWetOverlay, StaysHoveredWhileThePointerIsOverThePanelOrAnyChild)
{
    Hosted hosted ({ 0, 0, 166, 156 });
    auto& overlay = hosted.overlay;
    const auto inLabel = hosted.label.getBounds().getCentre().toFloat();
    const auto inSlider = hosted.slider.getBounds().getCentre().toFloat();
    // (8, 80) lies inside the 18-pixel shadow margin at 100 %, so it is inside the component but
    // outside the panel; (400, 80) is past the right edge.
    const juce::Point<float> inPanel { 22.0f, 22.0f }, inMargin { 8.0f, 80.0f }, outside { 400.0f, 80.0f };

    struct Step
    {
        const char* what;
        bool enter;
        juce::Component* component;
        juce::Point<float> overlayPosition;
        bool hovered;
    };
    juce::Component* const panel = &overlay;
    juce::Component* const label = &hosted.label;
    juce::Component* const slider = &hosted.slider;
    const Step steps[] = {
        { "onto the panel", true, panel, inPanel, true },
        { "from the panel onto the label", false, panel, inLabel, true },
        { "into the label", true, label, inLabel, true },
        { "from the label onto the slider", false, label, inSlider, true },
        { "into the slider", true, slider, inSlider, true },
        { "from the slider back onto the panel", false, slider, inPanel, true },
        { "from the panel into the shadow margin", false, panel, inMargin, false },
        { "back onto the panel", true, panel, inPanel, true },
        { "from the panel onto the label again", false, panel, inLabel, true },
        { "from the label straight out of the window", false, label, outside, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        // A real event's position is relative to the component that reports it, so the
        // overlay-space point is converted into the reporting child's coordinates before the event
        // is built.
        const auto local = s.component->getLocalPoint (&overlay, s.overlayPosition);
        if (s.enter)
            overlay.mouseEnter (eventAt (*s.component, local));
        else
            overlay.mouseExit (eventAt (*s.component, local));
        EXPECT_EQ (overlay.isHovered(), s.hovered);
    }

    // Hidden under the pointer: no longer hovered, even if an exit then
    // reports a point inside the panel.
    overlay.mouseEnter (eventAt (overlay, inPanel));
    // Hiding must clear hover at once, because no exit is guaranteed to follow; the exit on the
    // next line then must not set it again.
    overlay.setVisible (false);
    EXPECT_FALSE (overlay.isHovered());
    overlay.mouseExit (eventAt (overlay, inPanel));
    EXPECT_FALSE (overlay.isHovered());
}

TEST (DryWetOverlay, HoverFollowsThePointerThroughTheWindowSystem)
{
    // A real peer needs a windowing system, so without DISPLAY the test is skipped rather than
    // failed.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test scripts start one)";

    // The same walk through the framework's own mouse dispatch, which
    // reaches the panel for its children only through the listener it adds.
    juce::Component window;
    window.setSize (400, 300);
    Hosted hosted ({ 100, 60, 166, 156 });
    window.addAndMakeVisible (hosted.overlay);
    // Putting the window on the desktop gives it a peer, and the peer runs the framework's own
    // enter/exit dispatch for the moves below.
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Sends a button-less move straight into the peer at window coordinates, so the framework
    // decides which component the pointer entered or left.
    const auto moveTo = [&] (juce::Point<int> inWindow)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    // Converts an overlay-local point to window coordinates, since the overlay sits at (100, 60).
    const auto inOverlay = [&] (juce::Point<int> p) { return p + hosted.overlay.getPosition(); };
    struct Step
    {
        const char* what;
        juce::Point<int> at;
        bool hovered;
    };
    const Step steps[] = {
        { "outside", { 10, 10 }, false },
        { "in the shadow margin", inOverlay ({ 6, 60 }), false },
        { "on the panel", inOverlay ({ 22, 22 }), true },
        { "on the label", inOverlay (hosted.label.getBounds().getCentre()), true },
        { "on the slider", inOverlay (hosted.slider.getBounds().getCentre()), true },
        { "back on the panel", inOverlay ({ 30, 136 }), true },
        { "outside from the panel", { 390, 290 }, false },
        { "on the slider again", inOverlay (hosted.slider.getBounds().getCentre()), true },
        { "outside straight from the slider", { 390, 290 }, false },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        moveTo (s.at);
        EXPECT_EQ (hosted.overlay.isHovered(), s.hovered);
    }

    // Hidden while the pointer rests on it, as the editor does when the
    // second row closes.
    moveTo (inOverlay ({ 22, 22 }));
    ASSERT_TRUE (hosted.overlay.isHovered());
    hosted.overlay.setVisible (false);
    // A second move after hiding gives the framework an event through which it could report the
    // pointer; the overlay must still read as not hovered.
    moveTo (inOverlay ({ 24, 22 }));
    EXPECT_FALSE (hosted.overlay.isHovered());
    // Takes the peer down before the window and the hosted components are destroyed.
    window.removeFromDesktop();
}

// Uses one 322 x 258 size for all three overlays, so the panel spans from 18 in to 18 short of
// each edge. (68, 58) is the panel's first pixel and (353, 279) its last. Points 5 or 10 pixels in
// from the outer edge fall in the margin.
TEST (DryWetOverlay, PopOversTakeThePointerOnlyInsideTheirPanel)
{
    // A control lies under each pop-over's shadow margin: clicks there reach
    // it; inside the panel the pop-over (or its content) takes them.
    ClipCharOverlay clip;
    EQResponseOverlay eq;
    DryWetOverlay dryWet;
    juce::Component* const overlays[] = { &clip, &eq, &dryWet };
    for (auto* overlay : overlays)
    {
        juce::Component parent;
        parent.setSize (600, 400);
        parent.setVisible (true);
        juce::Component underneath;
        underneath.setBounds (0, 0, 600, 400);
        parent.addAndMakeVisible (underneath);
        overlay->setBounds (50, 40, 322, 258);
        parent.addAndMakeVisible (overlay);

        for (const auto& p : { juce::Point<int> (55, 45), juce::Point<int> (50 + 322 - 5, 120),
                               juce::Point<int> (200, 40 + 258 - 10) })
            EXPECT_EQ (parent.getComponentAt (p), &underneath) << "margin point " << p.toString();
        for (const auto& p : { juce::Point<int> (50 + 18, 40 + 18), juce::Point<int> (200, 150),
                               juce::Point<int> (50 + 322 - 19, 40 + 258 - 19) })
            EXPECT_EQ (parent.getComponentAt (p), overlay) << "panel point " << p.toString();
        // Detaches the overlay before this iteration's parent is destroyed; the overlay lives on
        // and the next iteration adds it to a new parent.
        parent.removeChildComponent (overlay);
    }
}

TEST (DryWetOverlay, DrawsItsTranslucentPanelWithTheAccentBorder)
{
    for (float scale : { 1.0f, 1.5f })
    {
        // Snapshots are named by percent, giving dry-wet-overlay-100 and dry-wet-overlay-150.
        const juce::String name = "dry-wet-overlay-" + juce::String (juce::roundToInt (scale * 100));
        SCOPED_TRACE (name);
        Hosted hosted (boundsAtScale (166, 156, scale));
        hosted.label.setJustificationType (juce::Justification::centred);
        hosted.label.setColour (juce::Label::textColourId, Palette::foregroundColour);
        // Sets the knob to 70 % of its range so the snapshot shows a partly filled arc.
        hosted.slider.setValue (0.7 * hosted.slider.getMaximum());
        const auto image = render (hosted.overlay, name);

        const juce::Colour background (0xff181a1d);
        // The expected panel fill is the control background at 92 % opacity, blended over the
        // editor background as the render helper paints it.
        const auto fill = over (background, Palette::withAlphaFraction (Palette::controlBackgroundColour, 0.92f));
        const auto panel = hosted.overlay.getPanelBounds();
        // The probe is 4 right and 8 down from the panel corner: inside the border and above the
        // content at both scales.
        EXPECT_LT (colourDistance (pixel (image, (float) panel.getX() + 4.0f, (float) panel.getY() + 8.0f), fill), 4.0f);
        const auto border = pixel (image, (float) panel.getX(), (float) panel.getCentreY());
        // The left edge at mid-height must be clearly bluer than the fill, by more than 25 levels
        // of blue.
        EXPECT_GT (border.getBlue(), fill.getBlue() + 25) << "accent border on the left edge";
        // (2, 2) is deep in the margin corner, so it may differ from the background only by a
        // faint shadow.
        EXPECT_LT (colourDistance (pixel (image, 2.0f, 2.0f), background), 12.0f) << "only shadow in the margin corner";
    }
}
