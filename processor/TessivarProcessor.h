#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "dsp/AmplitudeLfo.h"
#include "dsp/BiquadFilter.h"
#include "dsp/ChainSwitches.h"
#include "dsp/CompensationFirHistory.h"
#include "dsp/CoreHysteresis.h"
#include "dsp/FilterGlide.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/LatencyDelay.h"
#include "dsp/PublishedFilterValues.h"
#include "dsp/RefillFadeIn.h"
#include "dsp/SoftClip.h"
#include "dsp/StaticCurveSet.h"
#include "dsp/SwitchFade.h"
#include "dsp/WholeSampleDelay.h"
#include "models/EmbeddedModelSet.h"
#include "models/ExpansionDiffCurve.h"
#include "models/FilmModelBank.h"
#include "models/LstmModelBank.h"
#include "processor/ModelMode.h"
#include "processor/LinkRuleActivity.h"
#include "processor/UpdateCheck.h"

// Progress of the Compensate Gain and Loudness Match measurements.
enum GainMatchState : int
{
    gainMatchIdle = 0,
    gainMatchMeasuring = 1,
    gainMatchDone = 2
};

struct ClipperShape;

// The plug-in processor: owns the parameters, settings, model states, every
// piece of chain state and the meters of one plug-in instance, and shares the
// loaded networks and curves with every other instance. Its methods are split
// into files by topic (lifecycle, preparation, host state, presets, chunk
// processing, sample chain, model loading); this header is the one place that
// lists its members. The models hold 256-bit vectors, hence the alignment.
class alignas (32) TessivarProcessor : public juce::AudioProcessor,
                                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    TessivarProcessor();
    ~TessivarProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midiMessages) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Link and bypass coupling.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // Settings and mute flags in a state tree.
    void writeMuteFlags (juce::ValueTree& state);
    void readMuteFlags (const juce::ValueTree& state);
    // Settings without a value keep theirs.
    void applyRestoredState (const juce::ValueTree& restored, const std::vector<std::optional<int>>& settingValues);

    // Preset files and the user default.
    bool loadPresetFile (const juce::File& file);
    void showSavePresetDialog();
    void showLoadPresetDialog();
    void onSavePresetChosen (const juce::FileChooser& chooser);
    void onLoadPresetChosen (const juce::FileChooser& chooser);
    // The same with the chosen file, for callers without a dialog. Saving
    // writes the state of the moment of the call.
    void onSavePresetChosen (const juce::File& chosenFile);
    void onLoadPresetChosen (const juce::File& chosenFile);
    void loadUserDefault();
    void saveUserDefault();
    void installFactoryPresetFiles();

    // Factory presets and A/B compare.
    void applyFactoryPreset (const std::vector<std::pair<juce::String, float>>& values);
    void copyAToB();
    void copyBToA();
    void selectCompareSlot (bool toB);

    // Embedded model, curve and coefficient documents (construction only),
    // found through resourceLookup: the embedded table, or a test's own.
    // The documents are loaded once per process into embeddedModels, which
    // every instance shares; this puts the shared weights into this
    // instance's banks and takes the filter values.
    void loadEmbeddedModels();
    using ResourceLookup = EmbeddedModelSet::ResourceLookup;
    static ResourceLookup resourceLookup;

    // Starts the one update check of this instance (construction only),
    // against updateServerBase.
    void startUpdateCheckThread();
    // The same against a given server base address (empty: no check).
    void startUpdateCheckThread (const juce::String& webBase);
    // The server the construction's check asks: the base address configured
    // for the build (empty: no check), or a test's own loopback server.
    static juce::String updateServerBase;

    // FiLM histories and buffers of the three convolution banks.
    void prepareFilmHybridBuffers (int maxFrames);
    void prepareFilmHybridPlusBuffers (int maxFrames);
    void prepareFilmHybridMinusBuffers (int maxFrames);
    void resetFilmHybridState();
    void resetFilmHybridPlusState();
    void resetFilmHybridMinusState();

    // Host-rate low-pass corner for the current "lpfScale" choice, or for a given one.
    double getLowpassCutoff (double sampleRate) const;
    double getLowpassCutoff (double sampleRate, int scaleIndex) const;

    //==============================================================================
    std::atomic<bool> presetListChanged { false };
    std::shared_ptr<std::atomic<bool>> aliveFlag;

    std::atomic<bool> muteExpansion { false }, muteLfo { false }, muteHyst { false }, muteBloom { false },
        muteClipCh { false }, muteClipSym { false };
    std::atomic<bool> mutesChanged { false };
    // While above zero, the link rules rest (see parameterChanged). A count
    // rather than a flag: bulk replacements on the host's thread and on the
    // message thread may overlap, and the first to end must not end the
    // other's suppression.
    std::atomic<int> suppressLinkLogic { 0 };

    // Held only for short steps that never call out of the processor (the
    // framework notifies the host from inside replaceState, and a host that
    // asks for the state from that notification must not find it held).
    // Guards the restore in flight, which a save taken meanwhile returns so
    // that it never sees half a restore.
    juce::SpinLock stateLock;
    // Taken by everything that replaces the parameter tree or reads it to do
    // so (host-state restore, preset and user-default loads, compare-slot
    // switches and copies), never by the audio thread or a state save.
    juce::CriticalSection stateReplacementLock;
    // The start and the end of every restore add one (under stateLock): the
    // count is odd while a restore is in flight, and an open editor that sees
    // it move knows that a restored state or preset may carry another size,
    // second row or help mode. A restore started from inside another on the
    // same thread (a host answering a change notification) counts as part
    // of it; restores on different threads take turns (stateReplacementLock).
    juce::uint32 restoreGeneration = 0;
    bool restoreInFlight() const noexcept { return (restoreGeneration & 1u) != 0; }
    // The count as another thread may read it (under stateLock).
    juce::uint32 currentRestoreGeneration()
    {
        const juce::SpinLock::ScopedLockType lock (stateLock);
        return restoreGeneration;
    }
    juce::ValueTree stateBeingRestored;

    // The link rules running now; bulk replacements and saves wait for those
    // on other threads to end, so that neither meets one half applied.
    LinkRuleActivity linkRules;
    // Each parameter the rules watch, with the value the rules last acted on.
    // A watched value that differs from it has changed, and its rule is still
    // to run: a save waits for it.
    struct LinkWatch
    {
        const char* id = nullptr;
        std::atomic<float>* raw = nullptr;
        std::atomic<float> actedOn { 0.0f };
        // Changed on a thread that could not run the rule (a bulk
        // replacement held the rules back, or another thread had the turn),
        // even if back to the value acted on: switched on and off again, the
        // group must still release its sections.
        std::atomic<bool> changedMeanwhile { false };
    };
    std::array<LinkWatch, 17> linkWatches {};
    // The watched values (in the order of linkWatches) at the last moment
    // between rules.
    WholeLinkValues<17> wholeLinkValues;
    // The parameter values of one moment (in the order of `raws`) between
    // link rules; false when they were not all read at such a moment:
    // because rules are running on this thread (a host asking from inside a
    // change notification; read as they are), or because rules on another
    // thread never let a reader through in time (the watched values are then
    // those of the last moment between rules, the others as they are).
    bool readValuesBetweenLinkRules (const std::vector<std::atomic<float>*>& raws, std::vector<float>& values);

    // Settings (saved in the host state).
    std::atomic<bool> row2Expanded { false };
    std::atomic<int> editorScale { 100 };
    std::atomic<bool> helpMode { false };
    std::atomic<bool> proPlusEnabled { false };
    std::atomic<bool> editWhileBypassed { false };
    std::atomic<bool> showValues { false };
    std::atomic<bool> clipBiasMode { false };
    std::atomic<bool> useOpenGL { true };
    std::atomic<bool> bounceAutoOS { false };
    std::atomic<int> bounceModel { 0 };

    // Update-check result. It lives in an object shared with the check's
    // thread, which may still be waiting on the network when this processor
    // is destroyed; the three names below refer into it so that readers keep
    // using them as members. The strings are written before updateAvailable
    // is set and read only after it has been seen true.
    std::shared_ptr<UpdateCheckResult> updateCheckResult = std::make_shared<UpdateCheckResult>();
    std::atomic<bool>& updateAvailable = updateCheckResult->available;
    juce::String& latestVersion = updateCheckResult->latestVersion;
    juce::String& updateUrl = updateCheckResult->url;

    std::atomic<int> refLevel { 1 };

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<bool> abStateBActive { false };
    juce::ValueTree abStateA, abStateB;

    //==============================================================================
    // Networks, curves and documents: read-only, loaded once per process and
    // shared by every instance (never null). The banks run its weights with
    // states of their own, filled at construction.
    const std::shared_ptr<const EmbeddedModelSet> embeddedModels = obtainEmbeddedModels();
    Lstm32Bank lstm32Bank;
    const ExpansionDiffCurve& expansionDiffCurve = embeddedModels->expansionDiffCurve;
    Lstm64Bank lstm64Bank;
    Lstm96Bank lstm96Bank;
    FilmHybridBank filmBank;
    FilmHybridPlusBank filmPlusBank;
    FilmHybridMinusBank film10L8Bank;
    const StaticCurveSet& tubeCurves = embeddedModels->tubeCurves;
    const StaticCurveSet& transCurvesA = embeddedModels->transCurvesA;
    const StaticCurveSet& transCurvesB = embeddedModels->transCurvesB;
    const std::vector<float>& tubeCurveNorms = embeddedModels->tubeCurveNorms;
    const std::vector<float>& transCurveNormsA = embeddedModels->transCurveNormsA;
    const std::vector<float>& transCurveNormsB = embeddedModels->transCurveNormsB;

    //==============================================================================
    // Chain state (oversampling compensation, latency alignment).
    double clipPrevInput[2] {}, clipPostOutputPrevInput[2] {};
    double compensationFir[32] {};
    int compensationTaps = 0;
    CompensationFirHistory clipFirHistory[2], clipPostOutputFirHistory[2];
    SoftClipIntegralMemory clipIntegralMemory[2], clipPostOutputIntegralMemory[2];
    int compensationDelay = 0;
    WholeSampleDelay<double, 32> clipBypassDelay[2];
    CompensationFirHistory tubeFirHistory[2], transFirHistory[2];
    WholeSampleDelay<double, 32> tubeDryDelay[2], transDryDelay[2];
    int alignmentPad = 0;
    WholeSampleDelay<double, 8> alignmentDelay[2];
    int totalLatency = 0;
    int wetPadDelay = 0;
    LatencyDelay<float> wetPadDelayLine { 64 };
    LatencyDelay<double> wetPadDelayLineDouble { 64 };
    float tubeCurvePrevInput[2] {}, transCurvePrevInput[2] {};
    StaticCurveSet::AntiderivativeMemory tubeCurveMemory[2], transCurveMemory[2];

    // Meters, written by the audio thread and read (holds reset) by the editor.
    std::atomic<float> inputRmsLevel[2] {};
    std::atomic<float> outputRmsLevel[2] {};
    std::atomic<float> outputPeakHold[2] {};
    std::atomic<float> inputPeakHold[2] {};
    std::atomic<float> clipReductionHold[2] {};
    double rmsCoefficient = 0.0;
    double inputMeanSquare[2] {}, outputMeanSquare[2] {};

    // The oversampler of the current order. Oversamplers for all three orders
    // are built in prepareToPlay, so that an order change on the audio thread
    // only switches between them and allocates nothing.
    HalfBandOversampler<float>* oversampler = nullptr;
    HalfBandOversampler<double>* oversamplerDouble = nullptr;
    std::array<std::unique_ptr<HalfBandOversampler<float>>, 3> oversamplersByOrder;
    std::array<std::unique_ptr<HalfBandOversampler<double>>, 3> oversamplersDoubleByOrder;

    // Compensation design of each order, computed in prepareToPlay.
    struct CompensationDesign
    {
        int latency = 0;
        int pad = 0;
        int taps = 0;
        double coefficients[32] {};
    };
    CompensationDesign compensationDesigns[3];
    LatencyDelay<float> bypassDelay { 8192 }, idleChainDelay { 8192 }, dryDelay { 8192 };
    LatencyDelay<double> dryDelayDouble { 8192 }, bypassDelayDouble { 8192 }, idleChainDelayDouble { 8192 };
    // Empties the delays that keep the reported latency beside the chain, in
    // both precisions: dry, idle chain and wet pad, and the main bypass's
    // own unless its signal is still to be heard (it keeps listening through
    // an order change and is what a released bypass fades out of).
    enum class BypassDelay
    {
        keep,
        clear
    };
    void clearLatencyDelays (BypassDelay bypassDelayToo) noexcept;
    int oversamplingOrder = 0;
    int lastModelModeRealtime = -1, lastModelModeOffline = -1;
    int preparedBlockSize = 512;
    double oversampledRate = 44100.0;
    std::atomic<int> maxOversamplingOrder { 2 };
    std::atomic<int> maxLowpassScaleIndex { 2 };

    BiquadFilter lpfFilters[2];
    float tubeLpfFrequency = 37951.57f, tubeLpfMaxQ = 1.1986f, tubeLpfQ = 1.1986f;
    BiquadFilter hpfFilters[2];
    BiquadFilter hostHpfFilters[2];
    float xfmrHpfFrequency = 5.0f, xfmrHpfMaxQ = 1.2549f, tubeHpfFrequency = 5.46875f, tubeHpfMaxQ = 1.2223f,
          xfmrHpfQ = 1.2549f, tubeHpfQ = 1.2223f;
    bool lastHpfTight = false;
    float lastLpfResonance = -1.0f, lastHpfResonance = -1.0f;
    // The rates, the low-pass Q and the high-pass corner and Q above are the
    // audio thread's own; the editor reads the copy published here after
    // every chunk and preparation.
    PublishedFilterValues publishedFilterValues;
    void publishFilterValues() noexcept;
    int lastLpfScale = -1;
    BiquadFilter lowShelfFilters[2], highShelfFilters[2];
    float lowShelfGainCache = -999.0f, highShelfGainCache = -999.0f;
    // Resonance (percent) and shelf gain (dB) on their way to a new value,
    // each at the rate its filter runs: host rate for the low-pass and the
    // host-rate high-pass, oversampled rate for the chain's high-pass and
    // the shelves.
    FilterGlide lpfResonanceGlide, hostHpfResonanceGlide, hpfResonanceGlide, lowShelfGainGlide, highShelfGainGlide;

    // Loudness Match weighting: input shelf, input high-pass, output shelf,
    // output high-pass, one filter per channel each.
    enum LoudnessFilter { loudnessInputShelf = 0, loudnessInputHighPass, loudnessOutputShelf, loudnessOutputHighPass };
    BiquadFilter loudnessFilters[4][2];
    std::atomic<int> loudnessMatchState { gainMatchIdle };
    int loudnessMatchCountdown = 0;
    double loudnessInputSum = 0.0, loudnessOutputSum = 0.0;
    int loudnessSampleCount = 0;
    std::atomic<float> loudnessMatchResultDb { 0.0f };
    int compensateGainState = gainMatchIdle;
    int compensateGainCountdown = 0;
    double compensateGainSum = 0.0;
    int compensateGainCount = 0;

    CoreHysteresis coreHysteresis;
    AmplitudeLfo amplitudeLfo;

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGain { 1.0 };
    juce::SmoothedValue<float> tubeAmountSmoother, transAmountSmoother, expansionAmountSmoother,
        hysteresisAmountSmoother, outputGainSmoother;
    juce::SmoothedValue<double> clipPreGainSmoother, clipPositiveScaleSmoother, clipNegativeScaleSmoother,
        clipNegativeCeilingSmoother, clipKneeSmoother, clipNegativeKneeSmoother;
    juce::SmoothedValue<float> dryWetSmoother, hostOutputGainSmoother;
    juce::SmoothedValue<float> dryOutputGainSmoother;   // the output trim on the dry share, host rate

    // Raw parameter values read by the chain, captured once at construction.
    std::atomic<float>* inputTrimParam = nullptr;
    std::atomic<float>* outputTrimParam = nullptr;
    std::atomic<float>* invertPolarityParam = nullptr;
    std::atomic<float>* tubeDriveParam = nullptr;
    std::atomic<float>* transToleranceParam = nullptr;
    std::atomic<float>* analogExpansionParam = nullptr;
    std::atomic<float>* hysteresisParam = nullptr;
    std::atomic<float>* hysteresisBloomParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    std::atomic<float>* deltaMonitorParam = nullptr;
    std::atomic<float>* unityModeParam = nullptr;
    std::atomic<float>* lpfBypassParam = nullptr;
    std::atomic<float>* hpfBypassParam = nullptr;
    std::atomic<float>* hpfTightParam = nullptr;
    std::atomic<float>* clipperPosParam = nullptr;
    std::atomic<float>* transPatternParam = nullptr;
    std::atomic<float>* loudnessMatchParam = nullptr;
    std::atomic<float>* compensateGainParam = nullptr;
    std::atomic<float>* standardModeParam = nullptr;
    std::atomic<float>* analogClipCeilParam = nullptr;
    std::atomic<float>* analogClipCharParam = nullptr;
    std::atomic<float>* analogClipToneParam = nullptr;
    std::atomic<float>* clipSymmetryParam = nullptr;
    std::atomic<float>* clipPostOutputParam = nullptr;
    std::atomic<float>* oversampleParam = nullptr;
    std::atomic<float>* lpfScaleParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* tubeBypassParam = nullptr;
    std::atomic<float>* transBypassParam = nullptr;
    std::atomic<float>* clipBypassParam = nullptr;
    std::atomic<float>* hysteresisBypassParam = nullptr;
    std::atomic<float>* lpfResonanceParam = nullptr;
    std::atomic<float>* hpfResonanceParam = nullptr;
    std::atomic<float>* amplitudeLfoParam = nullptr;
    std::atomic<float>* lowShelfGainParam = nullptr;
    std::atomic<float>* highShelfGainParam = nullptr;
    std::atomic<float>* lowShelfBypassParam = nullptr;
    std::atomic<float>* highShelfBypassParam = nullptr;
    std::atomic<float>* lowShelfPreTransParam = nullptr;
    std::atomic<float>* highShelfPreTransParam = nullptr;
    std::atomic<float>* analogExpansionMSParam = nullptr;
    std::atomic<float>* hystSubLPFParam = nullptr;
    std::atomic<float>* modelModeParam = nullptr;

    int deltaStageMask = -1;
    float deltaRamp = 1.0f;
    int fadeCountdown = 0;
    int switchSignature = -1;
    // After the latency paths were emptied, the samples of wet output still
    // to come out of them silent; the fade-ins wait for their signal.
    int wetRefillSamples = 0;
    RefillFadeIn wetFadeIn, dryFadeIn;
    // The switches and choices the audio runs on; the parameter tree's follow
    // after the fade-out (see takeUpSwitchRequests).
    ChainSwitches switchesInForce, switchesBeforeChange;
    SwitchFade switchFade { true };   // as wasBypassed
    // A latency that the bypass delay takes once the bypass signal it carries
    // is no longer heard (-1: none pending); see rebuildForOversamplingOrder.
    int pendingBypassDelay = -1;
    // The chain's input after its networks restarted under a switch fade: a
    // ramp instead of a step from the silence of their emptied histories.
    RefillFadeIn chainInputFadeIn;
    bool switchFadeCoversDry = false;    // the fade also carries the dry share
    bool switchesJustPutInForce = false; // the next chunk starts the hold and rise
    std::vector<double> switchGains, switchBypassGains;
    juce::AudioBuffer<float> bypassSignal;
    juce::AudioBuffer<double> bypassSignalDouble;
    bool wasBypassed = true;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<double> dryBufferDouble;

    //==============================================================================
    // Chunk processing and the sample chain.
    void processChunk (juce::AudioBuffer<float>& chunk);
    void processChunk (juce::AudioBuffer<double>& chunk);
    void processAnalogChain (juce::dsp::AudioBlock<float>& block, float outputGain, float tubeAmount, float transAmount);
    void processAnalogChain (juce::dsp::AudioBlock<double>& block, float outputGain, float tubeAmount, float transAmount);

    // The switches and choices as the parameter tree has them now.
    ChainSwitches readRequestedSwitches() const;

    // The input and output gains the trims and "unityMode" ask for now.
    struct TrimGains
    {
        double input;
        float output;
    };
    TrimGains readTrimGains() const;

    // The clipper's shape as its controls, mute flags and bias mode ask for it now.
    ClipperShape readClipperShape() const;

    // Number of processChunk calls so far; lets tests see how blocks are cut.
    juce::uint64 processedChunkCount = 0;

    // Latency of the float oversampler in host samples, cached so that hosts
    // may ask for the tail from any thread while the audio thread rebuilds.
    std::atomic<double> oversamplerLatencySamples { 0.0 };

private:
    template <typename Sample>
    void processBlockInChunks (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midiMessages);
    template <typename Sample>
    void processChunkThroughSwitchFades (juce::AudioBuffer<Sample>& chunk);
    template <typename Sample>
    void processChunkImpl (juce::AudioBuffer<Sample>& chunk);

    // Switch changes while audio plays: the parameter tree's switches are
    // compared with those in force before each chunk; a difference starts the
    // fade-out, and the chunk is cut where the fade reaches silence so that the
    // new settings take over there.
    void takeUpSwitchRequests (int chunkLength);
    void putRequestedSwitchesInForce();
    // Length of a switch fade-out or fade-in at the host rate.
    int switchFadeLength() const;
    template <typename Sample>
    void processAnalogChainImpl (juce::dsp::AudioBlock<Sample>& block, float outputGain, float tubeAmount,
                                 float transAmount);

    // The shared set of resourceLookup's documents; an empty one (nothing
    // loaded) when loading fails for want of memory.
    static std::shared_ptr<const EmbeddedModelSet> obtainEmbeddedModels();

    // Whether the tube and transformer stages can run at all: they need the
    // 32-unit networks, which every model mode shares as its availability gate.
    bool tubeStageAvailable() const;
    bool transStageAvailable() const;
    void prepareModels (int samplesPerBlock);
    void resetModelStates();

    // Stages with state of their own (hysteresis, delay modulation).
    void prepareChainStages (double hostSampleRate);
    void prepareChainStagesForOversampledRate();
    void resetChainStages();
    template <typename Sample>
    void applyDelayModulation (juce::AudioBuffer<Sample>& chunk, int numChannels, bool run);
    template <typename Sample>
    Sample* const* scratchCopy (const juce::AudioBuffer<Sample>& chunk, juce::AudioBuffer<Sample>& scratch, int numChannels);
    template <typename Sample>
    auto& lfoScratchFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return lfoScratch; else return lfoScratchDouble;
    }
    juce::AudioBuffer<float> lfoScratch;
    juce::AudioBuffer<double> lfoScratchDouble;
    bool lfoWasRunning = false;

    // Measurement results travel to the message thread guarded by the alive flag.
    void postCompensatedInputTrim (float value);
    void postLoudnessMatchedOutputTrim (float value);

    bool chainWasActive = false;

    // Model banks in the sample chain.
    int effectiveModelMode (bool& standard) const;
    void applyModelModeChange (int mode);
    template <typename Sample>
    void stepTubeLstm (int size, Sample* const* channel, int i, int n, double referenceScale, float condition,
                       float (&out)[2], double& scale, bool& residual);
    template <typename Sample>
    void stepTransformerLstm (int size, bool patternB, Sample* const* channel, int i, int n, double referenceScale,
                              float condition, float (&out)[2], double& scale, bool& residual);
    // The output the stage's network gives for silence at this conditioning,
    // which the chain takes off its output (see restoreNetworksAtRest).
    float tubeLstmRestOutput (int size, float condition) const;
    float transformerLstmRestOutput (int size, bool patternB, float condition) const;
    template <typename Sample>
    void runFilmTube (int mode, Sample* const* channel, int numSamples, int n, float gain, float condition,
                      const float* (&output)[2], float& normFactor, float& restOutput);
    template <typename Sample>
    void runFilmTransformer (int mode, Sample* const* channel, int numSamples, int n, float gain, float condition,
                             bool patternB, const float* (&output)[2], float& normFactor, float& restOutput);
    void resetTubeStage (int channel);
    void resetTransformerStage (int channel);
    void resetChannelFilters (int channel);
    void redesignShelvesIfMoved();
    void designLowShelf (float gainDb);
    void designHighShelf (float gainDb);
    void designLowpass (double rate, float resonance);
    void designHighpass (BiquadFilter (&filters)[2], double rate, float resonance);
    void designShelf (BiquadFilter (&filters)[2], const std::array<double, 6>& values);

    void captureRawParameterPointers();
    void registerLinkListeners();
    void unregisterLinkListeners();
    void rebuildForOversamplingOrder (int order, bool underSwitchFade);
    void applyPendingBypassDelay();
    // The latency the chain of the order in force has, the one reported
    // (the bypass signal's may lag it, see pendingBypassDelay).
    int chainLatency() const noexcept { return oversamplingOrder >= 1 ? totalLatency : 0; }
    void resetAntiAliasingState();
    void resetNeuralStateAfterDiscontinuity();

    // Every network of every bank as silence at the current drive and
    // tolerance leaves it: a network restarted from anything else glides to
    // that state and the glide is heard (a FiLM stack from empty histories
    // thumps at about -40 dBFS for its receptive field). Every restart of
    // the networks comes here. Copies state only: safe on the audio thread.
    void restoreNetworksAtRest();
    void latencyPathsEmptied (bool dryDelayToo);
    int leastFadeInLength() const;

    // The float and double twins of the members that come in both precisions.
    template <typename Sample>
    auto& oversamplerFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return oversampler; else return oversamplerDouble;
    }
    template <typename Sample>
    auto& dryBufferFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return dryBuffer; else return dryBufferDouble;
    }
    template <typename Sample>
    auto& wetPadDelayLineFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return wetPadDelayLine; else return wetPadDelayLineDouble;
    }
    template <typename Sample>
    auto& bypassDelayFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return bypassDelay; else return bypassDelayDouble;
    }
    template <typename Sample>
    auto& idleChainDelayFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return idleChainDelay; else return idleChainDelayDouble;
    }
    template <typename Sample>
    auto& bypassSignalFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return bypassSignal; else return bypassSignalDouble;
    }
    template <typename Sample>
    auto& dryDelayFor()
    {
        if constexpr (std::is_same_v<Sample, float>) return dryDelay; else return dryDelayDouble;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TessivarProcessor)
};

// Redesigns a channel pair's filter in place: both channels share one
// coefficient object (made in prepareToPlay), so nothing is allocated on the
// audio thread.
inline void assignCoefficients (BiquadFilter (&filters)[2], const std::array<double, 6>& values)
{
    if (filters[0].coefficients == nullptr)
        filters[0].coefficients = new juce::dsp::IIR::Coefficients<double>();
    *filters[0].coefficients = values;
    filters[1].coefficients = filters[0].coefficients;
}

// Raw parameter reads, as the chain does them.
inline bool isOn (const std::atomic<float>* raw) { return raw != nullptr && raw->load (std::memory_order_relaxed) > 0.5f; }
inline float rawValue (const std::atomic<float>* raw, float fallback = 0.0f)
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}
inline int rawChoice (const std::atomic<float>* raw) { return (int) (rawValue (raw) + 0.5f); }
