#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Makes a control live or inactive. Inactive means disabled, or, while the
// setting "edit while bypassed" is on, enabled and marked with the property
// "visuallyDisabled" so that it is drawn dimmed and can still be edited.
// Sets the flag and the property only: the caller repaints.
void setVisuallyDisabled (bool editWhileBypassed, juce::Component& component, bool active);
