#include "editor/enablement/ControlState.h"

namespace ControlState
{
int bitsOf (const Inputs& in) noexcept
{
    const auto off = [] (float bypass) { return bypass < 0.5f; };
    const bool master = off (in.bypass);
    const bool hysteresis = master && off (in.transBypass) && off (in.hysteresisBypass);

    int bits = 0;
    const auto set = [&bits] (int bit, bool on) { bits |= on ? bit : 0; };
    set (masterOn, master);
    set (tubeOn, master && off (in.tubeBypass));
    set (transOn, master && off (in.transBypass));
    set (expansionOn, master && off (in.tubeBypass) && off (in.expansionBypass));
    set (clipOn, master && off (in.clipBypass));
    set (hystOn, hysteresis);
    set (hystBloomOn, hysteresis);
    set (lpfOn, master && off (in.lpfBypass));
    set (hpfOn, master && off (in.hpfBypass));
    set (lowShelfOn, master && off (in.lowShelfBypass));
    set (highShelfOn, master && off (in.highShelfBypass));
    // The chain runs the hysteresis and bloom only on a fully wet signal
    // without delta monitoring (99.5 % and up); their knobs, and the delay
    // modulation's, show that.
    set (mixedOrDelta, in.deltaMonitor > 0.5f || in.dryWet < 99.5f);
    set (editWhileBypassed, in.editWhileBypassed);
    return bits;
}
} // namespace ControlState
