#pragma once

// What the fuzz targets assert beyond memory safety: a broken invariant stops
// the run like a crash, so that libFuzzer keeps the input that broke it.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, message)                                                    \
    do                                                                                    \
    {                                                                                     \
        if (! (condition))                                                                \
        {                                                                                 \
            std::fprintf (stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, message, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (false)
