/*
 * Steps popup opacity and a pop-over's open state by one timer tick; the caller keeps alpha, the
 * open flag and the hold and dwell counters between ticks and passes them back each time.
 */
#include "editor/popups/PopupTiming.h"

#include <algorithm>
#include <cmath>

namespace PopupTiming
{
float fadeTowards (float alpha, bool shown, float step) noexcept
{
    const float target = shown ? 1.0f : 0.0f;
    const float next = shown ? std::min (target, alpha + step) : std::max (target, alpha - step);
    return std::abs (next - target) < 1.0e-4f ? target : next;
}

void advancePopOver (bool& open, int& hold, int& dwell, bool panelHovered, bool onKnobs) noexcept
{
    if (panelHovered || (open && onKnobs))
    {
        hold = popOverTicks;
        return;
    }
    if (onKnobs)
    {
        if (++dwell >= popOverTicks)
        {
            open = true;
            hold = popOverTicks;
        }
        return;
    }
    // Leaving the knobs forfeits any rest counted so far.
    dwell = 0;
    // The hold counts down only while nothing refills it, so 45 quiet ticks close the panel.
    if (open && --hold <= 0)
        open = false;
}
} // namespace PopupTiming
