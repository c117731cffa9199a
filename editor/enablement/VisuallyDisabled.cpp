/*
 * Maps whether a control is active to its enabled flag and its dimming property.
 */
#include "editor/enablement/VisuallyDisabled.h"

void setVisuallyDisabled (bool editWhileBypassed, juce::Component& component, bool active)
{
    component.setEnabled (active || editWhileBypassed);
    component.getProperties().set ("visuallyDisabled", ! active && editWhileBypassed);
}
