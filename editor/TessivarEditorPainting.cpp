// The editor's own drawing around its children: the cached background and
// bars below them; icons, knob rings, level arcs, peak LEDs and the help
// popup above them. Everything outside the repainted area is skipped.

#include "editor/TessivarEditor.h"

#include "editor/layout/EditorLayout.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"
#include "editor/painting/EditorBackground.h"
#include "editor/painting/EditorIcons.h"
#include "editor/painting/HelpPopupPainter.h"
#include "editor/painting/KnobRings.h"
#include "editor/painting/PeakLeds.h"

#include <cmath>

namespace
{
// The pixel density the background is built for: that of the display
// showing the editor's centre. Off screen (rendering into an image, with no
// display at all) it is the density of the context painted into, so the
// cached image maps 1:1 onto its pixels instead of being resampled.
float displayScaleAt (const juce::Component& component, juce::Graphics& g)
{
    // The display is looked up only when the editor is on the desktop or has a peer. If no display
    // holds its centre, the code falls through to the density of the graphics context.
    if (component.isOnDesktop() || component.getPeer() != nullptr)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
                component.getScreenBounds().getCentre()))
            return (float) display->scale;
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

// Returns the value's linear place in the slider's range, ignoring any skew. For a range of 0 to
// 10 with a value of 2.5 it gives 0.25. An empty or inverted range gives 0 instead of dividing by
// zero.
float linearProportion (const juce::Slider& knob)
{
    const auto range = knob.getRange();
    if (range.getLength() <= 0.0)
        return 0.0f;
    return (float) ((knob.getValue() - range.getStart()) / range.getLength());
}

// Ring geometry from the knob's float bounds, the design scale and the rotary start and end angles
// the slider itself uses, so the ring spans the same arc as the knob.
KnobRingGeometry ringFor (const juce::Slider& knob, juce::Rectangle<int> editorBounds, float scale)
{
    const auto parameters = knob.getRotaryParameters();
    return knobRingGeometry (editorBounds.toFloat(), scale, parameters.startAngleRadians, parameters.endAngleRadians);
}

// Every block below uses this test to skip drawing that lies wholly outside the area being
// repainted.
bool intersectsClip (juce::Graphics& g, juce::Rectangle<int> area)
{
    return g.getClipBounds().intersects (area);
}
} // namespace

void TessivarEditor::paint (juce::Graphics& g)
{
    // s converts design units to pixels and scales with the editor's width.
    const float s = (float) getWidth() * EditorDesign::unitsPerPixel;
    const float displayScale = displayScaleAt (*this, g);
    // The cache is refreshed before it is drawn. The dirty flag and the display density are handed
    // over, so a move to a screen of another density can rebuild the image.
    EditorBackground::refresh (backgroundImage, getWidth(), s, displayScale, noiseTexture, backgroundDirty);
    EditorBackground::draw (g, backgroundImage, getWidth(), getHeight(), displayScale);
    // The bars are painted after the image, so they sit on top of the cached background.
    EditorBackground::paintBars (g, getWidth(), getHeight(), s);
}

void TessivarEditor::paintOverChildren (juce::Graphics& g)
{
    const float s = (float) getWidth() * EditorDesign::unitsPerPixel;
    // Knob rings reach beyond the knob's bounds, so the clip tests below grow each knob by this
    // margin. At s = 1.5 it is 21 pixels.
    const int pad = juce::roundToInt (14.0f * s);

    // 3. Nothing below may be drawn over an open menu.
    g.saveState();
    // Paired with the restoreState after the peak LEDs, so the menu exclusions reach every drawing
    // step up to and including the LEDs, but not the help popup.
    for (auto* panel : { &optionsPanel, &presetPanel })
        if (panel->isVisible())
        {
            g.excludeClipRegion (panel->getBounds());
            // While a main panel is open, other visible OptionsPanel children with non-empty
            // bounds are cut out of the clip as well.
            for (int i = 0; i < getNumChildComponents(); ++i)
                if (auto* sub = dynamic_cast<OptionsPanel*> (getChildComponent (i)))
                    if (sub != &optionsPanel && sub != &presetPanel && sub->isVisible() && ! sub->getBounds().isEmpty())
                        g.excludeClipRegion (sub->getBounds());
        }

    // 4. Icons.
    const std::pair<juce::TextButton*, EditorIcon> icons[] = {
        { &masterBypassButton, EditorIcon::power }, { &polarityButton, EditorIcon::polarity },
        { &undoButton, EditorIcon::undo },          { &redoButton, EditorIcon::redo },
        { &savePresetButton, EditorIcon::save },    { &loadPresetButton, EditorIcon::load },
        { &homeButton, EditorIcon::home },          { &settingsButton, EditorIcon::gear },
    };
    for (const auto& [button, icon] : icons)
    {
        // The button may sit inside another component, so its bounds are mapped into the editor's
        // coordinates before testing or drawing.
        const auto bounds = getLocalArea (button->getParentComponent(), button->getBounds());
        if (bounds.isEmpty() || ! intersectsClip (g, bounds))
            continue;
        auto colour = Palette::foregroundColour;
        if ((button == &masterBypassButton || button == &polarityButton) && button->getToggleState())
            colour = juce::Colours::white;
        // A dimmed control's icon is drawn at alpha 76 of 255, about 30%.
        if (isVisuallyDisabled (*button))
            colour = colour.withAlpha ((juce::uint8) 76);
        paintEditorIcon (g, icon, bounds.toFloat(), s, colour);
    }

    // The second row's toggle shows its mark as a path.
    if (row2Button.isVisible() && intersectsClip (g, row2Button.getBounds()))
    {
        g.setColour (row2Button.findColour (juce::TextButton::textColourOffId));
        g.fillPath (triangleMarkPath (row2Expanded, row2Button.getBounds().toFloat().getCentre(), s));
    }

    // 5, 6. Rings of the pop-over knobs.
    const std::tuple<DryWetOverlay*, juce::Slider*, float, bool> popOvers[] = {
        { &dryWetOverlay, &dryWetKnob, dryWetOverlayAlpha, false },
        { &clipCeilingOverlay, &clipCeilingKnob, clipOverlayAlpha, true },
    };
    for (const auto& [overlay, knob, alpha, isCeiling] : popOvers)
    {
        // A panel that is hidden or has faded to almost nothing costs no drawing.
        if (! overlay->isVisible() || alpha < 0.001f)
            continue;
        // The knob lives in the overlay's coordinates, so the overlay's position is added to place
        // the ring in the editor.
        const auto bounds = knob->getBounds() + overlay->getPosition();
        const auto grown = bounds.expanded (pad);
        if (! intersectsClip (g, grown))
            continue;
        // The clip is narrowed to the grown knob area for this ring only, and restored after the
        // transparency layer has ended.
        g.saveState();
        g.reduceClipRegion (grown);
        // A layer is opened only while the panel is part way through fading. At full alpha the
        // ring is drawn directly.
        if (alpha < 0.999f)
            g.beginTransparencyLayer (alpha);
        const auto ring = ringFor (*knob, bounds, s);
        const float p = linearProportion (*knob);
        const bool disabled = isVisuallyDisabled (*knob);
        KnobRingPainter::paintTrack (g, ring);
        if (! isCeiling)
            KnobRingPainter::paintKnobMarker (g, ring, ring.angleAt (p), disabled);
        else
        {
            auto colour = clipReductionColour (shownClipReduction);
            if (disabled)
                colour = greyedColour (colour);
            // Above 0.996 the arc from the value to the end would be next to nothing, so a marker
            // at the end angle is drawn instead. The ceiling's arc runs from its value to the end.
            if (p > 0.996f)
                KnobRingPainter::paintArcMarker (g, ring, colour, ring.endAngle);
            else
                KnobRingPainter::paintColouredArc (g, ring, ring.angleAt (p), ring.endAngle, colour, disabled);
        }
        if (alpha < 0.999f)
            g.endTransparencyLayer();
        g.restoreState();
    }

    // 7. Level rings.
    juce::Slider* const levelKnobs[] = { &tubeDriveKnob, &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob,
                                         &amplitudeLfoKnob, &transToleranceKnob, &clipCharacterKnob, &clipSymmetryKnob,
                                         &lpfResonanceKnob, &hpfResonanceKnob };
    for (size_t i = 0; i < std::size (levelKnobs); ++i)
    {
        auto* knob = levelKnobs[i];
        if (! knob->isVisible() || ! intersectsClip (g, knob->getBounds().expanded (pad)))
            continue;
        const auto ring = ringFor (*knob, knob->getBounds(), s);
        const float p = linearProportion (*knob);
        const bool disabled = isVisuallyDisabled (*knob);
        // levelArcs is indexed like levelKnobs, so both arrays must keep the same order.
        levelArcs[i].paint (g, ring, knob->getBounds(), pad, p, disabled);
        // Below 0.4% of the range, a marker at the start angle is drawn as well as the arc.
        if (p < 0.004f)
            KnobRingPainter::paintKnobMarker (g, ring, ring.startAngle, disabled);
    }

    // 8. Clip drive: the clipper's reduction colour from the start.
    if (clipDriveKnob.isVisible() && intersectsClip (g, clipDriveKnob.getBounds().expanded (pad)))
    {
        const auto ring = ringFor (clipDriveKnob, clipDriveKnob.getBounds(), s);
        const float p = linearProportion (clipDriveKnob);
        const bool disabled = isVisuallyDisabled (clipDriveKnob);
        auto colour = clipReductionColour (shownClipReduction);
        if (disabled)
            colour = greyedColour (colour);
        KnobRingPainter::paintTrack (g, ring);
        // The drive arc grows from the start angle to the value. Near zero, only a marker at the
        // start angle is shown.
        if (p < 0.004f)
            KnobRingPainter::paintArcMarker (g, ring, colour, ring.startAngle);
        else
            KnobRingPainter::paintColouredArc (g, ring, ring.startAngle, ring.angleAt (p), colour, disabled);
    }

    // 9, 10. Trim and shelf rings grow from the middle of their range.
    auto levelDecibels = [] (float decibels) { return std::isfinite (decibels) ? decibels : -100.0f; };
    // A level that is not finite, such as -inf for silence, is shown as -100 dB.
    const std::pair<juce::Slider*, float> trims[] = { { &inputTrimKnob, levelDecibels (shownInputLevelDb) },
                                                      { &outputTrimKnob, levelDecibels (shownOutputLevelDb) } };
    for (const auto& [knob, decibels] : trims)
    {
        if (! knob->isVisible() || ! intersectsClip (g, knob->getBounds().expanded (pad)))
            continue;
        g.saveState();
        // For the output trim only, the top strip of 40 design units is clipped away, which is 40
        // pixels at s = 1.
        if (knob == &outputTrimKnob)
            g.reduceClipRegion (0, juce::roundToInt (40.0f * s), getWidth(), getHeight() - juce::roundToInt (40.0f * s));
        KnobRingPainter::paintCentredRing (g, ringFor (*knob, knob->getBounds(), s), linearProportion (*knob),
                                           levelToColour (decibels), isVisuallyDisabled (*knob));
        g.restoreState();
    }
    for (auto* knob : { &lowShelfKnob, &highShelfKnob })
    {
        if (! knob->isVisible() || ! intersectsClip (g, knob->getBounds().expanded (pad)))
            continue;
        const float gain = (float) knob->getValue();
        // The shelf gain's size sets the colour: 0 to 6 dB of boost or cut maps onto -36 to 0 dB.
        // A gain of -3 gives 0.5, and so -18 dB. A gain of 9 is clamped to 1, and so 0 dB.
        const auto colour = levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, std::abs (gain) / 6.0f) - 36.0f);
        KnobRingPainter::paintCentredRing (g, ringFor (*knob, knob->getBounds(), s), linearProportion (*knob), colour,
                                           isVisuallyDisabled (*knob));
    }

    // 11. Peak LEDs.
    if (intersectsClip (g, peakMeterArea))
        PeakLeds::paint (g, peakMeterArea, s, shownPeaks);

    // From here on the menus are no longer cut out, so the help popup is drawn over them too.
    g.restoreState();

    // 12. Help popup, over everything.
    if (helpPopupLabel.isVisible())
        HelpPopupPainter::paint (g, helpPopupLabel.getBounds(), helpPopupLabel.getText(), helpPopupAlpha, getWidth(),
                                 helpPopupPaintCache);
}
