// After prepareToPlay the audio path allocates nothing: every layout, both
// precisions, block sizes from 1 to 4096 and host blocks longer than the
// prepared size, through order changes, bypass, fades, mix, delta, model
// modes and the delay modulation.

#include "processor/FactoryPresets.h"
#include "tests/unit/ChunkTestSupport.h"
#include "tests/unit/HeapRequestWatch.h"

using namespace chunktest;

namespace
{
struct Layout
{
    int inputs, outputs;
};

// One change of the controls between two host blocks, made outside the
// counted scope (parameter changes are the host's, not the audio thread's).
struct Step
{
    const char* id;
    float value;
};

// Each step stays for several blocks, long enough for the fades it starts.
const Step controlScript[] = {
    { "tubeBypass", 0.0f },       { "amplitudeLfo", 10.0f },   { "hysteresisBypass", 0.0f },
    { "lowShelfBypass", 0.0f },   { "lowShelfGain", 4.0f },    { "highShelfBypass", 0.0f },
    { "highShelfGain", -3.0f },   { "oversample", order4x },   { "lpfScale", 2.0f },
    { "lpfResonance", 80.0f },    { "hpfTight", 1.0f },        { "hpfResonance", 10.0f },
    { "dryWet", 60.0f },          { "dryWet", 100.0f },        { "deltaMonitor", 1.0f },
    { "deltaMonitor", 0.0f },     { "modelMode", 1.0f },       { "modelMode", 2.0f },
    { "modelMode", 3.0f },        { "modelMode", 4.0f },       { "modelMode", 5.0f },
    { "modelMode", 6.0f },        { "modelMode", 0.0f },       { "standardMode", 1.0f },
    { "clipPostOutput", 1.0f },   { "clipBypass", 1.0f },      { "transBypass", 1.0f },
    { "tubeBypass", 1.0f },       { "lowShelfBypass", 1.0f },  { "highShelfBypass", 1.0f },   // now idle
    { "oversample", order1x },    { "invertPolarity", 1.0f },  { "clipBypass", 0.0f },
    { "bypass", 1.0f },           { "oversample", order2x },   { "bypass", 0.0f },
    { "inputTrim", 12.0f },       { "outputTrim", -6.0f },     { "unityMode", 1.0f },
};

// Heap requests made inside processBlock, with the steps that made them.
struct AllocationCount
{
    template <typename Sample>
    void processBlocks (TessivarProcessor& processor, juce::AudioBuffer<Sample>& buffer,
                        const juce::AudioBuffer<Sample>& input, int blocks, const juce::String& during)
    {
        juce::MidiBuffer midi;
        long long here = 0;
        for (int i = 0; i < blocks; ++i)
        {
            buffer.makeCopyOf (input, true);
            HeapRequestWatch watch;
            processor.processBlock (buffer, midi);
            here += watch.requests();
        }
        if (here > 0)
            offenders << during << " (" << juce::String (here) << ") ";
        allocations += here;
    }

    long long allocations = 0;
    juce::String offenders;
};

template <typename Sample>
void expectNoAllocationAfterPrepare (Layout layout, int preparedBlock, int hostBlock)
{
    TessivarProcessor processor;
    setPlain (processor, "oversample", order2x);
    prepare (processor, 48000.0, preparedBlock, layout.inputs, layout.outputs);

    const int channels = juce::jmax (layout.inputs, layout.outputs);
    auto buffer = makeSignal<Sample> (channels, hostBlock, noise (0.7));
    const auto input = buffer;
    // A few blocks after every change: each path runs in the first chunk
    // that takes it (the chain runs in silenced and fading chunks too).
    const int blocksPerStep = juce::jmax (3, 256 / hostBlock);

    AllocationCount count;
    auto processSome = [&] (const juce::String& during)
    { count.processBlocks (processor, buffer, input, blocksPerStep, during); };

    processSome ("default settings");
    for (const auto& step : controlScript)
    {
        setPlain (processor, step.id, step.value);
        processSome (juce::String (step.id) + " " + juce::String (step.value));
    }
    EXPECT_EQ (count.allocations, 0) << "allocated after: " << count.offenders;
}
} // namespace

TEST (AudioThreadAllocation, NoneAfterPrepareInAnyLayoutPrecisionOrBlockSize)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "heap requests cannot be watched in this build";

    struct Blocks
    {
        int prepared, host;
    };
    for (const auto layout : { Layout { 1, 1 }, Layout { 1, 2 }, Layout { 2, 2 } })
        for (const auto blocks : { Blocks { 1, 1 }, Blocks { 64, 64 }, Blocks { 64, 200 }, Blocks { 4096, 4096 } })
        {
            SCOPED_TRACE (juce::String (layout.inputs) + " in, " + juce::String (layout.outputs) + " out, prepared "
                          + juce::String (blocks.prepared) + ", host blocks " + juce::String (blocks.host));
            expectNoAllocationAfterPrepare<float> (layout, blocks.prepared, blocks.host);
            expectNoAllocationAfterPrepare<double> (layout, blocks.prepared, blocks.host);
        }
}

namespace
{
// Every model mode at every oversampling order with every stage on, the
// bypass toggled in and out in each, then every factory preset in turn: the
// changes happen between host blocks, as a host makes them, and the blocks
// after each change must take nothing from the heap.
template <typename Sample>
void expectNoAllocationAcrossModesOrdersBypassAndPresets()
{
    TessivarProcessor processor;
    for (auto* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "lowShelfBypass",
                      "highShelfBypass", "lpfBypass", "hpfBypass" })
        setPlain (processor, id, 0.0f);
    setPlain (processor, "hysteresisBloom", 5.0f);
    setPlain (processor, "amplitudeLfo", 10.0f);
    prepare (processor, 48000.0, 512);

    auto buffer = makeSignal<Sample> (2, 512, noise (0.7));
    const auto input = buffer;
    AllocationCount count;
    // Three blocks: the first after a change runs its fades and restarts.
    auto processSome = [&] (const juce::String& during) { count.processBlocks (processor, buffer, input, 3, during); };

    for (int mode = 0; mode < 7; ++mode)
        for (const float order : { order1x, order2x, order4x })
        {
            const auto where = "mode " + juce::String (mode) + " order " + juce::String (order);
            setPlain (processor, "modelMode", (float) mode);
            setPlain (processor, "standardMode", mode == 0 ? 1.0f : 0.0f);
            setPlain (processor, "oversample", order);
            processSome (where);
            setPlain (processor, "bypass", 1.0f);
            processSome (where + " bypassed");
            setPlain (processor, "bypass", 0.0f);
            processSome (where + " bypass off");
        }

    for (const auto& preset : getFactoryPresets())
    {
        std::vector<std::pair<juce::String, float>> values;
        for (const auto& value : preset.values)
            values.emplace_back (value.parameterID, value.value);
        processor.applyFactoryPreset (values);
        processSome (juce::String ("preset ") + preset.name);
    }
    EXPECT_EQ (count.allocations, 0) << "allocated after: " << count.offenders;
}
} // namespace

TEST (AudioThreadAllocation, NoneAcrossEveryModeOrderBypassToggleAndPresetSwitch)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "heap requests cannot be watched in this build";

    expectNoAllocationAcrossModesOrdersBypassAndPresets<float>();
    expectNoAllocationAcrossModesOrdersBypassAndPresets<double>();
}

namespace
{
// Every switch the link rules listen to. Hosts that deliver automation inside
// the audio callback make the parameter change, and so the rules, run on the
// audio thread.
const char* const coupledSwitches[] = {
    "bypassLinked",  "tubeLink",       "tubeBypass",     "transLink",      "transBypass",     "expansionLink",
    "expansionBypass", "clipLink",     "clipBypass",     "filterLink",     "hpfBypass",       "lpfLink",
    "lpfBypass",     "lowShelfLink",   "lowShelfBypass", "highShelfLink",  "highShelfBypass",
};

const char* const sectionLinks[] = { "tubeLink",   "transLink", "expansionLink", "clipLink",
                                     "filterLink", "lpfLink",   "lowShelfLink",  "highShelfLink" };
} // namespace

TEST (AudioThreadAllocation, NoneWhenAutomationMovesALinkOrBypassSwitch)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "heap requests cannot be watched in this build";

    struct Setting
    {
        bool groupBypassed, sectionsLinked;
    };
    // Each setting takes the rules down a different branch: group off returns
    // early, group on with links makes the rules set other switches.
    const Setting settings[] = { { false, false }, { false, true }, { true, false }, { true, true } };

    TessivarProcessor processor;
    for (const auto setting : settings)
        for (auto* id : coupledSwitches)
        {
            // The starting point is set outside the watch; only the host's
            // own change is counted, in both directions.
            for (auto* link : sectionLinks)
                setPlain (processor, link, setting.sectionsLinked ? 1.0f : 0.0f);
            setPlain (processor, "bypassLinked", setting.groupBypassed ? 1.0f : 0.0f);

            auto* parameter = processor.apvts.getParameter (id);
            long requests = 0;
            for (int flip = 0; flip < 2; ++flip)
            {
                const float target = parameter->getValue() > 0.5f ? 0.0f : 1.0f;
                HeapRequestWatch watch;
                parameter->setValueNotifyingHost (target);
                requests += watch.requests();
            }
            EXPECT_EQ (requests, 0) << id << ", bypass linked " << setting.groupBypassed << ", sections linked "
                                    << setting.sectionsLinked;
        }
}

// A host's automation at its worst: a switch or choice takes a new value at
// every block for a second. Each change starts, turns round or cuts a switch
// fade; none may take anything from the heap.
TEST (AudioThreadAllocation, NoneWhenAutomationTogglesASwitchAtEveryBlock)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "heap requests cannot be watched in this build";

    struct Toggle
    {
        const char* id;
        float a, b;
    };
    const Toggle toggles[] = { { "bypass", 0.0f, 1.0f },        { "transBypass", 0.0f, 1.0f },
                               { "invertPolarity", 0.0f, 1.0f }, { "deltaMonitor", 0.0f, 1.0f },
                               { "oversample", order2x, order4x }, { "modelMode", 6.0f, 2.0f },
                               { "tubeBypass", 1.0f, 0.0f } };
    const int block = 32;
    TessivarProcessor processor;
    setPlain (processor, "hysteresisBloom", 5.0f);
    prepare (processor, 48000.0, block);
    auto buffer = makeSignal<float> (2, block, noise (0.5));
    const auto input = buffer;
    AllocationCount count;
    count.processBlocks (processor, buffer, input, 16, "settling");
    for (const auto& toggle : toggles)
    {
        for (int i = 0; i < 48000 / block; ++i)
        {
            setPlain (processor, toggle.id, i % 2 == 0 ? toggle.b : toggle.a);
            count.processBlocks (processor, buffer, input, 1, toggle.id);
        }
        setPlain (processor, toggle.id, toggle.a);
    }
    EXPECT_EQ (count.allocations, 0) << "allocated during: " << count.offenders;
}
