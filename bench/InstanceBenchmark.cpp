// instance_benchmark: what opening a session with many instances costs. Creates
// 1, 8 and 40 instances of the built VST3 bundle (each count from scratch, all
// kept alive together, as a host keeps the plug-ins of one session), then
// prepares them and renders one block through each, and prints for each count
// the CPU seconds of the creation in all, the resident memory of the process,
// and the cost of each instance beyond the first: creation CPU and resident
// memory after creation and after the first block.
//
//   instance_benchmark [--bundle <path>] [--counts 1,8,40] [--mode n]
//
// CPU time is the whole process's (the host's threads and any the plug-in
// starts), so nothing a creation causes escapes the count. The module is
// loaded and scanned once before the first count, as a host scans its plug-ins
// before it opens a session; its cost shows in the first instance only.

#include "bench/BundleBenchSupport.h"
#include "tools/host/HeadlessHost.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using bundlebench::parseList;
using bundlebench::residentMegabytes;

namespace
{
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Figures
{
    int count = 0;
    double createSeconds = 0.0;      // creating all count instances
    double firstCreateSeconds = 0.0; // the first of them
    double residentBefore = 0.0, residentCreated = 0.0, residentRunning = 0.0;
    double residentAfterFirst = 0.0; // after the first instance was created
    double residentFirstRunning = 0.0;
};

bool measure (juce::VST3PluginFormat& format, const juce::PluginDescription& description, int count, int mode,
              Figures& figures)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    figures.count = count;
    figures.residentBefore = residentMegabytes();

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    const double start = processCpuSeconds();
    for (int k = 0; k < count; ++k)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, rate, block, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot create an instance: %s\n", error.toRawUTF8());
            return false;
        }
        instances.push_back (std::move (instance));
        if (k == 0)
        {
            figures.firstCreateSeconds = processCpuSeconds() - start;
            figures.residentAfterFirst = residentMegabytes();
        }
    }
    figures.createSeconds = processCpuSeconds() - start;
    figures.residentCreated = residentMegabytes();

    // Prepared and one block rendered, in the chosen model mode: what each
    // instance holds while a session plays.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (size_t k = 0; k < instances.size(); ++k)
    {
        auto& instance = *instances[k];
        if (auto* modelMode = HeadlessHost::findParameter (instance, "modelMode"))
            modelMode->setValueNotifyingHost ((float) mode / 6.0f);
        instance.setRateAndBufferSizeDetails (rate, block);
        instance.prepareToPlay (rate, block);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.05f * (float) i + (float) c));
        instance.processBlock (buffer, midi);
        if (k == 0)
            figures.residentFirstRunning = residentMegabytes();
    }
    figures.residentRunning = residentMegabytes();

    for (auto& instance : instances)
        instance->releaseResources();
    instances.clear();
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String bundlePath = TESSIVAR_VST3_BUNDLE;
    juce::Array<int> counts { 1, 8, 40 };
    int mode = 1;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--bundle")
            bundlePath = value;
        else if (option == "--counts")
            counts = parseList (value);
        else if (option == "--mode")
            mode = value.getIntValue();
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    juce::String error;
    if (! HeadlessHost::scanBundle (format, juce::File (bundlePath), description, error))
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    std::printf ("instances create_cpu_s first_cpu_ms extra_cpu_ms rss_mb extra_created_mb extra_running_mb\n");
    for (const int count : counts)
    {
        Figures f;
        if (count < 1 || ! measure (format, description, count, mode, f))
            return 1;
        const int others = count - 1;
        const double extraCpuMs = others > 0 ? (f.createSeconds - f.firstCreateSeconds) * 1000.0 / others : 0.0;
        const double extraCreatedMb = others > 0 ? (f.residentCreated - f.residentAfterFirst) / others : 0.0;
        const double extraRunningMb =
            others > 0 ? extraCreatedMb + (f.residentRunning - f.residentFirstRunning) / others : 0.0;
        std::printf ("%9d %12.3f %12.1f %12.1f %6.1f %16.2f %16.2f\n", count, f.createSeconds,
                     f.firstCreateSeconds * 1000.0, extraCpuMs, f.residentCreated, extraCreatedMb, extraRunningMb);
        std::fflush (stdout);
    }
    return 0;
}
