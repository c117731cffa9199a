// render_benchmark: renders 10 s of stereo program material at 48 kHz in
// blocks of 512 through the built VST3 bundle, as a host does, for every model
// mode at 1x, 2x and 4x with every stage on, and prints for each the CPU
// seconds per second of audio, the worst block as a fraction of its own
// duration, the median block and the resident memory of the process.
//
//   render_benchmark [--bundle <path>] [--seconds <s>] [--modes 0,1,...] [--orders 0,1,2] [--instances n]
//                    [--passes n] [--default-settings]
//
// The output format is kept stable: one header line, then one line per run.
// With --instances n (default 1), n instances render the same material side
// by side, block after block, as one host would run them; the first columns
// stay those of the first instance, and the last column gives the CPU seconds
// per second of the others (their mean), so a second instance that costs more
// than the first (shared locks, shared buffers) shows there. worst_at_s says
// where in the material the worst block of the first instance started.
//
// With --passes n (default 1) every run is rendered n times, each time by
// freshly loaded and prepared instances, and each block counts with the
// least time it took in any pass (cpu_s_per_s is their sum). On a virtual or
// busy machine a block is now and then charged for time the host took the
// core away, at a different block in every pass; what a block costs in every
// pass is what the plug-in costs.
//
// --default-settings leaves every parameter but the model mode and the
// oversampling at its default instead of switching every stage on.

#include "bench/BundleBenchSupport.h"
#include "tools/host/HeadlessHost.h"
#include "tools/host/TestSignals.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

using bundlebench::parseList;
using bundlebench::residentMegabytes;

namespace
{
const char* const modeNames[] = { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" };
const char* const orderNames[] = { "1x", "2x", "4x" };

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

void setParameter (HeadlessHost& host, const char* id, float normalised)
{
    if (auto* parameter = host.findParameter (id))
        parameter->setValueNotifyingHost (normalised);
}

void chooseModeAndOrder (HeadlessHost& host, int mode, int order)
{
    setParameter (host, "standardMode", mode == 0 ? 1.0f : 0.0f);
    setParameter (host, "modelMode", (float) mode / 6.0f);
    setParameter (host, "oversample", (float) order / 2.0f);
}

// Every stage on: tube, expansion, transformer, hysteresis with bloom, both
// shelves, clipper, both filters and the delay modulation.
void switchEverythingOn (HeadlessHost& host)
{
    struct Setting
    {
        const char* id;
        float normalised;
    };
    const Setting settings[] = {
        { "tubeBypass", 0.0f },      { "transBypass", 0.0f },     { "expansionBypass", 0.0f },
        { "clipBypass", 0.0f },      { "hysteresisBypass", 0.0f }, { "lowShelfBypass", 0.0f },
        { "highShelfBypass", 0.0f }, { "lpfBypass", 0.0f },       { "hpfBypass", 0.0f },
        { "tubeDrive", 0.7f },       { "transTolerance", 0.6f },  { "analogExpansion", 0.5f },
        { "hysteresis", 0.5f },      { "hysteresisBloom", 0.5f }, { "lowShelfGain", 0.75f },
        { "highShelfGain", 0.25f },  { "analogClipChar", 0.5f },  { "amplitudeLfo", 0.3f },
        { "dryWet", 1.0f },
    };
    for (const auto& s : settings)
        setParameter (host, s.id, s.normalised);
}
constexpr double rate = 48000.0;
constexpr int block = 512;

struct Pass
{
    std::vector<double> blockSeconds; // of the first instance
    double total = 0.0;               // of the first instance
    double othersTotal = 0.0;         // of the other instances together
};

// Loads and prepares the instances, then renders the material through them
// block by block, timing each block on this thread's CPU clock.
bool renderPass (const juce::String& bundlePath, int mode, int order, int instances, bool defaultSettings,
                 const juce::AudioBuffer<float>& material, Pass& result)
{
    std::vector<std::unique_ptr<HeadlessHost>> hosts;
    for (int k = 0; k < instances; ++k)
    {
        auto& host = *hosts.emplace_back (std::make_unique<HeadlessHost>());
        juce::String error;
        if (! host.load (juce::File (bundlePath), error))
        {
            std::fprintf (stderr, "cannot load %s: %s\n", bundlePath.toRawUTF8(), error.toRawUTF8());
            return false;
        }
        HeadlessHost::Settings settings;
        settings.sampleRate = rate;
        settings.blockSize = block;
        if (! defaultSettings)
            switchEverythingOn (host);
        chooseModeAndOrder (host, mode, order);
        host.prepare (settings);
    }

    const int length = material.getNumSamples();
    juce::AudioBuffer<float> work (2, block);
    result.blockSeconds.reserve ((size_t) (length / block + 1));
    for (int start = 0; start + block <= length; start += block)
    {
        for (int k = 0; k < instances; ++k)
        {
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, material, c, start, block);
            const double before = threadCpuSeconds();
            hosts[(size_t) k]->processBlock (work);
            const double spent = threadCpuSeconds() - before;
            if (k > 0)
            {
                result.othersTotal += spent;
                continue;
            }
            result.blockSeconds.push_back (spent);
            result.total += spent;
        }
    }
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::String bundlePath = TESSIVAR_VST3_BUNDLE;
    double seconds = 10.0;
    juce::Array<int> modes { 0, 6, 2, 1, 3, 5, 4 };
    juce::Array<int> orders { 0, 1, 2 };
    int instances = 1;
    int passes = 1;
    bool defaultSettings = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String flag (argv[i]);
        if (flag == "--default-settings")
        {
            defaultSettings = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        const juce::String value (argv[++i]);
        if (flag == "--bundle") bundlePath = value;
        else if (flag == "--seconds") seconds = value.getDoubleValue();
        else if (flag == "--modes") modes = parseList (value);
        else if (flag == "--orders") orders = parseList (value);
        else if (flag == "--instances") instances = juce::jlimit (1, 16, value.getIntValue());
        else if (flag == "--passes") passes = juce::jlimit (1, 20, value.getIntValue());
    }

    const int length = (int) (seconds * rate);
    auto material = testsignals::programMaterial (rate, length, 2);
    material.applyGain (0.5f / juce::jmax (1.0e-6f, material.getMagnitude (0, length)));

    std::printf ("%-14s %-5s %12s %12s %12s %10s %12s %10s\n", "mode", "os", "cpu_s_per_s", "worst_block", "median_block",
                 "rss_mb", "others_cpu", "worst_at_s");
    for (int mode : modes)
    {
        for (int order : orders)
        {
            std::vector<double> blockSeconds;
            double total = 0.0, others = 0.0;
            for (int pass = 0; pass < passes; ++pass)
            {
                Pass result;
                if (! renderPass (bundlePath, mode, order, instances, defaultSettings, material, result))
                    return 1;
                if (pass == 0)
                {
                    blockSeconds = result.blockSeconds;
                    total = result.total;
                    others = result.othersTotal;
                    continue;
                }
                for (size_t b = 0; b < blockSeconds.size(); ++b)
                    blockSeconds[b] = std::min (blockSeconds[b], result.blockSeconds[b]);
                others = std::min (others, result.othersTotal);
            }
            if (passes > 1)
                total = std::accumulate (blockSeconds.begin(), blockSeconds.end(), 0.0);

            const double audioSeconds = (double) blockSeconds.size() * block / rate;
            const double blockDuration = block / rate;
            auto sorted = blockSeconds;
            std::sort (sorted.begin(), sorted.end());
            const double worst = sorted.empty() ? 0.0 : sorted.back();
            const auto worstIndex = std::max_element (blockSeconds.begin(), blockSeconds.end()) - blockSeconds.begin();
            const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
            const double othersPerSecond = instances > 1 ? others / (instances - 1) / audioSeconds : 0.0;
            std::printf ("%-14s %-5s %12.4f %12.4f %12.4f %10.1f %12.4f %10.3f\n", modeNames[juce::jlimit (0, 6, mode)],
                         orderNames[juce::jlimit (0, 2, order)], total / audioSeconds, worst / blockDuration,
                         median / blockDuration, residentMegabytes(), othersPerSecond,
                         (double) worstIndex * block / rate);
            std::fflush (stdout);
        }
    }
    return 0;
}
