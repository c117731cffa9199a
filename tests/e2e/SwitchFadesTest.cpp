// Every switch and choice moved while a low sine plays, through the built
// bundle as a host drives it: at every oversampling order and at small,
// middling and large host blocks, each change in either direction must pass
// without a click (no sample-to-sample step beyond twice the largest step of
// the steady sound on either side) and be heard in full within 20 ms (from
// then on the output repeats the steady waveform of the new settings).
// A host that automates a switch at every block must not click either.

#include "tests/e2e/BundleFixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// 150 Hz at -12 dBFS: a period of exactly 320 samples. The hysteresis adds
// a sub-octave, so the steady output repeats every two periods.
constexpr double frequency = 150.0;
constexpr double amplitude = 0.25;
constexpr int repeat = 640;
// Each side of a change gets one long host block's worth of audio.
constexpr int window = 4096;
constexpr int heardWithin = (int) (0.020 * rate);

struct Move
{
    const char* name;
    const char* id;
    float from, to;   // normalised values
    // Set before and undone after the pair of moves (normalised values).
    std::vector<std::pair<const char*, float>> setup {};
};

const float order1x = 0.0f, order2x = 0.5f, order4x = 1.0f;
float modelMode (int mode) { return (float) mode / 6.0f; }

// Defaults: transformer (Hybrid- networks), clipper, hysteresis, high-pass
// and low-pass in, tube and shelves out.
std::vector<Move> moves (float order)
{
    const float otherOrder = order == order2x ? order4x : order2x;
    return {
        { "main bypass", "bypass", 0.0f, 1.0f },
        { "tube section", "tubeBypass", 1.0f, 0.0f },
        { "transformer section", "transBypass", 0.0f, 1.0f },
        { "clipper section", "clipBypass", 0.0f, 1.0f },
        { "hysteresis section", "hysteresisBypass", 0.0f, 1.0f },
        { "expansion section", "expansionBypass", 0.0f, 1.0f },
        { "low shelf", "lowShelfBypass", 1.0f, 0.0f, { { "lowShelfGain", 1.0f } } },
        { "high shelf", "highShelfBypass", 1.0f, 0.0f, { { "highShelfGain", 0.0f } } },
        { "high-pass", "hpfBypass", 0.0f, 1.0f },
        { "low-pass", "lpfBypass", 0.0f, 1.0f },
        { "Bypass Linked with two sections linked", "bypassLinked", 0.0f, 1.0f, { { "transLink", 1.0f }, { "clipLink", 1.0f } } },
        { "a section joining the bypassed group", "clipLink", 0.0f, 1.0f, { { "bypassLinked", 1.0f } } },
        { "oversampling order", "oversample", order, otherOrder },
        { "model mode within a family (Hybrid- and Hybrid)", "modelMode", modelMode (6), modelMode (1) },
        { "model mode across families (Hybrid- and Professional)", "modelMode", modelMode (6), modelMode (2) },
        { "clipper position", "clipperPos", 0.0f, 1.0f },
        { "clipper after the output", "clipPostOutput", 0.0f, 1.0f },
        { "Sub LPF", "hystSubLPF", 1.0f, 0.0f },
        { "transformer pattern", "transPattern", 0.0f, 1.0f },
        { "HPF tight", "hpfTight", 0.0f, 1.0f },
        { "LPF scale", "lpfScale", 0.0f, 0.5f },
        { "polarity", "invertPolarity", 0.0f, 1.0f },
        { "delta monitoring", "deltaMonitor", 0.0f, 1.0f },
    };
}

struct Verdict
{
    double largestStep = 0.0, steadyStep = 0.0;
    int heardAfter = 0;   // samples from the change until the output repeats
};

double largestStepIn (const std::vector<float>& x, int begin, int end)
{
    double largest = 0.0;
    for (int t = juce::jmax (begin, 1); t < end; ++t)
        largest = juce::jmax (largest, (double) std::abs (x[(size_t) t] - x[(size_t) t - 1]));
    return largest;
}

// `x` holds the last `repeat` samples before the change and the window after
// it; the change lands at index `repeat`.
Verdict judge (const std::vector<float>& x)
{
    const int change = repeat;
    const int end = (int) x.size();
    Verdict v;
    v.steadyStep = juce::jmax (largestStepIn (x, 0, change), largestStepIn (x, end - repeat, end));
    v.largestStep = largestStepIn (x, change - 1, end);

    // The steady waveform after the change: the last `repeat` samples. The
    // change counts as heard from the first sample after which the output
    // stays within -26 dB of the signal's peak from it.
    const int reference = end - repeat;
    const double tolerance = 0.05 * amplitude;
    int heard = reference;
    for (int t = reference - 1; t >= change; --t)
    {
        const int r = reference + ((t - reference) % repeat + repeat) % repeat;
        if (std::abs (x[(size_t) t] - x[(size_t) r]) > tolerance)
            break;
        heard = t;
    }
    v.heardAfter = heard - change;
    return v;
}

struct Config
{
    float order;
    int block;
};

class SwitchFades : public BundleTest, public ::testing::WithParamInterface<Config>
{
protected:
    // Renders `samples` of the sine in host blocks, continuing its phase.
    std::vector<float> render (int samples)
    {
        const int block = GetParam().block;
        std::vector<float> out;
        out.reserve ((size_t) samples);
        juce::AudioBuffer<float> buffer (2, block);
        for (int start = 0; start < samples; start += block)
        {
            const int length = juce::jmin (block, samples - start);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, length);
            for (int k = 0; k < length; ++k)
            {
                const float s = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate));
                ++position;
                view.setSample (0, k, s);
                view.setSample (1, k, s);
            }
            host.processBlock (view);
            for (int k = 0; k < length; ++k)
                out.push_back (view.getSample (0, k));
        }
        return out;
    }

    // The last `repeat` samples of `before`, then `after`.
    static std::vector<float> around (const std::vector<float>& before, const std::vector<float>& after)
    {
        std::vector<float> joined (before.end() - repeat, before.end());
        joined.insert (joined.end(), after.begin(), after.end());
        return joined;
    }

    juce::int64 position = 0;
};
} // namespace

TEST_P (SwitchFades, EveryMoveInBothDirectionsIsClickFreeAndHeardWithinTwentyMilliseconds)
{
    const auto config = GetParam();
    set ("amplitudeLfo", 0.0f);   // random delay modulation: the waveform would not repeat
    set ("oversample", config.order);
    prepare (rate, config.block);
    // Past the fades after preparation and the networks' start.
    auto last = render (juce::jmax (3 * config.block, 8192));

    juce::String report;
    for (const auto& move : moves (config.order))
    {
        for (const auto& [id, value] : move.setup)
            set (id, value);
        set (move.id, move.from);
        last = render (window);

        for (bool forth : { true, false })
        {
            SCOPED_TRACE (juce::String (move.name) + (forth ? ", there" : ", back"));
            set (move.id, forth ? move.to : move.from);
            auto next = render (window);
            const auto verdict = judge (around (last, next));
            EXPECT_LE (verdict.largestStep, 2.0 * verdict.steadyStep)
                << "a step of " << verdict.largestStep << " against " << verdict.steadyStep << " of the steady sound";
            EXPECT_LE (verdict.heardAfter, heardWithin) << "heard in full only after " << verdict.heardAfter << " samples";
            report << "  " << move.name << (forth ? " (there)" : " (back)") << ": "
                   << juce::String (1000.0 * verdict.heardAfter / rate, 1) << " ms, step x"
                   << juce::String (verdict.largestStep / juce::jmax (1.0e-9, verdict.steadyStep), 2) << "\n";
            last = std::move (next);
        }

        // Undo the setup (and whatever the link rules moved) away from any measurement.
        for (const auto& [id, value] : move.setup)
            set (id, host.findParameter (id) != nullptr ? host.findParameter (id)->getDefaultValue() : value);
        for (auto* id : { "transBypass", "clipBypass" })
            set (id, 0.0f);
    }
    std::printf ("time until heard in full, oversample %g, block %d:\n%s", (double) config.order, config.block,
                 report.toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (OrdersAndBlocks, SwitchFades,
                          ::testing::Values (Config { order1x, 32 }, Config { order1x, 512 }, Config { order1x, 4096 },
                                             Config { order2x, 32 }, Config { order2x, 512 }, Config { order2x, 4096 },
                                             Config { order4x, 32 }, Config { order4x, 512 }, Config { order4x, 4096 }),
                          [] (const ::testing::TestParamInfo<Config>& info)
                          {
                              return juce::String ((int) std::pow (2.0, 2.0 * info.param.order)).toStdString() + "x_block"
                                     + std::to_string (info.param.block);
                          });

TEST_F (BundleTest, SwitchAutomatedAtEveryBlockForASecondStaysClickFree)
{
    // The worst a host's automation lane can do to a switch: a new value at
    // every block. Each change fades; none may step beyond twice the steady
    // sound's largest step.
    struct Case
    {
        const char* id;
        int block;
    };
    for (const auto c : { Case { "bypass", 32 }, Case { "transBypass", 32 }, Case { "invertPolarity", 64 },
                          Case { "deltaMonitor", 512 }, Case { "oversample", 512 } })
    {
        SCOPED_TRACE (juce::String (c.id) + ", block " + juce::String (c.block));
        set ("amplitudeLfo", 0.0f);
        set ("oversample", order2x);
        prepare (rate, c.block);
        juce::int64 position = 0;
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, c.block);
        const int settle = 8192, automated = (int) rate;
        for (int start = 0; start < settle + automated + settle; start += c.block)
        {
            if (start >= settle && start < settle + automated)
            {
                const float now = host.findParameter (c.id)->getValue();
                set (c.id, now > 0.25f ? 0.0f : (std::strcmp (c.id, "oversample") == 0 ? order4x : 1.0f));
            }
            else if (start >= settle + automated)
            {
                set (c.id, 0.0f);
            }
            for (int k = 0; k < c.block; ++k, ++position)
            {
                const float s = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) position / rate));
                buffer.setSample (0, k, s);
                buffer.setSample (1, k, s);
            }
            host.processBlock (buffer);
            for (int k = 0; k < c.block; ++k)
                out.push_back (buffer.getSample (0, k));
        }
        const double steady = juce::jmax (largestStepIn (out, settle - repeat, settle),
                                          largestStepIn (out, (int) out.size() - repeat, (int) out.size()));
        EXPECT_LE (largestStepIn (out, settle, (int) out.size()), 2.0 * steady);
        EXPECT_GT (std::abs (out.back()) + std::abs (out[out.size() - 80]), 0.05) << "the sound is back afterwards";
    }
}
