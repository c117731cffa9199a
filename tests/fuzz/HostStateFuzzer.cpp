// libFuzzer target: the host-state restore, given whatever a host hands back
// from a project. A block that is not a state block changes nothing; after
// every input a valid state round-trips byte for byte.
//
// The first byte picks the form: odd, the rest is the XML text and the
// harness wraps it as the framework does ("VC2!", length, text, NUL), so that
// mutations reach the state reader; even, the rest is the block as it stands.

#include "tests/fuzz/ProcessorForFuzzing.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;

    juce::MemoryBlock block;
    const auto* rest = data + 1;
    const auto restSize = size - 1;
    if ((data[0] & 1) != 0)
    {
        block.setSize (restSize + 9, true);
        auto* bytes = static_cast<char*> (block.getData());
        std::memcpy (bytes, "VC2!", 4);
        const auto length = (juce::uint32) restSize;
        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = (char) ((length >> (8 * i)) & 0xff);
        if (restSize > 0)
            std::memcpy (bytes + 8, rest, restSize);
    }
    else
    {
        block.append (rest, restSize);
    }

    fuzzing::restoreState (fuzzing::baselineState());
    fuzzing::processor().setStateInformation (block.getData(), (int) block.getSize());

    const bool hasMagic = block.getSize() >= 4 && std::memcmp (block.getData(), "VC2!", 4) == 0;
    if (! hasMagic)
        FUZZ_CHECK (fuzzing::saveState() == fuzzing::baselineState(), "a block that is not a state changed the state");

    fuzzing::checkParametersAndRoundTrip();
    return 0;
}
