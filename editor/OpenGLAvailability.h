#pragma once

// Whether the X display this process draws on offers GLX. The framework's
// OpenGL context reports success when attached on a display without it and
// then fails on its render thread, so the editor asks first and falls back
// to the software renderer. Checked once per process (the display does not
// change under a running plug-in); false without a display.
bool displayOffersGlx();
