/*
 * A scrolling popup menu of action, toggle, radio, separator and submenu rows, painted and
 * hit-tested from one list of items. Rows with a group key, other than submenu headers, are hidden
 * here; hovering their header copies them into a sub-panel created on first use and placed beside
 * this one, which records each copy's source index so clicks go back to this panel and ticks are
 * copied out again. rowTop, getItemIndexAt, computeContentHeight and paint all walk the visible
 * rows in list order from the top padding less the scroll offset. The menu closes on a press
 * outside it, Escape, an action row, or focus moving outside both panels.
 */
#include "editor/widgets/OptionsPanel.h"

#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/Palette.h"

namespace
{
// Design units, multiplied by the editor's scale.
constexpr float panelWidthUnits = 240.0f;
constexpr float edgePaddingUnits = 6.0f; // above the first row and below the last
constexpr float rowHeightUnits = 26.0f;
constexpr float separatorHeightUnits = 10.0f;
constexpr float cornerUnits = 6.0f;
constexpr float captionFontUnits = 13.0f;
constexpr float scrollHintUnits = 24.0f;
// One wheel notch (a delta of about 0.5) scrolls one and a half rows.
constexpr float wheelPixelsPerUnitDelta = 78.0f;
// Opacity of a disabled row's mark and caption.
constexpr float disabledAlpha = 0.35f;

const juce::Colour panelFill { 0xff121220 };
const juce::Colour hoverFill { 0x20ffffff };
const juce::Colour untickedMarkColour { 0xff888899 };

// Row captions may be preset or folder names in Japanese, which the Latin
// typeface has no glyphs for.
juce::Font captionFont (const juce::String& text, float height)
{
    return containsJapanese (text) ? EmbeddedTypefaces::japaneseFontMatching (height) : EmbeddedTypefaces::latinFont (height);
}

// Marks are drawn as shapes: the embedded Latin typeface lacks the triangles
// and circles, and the default font is not ours to rely on.
void drawTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path triangle;
    triangle.addTriangle (a, b, c);
    g.fillPath (triangle);
}

void drawSideArrow (juce::Graphics& g, juce::Rectangle<float> box, bool pointsRight, float scale)
{
    // About the size of a 12-unit glyph: 6 units wide, 8 high, at the box's left.
    const auto w = 6.0f * scale;
    const auto h = 8.0f * scale;
    const auto left = box.getX() + 1.0f * scale;
    const auto cy = box.getCentreY();
    if (pointsRight)
        drawTriangle (g, { left, cy - h / 2 }, { left + w, cy }, { left, cy + h / 2 });
    else
        drawTriangle (g, { left + w, cy - h / 2 }, { left, cy }, { left + w, cy + h / 2 });
}

// An 8 x 5-unit triangle centred in the box, used for the scroll hints.
void drawVerticalArrow (juce::Graphics& g, juce::Rectangle<float> box, bool pointsUp, float scale)
{
    const auto w = 8.0f * scale;
    const auto h = 5.0f * scale;
    const auto cx = box.getCentreX();
    const auto cy = box.getCentreY();
    if (pointsUp)
        drawTriangle (g, { cx - w / 2, cy + h / 2 }, { cx, cy - h / 2 }, { cx + w / 2, cy + h / 2 });
    else
        drawTriangle (g, { cx - w / 2, cy - h / 2 }, { cx, cy + h / 2 }, { cx + w / 2, cy - h / 2 });
}

// An 8-unit circle at the box's left: filled when ticked, otherwise outlined 1 unit thick and
// inset by half that stroke so the outline fills the same circle.
void drawCheckMark (juce::Graphics& g, juce::Rectangle<float> box, bool ticked, float scale)
{
    const auto diameter = 8.0f * scale;
    const juce::Rectangle<float> circle (box.getX() + 1.0f * scale, box.getCentreY() - diameter / 2, diameter, diameter);
    if (ticked)
        g.fillEllipse (circle);
    else
        g.drawEllipse (circle.reduced (0.5f * scale), 1.0f * scale);
}
} // namespace

OptionsPanel::OptionsPanel()
{
    // Takes clicks for itself and its children, and wants focus so Escape and the focus-loss check
    // can close it.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
}

OptionsPanel::~OptionsPanel() = default;

//==============================================================================
void OptionsPanel::clearItems()
{
    // Clears the source indices too, so a reused sub-panel never maps a new copy to an old row.
    items.clear();
    sourceRows.clear();
    scrollOffset = 0.0f;
    contentHeight = 0;
    // A stale hover would highlight a different row of the new list.
    hoveredRow = -1;
    // The sub-panel's rows are copies of rows that are gone.
    if (subPanel != nullptr)
    {
        subPanel->setVisible (false);
        subPanel->clearItems();
    }
    openGroupKey.clear();
}

void OptionsPanel::addItem (Item item)
{
    // Insertion order is the display order and the index that setTicked and the click handlers
    // use.
    items.push_back (std::move (item));
}

void OptionsPanel::addSeparator (const juce::String& groupKey)
{
    Item separator;
    separator.kind = Separator;
    // A separator with a group key shows only in that group's sub-panel.
    separator.groupKey = groupKey;
    items.push_back (std::move (separator));
}

void OptionsPanel::addSubmenu (const juce::String& text, const juce::String& groupKey)
{
    Item header;
    header.text = text;
    header.kind = Submenu;
    // The header carries the key of the group it opens; isShownHere keeps it visible here although
    // its key is set.
    header.groupKey = groupKey;
    items.push_back (std::move (header));
}

void OptionsPanel::setTicked (int index, bool ticked)
{
    // Out-of-range indices and unchanged ticks return early, sparing a repaint.
    if (index < 0 || index >= static_cast<int> (items.size()) || items[static_cast<size_t> (index)].ticked == ticked)
        return;
    items[static_cast<size_t> (index)].ticked = ticked;
    // Copies of this row in an open sub-panel follow it.
    refreshCopiedTicks();
    repaint();
}

//==============================================================================
bool OptionsPanel::isShownHere (const Item& item) const noexcept
{
    return item.kind == Submenu || item.groupKey.isEmpty();
}

float OptionsPanel::rowHeight (const Item& item) const noexcept
{
    return (item.kind == Separator ? separatorHeightUnits : rowHeightUnits) * scale;
}

int OptionsPanel::computeContentHeight() const
{
    // Paddings and visible rows are summed in units and rounded once: at scale 1.5, three rows and
    // a separator give (12 + 78 + 10) x 1.5 = 150 pixels.
    auto units = 2.0f * edgePaddingUnits;
    for (const auto& item : items)
        if (isShownHere (item))
            units += item.kind == Separator ? separatorHeightUnits : rowHeightUnits;
    return juce::roundToInt (scale * units);
}

float OptionsPanel::rowTop (int index) const
{
    // Only visible rows before index add height, so a header's top comes out in this panel's
    // scrolled coordinates.
    auto y = edgePaddingUnits * scale - scrollOffset;
    for (int i = 0; i < index && i < static_cast<int> (items.size()); ++i)
        if (isShownHere (items[static_cast<size_t> (i)]))
            y += rowHeight (items[static_cast<size_t> (i)]);
    return y;
}

int OptionsPanel::getItemIndexAt (juce::Point<float> position) const
{
    auto y = edgePaddingUnits * scale - scrollOffset;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        if (! isShownHere (item))
            continue;
        const auto height = rowHeight (item);
        // Separators take space but never match, so a point on one yields -1.
        if (item.kind != Separator && position.y >= y && position.y < y + height)
            return static_cast<int> (i);
        y += height;
    }
    return -1;
}

bool OptionsPanel::containsComponent (const juce::Component* component) const
{
    if (component == nullptr)
        return false;
    // Both panels and all their descendants count as inside the menu, so focus moving among them
    // keeps it open.
    if (component == this || isParentOf (component))
        return true;
    return subPanel != nullptr && (component == subPanel.get() || subPanel->isParentOf (component));
}

OptionsPanel& OptionsPanel::rootPanel() noexcept
{
    // A sub-panel's owner chain ends at the top panel, which a press outside closes.
    return owner != nullptr ? owner->rootPanel() : *this;
}

//==============================================================================
void OptionsPanel::showAt (int rightX, int topY, int bottomLimit)
{
    // The panel extends left from rightX.
    const auto width = juce::roundToInt (panelWidthUnits * scale);
    contentHeight = computeContentHeight();
    scrollOffset = 0.0f;
    // Nothing of an earlier showing carries over: no hovered row, no open
    // sub-panel at the old place.
    hoveredRow = -1;
    if (subPanel != nullptr)
        subPanel->setVisible (false);
    openGroupKey.clear();
    // Content height, cut to leave one padding above bottomLimit and never negative: content 400,
    // limit 300, padding 6 at scale 1 give 294.
    const auto height = juce::jmax (0, juce::jmin (contentHeight, bottomLimit - juce::roundToInt (edgePaddingUnits * scale)));
    // A panel that would run past the limit moves up to end on it: topY 50 with height 294 becomes
    // 6.
    if (topY + height > bottomLimit)
        topY = bottomLimit - height;

    setBounds (juce::jmax (0, rightX - width), juce::jmax (0, topY), width, height);
    setVisible (true);
    // Focus can only be taken inside a window that is on screen; a panel in a
    // component that is not shown (tests, a closing editor) opens without it.
    const auto canTakeFocus = isShowing();
    toFront (canTakeFocus);
    if (canTakeFocus)
        grabKeyboardFocus();
    repaint();
}

void OptionsPanel::dismiss()
{
    // Dismissing a hidden panel returns early, so onDismiss is not called again for it.
    if (! isVisible())
        return;
    if (subPanel != nullptr)
        subPanel->setVisible (false);
    openGroupKey.clear();
    setVisible (false);
    // Called through a copy, so the callback stays alive even if running it replaces onDismiss.
    if (auto callback = onDismiss)
        callback();
}

//==============================================================================
void OptionsPanel::openSubmenu (int index)
{
    // Only submenu rows open a sub-panel, and only when this panel has a parent to hold it.
    if (index < 0 || index >= static_cast<int> (items.size()) || items[static_cast<size_t> (index)].kind != Submenu)
        return;
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    const auto groupKey = items[static_cast<size_t> (index)].groupKey;
    if (subPanel == nullptr)
    {
        // owner marks it as a sub-panel: its clicks go to this panel and rootPanel leads back
        // here.
        subPanel = std::make_unique<OptionsPanel>();
        subPanel->owner = this;
        // The sub-panel is only ever clicked: keyboard focus stays with this
        // panel, so Escape and the focus check keep working for both.
        subPanel->setWantsKeyboardFocus (false);
        subPanel->setMouseClickGrabsKeyboardFocus (false);
        subPanel->setAlwaysOnTop (true);
        subPanel->setVisible (false);
    }
    // The sub-panel is a sibling in the same parent; hovering the group already shown returns
    // without rebuilding it.
    if (subPanel->getParentComponent() != parent)
        parent->addChildComponent (*subPanel);
    else if (subPanel->isVisible() && openGroupKey == groupKey)
        return;

    // clearItems also resets its scroll and hover for the new group.
    subPanel->clearItems();
    subPanel->scale = scale;
    openGroupKey = groupKey;

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& row = items[i];
        // Every row of the group but headers is copied in order, its key cleared so the sub-panel
        // shows it; sourceRows[k] is the index here of copy k.
        if (row.groupKey != groupKey || row.kind == Submenu)
            continue;
        auto copy = row;
        copy.groupKey.clear();
        subPanel->items.push_back (std::move (copy));
        subPanel->sourceRows.push_back (static_cast<int> (i));
    }

    const auto top = rowTop (index);
    const auto width = juce::roundToInt (panelWidthUnits * scale);
    // Edge to edge with this panel, on the side opensRight picks.
    const auto x = opensRight ? getRight() : getX() - width;
    subPanel->contentHeight = subPanel->computeContentHeight();
    subPanel->scrollOffset = 0.0f;
    // Its top lines up with the header row, clipped to the parent's height and moved up if it
    // would run past the parent's bottom.
    const auto height = juce::jmin (subPanel->contentHeight, parent->getHeight());
    auto y = getY() + juce::roundToInt (top);
    if (y + height > parent->getHeight())
        y = parent->getHeight() - height;

    subPanel->setBounds (juce::jmax (0, x), juce::jmax (0, y), width, height);
    subPanel->setVisible (true);
    // This panel comes forward first and the sub-panel above it, neither taking focus.
    toFront (false);
    subPanel->toFront (false);
    repaint();
}

void OptionsPanel::refreshCopiedTicks()
{
    if (subPanel == nullptr)
        return;
    // Each copy takes the tick of the row it came from; a source index out of range is skipped.
    for (size_t k = 0; k < subPanel->items.size() && k < subPanel->sourceRows.size(); ++k)
    {
        const auto source = subPanel->sourceRows[k];
        if (source >= 0 && source < static_cast<int> (items.size()))
            subPanel->items[k].ticked = items[static_cast<size_t> (source)].ticked;
    }
    subPanel->repaint();
}

void OptionsPanel::applyToggleOrRadio (int index)
{
    // Callers pass an index already checked against items.
    auto& row = items[static_cast<size_t> (index)];
    if (row.kind == Toggle)
    {
        row.ticked = ! row.ticked;
    }
    else
    {
        // The group may span this panel and its sub-panel (the preset menu's
        // does): every row of it lives here, the sub-panel shows copies.
        for (auto& other : items)
            if (other.kind == Radio && other.radioGroup == row.radioGroup)
                other.ticked = false;
        // Every radio row sharing the radioGroup value is unticked first, so exactly one of them
        // ends ticked.
        row.ticked = true;
    }
    refreshCopiedTicks();
    repaint();
}

void OptionsPanel::chooseRow (int index)
{
    // In a sub-panel the click belongs to the row the copy was made from.
    if (owner != nullptr)
    {
        // Unmatched indices in a sub-panel do nothing.
        if (index < 0 || index >= static_cast<int> (sourceRows.size()))
            return;
        const auto source = sourceRows[static_cast<size_t> (index)];
        if (source < 0 || source >= static_cast<int> (owner->items.size()))
            return;
        // The owner applies ticks and radio groups in the one list holding every row, then
        // refreshCopiedTicks updates the copies.
        owner->chooseRow (source);
        return;
    }

    const auto& row = items[static_cast<size_t> (index)];
    // A disabled row neither dismisses, ticks nor runs its action.
    if (! row.enabled)
        return;

    // The action may refill this panel, destroying the row it came from: it
    // runs from a copy.
    auto action = row.action;
    switch (row.kind)
    {
        // An action row closes the menu before its action runs; toggles and radios keep it open.
        case Action:
            dismiss();
            break;
        case Toggle:
        case Radio:
            applyToggleOrRadio (index);
            break;
        // Separators and headers choose nothing and run no action.
        case Separator:
        case Submenu:
            return;
    }
    if (action)
        action();
}

//==============================================================================
void OptionsPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto index = getItemIndexAt (e.position);
    // Only a change of hovered row does work, so moving within a row neither reopens nor repaints.
    if (index == hoveredRow)
        return;
    hoveredRow = index;
    // Hovering a header opens its group at once; other rows leave an open sub-panel as it is.
    if (index >= 0 && items[static_cast<size_t> (index)].kind == Submenu)
        openSubmenu (index);
    repaint();
}

void OptionsPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow == -1)
        return;
    hoveredRow = -1;
    repaint();
}

void OptionsPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press reported outside the bounds closes the whole menu from the top panel down.
    if (! getLocalBounds().toFloat().contains (e.position))
    {
        rootPanel().dismiss();
        return;
    }
    const auto index = getItemIndexAt (e.position);
    if (index < 0 || index >= static_cast<int> (items.size()) || ! items[static_cast<size_t> (index)].enabled)
        return;
    chooseRow (index);
}

void OptionsPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Scrolls only when the content is taller than the panel; the offset stays within 0 and
    // content height less panel height.
    const auto maxOffset = static_cast<float> (juce::jmax (0, contentHeight - getHeight()));
    if (maxOffset <= 0.0f)
        return;
    // At scale 1 a notch of deltaY 0.5 moves 39 pixels, one and a half 26-pixel rows; positive
    // deltaY scrolls towards the top.
    scrollOffset = juce::jlimit (0.0f, maxOffset, scrollOffset - scale * wheel.deltaY * wheelPixelsPerUnitDelta);
    repaint();
}

bool OptionsPanel::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // Only a bare Escape closes; other keys return false and go on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! modifiers.isShiftDown() && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        dismiss();
        return true;
    }
    return false;
}

void OptionsPanel::focusLost (FocusChangeType)
{
    // Focus moves before the new owner is known everywhere; decide once the
    // change has settled.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<OptionsPanel> (this)]
                                     {
                                         if (safeThis != nullptr)
                                             safeThis->checkFocusAfterLoss();
                                     });
}

void OptionsPanel::checkFocusAfterLoss()
{
    // A hidden panel is left alone; focus on either panel or their children keeps the menu open.
    if (! isVisible())
        return;
    if (containsComponent (juce::Component::getCurrentlyFocusedComponent()))
        return;
    dismiss();
}

//==============================================================================
void OptionsPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    const auto s = scale;

    g.setColour (panelFill);
    g.fillRoundedRectangle (bounds, cornerUnits * s);
    g.setColour (Palette::withAlphaFraction (Palette::accentColour, 0.25f));
    // The half-pixel inset keeps the 1-pixel border inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerUnits * s, 1.0f);

    const auto captionHeight = captionFontUnits * s;
    const auto rowH = rowHeightUnits * s;
    {
        juce::Graphics::ScopedSaveState clipped (g);
        // Rows are clipped one pixel inside the border so scrolled rows never paint over it.
        g.reduceClipRegion (getLocalBounds().reduced (1));

        auto y = edgePaddingUnits * s - scrollOffset;
        // Stops once a row starts below the bottom; rows scrolled wholly above the top are skipped
        // but still advance y, keeping later rows in place.
        for (size_t i = 0; i < items.size() && y <= h; ++i)
        {
            const auto& item = items[i];
            if (! isShownHere (item))
                continue;
            const auto height = rowHeight (item);
            if (y + height <= 0.0f)
            {
                y += height;
                continue;
            }

            if (item.kind == Separator)
            {
                g.setColour (Palette::borderColour);
                // A 1-pixel line centred 5 units into the 10-unit separator, inset 12 units at
                // each side.
                g.fillRect (juce::Rectangle<float> (12.0f * s, y + 5.0f * s - 0.5f, w - 24.0f * s, 1.0f));
                y += height;
                continue;
            }

            if (static_cast<int> (i) == hoveredRow)
            {
                g.setColour (hoverFill);
                g.fillRect (juce::Rectangle<float> (0.0f, y, w, rowH));
            }

            if (item.kind == Submenu)
            {
                // The arrow turns to the foreground colour while this header's group is the one
                // shown.
                const auto open = subPanel != nullptr && subPanel->isVisible() && openGroupKey == item.groupKey;
                g.setColour (open ? Palette::foregroundColour : Palette::accentColour);
                drawSideArrow (g, { 12.0f * s, y, 16.0f * s, rowH }, opensRight, s);
                g.setColour (Palette::foregroundColour);
                g.setFont (captionFont (item.text, captionHeight));
                g.drawText (item.text, juce::Rectangle<float> (30.0f * s, y, w - 42.0f * s, rowH), juce::Justification::centredLeft, true);
                y += height;
                continue;
            }

            const auto alpha = item.enabled ? 1.0f : disabledAlpha;
            // Plain captions start 12 units in; toggles and radios move theirs to 32 units to make
            // room for the mark.
            auto captionBox = juce::Rectangle<float> (12.0f * s, y, w - 24.0f * s, rowH);
            if (item.kind == Toggle || item.kind == Radio)
            {
                g.setColour (Palette::withAlphaFraction (item.ticked ? Palette::accentColour : untickedMarkColour, alpha));
                drawCheckMark (g, { 12.0f * s, y, 18.0f * s, rowH }, item.ticked, s);
                captionBox = { 32.0f * s, y, w - 44.0f * s, rowH };
            }
            g.setColour (Palette::withAlphaFraction (Palette::foregroundColour, alpha));
            g.setFont (captionFont (item.text, captionHeight));
            g.drawText (item.text, captionBox, juce::Justification::centredLeft, true);
            y += height;
        }
    }

    // Scroll hints appear only when the content overflows the panel.
    const auto maxOffset = static_cast<float> (contentHeight) - h;
    if (maxOffset <= 0.0f)
        return;
    const auto fade = scrollHintUnits * s;
    const auto arrowBox = 12.0f * s;
    // The top hint shows once scrolled more than half a pixel and the bottom one while more than
    // half a pixel remains below; each fades the panel colour over 24 units under an arrow.
    if (scrollOffset > 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (panelFill, 0.0f, 0.0f, panelFill.withAlpha (0.0f), 0.0f, fade, false));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, fade));
        g.setColour (Palette::accentColour);
        drawVerticalArrow (g, { 0.0f, 0.0f, w, arrowBox }, true, s);
    }
    if (scrollOffset < maxOffset - 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (panelFill.withAlpha (0.0f), 0.0f, h - fade, panelFill, 0.0f, h, false));
        g.fillRect (juce::Rectangle<float> (0.0f, h - fade, w, fade));
        g.setColour (Palette::accentColour);
        drawVerticalArrow (g, { 0.0f, h - arrowBox, w, arrowBox }, false, s);
    }
}
