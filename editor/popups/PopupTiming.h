#pragma once

// Timing of the editor's pop-overs and popups, in ticks of its 33 ms timer:
// the two knob panels that open when the pointer rests on their knobs, the
// value popup under a hovered knob and the help popup.
namespace PopupTiming
{
// A pop-over opens after this many ticks of rest on one of its knobs and
// closes this many ticks after the pointer left its knobs and its panel:
// about 1.5 s either way.
inline constexpr int popOverTicks = 45;

// Opacity steps per tick: pop-overs and the help popup fade over 6 ticks,
// the value popup over 10.
inline constexpr float popOverFadeStep = 1.0f / 6.0f;
inline constexpr float valuePopupFadeStep = 0.1f;

// Opacities at or below this count as gone: the component is hidden.
inline constexpr float hiddenAlpha = 0.001f;

// One fade step of `alpha` towards 1 (shown) or 0, never past it. A value a
// float rounding away from its end is snapped onto it, so that six steps of
// 1/6 land on exactly 1 and a fade takes its whole number of ticks.
float fadeTowards (float alpha, bool shown, float step) noexcept;

// One tick of a pop-over's open state. `panelHovered`: the pointer is over
// the open panel; `onKnobs`: the hovered knob is one of the panel's two.
// On the panel, or on its knobs while open, the hold is refilled; resting on
// its knobs while closed counts up to opening; anywhere else the rest
// restarts and an open panel counts its hold down to closing.
void advancePopOver (bool& open, int& hold, int& dwell, bool panelHovered, bool onKnobs) noexcept;
} // namespace PopupTiming
