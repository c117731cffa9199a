// libFuzzer target: the preset-file reader, given whatever a preset file may
// hold (hand-edited, truncated, from another product). A file that does not
// load changes nothing; after every input a valid state round-trips byte for
// byte.

#include "tests/fuzz/ProcessorForFuzzing.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const auto file = fuzzing::privateFolder().getChildFile ("fuzzed.qfpd");
    FUZZ_CHECK (file.replaceWithData (data, size), "cannot write the preset file");

    fuzzing::restoreState (fuzzing::baselineState());
    const bool loaded = fuzzing::processor().loadPresetFile (file);
    if (! loaded)
        FUZZ_CHECK (fuzzing::saveState() == fuzzing::baselineState(), "a preset that did not load changed the state");

    fuzzing::checkParametersAndRoundTrip();
    return 0;
}
