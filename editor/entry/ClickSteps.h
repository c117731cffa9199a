#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two buttons that cycle a choice by clicks: a primary click steps
// forwards, a secondary click backwards.
namespace ClickSteps
{
// The right button, or a left click with Ctrl held (on Linux the framework's
// popup-menu test is the right button only).
inline bool isSecondaryClick (const juce::ModifierKeys& modifiers)
{
    return modifiers.isPopupMenu() || modifiers.isRightButtonDown() || modifiers.isCtrlDown();
}

// "hystSubLPF": Off, 2-pole, 4-pole, stored as 0, 0.5, 1. Returns the next
// step index 0..2.
inline int nextSubLpfStep (float normalisedValue, bool backwards)
{
    const int step = juce::jlimit (0, 2, (int) (2.0f * normalisedValue + 0.5f));
    return backwards ? (step + 2) % 3 : (step + 1) % 3;
}

// "oversample": 1x, 2x, 4x as 0..2, limited to the orders the host rate
// allows (`maxOrder`). Returns the next order.
inline int nextOversampleStep (float plainValue, int maxOrder, bool backwards)
{
    const int count = juce::jmax (0, maxOrder) + 1;
    const int order = juce::jmax (0, (int) (plainValue + 0.5f));
    return backwards ? (order + count - 1) % count : (order + 1) % count;
}
} // namespace ClickSteps
