#pragma once

#include "editor/widgets/OptionsPanel.h"

#include <array>
#include <functional>

class TessivarProcessor;

// The options menu behind the settings button, built afresh from the
// processor's settings, its loaded networks and the update-check result each
// time it opens. Settings items write the processor's settings directly (and
// tell the host its state changed); the items that need the editor call its
// handlers.
namespace OptionsMenu
{
// Window sizes offered, in percent of the design size.
inline constexpr std::array<int, 10> windowSizePercents { 75, 80, 90, 100, 110, 120, 125, 130, 140, 150 };

// Radio groups of the menu.
inline constexpr int windowSizeRadioGroup = 300;
inline constexpr int refLevelRadioGroup = 100;
inline constexpr int bounceRadioGroup = 200;

struct Handlers
{
    std::function<void()> showAboutBox;
    std::function<void (int percent)> setWindowScale;
    std::function<void (bool on)> setOpenGLEnabled;
    std::function<void (bool on)> setSecretMode;
};

// The editor's size for a window-size choice: the 1078-unit design width and
// 850 (second row shown) or 590 units of height, each rounded half to even
// (125 % with the second row is 1348 x 1062).
juce::Point<int> windowSizeFor (int percent, bool secondRowShown);

// Clears `panel` and fills it: 36 rows, or 38 with a known update (its row
// and a separator first). A toggle row sets its setting to the tick the row
// shows after the click, so a setting changed elsewhere while the menu was
// open is never flipped the wrong way. `server` is the maker's web server
// for the manual and the only host an update address may point to.
void build (OptionsPanel& panel, TessivarProcessor& processor, const Handlers& handlers, const juce::String& server);
} // namespace OptionsMenu
