#pragma once

// Which parts of the editor are live, as one word of bits: the timer
// compares it with the word of its last tick and re-runs only the enable
// rules whose bits changed.
namespace ControlState
{
enum Bit : int
{
    masterOn = 1 << 0,
    tubeOn = 1 << 1,
    transOn = 1 << 2,
    expansionOn = 1 << 3,
    clipOn = 1 << 4,
    // The hysteresis knob and its bloom knob each follow one of these two
    // bits; both are set and cleared together.
    hystOn = 1 << 5,
    hystBloomOn = 1 << 6,
    lpfOn = 1 << 7,
    hpfOn = 1 << 8,
    lowShelfOn = 1 << 9,
    highShelfOn = 1 << 10,
    mixedOrDelta = 1 << 11,
    editWhileBypassed = 1 << 12,
};

// Every bit: a rule whose mask shares one with this runs.
inline constexpr int allBits = (1 << 13) - 1;

// The switches the bits are made of. A bypass counts as on from its raw
// value 0.5 up, as the chain reads it.
struct Inputs
{
    float bypass = 0.0f, tubeBypass = 0.0f, transBypass = 0.0f, expansionBypass = 0.0f, clipBypass = 0.0f,
          hysteresisBypass = 0.0f, lowShelfBypass = 0.0f, highShelfBypass = 0.0f, lpfBypass = 0.0f,
          hpfBypass = 0.0f;
    float deltaMonitor = 0.0f;
    float dryWet = 100.0f;
    bool editWhileBypassed = false;
};

int bitsOf (const Inputs&) noexcept;

// Bits to re-run: those that differ from the last tick's, or all of them
// when `lastBits` is negative (a forced refresh). An exclusive or with -1
// alone would skip every rule whose bits are all set.
inline int changedBits (int bits, int lastBits) noexcept
{
    return lastBits < 0 ? allBits : (bits ^ lastBits);
}
} // namespace ControlState
