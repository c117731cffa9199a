/*
 * A press closes the panel only when the panel is visible and the point misses the panel, its
 * opener and any visible, non-empty sub-panel.
 */
#include "editor/menus/PanelDismissal.h"

namespace PanelDismissal
{
bool pressClosesPanel (const OptionsPanel& panel, juce::Point<int> point, juce::Rectangle<int> openerBounds)
{
    if (! panel.isVisible() || panel.getBounds().contains (point) || openerBounds.contains (point))
        return false;
    if (const auto* sub = panel.getSubPanel(); sub != nullptr && sub->isVisible() && ! sub->getBounds().isEmpty()
                                                && sub->getBounds().contains (point))
        return false;
    return true;
}
} // namespace PanelDismissal
