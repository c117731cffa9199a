#pragma once

/**
    The switches and choices the audio path reads, as one value.

    The parameter tree holds what the user asks for; the audio runs on the
    settings in force, which follow only once the output has faded out under
    the old ones. Between the two, every reader of a switch takes it from the
    settings in force, so a section never changes halfway through a fade.
*/
struct ChainSwitches
{
    bool bypass = false;
    int oversamplingOrder = 0;
    bool invertPolarity = false;
    bool deltaMonitor = false;
    bool tubeBypass = true, transBypass = false, clipBypass = false, hysteresisBypass = false;
    bool lowShelfBypass = true, highShelfBypass = true;
    bool lowShelfPreTrans = false, highShelfPreTrans = false;
    bool lpfOn = true, hpfOn = true, hpfTight = false;
    bool clipperPos = false, clipPostOutput = false;
    bool transPattern = false, standardMode = false, expansionMidSide = true;
    int modelMode = 0, lpfScale = 0, subLpfPoles = 2;

    bool operator== (const ChainSwitches& other) const noexcept
    {
        return bypass == other.bypass && oversamplingOrder == other.oversamplingOrder
               && invertPolarity == other.invertPolarity && deltaMonitor == other.deltaMonitor
               && tubeBypass == other.tubeBypass && transBypass == other.transBypass && clipBypass == other.clipBypass
               && hysteresisBypass == other.hysteresisBypass && lowShelfBypass == other.lowShelfBypass
               && highShelfBypass == other.highShelfBypass && lowShelfPreTrans == other.lowShelfPreTrans
               && highShelfPreTrans == other.highShelfPreTrans && lpfOn == other.lpfOn && hpfOn == other.hpfOn
               && hpfTight == other.hpfTight && clipperPos == other.clipperPos && clipPostOutput == other.clipPostOutput
               && transPattern == other.transPattern && standardMode == other.standardMode
               && expansionMidSide == other.expansionMidSide && modelMode == other.modelMode
               && lpfScale == other.lpfScale && subLpfPoles == other.subLpfPoles;
    }
    bool operator!= (const ChainSwitches& other) const noexcept { return ! (*this == other); }

    /** Changes whose step reaches the dry share or the whole output as well:
        the main bypass, the latency (oversampling order), the input's sign
        and the delta monitor. A fade of the wet share alone would leave
        them a step. */
    bool movesTheWholeOutput (const ChainSwitches& other) const noexcept
    {
        return bypass != other.bypass || oversamplingOrder != other.oversamplingOrder
               || invertPolarity != other.invertPolarity || deltaMonitor != other.deltaMonitor;
    }
};
