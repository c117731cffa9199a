#pragma once

// Measures what a control change does to a steady -12 dBFS sine through the
// whole processor: a host that jumps a control between two blocks must hear
// a glide, never a step or a click, and one that ramps it in small blocks no
// buzz of steps.

#include "tests/unit/ChunkTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace glide
{
using namespace chunktest;

using Settings = std::vector<std::pair<const char*, float>>;

inline constexpr double hostRate = 48000.0;
inline const double level = std::pow (10.0, -12.0 / 20.0);

struct Playback
{
    double frequency;
    int block;
    float order;
};

inline std::string describe (const Playback& r)
{
    return std::to_string ((int) r.frequency) + " Hz, block " + std::to_string (r.block) + ", "
           + (r.order == order1x ? "1x" : "2x");
}

// Tube and both shelves in (the shelves are bypassed by default), standard
// curves: every filter these controls design runs. Loading the embedded
// networks takes most of a second, so a case prepares one processor afresh
// for each recording instead of building a new one.
inline std::unique_ptr<TessivarProcessor> makeProcessor (const Settings& extra)
{
    auto p = std::make_unique<TessivarProcessor>();
    const Settings base { { "tubeBypass", 0.0f }, { "lowShelfBypass", 0.0f }, { "highShelfBypass", 0.0f },
                          { "modelMode", 0.0f }, { "standardMode", 1.0f } };
    for (const auto& list : { base, extra })
        for (const auto& s : list)
            setPlain (*p, s.first, s.second);
    // A fresh processor's first recording parts from later ones after its
    // first block; one block of warm-up makes every recording start alike,
    // so that three recordings of a case differ only by the control.
    prepare (*p, hostRate, 64);
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    processInBlocks (*p, silence, 64);
    return p;
}

inline void start (TessivarProcessor& p, const Playback& run, const char* id, float value)
{
    setPlain (p, "oversample", run.order);
    setPlain (p, id, value);
    prepare (p, hostRate, run.block);
    // The delay modulation runs with the tube in: the same seed makes the
    // recordings of one case differ only by the control.
    p.amplitudeLfo.setRandomSeedForTesting (123456789012);
}

// Whole host blocks of a sine on both channels; before each block,
// `change (index)` may move a control. Returns channel 0.
inline std::vector<double> record (TessivarProcessor& p, const Playback& run, int blocks, const std::function<void (int)>& change)
{
    const double w = juce::MathConstants<double>::twoPi * run.frequency / hostRate;
    std::vector<double> out;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, run.block);
    for (int b = 0; b < blocks; ++b)
    {
        change (b);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < run.block; ++k)
                buffer.setSample (c, k, (float) (level * std::sin (w * (b * run.block + k))));
        p.processBlock (buffer, midi);
        for (int k = 0; k < run.block; ++k)
            out.push_back (buffer.getSample (0, k));
    }
    return out;
}

inline int blocksFor (double seconds, int block)
{
    return (int) std::ceil (seconds * hostRate / block);
}

inline double toDb (double x)
{
    return 20.0 * std::log10 (x + 1.0e-12);
}

inline double secondDifference (const std::vector<double>& y, int k)
{
    return y[(size_t) k] - 2.0 * y[(size_t) k - 1] + y[(size_t) k - 2];
}

struct Jump
{
    const char* name;
    const char* id;
    float from, to;
    Settings extra;
};

struct JumpRecording
{
    std::vector<double> output;
    int changeAt = 0, latency = 0;
};

// 0.24 s at `from`, then `to` from the next block on, for 80 ms.
inline JumpRecording recordJump (TessivarProcessor& p, const Jump& jump, float from, float to, const Playback& run)
{
    start (p, run, jump.id, from);
    const int settle = blocksFor (0.24, run.block);
    JumpRecording r;
    r.changeAt = settle * run.block;
    r.output = record (p, run, settle + blocksFor (0.08, run.block),
                       [&] (int b)
                       {
                           if (b == settle && to != from)
                               setPlain (p, jump.id, to);
                       });
    r.latency = p.getLatencySamples();
    return r;
}

// What the glide does not explain: the output minus an ideal 5 ms crossfade
// from the steady output at the old value to the one at the new value,
// starting when the change reaches the output. A glide of any sensible shape
// leaves only a gentle bend in that difference; a design step under a
// running state leaves a step in it. The largest second difference in the
// 15 ms after the change measures it. Returns it with the steady tone's own
// largest second difference.
inline std::pair<double, double> clickOfJump (TessivarProcessor& p, const Jump& jump, const Playback& run)
{
    const auto moved = recordJump (p, jump, jump.from, jump.to, run);
    const auto atOld = recordJump (p, jump, jump.from, jump.from, run);
    const auto atNew = recordJump (p, jump, jump.to, jump.to, run);

    const int at = moved.changeAt, ms = (int) (hostRate / 1000.0);
    std::vector<double> difference (moved.output.size());
    for (size_t k = 0; k < difference.size(); ++k)
    {
        const double x = juce::jlimit (0.0, 1.0, (double) ((int) k - at - moved.latency + 1) / (5.0 * ms));
        difference[k] = moved.output[k] - ((1.0 - x) * atOld.output[k] + x * atNew.output[k]);
    }
    double click = 0.0, steady = 0.0;
    for (int k = at; k < at + 15 * ms; ++k)
        click = std::max (click, std::abs (secondDifference (difference, k)));
    for (int k = at - 20 * ms; k < at; ++k)
        steady = std::max ({ steady, std::abs (secondDifference (atOld.output, k)), std::abs (secondDifference (atNew.output, k)) });
    return { click, steady };
}

// An audible tick starts around -45 dBFS. On a 1 kHz tone a glide differs in
// shape from the 5 ms crossfade, which leaves up to about twice the tone's own
// second difference.
inline double clickLimit (double steady)
{
    return std::max (std::pow (10.0, -48.0 / 20.0), 2.5 * steady);
}

// Every jump, at 100 Hz and 1 kHz, blocks of 64 and 512, 1x and 2x, glides.
template <typename Jumps>
void expectJumpsGlide (const Jumps& jumps)
{
    for (const auto& jump : jumps)
    {
        auto p = makeProcessor (jump.extra);
        for (double frequency : { 100.0, 1000.0 })
            for (int block : { 64, 512 })
                for (float order : { order1x, order2x })
                {
                    const Playback run { frequency, block, order };
                    const auto [click, steady] = clickOfJump (*p, jump, run);
                    const double limit = clickLimit (steady);
                    EXPECT_LT (click, limit) << jump.name << ", " << describe (run) << ": click " << toDb (click)
                                             << " dBFS, limit " << toDb (limit) << " dBFS";
                }
    }
}
} // namespace glide
