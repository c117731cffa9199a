#include "editor/OpenGLAvailability.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// Xlib and libGL are loaded, not linked: the framework loads Xlib at run time
// too, and a host without them still loads the plug-in.
bool queryGlx()
{
    const char* displayName = std::getenv ("DISPLAY");
    if (displayName == nullptr || *displayName == '\0')
        return false;
    void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* gl = dlopen ("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    bool offered = false;
    if (xlib != nullptr && gl != nullptr)
    {
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using QueryExtension = int (*) (void*, int*, int*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
        auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
        auto queryExtension = reinterpret_cast<QueryExtension> (dlsym (gl, "glXQueryExtension"));
        if (openDisplay != nullptr && closeDisplay != nullptr && queryExtension != nullptr)
            if (void* display = openDisplay (displayName))
            {
                int errorBase = 0, eventBase = 0;
                offered = queryExtension (display, &errorBase, &eventBase) != 0;
                closeDisplay (display);
            }
    }
    // libGL stays loaded: the framework's own OpenGL code uses it.
    if (xlib != nullptr)
        dlclose (xlib);
    return offered;
}
} // namespace

bool displayOffersGlx()
{
    static const bool offered = queryGlx();
    return offered;
}
