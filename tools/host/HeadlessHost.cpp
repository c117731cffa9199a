/*
 * Hosts one VST3 bundle through JUCE's hosting with no window. load scans the bundle and creates
 * the instance, prepare then sets layout, precision, rate and block size, and only after that can
 * process and processBlock run. Parameters are found by the hash a JUCE VST3 wrapper gives their
 * string IDs. Changes reach the processor with the next process call, which flushParameters forces
 * with an empty block. The state helpers unwrap and rewrap the VST3 wrapper's XML. Two extension
 * visitors ask the VST3 component directly for latency and program names.
 */
#include "tools/host/HeadlessHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstunits.h>

namespace
{
// Asks the VST3 processor itself for its latency. JUCE's hosted instance only
// learns of a change through the plug-in's restart notification, which the
// plug-in sends from its own message thread at a time of its choosing.
struct Vst3LatencyReader : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        auto* component = client.getIComponentPtr();
        if (component == nullptr)
            return;
        Steinberg::Vst::IAudioProcessor* processor = nullptr;
        // queryInterface adds a reference, which is released once the latency has been read.
        if (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor))
                == Steinberg::kResultOk
            && processor != nullptr)
        {
            latency = (int) processor->getLatencySamples();
            processor->release();
        }
    }

    // -1 means no VST3 processor answered, and latencySamples then falls back to JUCE's value.
    int latency = -1;
};

struct Vst3ProgramListReader : juce::ExtensionsVisitor
{
    void visitVST3Client (const VST3Client& client) override
    {
        auto* component = client.getIComponentPtr();
        if (component == nullptr)
            return;
        Steinberg::Vst::IUnitInfo* units = nullptr;
        if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units))
                != Steinberg::kResultOk
            || units == nullptr)
            return;

        // Names from every program list are concatenated into one array, in list order.
        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;
            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};
                // A program the plug-in cannot name is listed as an error.
                if (units->getProgramName (info.id, program, name) != Steinberg::kResultOk)
                    names.add ("<error>");
                else
                    names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
            }
        }
        units->release();
    }

    juce::StringArray names;
};
} // namespace

HeadlessHost::~HeadlessHost()
{
    // Resources are released before the unique_ptr destroys the instance.
    if (instance != nullptr)
        instance->releaseResources();
}

bool HeadlessHost::scanBundle (juce::VST3PluginFormat& format, const juce::File& bundle,
                               juce::PluginDescription& description, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }
    // Only the first plug-in in the bundle is used; any others are ignored.
    description = *types[0];
    return true;
}

bool HeadlessHost::load (const juce::File& bundle, juce::String& error)
{
    juce::VST3PluginFormat format;
    if (! scanBundle (format, bundle, pluginDescription, error))
        return false;
    // The instance is created with the current settings, which are the Settings defaults (48 kHz,
    // 512 samples) until prepare has run.
    instance = format.createInstanceFromDescription (pluginDescription, current.sampleRate, current.blockSize, error);
    return instance != nullptr;
}

bool HeadlessHost::prepare (const Settings& settings)
{
    if (instance == nullptr)
        return false;
    // The settings are stored before any check, so a prepare that fails still changes settings()
    // and the block size that process splits by.
    current = settings;
    // Parameter changes reach a VST3 processor with its next process call:
    // deliver them before preparing, so that preparation sees them.
    flushParameters();
    // The flush above still runs at the old precision and channel count, before the layout
    // changes.
    instance->releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    // canonicalChannelSet turns a channel count into a set, for example 1 into mono and 2 into
    // stereo.
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (settings.inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (settings.outputChannels));
    if (! instance->setBusesLayout (layout))
        return false;

    const auto precision = settings.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                    : juce::AudioProcessor::singlePrecision;
    // This is checked before setProcessingPrecision, so an unsupported request fails instead of
    // being set.
    if (settings.doublePrecision && ! instance->supportsDoublePrecisionProcessing())
        return false;
    instance->setProcessingPrecision (precision);
    instance->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    instance->prepareToPlay (settings.sampleRate, settings.blockSize);
    // The latency reaches the host through the message thread.
    pumpMessages();
    const int channels = juce::jmax (settings.inputChannels, settings.outputChannels);
    // The scratch buffers hold one full block for as many channels as the wider side.
    // processInBlocks depends on this size.
    scratch.setSize (channels, settings.blockSize);
    scratchDouble.setSize (channels, settings.blockSize);
    return true;
}

juce::String HeadlessHost::hostedIdFor (const juce::String& pluginParameterId)
{
    // JUCE's VST3 wrapper hashes the string ID and clears the sign bit.
    const auto hash = (juce::uint32) pluginParameterId.hashCode() & 0x7fffffffu;
    return juce::String (hash);
}

juce::AudioProcessorParameter* HeadlessHost::findParameter (const juce::String& pluginParameterId) const
{
    return instance != nullptr ? findParameter (*instance, pluginParameterId) : nullptr;
}

juce::AudioProcessorParameter* HeadlessHost::findParameter (const juce::AudioProcessor& hosted,
                                                            const juce::String& pluginParameterId)
{
    const auto wanted = hostedIdFor (pluginParameterId);
    // This is a linear scan comparing string IDs. Parameters that are not hosted parameters are
    // skipped, and the first match wins.
    for (auto* parameter : hosted.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == wanted)
                return parameter;
    return nullptr;
}

bool HeadlessHost::setParameter (const juce::String& pluginParameterId, float value, bool isNormalised)
{
    auto* parameter = findParameter (pluginParameterId);
    if (parameter == nullptr)
        return false;

    float normalised = value;
    if (! isNormalised)
    {
        // A VST3 host only speaks 0..1. Switches and choices are indices;
        // continuous values go through the plug-in's own text conversion,
        // as if typed by the user.
        const int steps = parameter->getNumSteps();
        if (parameter->isDiscrete() && steps > 1)
        {
            // Values are step indices. With 3 steps, index 1 gives 0.5 and index 2 gives 1.0; a
            // two-step switch maps 1 to 1.0.
            normalised = juce::jlimit (0.0f, 1.0f, value / (float) (steps - 1));
        }
        else
        {
            // The value is written with six decimals, for example -6 becomes "-6.000000", and the
            // plug-in's parser decides the normalised position.
            normalised = parameter->getValueForText (juce::String (value, 6));
        }
    }
    // The result is clamped to 0..1, because a text conversion could fall outside it. The change
    // reaches the processor only with the next process call.
    parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

template <typename Sample>
static void processInBlocks (HeadlessHost& host, juce::AudioBuffer<Sample>& buffer, juce::AudioBuffer<Sample>& scratch,
                             int blockSize)
{
    // A buffer of 1000 samples with a block size of 512 runs as 512 and then 488. An empty buffer
    // makes no calls.
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        const int length = juce::jmin (blockSize, total - start);
        // The block refers to the scratch memory without copying, so length must never exceed the
        // block size prepare gave scratch.
        juce::AudioBuffer<Sample> block (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), length);
        for (int c = 0; c < block.getNumChannels(); ++c)
        {
            // Plug-in channels the buffer lacks are fed silence, and their output is dropped
            // below.
            if (c < buffer.getNumChannels())
                block.copyFrom (c, 0, buffer, c, start, length);
            else
                block.clear (c, 0, length);
        }
        host.processBlock (block);
        for (int c = 0; c < buffer.getNumChannels() && c < block.getNumChannels(); ++c)
            buffer.copyFrom (c, start, block, c, 0, length);
    }
}

void HeadlessHost::flushParameters()
{
    if (instance == nullptr)
        return;
    // The empty block matches the instance's current precision and has at least one channel.
    const int channels = juce::jmax (1, juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
    if (instance->getProcessingPrecision() == juce::AudioProcessor::doublePrecision)
    {
        juce::AudioBuffer<double> empty (channels, 0);
        processBlock (empty);
    }
    else
    {
        juce::AudioBuffer<float> empty (channels, 0);
        processBlock (empty);
    }
    pumpMessages();
}

void HeadlessHost::pumpMessages (int milliseconds)
{
    // This runs only when called on the message thread and a MessageManager already exists;
    // otherwise it does nothing.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        if (messageManager->isThisTheMessageThread())
            messageManager->runDispatchLoopUntil (milliseconds);
}

void HeadlessHost::process (juce::AudioBuffer<float>& buffer)
{
    // The buffer's sample type must match the precision set in prepare.
    processInBlocks (*this, buffer, scratch, current.blockSize);
}

void HeadlessHost::process (juce::AudioBuffer<double>& buffer)
{
    processInBlocks (*this, buffer, scratchDouble, current.blockSize);
}

void HeadlessHost::processBlock (juce::AudioBuffer<float>& block)
{
    // The MIDI buffer is cleared every block, so no events carry over from one call to the next.
    midi.clear();
    // This needs a loaded instance, which it does not check.
    instance->processBlock (block, midi);
}

void HeadlessHost::processBlock (juce::AudioBuffer<double>& block)
{
    midi.clear();
    instance->processBlock (block, midi);
}

juce::MemoryBlock HeadlessHost::saveState() const
{
    juce::MemoryBlock block;
    if (instance != nullptr)
        instance->getStateInformation (block);
    return block;
}

void HeadlessHost::restoreState (const juce::MemoryBlock& state)
{
    if (instance != nullptr)
        instance->setStateInformation (state.getData(), (int) state.getSize());
}

std::unique_ptr<juce::XmlElement> HeadlessHost::pluginStateXml() const
{
    const auto hosted = saveState();
    // This is the unwrapping chain: hosted binary, wrapper XML, base64 text under IComponent,
    // binary, plug-in XML. A failure at any step returns nullptr.
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    if (wrapper == nullptr)
        return {};
    auto* component = wrapper->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (component->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void HeadlessHost::restorePluginStateXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    juce::XmlElement wrapper ("VST3PluginState");
    // The rebuilt wrapper holds only the IComponent child.
    wrapper.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hosted);
    restoreState (hosted);
}

bool HeadlessHost::setPluginSetting (const juce::String& key, int value)
{
    // This is a read, modify and restore round trip. It returns false only when the state cannot
    // be read and does not confirm that the plug-in accepted the value.
    auto xml = pluginStateXml();
    if (xml == nullptr)
        return false;
    xml->setAttribute (key, value);
    restorePluginStateXml (*xml);
    return true;
}

int HeadlessHost::latencySamples() const
{
    if (instance == nullptr)
        return 0;
    Vst3LatencyReader reader;
    instance->getExtensions (reader);
    // The direct query is preferred because JUCE's stored latency can lag behind. Without an
    // instance the result is 0.
    return reader.latency >= 0 ? reader.latency : instance->getLatencySamples();
}

juce::StringArray HeadlessHost::programNames() const
{
    Vst3ProgramListReader reader;
    if (instance != nullptr)
        instance->getExtensions (reader);
    // The list is empty without an instance or when the component offers no unit information.
    return reader.names;
}

double HeadlessHost::tailSeconds() const
{
    return instance != nullptr ? instance->getTailLengthSeconds() : 0.0;
}
