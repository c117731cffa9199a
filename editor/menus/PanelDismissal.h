#pragma once

#include "editor/widgets/OptionsPanel.h"

// When the editor's press closes an open drop-down panel. A press anywhere
// but on the panel and its sub-panel closes it, except a press on the
// control that opened it: that control's own click (on release) closes it,
// and had the press closed it already, the click would open it again. For
// the same reason the opener must not take keyboard focus on a click
// (`setMouseClickGrabsKeyboardFocus (false)`), or the panel's loss of focus
// would close it on the press.
namespace PanelDismissal
{
// `point` and `openerBounds` are in the coordinates of the panel's parent.
bool pressClosesPanel (const OptionsPanel& panel, juce::Point<int> point, juce::Rectangle<int> openerBounds);
} // namespace PanelDismissal
