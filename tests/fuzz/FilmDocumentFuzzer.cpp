// libFuzzer target: the FiLM model documents, read into the smallest bank
// (10 layers of 8 channels) as the tube stage and as both transformer
// patterns. A stage is either refused whole, with its models untouched, or
// loaded with a usable norm factor; a loaded stage then runs a block.

#include "models/FilmDocumentLoader.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cmath>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static auto bank = []
    {
        auto made = std::make_unique<FilmHybridMinusBank>();
        made->prepare (256);
        return made;
    }();

    const FilmDocumentText text { reinterpret_cast<const char*> (data), (int) size };
    bank->tubeLoaded = bank->transLoaded = false;

    const bool tube = loadFilmTube (*bank, text);
    FUZZ_CHECK (tube == bank->tubeLoaded, "the result disagrees with the stage's flag");
    const bool transformer = loadFilmTransformer (*bank, text, text);
    FUZZ_CHECK (transformer == bank->transLoaded, "the result disagrees with the stage's flag");

    float left[256], right[256];
    for (int i = 0; i < 256; ++i)
        left[i] = right[i] = 0.5f * std::sin (0.05f * (float) i);
    const float* channels[2] = { left, right };
    if (tube)
    {
        FUZZ_CHECK (std::isfinite (bank->tubeNormFactor) && bank->tubeNormFactor > 0.0f, "unusable norm factor");
        bank->reset();
        bank->processTube (channels, 256, 2, 1.0f, 0.5f);
    }
    if (transformer)
    {
        FUZZ_CHECK (std::isfinite (bank->transNormFactorA) && bank->transNormFactorA > 0.0f
                        && std::isfinite (bank->transNormFactorB) && bank->transNormFactorB > 0.0f,
                    "unusable norm factor");
        bank->reset();
        bank->processTransformer (channels, 256, 2, 1.0f, 0.5f, true);
    }
    return 0;
}
