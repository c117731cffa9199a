// The life cycle as hosts drive it through the bundle: preparing again with
// other rates, sizes and layouts, releasing and preparing again, processing
// without any preparation, many instances in a row and many at once on
// several threads.

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/RenderChecks.h"
#include "tools/host/TestSignals.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dirent.h>
#include <thread>

namespace
{
HeadlessHost::Settings settingsFor (double rate, int block, int in = 2, int out = 2, bool doublePrecision = false)
{
    HeadlessHost::Settings settings;
    settings.sampleRate = rate;
    settings.blockSize = block;
    settings.inputChannels = in;
    settings.outputChannels = out;
    settings.doublePrecision = doublePrecision;
    return settings;
}

void setNormalised (HeadlessHost& instance, const char* id, float value)
{
    auto* parameter = instance.findParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (value);
}

// Renderings are compared sample for sample, so the one source of chance in
// the chain, the random delay modulation, is off.
void makeRepeatable (HeadlessHost& instance)
{
    setNormalised (instance, "amplitudeLfo", 0.0f);
}

template <typename Sample>
juce::AudioBuffer<Sample> render (HeadlessHost& instance, const juce::AudioBuffer<float>& input)
{
    auto buffer = renderchecks::convertedCopy<Sample> (input);
    instance.process (buffer);
    return buffer;
}

// Program material with a +40 dBFS stretch in the middle: leaves every state
// of the chain far from where a fresh preparation puts it.
juce::AudioBuffer<float> dirtyingMaterial (double rate, int channels)
{
    auto material = testsignals::programMaterial (rate, (int) (0.3 * rate), channels);
    material.applyGain (material.getNumSamples() / 3, material.getNumSamples() / 3, 100.0f);
    return material;
}

template <typename Sample>
bool identical (const juce::AudioBuffer<Sample>& a, const juce::AudioBuffer<Sample>& b, int channels, juce::String& where)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < a.getNumSamples(); ++k)
            if (a.getSample (c, k) != b.getSample (c, k))
            {
                where = "channel " + juce::String (c) + " sample " + juce::String (k) + ": "
                        + juce::String ((double) a.getSample (c, k)) + " vs " + juce::String ((double) b.getSample (c, k));
                return false;
            }
    return true;
}

struct Reconfiguration
{
    const char* name;
    HeadlessHost::Settings first, second;
    // Normalised "oversample" for the second preparation.
    float secondOversample;
};

const Reconfiguration reconfigurations[] = {
    { "44.1 kHz 512 to 96 kHz 64", settingsFor (44100.0, 512), settingsFor (96000.0, 64), 0.5f },
    { "192 kHz 4096 double to 48 kHz 7 double", settingsFor (192000.0, 4096, 2, 2, true),
      settingsFor (48000.0, 7, 2, 2, true), 0.5f },
    { "stereo 48 kHz 256 to mono-in stereo-out 22.05 kHz 100", settingsFor (48000.0, 256),
      settingsFor (22050.0, 100, 1, 2), 0.5f },
    { "1x at 96 kHz to 4x at 44.1 kHz", settingsFor (96000.0, 333), settingsFor (44100.0, 1024), 1.0f },
    { "float stereo to double mono", settingsFor (48000.0, 512), settingsFor (48000.0, 512, 1, 1, true), 0.0f },
};

// The state a preparation leaves must not depend on what came before it: the
// same preparation after two different histories (other rates, sizes,
// layouts, precisions and oversampling orders, loud material) gives the same
// rendering sample for sample. Through VST3 every new preparation follows a
// release (deactivation); preparing twice without one is covered in-process
// by the unit tests.
//
// The comparison is between two later preparations of one instance, not with
// a fresh instance: a fresh instance starts out as if its main bypass had
// just been switched off (its first chunk is silent and restarts the chain),
// so its first chunks legitimately differ from those after a re-preparation.
template <typename Sample>
void expectPreparationToForgetEverythingBefore (HeadlessHost& used, const Reconfiguration& change)
{
    SCOPED_TRACE (change.name);
    makeRepeatable (used);
    const auto material = testsignals::programMaterial (change.second.sampleRate, (int) (0.4 * change.second.sampleRate),
                                                        juce::jmax (change.second.inputChannels, change.second.outputChannels));

    auto renderAfter = [&] (const HeadlessHost::Settings& history, float historyOversample)
    {
        setNormalised (used, "oversample", historyOversample);
        EXPECT_TRUE (used.prepare (history));
        const int channels = juce::jmax (history.inputChannels, history.outputChannels);
        if (history.doublePrecision)
            render<double> (used, dirtyingMaterial (history.sampleRate, channels));
        else
            render<float> (used, dirtyingMaterial (history.sampleRate, channels));

        setNormalised (used, "oversample", change.secondOversample);
        EXPECT_TRUE (used.prepare (change.second));
        return render<Sample> (used, material);
    };

    const auto afterFirst = renderAfter (change.first, 1.0f - change.secondOversample);
    const int latencyAfterFirst = used.latencySamples();
    const auto afterOther = renderAfter (settingsFor (88200.0, 1000, 1, 1), 1.0f);
    EXPECT_EQ (used.latencySamples(), latencyAfterFirst);
    juce::String where;
    EXPECT_TRUE (identical (afterFirst, afterOther, change.second.outputChannels, where)) << where;
    EXPECT_TRUE (renderchecks::firstBadSample (afterFirst, change.second.outputChannels, renderchecks::plus24dBFS).empty());
}

// Direct access to the plug-in's VST3 audio processor, for what the
// framework's host never does: processing without activation.
class Vst3AudioProcessor : private juce::ExtensionsVisitor
{
public:
    explicit Vst3AudioProcessor (juce::AudioPluginInstance& instance) { instance.getExtensions (*this); }
    ~Vst3AudioProcessor() override
    {
        if (processor != nullptr)
            processor->release();
    }

    Steinberg::Vst::IAudioProcessor* get() const { return processor; }

    // setupProcessing with a rate and size, then one process call on
    // separate input and output buffers; setActive is never called.
    template <typename Sample>
    Steinberg::tresult processUnprepared (juce::AudioBuffer<Sample>& input, juce::AudioBuffer<Sample>& output,
                                          double sampleRate)
    {
        constexpr bool is64 = std::is_same_v<Sample, double>;
        Steinberg::Vst::ProcessSetup setup {};
        setup.processMode = Steinberg::Vst::kRealtime;
        setup.symbolicSampleSize = is64 ? Steinberg::Vst::kSample64 : Steinberg::Vst::kSample32;
        setup.maxSamplesPerBlock = input.getNumSamples();
        setup.sampleRate = sampleRate;
        processor->setupProcessing (setup);

        Steinberg::Vst::AudioBusBuffers in {}, out {};
        in.numChannels = input.getNumChannels();
        out.numChannels = output.getNumChannels();
        // The VST3 structure wants non-const arrays of channel pointers.
        Sample* inputs[2] = { input.getWritePointer (0), input.getWritePointer (input.getNumChannels() - 1) };
        Sample* outputs[2] = { output.getWritePointer (0), output.getWritePointer (output.getNumChannels() - 1) };
        if constexpr (is64)
        {
            in.channelBuffers64 = inputs;
            out.channelBuffers64 = outputs;
        }
        else
        {
            in.channelBuffers32 = inputs;
            out.channelBuffers32 = outputs;
        }

        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = setup.symbolicSampleSize;
        data.numSamples = input.getNumSamples();
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        return processor->process (data);
    }

private:
    void visitVST3Client (const VST3Client& client) override
    {
        if (auto* component = client.getIComponentPtr())
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    Steinberg::Vst::IAudioProcessor* processor = nullptr;
};

template <typename Sample>
void expectProcessingUnpreparedIsHarmless (HeadlessHost& instance, const char* when)
{
    SCOPED_TRACE (when);
    Vst3AudioProcessor raw (*instance.plugin());
    ASSERT_NE (raw.get(), nullptr);
    for (int block : { 1, 64, 512, 2048 })
    {
        auto input = renderchecks::convertedCopy<Sample> (testsignals::programMaterial (48000.0, block, 2));
        juce::AudioBuffer<Sample> output (2, block);
        output.clear();
        raw.processUnprepared (input, output, 48000.0);
        const auto bad = renderchecks::firstBadSample (output, 2, renderchecks::plus24dBFS);
        EXPECT_TRUE (bad.empty()) << "block " << block << ": " << bad;
    }
}

int countEntries (const char* folder)
{
    int count = 0;
    if (auto* directory = opendir (folder))
    {
        while (readdir (directory) != nullptr)
            ++count;
        closedir (directory);
    }
    return count;
}
} // namespace

TEST_F (BundleTest, PreparingAgainForgetsEveryEarlierRateSizeLayoutAndSignal)
{
    for (const auto& change : reconfigurations)
    {
        if (change.second.doublePrecision)
            expectPreparationToForgetEverythingBefore<double> (host, change);
        else
            expectPreparationToForgetEverythingBefore<float> (host, change);
    }
}

TEST_F (BundleTest, ProcessingWithoutPreparationNeitherCrashesNorEmitsBadSamples)
{
    // A host that sets the processing up but never activates the plug-in,
    // before any preparation and after a release; then a proper preparation
    // must still give a working instance.
    expectProcessingUnpreparedIsHarmless<float> (host, "never prepared, float");
    expectProcessingUnpreparedIsHarmless<double> (host, "never prepared, double");

    prepare (48000.0, 512);
    auto material = testsignals::programMaterial (48000.0, 4800, 2);
    host.process (material);
    host.plugin()->releaseResources();
    expectProcessingUnpreparedIsHarmless<float> (host, "released, float");
    expectProcessingUnpreparedIsHarmless<double> (host, "released, double");

    prepare (48000.0, 512);
    auto after = testsignals::programMaterial (48000.0, 24000, 2);
    host.process (after);
    EXPECT_TRUE (renderchecks::firstBadSample (after, 2, renderchecks::plus24dBFS).empty());
    EXPECT_GT (renderchecks::rms (after, 2, 12000, 24000), 0.01) << "the instance no longer processes";
}

TEST (BundleLifeCycle, FiftyInstancesInARowLeaveNoThreadOrFileBehind)
{
    auto createUseAndDestroy = []
    {
        HeadlessHost instance;
        juce::String error;
        ASSERT_TRUE (instance.load (builtBundle(), error)) << error;
        ASSERT_TRUE (instance.prepare (settingsFor (48000.0, 256)));
        auto material = testsignals::programMaterial (48000.0, 2400, 2);
        instance.process (material);
        EXPECT_TRUE (renderchecks::firstBadSample (material, 2, renderchecks::plus24dBFS).empty());
    };

    // The first instance brings up what the module and the framework keep
    // for the life of the process.
    createUseAndDestroy();
    HeadlessHost::pumpMessages (50);
    const int threadsBefore = countEntries ("/proc/self/task");
    const int filesBefore = countEntries ("/proc/self/fd");

    for (int i = 0; i < 50; ++i)
    {
        SCOPED_TRACE ("instance " + std::to_string (i));
        createUseAndDestroy();
        if (HasFatalFailure())
            return;
    }
    HeadlessHost::pumpMessages (50);

    EXPECT_EQ (countEntries ("/proc/self/task"), threadsBefore);
    EXPECT_EQ (countEntries ("/proc/self/fd"), filesBefore);
}

TEST (BundleLifeCycle, InstancesProcessingAtOnceOnSeveralThreadsRenderAsEachDoesAlone)
{
    // Eight instances in four model modes (static curves, convolution,
    // 32- and 64-unit networks) with the tube stage on, each on a thread of
    // its own. Shared mutable state between instances would show up as
    // renderings that differ from the same instance rendering alone.
    constexpr int instanceCount = 8;
    const float modelModes[] = { 0.0f, 1.0f / 6.0f, 2.0f / 6.0f, 3.0f / 6.0f };
    const auto settings = settingsFor (48000.0, 128);
    const auto material = testsignals::programMaterial (48000.0, 24000, 2);

    std::vector<std::unique_ptr<HeadlessHost>> instances;
    for (int i = 0; i < instanceCount; ++i)
    {
        auto instance = std::make_unique<HeadlessHost>();
        juce::String error;
        ASSERT_TRUE (instance->load (builtBundle(), error)) << error;
        makeRepeatable (*instance);
        setNormalised (*instance, "tubeBypass", 0.0f);
        setNormalised (*instance, "modelMode", modelModes[i % 4]);
        // Past a fresh instance's start-up (see above), so that every
        // rendering below begins from a preparation of a used instance.
        ASSERT_TRUE (instance->prepare (settings));
        render<float> (*instance, dirtyingMaterial (48000.0, 2));
        ASSERT_TRUE (instance->prepare (settings));
        instances.push_back (std::move (instance));
    }

    std::vector<juce::AudioBuffer<float>> together (instanceCount);
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < instanceCount; ++i)
            threads.emplace_back ([&, i] { together[(size_t) i] = render<float> (*instances[(size_t) i], material); });
        for (auto& thread : threads)
            thread.join();
    }

    for (int i = 0; i < instanceCount; ++i)
    {
        SCOPED_TRACE ("instance " + std::to_string (i));
        ASSERT_TRUE (instances[(size_t) i]->prepare (settings));
        const auto alone = render<float> (*instances[(size_t) i], material);
        juce::String where;
        EXPECT_TRUE (identical (together[(size_t) i], alone, 2, where)) << where;
        EXPECT_TRUE (renderchecks::firstBadSample (alone, 2, renderchecks::plus24dBFS).empty());
    }
}
