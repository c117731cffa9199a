#pragma once

#include <juce_graphics/juce_graphics.h>

// Reading back what an X display shows, and pressing its pointer: a hosted
// plug-in draws into an X window of its own that the host's component
// snapshots cannot see (they come out black), so pictures are taken from the
// root window, as a screen recorder would.
namespace screengrab
{
// True when DISPLAY names a display that can be opened. Putting a hosted
// editor into a window without one crashes inside the windowing code.
bool displayAvailable();

// Under a bare X server the windowing code provokes harmless protocol errors
// (BadAtom and the like) whose default handler ends the process: replace it
// with one that ignores them. Call after initialising the GUI.
void ignoreXErrors();

// The pixels of a screen area (clipped to the root window), or an invalid
// image when the display cannot be read.
juce::Image grabScreenArea (juce::Rectangle<int> area);

// Moves the pointer to a screen position through the XTEST extension, as a
// hand on the mouse would (false when the display lacks it). Windows under
// it get their enter and motion events.
bool moveTo (juce::Point<int> screenPosition);

// A press and release of the first pointer button at a screen position,
// through the XTEST extension (false when the display lacks it).
bool clickAt (juce::Point<int> screenPosition);
} // namespace screengrab
