/*
 * Talks to the X server named by DISPLAY through Xlib. Every call opens its own connection through
 * openDisplay and closes it when the handle goes out of scope, so no connection is shared between
 * calls. grabScreenArea copies root-window pixels into a JUCE image, while moveTo and clickAt
 * inject pointer events through XTest.
 */
#include "tools/host/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <memory>

namespace screengrab
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle openDisplay()
{
    const char* name = std::getenv ("DISPLAY");
    // An unset or empty DISPLAY gives an empty handle without calling XOpenDisplay.
    if (name == nullptr || *name == '\0')
        return {};
    return DisplayHandle (XOpenDisplay (name));
}

// Scales a masked channel of an X pixel to 0..255 whatever the visual's depth.
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // A zero mask returns 0 here, because the shift loop below would never end on it. For a 16-bit
    // visual's red mask 0xF800, the shift is 11 and maximum is 31. Red bits of 31 then give 255,
    // and 16 gives 131.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1ul) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    return (juce::uint8) (((pixel & mask) >> shift) * 255ul / maximum);
}
} // namespace

void ignoreXErrors()
{
    // Returning 0 discards every X error for the whole process, not only those of this file's
    // connections.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

bool displayAvailable()
{
    return openDisplay() != nullptr;
}

juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    auto display = openDisplay();
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow (display.get());
    XWindowAttributes rootAttributes {};
    XGetWindowAttributes (display.get(), root, &rootAttributes);
    // Clipped to the root window, so an area partly off screen shrinks and one wholly off screen
    // returns an invalid image.
    area = area.getIntersection ({ 0, 0, rootAttributes.width, rootAttributes.height });
    if (area.isEmpty())
        return {};

    // XSync makes the server finish pending requests before the pixels are read.
    XSync (display.get(), False);
    XImage* pixels = XGetImage (display.get(), root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    // RGB without alpha, since the root window's pixels are opaque colours.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    {
        juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y, juce::Colour (channel (pixel, pixels->red_mask),
                                                        channel (pixel, pixels->green_mask),
                                                        channel (pixel, pixels->blue_mask)));
            }
    }
    XDestroyImage (pixels);
    return image;
}

namespace
{
// Moves the real pointer there through the XTest extension and, when asked,
// presses and releases the first button; false without a display or XTest.
bool fakePointer (juce::Point<int> screenPosition, bool click)
{
    auto display = openDisplay();
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display.get(), &eventBase, &errorBase, &major, &minor))
        return false;
    // Screen -1 moves the pointer on the current screen.
    XTestFakeMotionEvent (display.get(), -1, screenPosition.x, screenPosition.y, CurrentTime);
    if (click)
    {
        XTestFakeButtonEvent (display.get(), 1, True, CurrentTime);
        XTestFakeButtonEvent (display.get(), 1, False, CurrentTime);
    }
    // The sync pushes the fake events to the server before the connection closes at return.
    XSync (display.get(), False);
    return true;
}
} // namespace

bool moveTo (juce::Point<int> screenPosition)
{
    return fakePointer (screenPosition, false);
}

bool clickAt (juce::Point<int> screenPosition)
{
    return fakePointer (screenPosition, true);
}
} // namespace screengrab
