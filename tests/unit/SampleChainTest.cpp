// The per-sample chain driven directly at the oversampled rate (after
// preparation), and through processBlock where the chunk processing decides
// what the chain sees: stage by stage, latency, model modes, precision and
// the faults it must survive.

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "processor/TessivarProcessor.h"
#include "models/LstmStateDictLoader.h"
#include "tests/unit/HeapRequestWatch.h"
#include "tests/unit/LstmTestDocuments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 256;
constexpr double referenceScale = 1.2589254; // "-18 dBFS = +4 dBu", the default reference level

using Signal = std::function<double (int channel, int index)>;

Signal sine (double rate, double frequency, double peak)
{
    return [=] (int, int k) { return peak * std::sin (juce::MathConstants<double>::twoPi * frequency * k / rate); };
}

Signal noise (double peak, juce::int64 seed)
{
    auto random = std::make_shared<juce::Random> (seed);
    return [random, peak] (int, int) { return peak * (2.0 * random->nextDouble() - 1.0); };
}

template <typename Sample>
juce::AudioBuffer<Sample> makeBuffer (int channels, int samples, const Signal& value, int offset = 0)
{
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < samples; ++k)
            buffer.setSample (c, k, (Sample) value (c, offset + k));
    return buffer;
}

// Magnitude of one frequency in a stretch of a channel (a single DFT bin).
template <typename Sample>
double amplitudeAt (const juce::AudioBuffer<Sample>& buffer, int channel, int start, int length, double frequency,
                    double rate)
{
    double re = 0.0, im = 0.0;
    for (int k = 0; k < length; ++k)
    {
        const double phase = juce::MathConstants<double>::twoPi * frequency * k / rate;
        re += (double) buffer.getSample (channel, start + k) * std::cos (phase);
        im += (double) buffer.getSample (channel, start + k) * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / length;
}

// While alive, new instances take their documents through a lookup of their
// own, which gives them a document set no other instance shares.
struct PrivateDocumentSet
{
    static const char* embeddedTable (const char* name, int& size) { return BinaryData::getNamedResource (name, size); }

    PrivateDocumentSet() { TessivarProcessor::resourceLookup = &embeddedTable; }
    ~PrivateDocumentSet() { TessivarProcessor::resourceLookup = &BinaryData::getNamedResource; }
};

// One processor driven at the level of the sample chain. Everything the chain
// reads that a test does not switch on is off: clipper, high-pass, shelves,
// hysteresis, expansion and the delay modulation.
class ChainRig
{
public:
    ChainRig() : processor (std::make_unique<TessivarProcessor>())
    {
        for (auto* id : { "clipBypass", "hpfBypass", "hysteresisBypass", "lowShelfBypass", "highShelfBypass" })
            set (id, 1.0f);
        set ("analogExpansion", 0.0f);
        set ("amplitudeLfo", 0.0f);
    }

    TessivarProcessor& operator*() { return *processor; }
    TessivarProcessor* operator->() { return processor.get(); }

    void set (const char* id, float plain)
    {
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        // Called directly, the chain runs on the switches in force, which the
        // chunk processing would otherwise bring up to date after its fade.
        processor->switchesInForce = processor->readRequestedSwitches();
    }

    void prepare (int order, int channels = 2, double rate = hostRate)
    {
        set ("oversample", (float) order);
        processor->setPlayConfigDetails (channels, channels, rate, hostBlock);
        processor->prepareToPlay (rate, hostBlock);
    }

    // The longest block the chunk processing hands to the chain.
    int chainBlock() const { return hostBlock << processor->oversamplingOrder; }

    template <typename Sample>
    void run (juce::AudioBuffer<Sample>& buffer, float tube, float trans, float outputGain = 1.0f)
    {
        juce::dsp::AudioBlock<Sample> whole (buffer);
        for (int start = 0; start < buffer.getNumSamples(); start += chainBlock())
        {
            auto piece = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (chainBlock(), buffer.getNumSamples() - start));
            processor->processAnalogChain (piece, outputGain, tube, trans);
        }
    }

    // The whole plug-in: processBlock in host blocks.
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += hostBlock)
        {
            juce::AudioBuffer<Sample> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                            juce::jmin (hostBlock, buffer.getNumSamples() - start));
            processor->processBlock (view, midi);
        }
    }

    // The chain's per-call setup alone (a block without samples).
    void runEmpty (float tube = 0.0f, float trans = 0.0f)
    {
        juce::AudioBuffer<float> none (2, 0);
        juce::dsp::AudioBlock<float> block (none);
        processor->processAnalogChain (block, 1.0f, tube, trans);
    }

    // Enough of a signal (silence by default) for every 5 ms smoother to arrive.
    void settle (float tube, float trans, float outputGain = 1.0f, const Signal& value = [] (int, int) { return 0.0; })
    {
        // At least 8192 samples: the FiLM networks reach their steady answer to
        // a constant input only after their receptive field (up to 4092 frames).
        auto buffer = makeBuffer<float> (processor->getTotalNumOutputChannels(), juce::jmax (8192, 4 * chainBlock()), value);
        run (buffer, tube, trans, outputGain);
    }

private:
    std::unique_ptr<TessivarProcessor> processor;
};

int largestDeviation (const juce::AudioBuffer<float>& buffer, int channel, float baseline)
{
    int best = 0;
    for (int k = 1; k < buffer.getNumSamples(); ++k)
        if (std::abs (buffer.getSample (channel, k) - baseline) > std::abs (buffer.getSample (channel, best) - baseline))
            best = k;
    return best;
}
} // namespace

//==============================================================================
// Every section (tube, transformer, clipper) delays by the same amount whether
// it runs its anti-aliased form or stands in with a plain delay, so the chain's
// delay is 3 x compensationDelay + alignmentPad whatever runs, and 0 at 1x.
TEST (SampleChainLatency, ImpulseDelayIsTheSameWhicheverSectionsRun)
{
    struct Mode
    {
        const char* name;
        bool standard;
        int modelMode;
    };
    for (const auto mode : { Mode { "curves", true, 0 }, Mode { "LSTM", false, 2 }, Mode { "FiLM", false, 6 } })
    {
        for (int order : { 0, 1, 2 })
        {
            ChainRig rig;
            rig.set ("standardMode", mode.standard ? 1.0f : 0.0f);
            rig.set ("modelMode", (float) mode.modelMode);
            rig.set ("hysteresisBypass", 0.0f);
            rig.set ("tubeDrive", 0.0f);
            rig.set ("transTolerance", 0.0f);
            rig.prepare (order);
            for (int sections = 0; sections < 8; ++sections)
            {
                const bool tube = (sections & 1) != 0, trans = (sections & 2) != 0, clip = (sections & 4) != 0;
                SCOPED_TRACE (juce::String (mode.name) + " order " + juce::String (order) + " tube " + juce::String ((int) tube)
                              + " trans " + juce::String ((int) trans) + " clip " + juce::String ((int) clip));
                rig.set ("clipBypass", clip ? 0.0f : 1.0f);
                const float tubeAmount = tube ? 1.0f : 0.0f, transAmount = trans ? 1.0f : 0.0f;
                rig.settle (tubeAmount, transAmount);

                auto signal = makeBuffer<float> (2, 1024, [] (int, int k) { return k == 200 ? 0.01 : 0.0; });
                rig.run (signal, tubeAmount, transAmount);
                const int expected = 200 + (order == 0 ? 0 : 3 * rig->compensationDelay + rig->alignmentPad);
                // The networks answer silence with a small constant; the impulse stands out from it.
                EXPECT_EQ (largestDeviation (signal, 0, signal.getSample (0, 0)), expected);
            }
        }
    }
}

//==============================================================================
// Under oversampling a curve stage runs its antiderivative form (half a sample
// late, rolled off like cos(w/2)) and the compensation filter after it, and
// its dry share runs through a delay of the same length: at any amount the
// stage is flat across the host band (a small level keeps the curve linear),
// so the filter corrects the roll-off and wet and dry meet without a comb.
TEST (SampleChainStages, CurveStagesAreFlatAcrossTheHostBandAtAnyAmount)
{
    for (int order : { 1, 2 })
    {
        for (bool transformer : { false, true })
        {
            for (float amount : { 1.0f, 0.5f })
            {
                SCOPED_TRACE ((transformer ? "transformer" : "tube") + juce::String (", order ") + juce::String (order)
                              + ", amount " + juce::String (amount));
                ChainRig rig;
                rig.set ("standardMode", 1.0f);
                rig.prepare (order);
                const float tube = transformer ? 0.0f : amount, trans = transformer ? amount : 0.0f;
                rig.settle (tube, trans);
                const double rate = rig->oversampledRate;
                double lowest = 1.0e9, highest = 0.0;
                for (double frequency : { 200.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
                {
                    const int length = (int) (rate / 100.0); // 10 ms: whole periods of every test tone
                    auto buffer = makeBuffer<float> (2, 3 * length, sine (rate, frequency, 0.02));
                    rig.run (buffer, tube, trans);
                    const double gain = amplitudeAt (buffer, 0, 2 * length, length, frequency, rate) / 0.02;
                    lowest = std::min (lowest, gain);
                    highest = std::max (highest, gain);
                }
                EXPECT_LT (20.0 * std::log10 (highest / lowest), 0.1);
                EXPECT_NEAR (lowest, 1.0, 0.05) << "the curves keep the small-signal level";
            }
        }
    }
}

//==============================================================================
// The transformer's curve stage keeps one antiderivative step per channel
// running across chunks while "transPattern" picks pattern A's or B's curve
// set. A switch must start the other set's step from its own tables: a step
// that took the previous set's antiderivative at the last input into the new
// set's difference quotient would throw a spike of several times full scale
// into the filters that follow. A 100 Hz sine at -18 dBFS (a small level, so
// both sets stay close to their small-signal gain of 1) switched every few
// chunks at 2x and 4x must stay at its own level throughout.
TEST (SampleChainStages, TransformerPatternSwitchStartsTheOtherCurveSetCleanly)
{
    constexpr double peak = 0.125;
    for (int order : { 1, 2 })
    {
        SCOPED_TRACE ("order " + juce::String (order));
        ChainRig rig;
        rig.set ("standardMode", 1.0f);
        rig.set ("transPattern", 0.0f);
        rig.prepare (order);
        rig.settle (0.0f, 1.0f);
        const double rate = rig->oversampledRate;
        // The right channel a quarter period later, so that the two channels'
        // steps meet the switches at other points of the wave.
        const Signal tone = [rate] (int channel, int k)
        { return peak * std::sin (juce::MathConstants<double>::twoPi * 100.0 * (k + channel * rate / 400.0) / rate); };

        const int block = rig.chainBlock() / 2 + 7; // switches land at ever other phases
        double loudest = 0.0;
        bool patternB = false;
        for (int chunk = 0, position = 0; chunk < 48; ++chunk, position += block)
        {
            if (chunk % 3 == 2)
            {
                patternB = ! patternB;
                rig.set ("transPattern", patternB ? 1.0f : 0.0f);
            }
            auto buffer = makeBuffer<float> (2, block, tone, position);
            rig.run (buffer, 0.0f, 1.0f);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < block; ++k)
                    loudest = std::max (loudest, (double) std::abs (buffer.getSample (c, k)));
        }
        EXPECT_LT (loudest, 1.3 * peak);
        EXPECT_GT (loudest, 0.7 * peak) << "the tone passes";
    }
}

//==============================================================================
// The expansion term e x (0.047 v - 0.014 v^2), v = x / (referenceScale x norm),
// goes to the side signal with mid/side on, to the left channel with it off,
// and nowhere in a mono block with mid/side on.
TEST (SampleChainStages, ExpansionGoesToTheSideOrTheLeftChannelOrNowhere)
{
    struct Case
    {
        const char* name;
        int channels;
        bool midSide;
        double rightSign; // right input = rightSign x left input
        double leftShare, rightShare; // expected change: share x term(left input)
    };
    const Case cases[] = {
        { "M/S, same on both sides", 2, true, 1.0, 0.0, 0.0 },
        { "M/S, opposite sides", 2, true, -1.0, 1.0, -1.0 },
        { "stereo without M/S", 2, false, 1.0, 1.0, 0.0 },
        { "mono with M/S", 1, true, 1.0, 0.0, 0.0 },
        { "mono without M/S", 1, false, 1.0, 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainRig rig;
        rig.set ("standardMode", 1.0f);
        rig.set ("analogExpansionMS", c.midSide ? 1.0f : 0.0f);
        rig.prepare (0, c.channels);
        const double norm = rig->expansionDiffCurve.normFactor;
        const Signal input = [&] (int channel, int k) { return (channel == 0 ? 1.0 : c.rightSign) * 0.4 * std::sin (0.01 * k); };

        // At 1x the curve path has no memory: the same input at two expansion
        // amounts shows the term alone. The smaller amount is just above the
        // 0.001 that switches the mid/side coding on, so both runs code alike.
        juce::AudioBuffer<float> outputs[2];
        for (int withExpansion : { 0, 1 })
        {
            rig.set ("analogExpansion", withExpansion ? 100.0f : 0.2f);
            rig.settle (1.0f, 0.0f);
            outputs[withExpansion] = makeBuffer<float> (c.channels, 1024, input);
            rig.run (outputs[withExpansion], 1.0f, 0.0f);
        }
        for (int k = 0; k < 1024; ++k)
        {
            const double v = input (0, k) / (referenceScale * norm);
            const double term = (1.0 - 0.002) * (0.047 * v - 0.014 * v * v);
            EXPECT_NEAR (outputs[1].getSample (0, k) - outputs[0].getSample (0, k), c.leftShare * term, 2.0e-6) << k;
            if (c.channels == 2)
            {
                EXPECT_NEAR (outputs[1].getSample (1, k) - outputs[0].getSample (1, k), c.rightShare * term, 2.0e-6) << k;
            }
        }
    }
}

//==============================================================================
// The shelf corners move outward with the gain (at +-6 dB to 31.45 Hz and
// 8850 Hz), the design is written into the coefficient object both channels
// share, and only a move of more than 0.05 dB redesigns.
TEST (SampleChainStages, ShelfCornersFollowTheGainAndRedesignOnlyBeyondAFiftiethOfADecibel)
{
    using Design = juce::dsp::IIR::ArrayCoefficients<double>;
    ChainRig rig;
    rig.prepare (1);
    auto* lowShared = rig->lowShelfFilters[0].coefficients.get();
    auto* highShared = rig->highShelfFilters[0].coefficients.get();

    auto expectDesign = [&] (const BiquadFilter (&filters)[2], const std::array<double, 6>& expected)
    {
        EXPECT_EQ (filters[0].coefficients.get(), filters[1].coefficients.get());
        const auto* c = filters[0].coefficients->getRawCoefficients();
        // The framework stores b0..b2, a1, a2 divided by a0.
        const double a0 = expected[3];
        const double normalised[5] = { expected[0] / a0, expected[1] / a0, expected[2] / a0, expected[4] / a0, expected[5] / a0 };
        // The parameter's 0.1 grid leaves the gain a few 1e-7 dB off the round number.
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (c[i], normalised[i], 1.0e-6) << i;
    };

    struct Case
    {
        float gain;
        double lowCorner, highCorner;
    };
    for (const auto c : { Case { 6.0f, 31.45, 8850.0 }, Case { -6.0f, 31.45, 8850.0 }, Case { 3.0f, 62.9, 4425.0 },
                          Case { 0.0f, 125.8, 2212.5 }, Case { -1.5f, 125.8 * std::pow (2.0, -0.5), 2212.5 * std::pow (2.0, 0.5) } })
    {
        SCOPED_TRACE (c.gain);
        rig.set ("lowShelfGain", c.gain);
        rig.set ("highShelfGain", c.gain);
        rig.runEmpty();
        const double factor = std::pow (10.0, c.gain / 20.0);
        expectDesign (rig->lowShelfFilters, Design::makeLowShelf (rig->oversampledRate, c.lowCorner, 0.603, factor));
        expectDesign (rig->highShelfFilters, Design::makeHighShelf (rig->oversampledRate, c.highCorner, 0.352, factor));
        EXPECT_EQ (rig->lowShelfFilters[0].coefficients.get(), lowShared) << "redesigned in place";
        EXPECT_EQ (rig->highShelfFilters[0].coefficients.get(), highShared) << "redesigned in place";
    }

    // Off the parameter's 0.1 grid through the raw value, as the chain reads it.
    rig->lowShelfGainParam->store (0.0f);
    rig.runEmpty();
    const auto atZero = Design::makeLowShelf (rig->oversampledRate, 125.8, 0.603, 1.0);
    rig->lowShelfGainParam->store (0.04f);
    rig.runEmpty();
    expectDesign (rig->lowShelfFilters, atZero);
    EXPECT_EQ (rig->lowShelfGainCache, 0.0f);
    rig->lowShelfGainParam->store (0.06f);
    rig.runEmpty();
    expectDesign (rig->lowShelfFilters,
                  Design::makeLowShelf (rig->oversampledRate, 125.8 * std::pow (2.0, -0.02), 0.603, std::pow (10.0, 0.06 * 0.05)));
}

// A shelf sits either before or after the transformer, never in both places:
// at a small level the chain's gain at a frequency is the shelf's gain there.
TEST (SampleChainStages, EachShelfActsOnceBeforeOrAfterTheTransformer)
{
    struct Case
    {
        const char* gainId;
        const char* bypassId;
        const char* placementId;
        double frequency;
    };
    for (const auto c : { Case { "lowShelfGain", "lowShelfBypass", "lowShelfPreTrans", 15.0 },
                          Case { "highShelfGain", "highShelfBypass", "highShelfPreTrans", 16000.0 } })
    {
        for (bool beforeTransformer : { false, true })
        {
            SCOPED_TRACE (juce::String (c.gainId) + (beforeTransformer ? " before" : " after"));
            ChainRig rig;
            rig.set (c.gainId, 6.0f);
            rig.set (c.bypassId, 0.0f);
            rig.set (c.placementId, beforeTransformer ? 1.0f : 0.0f);
            rig.prepare (1);
            rig.settle (0.0f, 0.0f);
            const double rate = rig->oversampledRate;
            const int length = (int) rate; // one second: whole periods of both test tones
            auto buffer = makeBuffer<float> (2, 2 * length, sine (rate, c.frequency, 0.05));
            rig.run (buffer, 0.0f, 0.0f);
            const auto& filter = std::string (c.gainId) == "lowShelfGain" ? rig->lowShelfFilters[0] : rig->highShelfFilters[0];
            const double expected = filter.coefficients->getMagnitudeForFrequency (c.frequency, rate);
            EXPECT_GT (expected, 1.5) << "well inside the shelf, where applying it twice would show";
            EXPECT_NEAR (amplitudeAt (buffer, 0, length, length, c.frequency, rate) / 0.05, expected, 0.002);
        }
    }
}

//==============================================================================
// The clipper's static curve at 1x on steady levels: ceiling 0..100 maps onto
// -12..0 dB, character 0..10 moves the knee from -6 dB to a hard clip,
// symmetry lowers the negative half to 1/1.1 (by its shape, or by its scale in
// bias mode), drive is a gain in front, and the output gain scales the result.
TEST (SampleChainClipper, SteadyLevelsFollowCeilingCharacterSymmetryDriveAndBiasMode)
{
    const double knee = std::pow (10.0, -0.3);
    const double negativeCeiling = 1.0 / 1.1;
    auto soft = [] (double x, double k, double ceiling) { return k + (ceiling - k) * std::tanh ((x - k) / (ceiling - k)); };
    struct Case
    {
        const char* name;
        float character, ceiling, symmetry, driveDb;
        bool biasMode, muteCharacter, muteSymmetry;
        float outputGain;
        double input, positive, negative;
    };
    const Case cases[] = {
        { "hard clip, loud", 10, 100, 0, 0, false, false, false, 1, 2.0, 1.0, -1.0 },
        { "hard clip, below the ceiling", 10, 100, 0, 0, false, false, false, 1, 0.5, 0.5, -0.5 },
        { "hard clip, symmetry 100", 10, 100, 100, 0, false, false, false, 1, 2.0, 1.0, -negativeCeiling },
        { "hard clip, symmetry 100, bias mode", 10, 100, 100, 0, true, false, false, 1, 2.0, 1.0, -negativeCeiling },
        { "soft knee, below it", 0, 100, 0, 0, false, false, false, 1, 0.3, 0.3, -0.3 },
        { "soft knee, loud", 0, 100, 0, 0, false, false, false, 1, 2.0, soft (2.0, knee, 1.0), -soft (2.0, knee, 1.0) },
        { "soft knee, symmetry 100", 0, 100, 100, 0, false, false, false, 1, 0.7, soft (0.7, knee, 1.0),
          -soft (0.7, knee, negativeCeiling) },
        { "soft knee, symmetry 100, bias mode", 0, 100, 100, 0, true, false, false, 1, 0.7, soft (0.7, knee, 1.0),
          -soft (0.7, knee, 1.0) / 1.1 },
        { "ceiling 0 saturates at -12 dB", 10, 0, 0, 0, false, false, false, 1, 2.0, 0.2511886, -0.2511886 },
        { "ceiling 0 below the knee is unity", 10, 0, 0, 0, false, false, false, 1, 0.1, 0.1, -0.1 },
        { "6 dB drive", 10, 100, 0, 6, false, false, false, 1, 0.25, 0.25 * 1.9952623, -0.25 * 1.9952623 },
        { "6 dB drive, loud", 10, 100, 0, 6, false, false, false, 1, 1.0, 1.0, -1.0 },
        { "muted character is character 0", 10, 100, 0, 0, false, true, false, 1, 2.0, soft (2.0, knee, 1.0),
          -soft (2.0, knee, 1.0) },
        { "muted symmetry is symmetry 0", 10, 100, 100, 0, false, false, true, 1, 2.0, 1.0, -1.0 },
        { "output gain after the clipper", 10, 100, 0, 0, false, false, false, 0.5f, 2.0, 0.5, -0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainRig rig;
        rig.set ("clipBypass", 0.0f);
        rig.set ("analogClipChar", c.character);
        rig.set ("analogClipCeil", c.ceiling);
        rig.set ("clipSymmetry", c.symmetry);
        rig.set ("analogClipTone", c.driveDb);
        rig->clipBiasMode = c.biasMode;
        rig->muteClipCh = c.muteCharacter;
        rig->muteClipSym = c.muteSymmetry;
        rig.prepare (0);
        const Signal level = [&] (int channel, int) { return channel == 0 ? c.input : -c.input; };
        rig.settle (0.0f, 0.0f, c.outputGain, level);
        auto buffer = makeBuffer<float> (2, 16, level);
        rig.run (buffer, 0.0f, 0.0f, c.outputGain);
        EXPECT_NEAR (buffer.getSample (0, 15), c.positive, 2.0e-6);
        EXPECT_NEAR (buffer.getSample (1, 15), c.negative, 2.0e-6);
    }
}

// Exactly one clipper position runs: before the high-pass (it sees a DC
// offset the high-pass removes later), after it (it never sees the offset),
// or after the output gain (it sees the gain).
TEST (SampleChainClipper, EachPositionSeesWhatReachesItsPlaceInTheChain)
{
    struct Case
    {
        const char* name;
        bool postHpf, postOutput;
        float outputGain;
        bool clips;
    };
    const Case cases[] = {
        { "before the high-pass", false, false, 1.0f, true },
        { "after the high-pass", true, false, 1.0f, false },
        { "after the high-pass, output gain 3", true, false, 3.0f, false },
        { "after the output gain 2", false, true, 2.0f, false },
        { "after the output gain 3", false, true, 3.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChainRig rig;
        rig.set ("clipBypass", 0.0f);
        rig.set ("hpfBypass", 0.0f);
        rig.set ("analogClipChar", 10.0f);
        rig.set ("clipSymmetry", 0.0f);
        rig.set ("clipperPos", c.postHpf ? 1.0f : 0.0f);
        rig.set ("clipPostOutput", c.postOutput ? 1.0f : 0.0f);
        rig.prepare (0);
        // 0.7 DC under a 0.4 sine: 1.1 peaks before the high-pass, 0.4 after it.
        const Signal input = [] (int, int k) { return 0.7 + 0.4 * std::sin (0.1 * k); };
        auto settling = makeBuffer<float> (2, (int) (2.0 * hostRate), input);
        rig.run (settling, 0.0f, 0.0f, c.outputGain);
        rig->clipReductionHold[0] = 0.0f;
        auto buffer = makeBuffer<float> (2, 4096, input, settling.getNumSamples());
        rig.run (buffer, 0.0f, 0.0f, c.outputGain);
        EXPECT_EQ (rig->clipReductionHold[0].load() > 0.01f, c.clips) << rig->clipReductionHold[0].load();
        if (c.postOutput)
        {
            EXPECT_LE (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 1.0f + 1.0e-6f);
        }
    }
}

// The hold keeps the largest relative reduction of the plain curve per
// channel, only rises, and stays put while the clipper is bypassed; the
// oversampled antiderivative form does not change what it measures.
TEST (SampleChainClipper, ReductionHoldRisesPerChannelAndOnlyWhileTheClipperRuns)
{
    ChainRig rig;
    rig.set ("clipBypass", 0.0f);
    rig.set ("analogClipChar", 10.0f);
    rig.set ("clipSymmetry", 0.0f);
    rig.prepare (1);
    auto level = [] (double left, double right) { return Signal ([=] (int c, int) { return c == 0 ? left : right; }); };
    // The clipper smoothers start from their preparation values; the hold
    // starts once they have arrived.
    rig.settle (0.0f, 0.0f);
    rig->clipReductionHold[0] = 0.0f;
    rig->clipReductionHold[1] = 0.0f;

    rig.settle (0.0f, 0.0f, 1.0f, level (2.0, 0.5));
    EXPECT_NEAR (rig->clipReductionHold[0].load(), 0.5f, 1.0e-6f) << "(2 - 1) / 2";
    EXPECT_EQ (rig->clipReductionHold[1].load(), 0.0f) << "0.5 is below the hard knee";

    rig.settle (0.0f, 0.0f, 1.0f, level (1.25, 4.0));
    EXPECT_NEAR (rig->clipReductionHold[0].load(), 0.5f, 1.0e-6f) << "a smaller reduction leaves the hold";
    EXPECT_NEAR (rig->clipReductionHold[1].load(), 0.75f, 1.0e-6f);

    rig->clipReductionHold[0] = 0.0f;
    rig->clipReductionHold[1] = 0.0f;
    rig.set ("clipBypass", 1.0f);
    rig.settle (0.0f, 0.0f, 1.0f, level (4.0, 4.0));
    EXPECT_EQ (rig->clipReductionHold[0].load(), 0.0f);
    EXPECT_EQ (rig->clipReductionHold[1].load(), 0.0f);
}

//==============================================================================
// The chain's high-pass runs at the oversampled rate: normal at the
// transformer corner, tight at the tube corner, each with its resonance Q;
// bypassed it passes DC.
TEST (SampleChainStages, HighPassNormalAndTightAtTheirCornersOrBypassed)
{
    struct Case
    {
        const char* name;
        bool bypassed, tight;
    };
    for (const auto c : { Case { "normal", false, false }, Case { "tight", false, true }, Case { "bypassed", true, false } })
    {
        SCOPED_TRACE (c.name);
        ChainRig rig;
        rig.set ("hpfBypass", c.bypassed ? 1.0f : 0.0f);
        rig.set ("hpfTight", c.tight ? 1.0f : 0.0f);
        rig.set ("hpfResonance", 50.0f);
        rig.prepare (1);
        // The chunk processing designs the high-pass (the first block after
        // construction only leaves the initial bypass state).
        juce::AudioBuffer<float> first (2, 2 * hostBlock);
        first.clear();
        rig.process (first);

        const double rate = rig->oversampledRate;
        const double corner = c.tight ? rig->tubeHpfFrequency : rig->xfmrHpfFrequency;
        const double maxQ = c.tight ? rig->tubeHpfMaxQ : rig->xfmrHpfMaxQ;
        const double q = 0.707f + 0.5f * ((float) maxQ - 0.707f);
        const auto design = juce::dsp::IIR::Coefficients<double>::makeHighPass (rate, corner, q);
        for (double frequency : { 4.0, 8.0, 20.0 })
        {
            SCOPED_TRACE (frequency);
            auto buffer = makeBuffer<float> (2, (int) (4.0 * rate), sine (rate, frequency, 0.1));
            rig.run (buffer, 0.0f, 0.0f);
            const int length = (int) (2.0 * rate);
            const double measured = amplitudeAt (buffer, 0, length, length, frequency, rate) / 0.1;
            const double expected = c.bypassed ? 1.0 : design->getMagnitudeForFrequency (frequency, rate);
            EXPECT_NEAR (measured, expected, 0.003);
        }
    }
}

//==============================================================================
// An offline render takes its model from "bounceModel" when that bank's tube
// networks are loaded; it keeps its own last mode, so a switch back to real
// time compares against the real-time one.
TEST (SampleChainModes, OfflineRenderTakesTheBounceModelWhenItsBankIsLoaded)
{
    struct Case
    {
        int bounceModel;
        int offlineMode;
    };
    for (const auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 5 }, Case { 3, 2 }, Case { 4, 3 }, Case { 5, 4 }, Case { 6, 6 } })
    {
        SCOPED_TRACE (c.bounceModel);
        ChainRig rig;
        rig.set ("modelMode", 0.0f);
        rig.prepare (1);
        rig->bounceModel = c.bounceModel;
        rig->setNonRealtime (true);
        rig.runEmpty();
        EXPECT_EQ (rig->lastModelModeOffline, c.offlineMode);
        EXPECT_EQ (rig->lastModelModeRealtime, -1);
        rig->setNonRealtime (false);
        rig.runEmpty();
        EXPECT_EQ (rig->lastModelModeRealtime, 0);
        EXPECT_EQ (rig->lastModelModeOffline, c.offlineMode);
    }

    ChainRig unloaded;
    unloaded.set ("modelMode", 2.0f);
    unloaded.prepare (1);
    unloaded->lstm96Bank.tubeLoaded = false;
    unloaded->bounceModel = 5;
    unloaded->setNonRealtime (true);
    unloaded.runEmpty();
    EXPECT_EQ (unloaded->lastModelModeOffline, 2) << "a bounce model that is not loaded changes nothing";
}

// In an offline render with a bounce model the static curves are off even when
// "standardMode" is on: the render sounds exactly like that model in real time.
// With the bounce model's bank not loaded the curves stay.
TEST (SampleChainModes, OfflineBounceModelOverridesStandardMode)
{
    auto render = [] (bool offline, bool standard, int modelMode, bool bankLoaded)
    {
        ChainRig rig;
        rig.set ("standardMode", standard ? 1.0f : 0.0f);
        rig.set ("modelMode", (float) modelMode);
        rig.prepare (1);
        rig->lstm96Bank.tubeLoaded = bankLoaded;
        rig->bounceModel = 5; // "Extreme", mode 4
        rig->setNonRealtime (offline);
        auto buffer = makeBuffer<float> (2, 4096, noise (0.3, 5));
        rig.run (buffer, 1.0f, 1.0f);
        return buffer;
    };
    auto maxDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < a.getNumSamples(); ++k)
                largest = std::max (largest, std::abs (a.getSample (c, k) - b.getSample (c, k)));
        return largest;
    };
    EXPECT_EQ (maxDifference (render (true, true, 0, true), render (false, false, 4, true)), 0.0f);
    EXPECT_EQ (maxDifference (render (true, true, 0, false), render (false, true, 0, false)), 0.0f);
    EXPECT_GT (maxDifference (render (true, true, 0, true), render (false, true, 0, true)), 1.0e-3f);
}

// A mode change puts every loaded network of every size where silence at the
// current drive (tube) and tolerance (transformer) leaves it: the LSTMs into
// the resting state found at load time, the FiLM stacks at rest from their
// next block. An empty block is enough to trigger it.
TEST (SampleChainModes, ModeChangeRestartsEveryNetworkAtRestForTheCurrentConditioning)
{
    ChainRig rig;
    rig.set ("modelMode", 6.0f);
    rig.set ("tubeDrive", 30.0f);
    rig.set ("transTolerance", 70.0f);
    rig.prepare (1);
    auto signal = makeBuffer<float> (2, 4096, noise (0.5, 3));
    rig.run (signal, 1.0f, 1.0f); // FiLM histories fill

    juce::Random random (11);
    auto dirty = [&] (auto& model)
    {
        for (int i = 0; i < 300; ++i)
            model.stepPair ({ random.nextFloat() - 0.5f, random.nextFloat() - 0.5f }, 0.3f);
    };
    auto restingCopy = [] (const auto& model, float conditioning)
    {
        auto copy = std::make_unique<std::decay_t<decltype (model)>> (model);
        copy->restoreRestState (conditioning);
        return copy;
    };
    auto& p = *rig;
    dirty (p.lstm32Bank.tube);
    dirty (p.lstm32Bank.transA);
    dirty (p.lstm32Bank.transB);
    dirty (p.lstm64Bank.tube);
    dirty (p.lstm64Bank.transA);
    dirty (p.lstm64Bank.transB);
    dirty (p.lstm96Bank.tube);
    dirty (p.lstm96Bank.transA);
    dirty (p.lstm96Bank.transB);
    auto rested = [&] (const auto& bank)
    {
        return std::make_tuple (restingCopy (bank.tube, 0.3f), restingCopy (bank.transA, 0.7f), restingCopy (bank.transB, 0.7f));
    };
    auto w32 = rested (p.lstm32Bank);
    auto w64 = rested (p.lstm64Bank);
    auto w96 = rested (p.lstm96Bank);
    auto freshFilm = std::make_unique<FilmHybridMinusBank> (p.film10L8Bank);
    freshFilm->startAtRest();

    rig.set ("modelMode", 2.0f);
    rig.runEmpty();

    auto expectSameSteps = [&] (auto& model, auto& reference, const char* name)
    {
        juce::Random inputs (17);
        for (int i = 0; i < 64; ++i)
        {
            const std::array<float, 2> in { inputs.nextFloat() - 0.5f, inputs.nextFloat() - 0.5f };
            const auto got = model.stepPair (in, 0.7f);
            const auto want = reference->stepPair (in, 0.7f);
            // The chain and this test each build the rest state, in code
            // that may be compiled at other optimisation levels (sanitizer
            // builds): alike to rounding, far closer than the 1e-3 a wrong
            // starting state is off by.
            ASSERT_NEAR (got[0], want[0], 1.0e-6f) << name << " step " << i;
            ASSERT_NEAR (got[1], want[1], 1.0e-6f) << name << " step " << i;
        }
    };
    expectSameSteps (p.lstm32Bank.tube, std::get<0> (w32), "32 tube");
    expectSameSteps (p.lstm32Bank.transA, std::get<1> (w32), "32 A");
    expectSameSteps (p.lstm32Bank.transB, std::get<2> (w32), "32 B");
    expectSameSteps (p.lstm64Bank.tube, std::get<0> (w64), "64 tube");
    expectSameSteps (p.lstm64Bank.transA, std::get<1> (w64), "64 A");
    expectSameSteps (p.lstm64Bank.transB, std::get<2> (w64), "64 B");
    expectSameSteps (p.lstm96Bank.tube, std::get<0> (w96), "96 tube");
    expectSameSteps (p.lstm96Bank.transA, std::get<1> (w96), "96 A");
    expectSameSteps (p.lstm96Bank.transB, std::get<2> (w96), "96 B");

    const float* channels[2] = { signal.getReadPointer (0), signal.getReadPointer (1) };
    p.film10L8Bank.processTube (channels, 512, 2, 1.0f, 0.5f);
    freshFilm->processTube (channels, 512, 2, 1.0f, 0.5f);
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR (p.film10L8Bank.modelOutput[0][0][(size_t) k], freshFilm->modelOutput[0][0][(size_t) k], 1.0e-6f) << k;
}

// The networks answer silence with an offset of their own (1e-4 to 1e-3 at
// their outputs); the chain takes it off, so that from a preparation on,
// silence through every network stage, fully wet, stays silence: no offset
// for the filters after them to turn into a thump when they restart.
TEST (SampleChainModes, SilenceThroughEveryNetworkStageStaysSilent)
{
    for (int mode = 1; mode < 7; ++mode)
        for (int order = 0; order < 3; ++order)
        {
            SCOPED_TRACE ("mode " + std::to_string (mode) + ", order " + std::to_string (order));
            ChainRig rig;
            rig.set ("standardMode", 0.0f);
            rig.set ("modelMode", (float) mode);
            rig.set ("tubeDrive", 70.0f);
            rig.set ("transTolerance", 20.0f);
            rig.prepare (order);
            auto silence = makeBuffer<float> (2, 8192, [] (int, int) { return 0.0; });
            rig.run (silence, 1.0f, 1.0f);
            for (int c = 0; c < 2; ++c)
                EXPECT_LT (silence.getMagnitude (c, 0, silence.getNumSamples()), 3.0e-6f) << "channel " << c;
        }
}

// A mode whose bank is not loaded runs the 32-unit networks: mode 3 without
// the 64-unit bank sounds exactly like mode 2. The 64-unit bank holds
// networks written for the test, which answer unlike the 32-unit ones, so a
// chain that ran the bank despite its flags would be heard.
TEST (SampleChainModes, ModeWithoutItsBankFallsBackToThe32UnitNetworks)
{
    using namespace LstmTestDocuments;
    const std::string documents[3] = { withMetadata (toJson (randomLstm (64, 31)), 0.8f, true).dump(),
                                       withMetadata (toJson (randomLstm (64, 32)), 1.1f, true).dump(),
                                       withMetadata (toJson (randomLstm (64, 33)), 1.3f, false).dump() };
    auto text = [&] (int i) { return LstmStateDictLoader::Text { documents[i].data(), (int) documents[i].size() }; };
    auto render = [&] (int modelMode, bool bankLoaded)
    {
        ChainRig rig;
        rig.set ("modelMode", (float) modelMode);
        auto& bank = rig->lstm64Bank;
        bool residualB = false;
        EXPECT_TRUE (LstmStateDictLoader::loadLstmModels<64> (text (0), bank.tube, bank.tubeNormFactor, bank.tubeResidual));
        EXPECT_TRUE (LstmStateDictLoader::loadLstmModels<64> (text (1), bank.transA, bank.transNormFactorA, bank.transResidual));
        EXPECT_TRUE (LstmStateDictLoader::loadLstmModels<64> (text (2), bank.transB, bank.transNormFactorB, residualB));
        bank.tubeLoaded = bankLoaded;
        bank.transLoaded = bankLoaded;
        rig.prepare (1);
        auto buffer = makeBuffer<float> (2, 2048, noise (0.3, 9));
        rig.run (buffer, 1.0f, 1.0f);
        return buffer;
    };
    auto largestDifference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < a.getNumSamples(); ++k)
                largest = std::max (largest, std::abs (a.getSample (c, k) - b.getSample (c, k)));
        return largest;
    };
    const auto mode2 = render (2, false);
    ASSERT_GT (largestDifference (render (3, true), mode2), 1.0e-2f) << "the test's 64-unit networks must sound different";
    const auto mode3 = render (3, false);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 2048; ++k)
            ASSERT_EQ (mode2.getSample (c, k), mode3.getSample (c, k)) << c << " " << k;
}

//==============================================================================
// Mode changes, shelf redesigns and every stage at work in the chain, and the
// same through processBlock, ask nothing of the heap.
TEST (SampleChainRealtime, ModeChangesShelfMovesAndEveryStageAllocateNothing)
{
    if (! HeapRequestWatch::available())
        GTEST_SKIP() << "heap requests cannot be watched in this build";

    for (int order : { 1, 2 })
    {
        SCOPED_TRACE (order);
        ChainRig rig;
        for (auto* id : { "clipBypass", "hpfBypass", "hysteresisBypass", "lowShelfBypass", "highShelfBypass" })
            rig.set (id, 0.0f);
        rig.set ("hysteresisBloom", 5.0f);
        rig.set ("analogExpansion", 50.0f);
        rig.set ("amplitudeLfo", 3.0f);
        rig.set ("tubeBypass", 0.0f);
        rig.prepare (order);
        auto buffer = makeBuffer<float> (2, rig.chainBlock(), noise (0.5, 1));
        auto hostBuffer = makeBuffer<float> (2, hostBlock, noise (0.5, 2));
        juce::MidiBuffer midi;
        rig->processBlock (hostBuffer, midi); // the first block after preparation

        long chainRequests = 0, blockRequests = 0;
        for (int step = 0; step < 16; ++step)
        {
            rig.set ("modelMode", (float) (step % 7));
            rig.set ("standardMode", step % 5 == 0 ? 1.0f : 0.0f);
            rig.set ("lowShelfGain", (float) (step % 13) - 6.0f);
            rig.set ("highShelfGain", 6.0f - (float) (step % 11));
            rig.set ("transPattern", (float) (step % 2));
            {
                HeapRequestWatch watch;
                rig.run (buffer, 0.6f, 0.6f, 0.8f);
                chainRequests += watch.requests();
            }
            rig.set ("lowShelfGain", (float) (step % 7) - 3.0f);
            {
                HeapRequestWatch watch;
                rig->processBlock (hostBuffer, midi);
                blockRequests += watch.requests();
            }
        }
        EXPECT_EQ (chainRequests, 0);
        EXPECT_EQ (blockRequests, 0);
    }
}

//==============================================================================
// A stage whose output is not finite restarts and is silent for that sample;
// once the cause is gone the chain sounds exactly as if it had never broken.
TEST (SampleChainFaults, NonFiniteCurveOutputIsSilencedAndLeavesNoTrace)
{
    auto makeRig = [] (std::unique_ptr<ChainRig>& rig)
    {
        rig = std::make_unique<ChainRig>();
        rig->set ("standardMode", 1.0f);
        rig->prepare (1);
    };
    std::unique_ptr<ChainRig> broken, reference;
    makeRig (reference);
    {
        // The curves are shared read-only by every instance made from the
        // same documents. Made through a lookup of its own, the broken
        // instance gets a set of its own, which this test may write.
        PrivateDocumentSet privateSet;
        makeRig (broken);
    }
    auto& brokenCurves = const_cast<StaticCurveSet&> ((*broken)->tubeCurves);
    ASSERT_NE (&brokenCurves, &(*reference)->tubeCurves);

    // An infinite stretch of every tube curve and its antiderivative around
    // x = 0.3 (after the reference scaling).
    std::vector<StaticCurve> saved = brokenCurves.curves;
    for (auto& curve : brokenCurves.curves)
        for (int k = 1320; k < 1340; ++k)
        {
            curve.curve[(size_t) k] = std::numeric_limits<float>::infinity();
            curve.curveF1[(size_t) k] = std::numeric_limits<float>::infinity();
        }

    const Signal input = sine (96000.0, 997.0, 0.8);
    auto faulty = makeBuffer<float> (2, 4096, input);
    auto clean = makeBuffer<float> (2, 4096, input);
    broken->run (faulty, 1.0f, 0.0f);
    reference->run (clean, 1.0f, 0.0f);
    int silenced = 0;
    for (int k = 0; k < 4096; ++k)
    {
        ASSERT_TRUE (std::isfinite (faulty.getSample (0, k))) << k;
        silenced += faulty.getSample (0, k) == 0.0f && clean.getSample (0, k) != 0.0f ? 1 : 0;
    }
    // About two samples per pass through the broken stretch (twice a cycle):
    // the stage restarts at once instead of running its filter history full
    // of infinities.
    EXPECT_GT (silenced, 0);
    EXPECT_LT (silenced, 400);

    brokenCurves.curves = saved;
    faulty = makeBuffer<float> (2, 4096, input, 4096);
    clean = makeBuffer<float> (2, 4096, input, 4096);
    broken->run (faulty, 1.0f, 0.0f);
    reference->run (clean, 1.0f, 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int k = 200; k < 4096; ++k)
            ASSERT_EQ (faulty.getSample (c, k), clean.getSample (c, k)) << c << " " << k;
}

// A non-finite sample inside the chain never reaches the output, in any model
// mode with every stage running, and the chain goes on producing sound.
TEST (SampleChainFaults, NonFiniteSampleNeverReachesTheOutputInAnyMode)
{
    for (int mode = -1; mode < numModelModes; ++mode)
    {
        SCOPED_TRACE (mode < 0 ? juce::String ("curves") : juce::String (mode));
        ChainRig rig;
        for (auto* id : { "clipBypass", "hpfBypass", "hysteresisBypass", "lowShelfBypass", "highShelfBypass" })
            rig.set (id, 0.0f);
        rig.set ("lowShelfGain", 3.0f);
        rig.set ("hysteresisBloom", 5.0f);
        rig.set ("analogExpansion", 60.0f);
        rig.set ("standardMode", mode < 0 ? 1.0f : 0.0f);
        rig.set ("modelMode", (float) juce::jmax (0, mode));
        rig.prepare (2);
        const int length = 8 * rig.chainBlock();
        auto buffer = makeBuffer<float> (2, length, noise (0.5, 4));
        buffer.setSample (0, 700, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 2000, std::numeric_limits<float>::infinity());
        rig.run (buffer, 1.0f, 1.0f);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < length; ++k)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, k))) << c << " " << k;
        EXPECT_GT (buffer.getRMSLevel (0, length - rig.chainBlock(), rig.chainBlock()), 0.01f);
        EXPECT_GT (buffer.getRMSLevel (1, length - rig.chainBlock(), rig.chainBlock()), 0.01f);
    }
}

//==============================================================================
// The double overload runs the same steps: the two agree within float
// precision in every model mode with every stage running.
TEST (SampleChainPrecision, FloatAndDoubleAgreeWithinFloatPrecision)
{
    for (int mode = -1; mode < numModelModes; ++mode)
    {
        SCOPED_TRACE (mode < 0 ? juce::String ("curves") : juce::String (mode));
        auto configure = [mode] (ChainRig& rig)
        {
            for (auto* id : { "clipBypass", "hpfBypass", "hysteresisBypass", "lowShelfBypass", "highShelfBypass" })
                rig.set (id, 0.0f);
            rig.set ("lowShelfGain", 3.0f);
            rig.set ("highShelfGain", -2.0f);
            rig.set ("hysteresisBloom", 5.0f);
            rig.set ("analogExpansion", 60.0f);
            rig.set ("standardMode", mode < 0 ? 1.0f : 0.0f);
            rig.set ("modelMode", (float) juce::jmax (0, mode));
            rig.prepare (1);
        };
        ChainRig single, twin;
        configure (single);
        configure (twin);
        const Signal input = [] (int c, int k) { return 0.4 * std::sin (0.013 * k + c) + 0.2 * std::sin (0.0021 * k); };
        auto floats = makeBuffer<float> (2, 8192, input);
        auto doubles = makeBuffer<double> (2, 8192, input);
        single.run (floats, 0.8f, 0.8f, 0.9f);
        twin.run (doubles, 0.8f, 0.8f, 0.9f);
        double largest = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 8192; ++k)
                largest = std::max (largest, std::abs ((double) floats.getSample (c, k) - doubles.getSample (c, k)));
        EXPECT_LT (largest, 2.0e-5);
    }
}

//==============================================================================
// Mono in and out: the chain sees the one channel in use and nothing of the
// oversampler's spare channel. With mid/side on a mono signal gets no
// expansion at all; with it off the expansion acts on the only channel.
TEST (SampleChainChannels, MonoLayoutGetsExpansionOnlyWithMidSideOff)
{
    auto render = [] (bool midSide, float expansion)
    {
        ChainRig rig;
        rig.set ("standardMode", 1.0f);
        rig.set ("tubeBypass", 0.0f);
        rig.set ("tubeDrive", 100.0f);
        rig.set ("analogExpansionMS", midSide ? 1.0f : 0.0f);
        rig.set ("analogExpansion", expansion);
        rig.prepare (1, 1);
        auto buffer = makeBuffer<float> (1, 24000, sine (hostRate, 220.0, 0.5));
        rig.process (buffer);
        return buffer;
    };
    auto difference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int k = 0; k < a.getNumSamples(); ++k)
            largest = std::max (largest, std::abs (a.getSample (0, k) - b.getSample (0, k)));
        return largest;
    };
    EXPECT_EQ (difference (render (true, 0.0f), render (true, 100.0f)), 0.0f);
    EXPECT_GT (difference (render (false, 0.0f), render (false, 100.0f)), 1.0e-3f);
}

//==============================================================================
// Hysteresis and bloom through the whole plug-in: they run only with the
// transformer active and the hysteresis section on, at full wet and outside
// delta monitoring, and each has its mute; bloom needs the hysteresis itself.
TEST (SampleChainHysteresis, RunsOnlyWhenTransformerOnFullyWetNotDeltaAndNotMuted)
{
    struct Case
    {
        const char* name;
        const char* control; // the parameter compared at its two values
        float off, on;
        std::function<void (ChainRig&)> setup;
        bool heard;
    };
    auto none = [] (ChainRig&) {};
    const Case cases[] = {
        { "hysteresis", "hysteresis", 0.0f, 10.0f, none, true },
        { "hysteresis at 99 % wet", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("dryWet", 99.0f); }, false },
        { "hysteresis at 99.5 % wet", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("dryWet", 99.5f); }, true },
        { "hysteresis in delta", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("deltaMonitor", 1.0f); }, false },
        { "hysteresis muted", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r->muteHyst = true; }, false },
        { "hysteresis bypassed", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("hysteresisBypass", 1.0f); }, false },
        { "hysteresis, transformer bypassed", "hysteresis", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("transBypass", 1.0f); }, false },
        { "bloom", "hysteresisBloom", 0.0f, 10.0f, none, true },
        { "bloom at 99 % wet", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("dryWet", 99.0f); }, false },
        { "bloom in delta", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("deltaMonitor", 1.0f); }, false },
        { "bloom muted", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r->muteBloom = true; }, false },
        { "bloom, hysteresis muted", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r->muteHyst = true; }, false },
        { "bloom, hysteresis bypassed", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("hysteresisBypass", 1.0f); }, false },
        { "bloom, transformer bypassed", "hysteresisBloom", 0.0f, 10.0f, [] (ChainRig& r) { r.set ("transBypass", 1.0f); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> outputs[2];
        for (int which : { 0, 1 })
        {
            ChainRig rig;
            rig.set ("hysteresisBypass", 0.0f);
            rig.set ("standardMode", 1.0f);
            rig.set ("hysteresis", 10.0f);
            rig.set (c.control, which == 0 ? c.off : c.on);
            c.setup (rig);
            rig.prepare (1);
            outputs[which] = makeBuffer<float> (2, 24000, sine (hostRate, 50.0, 0.5));
            rig.process (outputs[which]);
        }
        float largest = 0.0f;
        for (int k = 0; k < 24000; ++k)
            largest = std::max (largest, std::abs (outputs[0].getSample (0, k) - outputs[1].getSample (0, k)));
        if (c.heard)
            EXPECT_GT (largest, 1.0e-3f);
        else
            EXPECT_EQ (largest, 0.0f);
    }
}
