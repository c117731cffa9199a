#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads a VST3 bundle through JUCE's VST3 hosting, the way a DAW does, and
// drives it without any window: bus layout, rate, block size, precision,
// parameters by their plug-in IDs, state, and offline rendering.
class HeadlessHost
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int inputChannels = 2;
        int outputChannels = 2;
        bool doublePrecision = false;
    };

    HeadlessHost() = default;
    ~HeadlessHost();

    // Loads the bundle at an absolute path; returns false with a message.
    bool load (const juce::File& bundle, juce::String& error);

    // Scans a bundle as a host does before it creates instances: the first
    // plug-in the bundle holds, or false with a message.
    static bool scanBundle (juce::VST3PluginFormat& format, const juce::File& bundle,
                            juce::PluginDescription& description, juce::String& error);
    juce::AudioPluginInstance* plugin() const { return instance.get(); }
    const juce::PluginDescription& description() const { return pluginDescription; }

    // Sets the bus layout and precision and prepares the plug-in.
    bool prepare (const Settings& settings);
    const Settings& settings() const { return current; }

    // The hosted parameter for one of the plug-in's own parameter IDs (VST3
    // hosts see a hash of it), or nullptr.
    juce::AudioProcessorParameter* findParameter (const juce::String& pluginParameterId) const;
    static juce::AudioProcessorParameter* findParameter (const juce::AudioProcessor& hosted,
                                                         const juce::String& pluginParameterId);
    bool setParameter (const juce::String& pluginParameterId, float plainOrNormalised, bool isNormalised = false);

    // Processes the whole buffer in blocks of the prepared size, in place.
    // The buffer needs max(input, output) channels.
    void process (juce::AudioBuffer<float>& buffer);
    void process (juce::AudioBuffer<double>& buffer);
    void processBlock (juce::AudioBuffer<float>& block);
    void processBlock (juce::AudioBuffer<double>& block);

    // Delivers pending parameter changes to the processor (an empty block)
    // and runs the message loop briefly for the plug-in's notifications.
    void flushParameters();
    static void pumpMessages (int milliseconds = 20);

    juce::MemoryBlock saveState() const;
    void restoreState (const juce::MemoryBlock& state);

    // The plug-in's own state document inside the hosted state (the VST3
    // wrapper keeps it base64-encoded under "IComponent"), and back. Settings
    // that hosts cannot reach as parameters (window size, second row,
    // renderer) are attributes of its root.
    std::unique_ptr<juce::XmlElement> pluginStateXml() const;
    void restorePluginStateXml (const juce::XmlElement& xml);
    bool setPluginSetting (const juce::String& key, int value);

    int latencySamples() const;
    double tailSeconds() const;

    // The names of the plug-in's VST3 program list, asked of the component's
    // unit information as a VST3 host does (JUCE's hosting lists programs
    // only for plug-ins with a program-change parameter).
    juce::StringArray programNames() const;

    // The VST3 parameter ID a JUCE plug-in gives the parameter with this ID.
    static juce::String hostedIdFor (const juce::String& pluginParameterId);

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription pluginDescription;
    Settings current;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> scratch;
    juce::AudioBuffer<double> scratchDouble;
};
