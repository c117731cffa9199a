// Work the editor does when the pointer comes to rest on a new control with
// help on: lay the text out (glyph fallback and Japanese break points
// included) to size the popup. And the one-off table build per editor.

#include "editor/help/HelpPopup.h"
#include "editor/help/HelpTexts.h"

#include <benchmark/benchmark.h>

namespace
{
void helpPopupBoundsForANewControl (benchmark::State& state)
{
    const auto texts = getHelpTexts();
    std::vector<juce::String> all;
    for (const auto& entry : texts)
        all.push_back (entry.second);
    const int width = (int) state.range (0);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (HelpPopup::bounds (all[i], width, 200));
        i = (i + 1) % all.size();
    }
}
BENCHMARK (helpPopupBoundsForANewControl)->Arg (1078)->Arg (1617)->Unit (benchmark::kMicrosecond);

void helpTextTable (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (getHelpTexts());
}
BENCHMARK (helpTextTable)->Unit (benchmark::kMicrosecond);
} // namespace
