// The per-chunk audio path in-process: fades around discontinuities, the main
// bypass and its meters, the idle chain's transparency in every layout and
// precision, stale audio in the latency paths, the dry/wet glide, non-finite
// input and the meters.

#include "tests/unit/ChunkTestSupport.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace chunktest;

namespace
{
enum class Expect
{
    silent,
    fadeIn,
    full
};

const char* nameOf (Expect e)
{
    return e == Expect::silent ? "silent" : e == Expect::fadeIn ? "fade-in" : "full";
}

// One chunk of constant input; the output classified against what a silent,
// fading-in or untouched chunk of an idle 1x chain gives.
template <typename Sample>
void expectChunk (TessivarProcessor& processor, int N, Expect expected, const std::string& where)
{
    constexpr Sample level = (Sample) 0.5;
    juce::AudioBuffer<Sample> chunk (2, N);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (chunk.getWritePointer (c), level, N);
    juce::MidiBuffer midi;
    processor.processBlock (chunk, midi);

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < N; ++k)
        {
            const Sample want = expected == Expect::silent ? Sample (0)
                                : expected == Expect::full ? level
                                                           : level * ((Sample) (k + 1) / (Sample) N);
            ASSERT_EQ (chunk.getSample (c, k), want)
                << where << ": expected a " << nameOf (expected) << " chunk; channel " << c << " sample " << k;
        }
}

struct FadeCase
{
    const char* name;
    // Brings a settled, idle 1x processor to the event; the next chunks are checked.
    std::function<void (TessivarProcessor&, int N)> event;
    std::vector<Expect> chunks;
};
} // namespace

TEST (ChunkFades, DiscontinuitiesAroundPreparationSilenceAndFadeInForTheirChunkCounts)
{
    using E = Expect;
    const int N = 256;   // longer than the 2x/4x latency, so a latency delay refilled after a reset is full again
    const std::vector<FadeCase> cases {
        { "fresh instance: the first chunk leaves the construction-time bypass",
          [] (TessivarProcessor&, int) {}, { E::silent, E::fadeIn, E::full, E::full } },
        { "second preparation", [] (TessivarProcessor& p, int n) { prepare (p, 48000.0, n); },
          { E::silent, E::silent, E::fadeIn, E::full } },
        { "switch change during a running fade does not extend it",
          [] (TessivarProcessor& p, int n)
          {
              // Changed just before the fade-in chunk: a restarted fade would silence it.
              prepare (p, 48000.0, n);
              expectChunk<float> (p, n, E::silent, "first chunk after preparation");
              expectChunk<float> (p, n, E::silent, "second chunk after preparation");
              setPlain (p, "clipperPos", 1.0f);
          },
          { E::fadeIn, E::full } },
        { "main bypass switched on while the fades after preparation run: that chunk is silent, then the input passes",
          [] (TessivarProcessor& p, int n)
          {
              prepare (p, 48000.0, n);
              setPlain (p, "bypass", 1.0f);
          },
          { E::silent, E::full, E::full } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "oversample", order1x);
        prepare (processor, 48000.0, N);
        if (std::string (c.name).rfind ("fresh", 0) != 0)
            for (int i = 0; i < 4; ++i)
                expectChunk<float> (processor, N, i == 0 ? E::silent : i == 1 ? E::fadeIn : E::full, "settling");
        c.event (processor, N);
        for (size_t i = 0; i < c.chunks.size(); ++i)
            expectChunk<float> (processor, N, c.chunks[i], "chunk " + std::to_string (i + 1) + " after the event");
    }
}

namespace
{
// The gain a switch change gives a settled 1x or 2x output: down over the
// fade under the old settings, silent for the latency of the new ones, up
// over the fade. t counts samples from the change.
double switchFadeGain (int t, int fade, int hold)
{
    if (t < 0)
        return 1.0;
    if (t < fade)
        return (double) (fade - 1 - t) / (double) fade;
    if (t < fade + hold)
        return 0.0;
    return std::min (1.0, (double) (t - fade - hold + 1) / (double) fade);
}
} // namespace

TEST (ChunkFades, SwitchChangesFadeOutUnderTheOldSettingsThenBackInAtAnyBlockSize)
{
    // A constant 0.5 through an idle chain: the output is the fade's gain
    // times the level the new settings give. The fade lasts 5 ms (240
    // samples at 48 kHz) each way, whatever the block size, and a chunk is
    // cut where the fade-out ends; an order change holds the new latency.
    struct Case
    {
        const char* name;
        const char* id;
        float value;
        double levelAfter;
        int hold;
    };
    const Case cases[] = {
        { "a switch", "hpfTight", 1.0f, 0.5, 0 },
        { "polarity", "invertPolarity", 1.0f, -0.5, 0 },
        { "delta monitoring (of an idle chain: silence)", "deltaMonitor", 1.0f, 0.0, 0 },
        { "oversampling order 1x to 2x", "oversample", order2x, 0.5, 97 },
    };
    const int fade = 240;
    for (const auto& c : cases)
        for (int block : { 32, 256, 4096 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            TessivarProcessor processor;
            makeChainIdle (processor);
            setPlain (processor, "oversample", order1x);
            prepare (processor, 48000.0, block);
            auto settle = makeSignal<float> (2, 4 * 4096, [] (int, int) { return 0.5; });
            processInBlocks (processor, settle, block);

            setPlain (processor, c.id, c.value);
            auto output = makeSignal<float> (2, 4096, [] (int, int) { return 0.5; });
            processInBlocks (processor, output, block);
            for (int ch = 0; ch < 2; ++ch)
                for (int t = 0; t < output.getNumSamples(); ++t)
                {
                    const double want = (t < fade ? 0.5 : c.levelAfter) * switchFadeGain (t, fade, c.hold);
                    ASSERT_NEAR (output.getSample (ch, t), want, 1.0e-6) << "channel " << ch << " sample " << t;
                }
        }
}

TEST (ChunkFades, MainBypassCrossfadesWithTheLatencyAlignedInputBothWays)
{
    // A sine through the default chain at 2x: into the bypass the output
    // crossfades to the input delayed by the latency over 5 ms and then is
    // exactly that; out of it the bypass signal carries on while the chain's
    // emptied paths refill, and crossfades back. Neither way is there a step
    // beyond what the signals themselves make.
    for (int block : { 32, 512 })
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        TessivarProcessor processor;
        setPlain (processor, "amplitudeLfo", 0.0f);
        setPlain (processor, "oversample", order2x);
        prepare (processor, 48000.0, block);
        const auto signal = sine (48000.0, 150.0, 0.25);
        auto output = makeSignal<float> (2, 48000, signal);
        const int onAt = (12000 / block) * block, offAt = (30000 / block) * block;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            if (start == onAt || start == offAt)
                setPlain (processor, "bypass", start == onAt ? 1.0f : 0.0f);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start,
                                           std::min (block, output.getNumSamples() - start));
            processor.processBlock (view, midi);
        }
        const int latency = processor.getLatencySamples();
        ASSERT_EQ (latency, 97);
        for (int t = onAt + 240; t < offAt; ++t)
            ASSERT_EQ (output.getSample (0, t), (float) signal (0, t - latency)) << "bypassed, sample " << t;

        float steadyStep = 0.0f, largestStep = 0.0f;
        for (int t = 6000; t < output.getNumSamples(); ++t)
        {
            const float step = std::abs (output.getSample (0, t) - output.getSample (0, t - 1));
            if (t < onAt)
                steadyStep = std::max (steadyStep, step);
            largestStep = std::max (largestStep, step);
        }
        EXPECT_LT (largestStep, 1.5f * steadyStep);
        EXPECT_GT (output.getMagnitude (0, output.getNumSamples() - 640, 640), 0.2f) << "the processed signal is back";
    }
}

TEST (ChunkFades, SignalComesBackWithoutAStepAtAnyBlockSize)
{
    // After an emptied latency path (bypass release, order change, an idle
    // chain starting) the signal only comes out after the latency, perhaps
    // chunks later than the fade-in began; and a host that cuts its buffers
    // into a few samples must not turn the fade into a step. A 200 Hz sine at
    // 0.25 moves by at most 0.0065 per sample at 48 kHz; a fade over 1 ms
    // adds 0.25 / 48 at most. Choices that swap a filter fade as switches do:
    // the low-pass scale at 96 kHz moved the corner from 19 to 38 kHz under a
    // running filter (a burst of +-0.2), the hysteresis sub-filter jumped to
    // another tap (a step of 0.1).
    struct Case
    {
        const char* name;
        float order, mix;
        std::function<void (TessivarProcessor&)> before, event;
        double rate = 48000.0, frequency = 200.0;
    };
    const auto bypass = [] (float on) { return [on] (TessivarProcessor& p) { setPlain (p, "bypass", on); }; };
    const auto nothing = [] (TessivarProcessor&) {};
    const auto set = [] (const char* id, float value) { return [id, value] (TessivarProcessor& p) { setPlain (p, id, value); }; };
    const Case cases[] = {
        { "main bypass released, 2x", order2x, 100.0f, bypass (1.0f), bypass (0.0f) },
        { "main bypass released, 4x, half dry", order4x, 50.0f, bypass (1.0f), bypass (0.0f) },
        { "oversampling order changed", order2x, 100.0f, nothing, set ("oversample", order4x) },
        { "switch changed", order2x, 100.0f, nothing, set ("hpfTight", 1.0f) },
        { "idle chain made active", order2x, 100.0f, set ("clipBypass", 1.0f), set ("clipBypass", 0.0f) },
        { "low-pass scale changed at 96 kHz", order1x, 100.0f, set ("lpfBypass", 0.0f), set ("lpfScale", 1.0f), 96000.0 },
        { "hysteresis sub-filter changed", order2x, 100.0f,
          [] (TessivarProcessor& p)
          {
              for (auto* id : { "transBypass", "hysteresisBypass" })
                  setPlain (p, id, 0.0f);
              setPlain (p, "hysteresis", 10.0f);
              setPlain (p, "hystSubLPF", 2.0f);
          },
          set ("hystSubLPF", 0.0f), 48000.0, 100.0 },
    };

    for (const auto& c : cases)
        for (int block : { 1, 8, 64, 512 })
        {
            SCOPED_TRACE (std::string (c.name) + ", block " + std::to_string (block));
            TessivarProcessor processor;
            makeChainIdle (processor);
            setPlain (processor, "clipBypass", 0.0f);
            setPlain (processor, "oversample", c.order);
            setPlain (processor, "dryWet", c.mix);
            prepare (processor, c.rate, block);

            auto output = makeSignal<float> (2, 36000, sine (c.rate, c.frequency, 0.25));
            juce::MidiBuffer midi;
            const int beforeAt = (12000 / block) * block, eventAt = (24000 / block) * block;
            for (int start = 0; start < output.getNumSamples(); start += block)
            {
                if (start == beforeAt)
                    c.before (processor);
                if (start == eventAt)
                    c.event (processor);
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start,
                                               std::min (block, output.getNumSamples() - start));
                processor.processBlock (view, midi);
            }

            // The chunk of the event itself is cut to silence; from there on
            // the output may only rise smoothly.
            float largestStep = 0.0f;
            for (int k = eventAt + 1; k < output.getNumSamples(); ++k)
                largestStep = std::max (largestStep, std::abs (output.getSample (0, k) - output.getSample (0, k - 1)));
            EXPECT_LT (largestStep, 0.015f);
            EXPECT_GT (std::abs (output.getSample (0, output.getNumSamples() - 300)) + std::abs (output.getSample (0, output.getNumSamples() - 240)), 0.1f)
                << "the signal must be back";
        }
}

TEST (ChunkFades, FirstAudioAfterAPreparationComesAtTheLevelOfTheControls)
{
    // A preparation moves no control: the gain, mix and clipper-shape glides
    // start where the controls stand. Glides from unity or a neutral clipper
    // would send the first milliseconds out too loud (up to 48 dB with both
    // trims down, or above the clipper's ceiling) wherever the silent chunks
    // after a preparation are shorter than the 5 ms glide: small host blocks,
    // high rates. Each case is prepared twice, the second time at its own
    // rate after a run at another one, as hosts do on a rate change.
    struct Case
    {
        const char* name;
        double rate;
        int block;
        float order, inputTrim, outputTrim;
        bool unity = false;
        // A clip drive or ceiling of 0 or more puts the clipper in.
        float mix = 100.0f, clipDrive = -1.0f, clipCeiling = -1.0f;
    };
    const Case cases[] = {
        { "both trims down, small blocks", 48000.0, 32, order1x, -24.0f, -24.0f },
        { "both trims down, 384 kHz, 2x", 384000.0, 512, order2x, -24.0f, -24.0f },
        { "output trim down, 4x, blocks of 3", 44100.0, 3, order4x, 0.0f, -24.0f },
        { "unity gain, input trim down", 48000.0, 16, order2x, -24.0f, 0.0f, true },
        // All dry, with a wet share 24 dB hotter: the mix too starts where it stands.
        { "dry only beside a driven clipper", 48000.0, 32, order2x, 0.0f, 0.0f, false, 0.0f, 24.0f },
        // A ceiling 12 dB down that a neutral shape would not hold.
        { "clipper ceiling at -12 dB, input 12 dB up", 48000.0, 32, order2x, 12.0f, 0.0f, false, 100.0f, -1.0f, 0.0f },
        { "clipper ceiling at -12 dB, 1x", 96000.0, 64, order1x, 12.0f, 0.0f, false, 100.0f, 6.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "oversample", c.order);
        setPlain (processor, "inputTrim", c.inputTrim);
        setPlain (processor, "outputTrim", c.outputTrim);
        setPlain (processor, "unityMode", c.unity ? 1.0f : 0.0f);
        setPlain (processor, "dryWet", c.mix);
        if (c.clipDrive >= 0.0f || c.clipCeiling >= 0.0f)
            setPlain (processor, "clipBypass", 0.0f);
        if (c.clipDrive >= 0.0f)
            setPlain (processor, "analogClipTone", c.clipDrive);
        if (c.clipCeiling >= 0.0f)
            setPlain (processor, "analogClipCeil", c.clipCeiling);

        for (const double rate : { 96000.0, c.rate })
        {
            SCOPED_TRACE ("prepared at " + juce::String (rate));
            prepare (processor, rate, c.block);
            const int samples = (int) (0.1 * rate);
            auto output = makeSignal<float> (2, samples, sine (rate, 1000.0, 0.5));
            processInBlocks (processor, output, c.block);

            // The last 20 ms stand at the controls' level; nothing before may
            // come out louder.
            const float settled = output.getMagnitude (0, samples - samples / 5, samples / 5);
            ASSERT_GT (settled, 0.0f);
            EXPECT_LT (output.getMagnitude (0, 0, samples), settled * 1.05f);
        }
    }
}

TEST (ChunkFades, EmptyChunkChangesNothing)
{
    TessivarProcessor processor;
    makeChainIdle (processor);
    setPlain (processor, "oversample", order1x);
    prepare (processor, 48000.0, 64);
    setPlain (processor, "compensateGain", 1.0f);
    setPlain (processor, "hpfTight", 1.0f);

    juce::AudioBuffer<double> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    EXPECT_TRUE (processor.wasBypassed) << "the construction-time bypass is still to be left";
    EXPECT_EQ (processor.fadeCountdown, 3);
    EXPECT_EQ (processor.switchSignature, -1);
    EXPECT_EQ (processor.compensateGainState, gainMatchIdle);
    EXPECT_EQ (processor.inputRmsLevel[0].load(), 0.0f);
    // The next chunk is the first real one: it leaves the bypass.
    expectChunk<double> (processor, 64, Expect::silent, "first real chunk");
    expectChunk<double> (processor, 64, Expect::fadeIn, "second real chunk");
}

//==============================================================================
TEST (ChunkBypass, BypassedOutputIsTheInputDelayedByTheReportedLatencyAndMetersReadZero)
{
    for (float order : { order1x, order2x, order4x })
    {
        SCOPED_TRACE ("oversample " + juce::String (order));
        TessivarProcessor processor;
        setPlain (processor, "oversample", order);
        prepare (processor, 44100.0, 128);
        int position = 0;
        run<float> (processor, sine (44100.0, 440.0, 0.5), 0.5, 128, position);
        ASSERT_GT (processor.inputRmsLevel[0].load(), 0.3f);

        // The crossfade into the bypass takes 5 ms (221 samples), two blocks
        // here; the processing runs (and meters) until it ends.
        setPlain (processor, "bypass", 1.0f);
        auto input = makeSignal<float> (2, 4096, noise (0.8));
        auto output = input;
        const int crossfade = 256;
        juce::AudioBuffer<float> crossfading (output.getArrayOfWritePointers(), 2, 0, crossfade);
        processInBlocks (processor, crossfading, 128);
        const float peakBefore = processor.inputPeakHold[0].load();
        juce::AudioBuffer<float> rest (output.getArrayOfWritePointers(), 2, crossfade, output.getNumSamples() - crossfade);
        processInBlocks (processor, rest, 128);

        const int latency = processor.getLatencySamples();
        EXPECT_EQ (latency, order == order1x ? 0 : processor.totalLatency);
        for (int c = 0; c < 2; ++c)
        {
            // The bypass delay kept listening: what comes out of it first is
            // the sine from before.
            for (int k = juce::jmax (221, latency); k < input.getNumSamples(); ++k)
                ASSERT_EQ (output.getSample (c, k), input.getSample (c, k - latency)) << "channel " << c << " sample " << k;
            EXPECT_EQ (processor.inputRmsLevel[c].load(), 0.0f);
            EXPECT_EQ (processor.outputRmsLevel[c].load(), 0.0f);
        }
        EXPECT_EQ (processor.inputPeakHold[0].load(), peakBefore) << "holds are left as they are while bypassed";
    }
}

TEST (ChunkBypass, BypassSwitchedOnAgainDuringTheReleaseKeepsItsDelayAndTheReportedLatencyInStep)
{
    // An order chosen while bypassed takes effect as the bypass is released,
    // under the crossfade from the bypass signal, which keeps its old delay
    // until its share has gone. Switched on again before that, the bypass
    // must go on with the delay it has, report that as the latency, and hand
    // the new order's latency back at the next release.
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    struct Case
    {
        const char* name;
        float from, to;
        int releasedFor;   // samples between release and switching on again
    };
    const Case cases[] = {
        { "1x to 2x, on again while the new paths fill", order1x, order2x, 64 },
        { "1x to 2x, on again halfway through the crossfade", order1x, order2x, 192 },
        { "2x to 1x, on again halfway through the crossfade", order2x, order1x, 192 },
        { "1x to 4x, on again while the new paths fill", order1x, order4x, 64 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "oversample", c.from);
        prepare (processor, rate, block);

        // A 150 Hz sine at -6 dBFS moves by at most 0.0098 per sample (a
        // crossfade adds less than half that).
        auto audio = makeSignal<float> (2, 20000, sine (rate, 150.0, 0.5));
        const auto input = audio;
        int done = 0;
        auto runFor = [&] (int samples)
        {
            juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), 2, done, samples);
            processInBlocks (processor, part, block);
            done += samples;
        };
        runFor (4800);
        setPlain (processor, "bypass", 1.0f);
        runFor (2560);
        setPlain (processor, "oversample", c.to);
        runFor (640);
        setPlain (processor, "bypass", 0.0f);
        runFor (c.releasedFor);
        setPlain (processor, "bypass", 1.0f);
        const int switchedOnAgain = done;
        runFor (audio.getNumSamples() - done);

        const float largestStep = 0.5f * juce::MathConstants<float>::twoPi * 150.0f / (float) rate;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 4800; k < audio.getNumSamples(); ++k)
                ASSERT_LT (std::abs (audio.getSample (ch, k) - audio.getSample (ch, k - 1)), 2.0f * largestStep)
                    << "channel " << ch << " sample " << k << " (switched on again at " << switchedOnAgain << ")";

        // 5 ms after it was switched on again the output is all bypass
        // signal: the input delayed by the latency reported.
        const int bypassLatency = processor.getLatencySamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int k = switchedOnAgain + 240; k < audio.getNumSamples(); ++k)
                ASSERT_EQ (audio.getSample (ch, k), input.getSample (ch, k - bypassLatency))
                    << "bypassed, latency " << bypassLatency << ", channel " << ch << " sample " << k
                    << " (switched on again at " << switchedOnAgain << ")";

        // Released again: the idle chain at the new order, in step with its latency.
        setPlain (processor, "bypass", 0.0f);
        auto settle = makeSignal<float> (2, 2048, noise (0.8, 5));
        processInBlocks (processor, settle, block);
        const int chainLatency = processor.getLatencySamples();
        EXPECT_EQ (chainLatency, c.to == order1x ? 0 : processor.totalLatency);
        const auto noiseInput = makeSignal<float> (2, 4096, noise (0.8, 9));
        auto output = noiseInput;
        processInBlocks (processor, output, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = chainLatency; k < noiseInput.getNumSamples(); ++k)
                ASSERT_EQ (output.getSample (ch, k), noiseInput.getSample (ch, k - chainLatency))
                    << "released, latency " << chainLatency << ", channel " << ch << " sample " << k;
    }
}

//==============================================================================
namespace
{
struct Layout
{
    int inputs, outputs;
};

template <typename Sample>
void checkIdleChainIdentities (Layout layout, int block, float order)
{
    // Runs noise through an idle chain set up by `configure` and returns input and output.
    auto render = [&] (const std::function<void (TessivarProcessor&)>& configure, juce::AudioBuffer<Sample>& input)
    {
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "oversample", order);
        configure (processor);
        prepare (processor, 48000.0, block, layout.inputs, layout.outputs);
        const int channels = juce::jmax (layout.inputs, layout.outputs);
        // Past the fade after preparation and the 5 ms glide of the mix.
        juce::AudioBuffer<Sample> settle (channels, block * juce::jmax (8, 960 / block));
        settle.clear();
        processInBlocks (processor, settle, block);
        input = makeSignal<Sample> (channels, 3000, noise (0.9, 3));
        if (layout.inputs == 1)
            input.copyFrom (1 % channels, 0, input, 0, 0, input.getNumSamples());
        auto output = input;
        processInBlocks (processor, output, block);
        return std::make_pair (output, processor.getLatencySamples());
    };

    struct Identity
    {
        const char* name;
        std::function<void (TessivarProcessor&)> configure;
        Sample factor;   // output = factor x input delayed by the latency
    };
    const Identity identities[] = {
        { "idle chain at full wet is transparent", [] (TessivarProcessor&) {}, Sample (1) },
        { "polarity invert gives the exact negative", [] (TessivarProcessor& p) { setPlain (p, "invertPolarity", 1.0f); },
          Sample (-1) },
        { "dry/wet 0 gives the delayed dry signal", [] (TessivarProcessor& p) { setPlain (p, "dryWet", 0.0f); }, Sample (1) },
        { "dry/wet 50 of an idle chain is transparent", [] (TessivarProcessor& p) { setPlain (p, "dryWet", 50.0f); },
          Sample (1) },
        { "delta monitoring of an idle chain is silent", [] (TessivarProcessor& p) { setPlain (p, "deltaMonitor", 1.0f); },
          Sample (0) },
    };

    for (const auto& identity : identities)
    {
        SCOPED_TRACE (identity.name);
        juce::AudioBuffer<Sample> input;
        auto [output, latency] = render (identity.configure, input);
        EXPECT_EQ (latency, order == order1x ? 0 : 97);
        for (int c = 0; c < juce::jmin (2, layout.outputs); ++c)
            for (int k = latency; k < input.getNumSamples(); ++k)
                ASSERT_EQ (output.getSample (c, k), identity.factor * input.getSample (c, k - latency))
                    << "channel " << c << " sample " << k;
    }
}
} // namespace

TEST (ChunkIdleChain, IdentitiesHoldBitExactInEveryLayoutPrecisionBlockSizeAndOrder)
{
    struct Case
    {
        Layout layout;
        int block;
    };
    for (const auto c : { Case { { 1, 1 }, 1 }, Case { { 1, 2 }, 100 }, Case { { 2, 2 }, 37 }, Case { { 2, 2 }, 4096 } })
        for (float order : { order1x, order2x, order4x })
        {
            SCOPED_TRACE (juce::String (c.layout.inputs) + " in, " + juce::String (c.layout.outputs) + " out, block "
                          + juce::String (c.block) + ", oversample " + juce::String (order));
            checkIdleChainIdentities<float> (c.layout, c.block, order);
            checkIdleChainIdentities<double> (c.layout, c.block, order);
        }
}

TEST (ChunkIdleChain, MonoInputFeedsBothOutputsThroughTheActiveChain)
{
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        TessivarProcessor processor;
        setPlain (processor, "amplitudeLfo", 0.0f);   // its channels drift apart on purpose
        setPlain (processor, "oversample", order2x);
        prepare (processor, 48000.0, 64, 1, 2);
        auto check = [&] (auto sampleTag)
        {
            using Sample = decltype (sampleTag);
            auto buffer = makeSignal<Sample> (2, 4000, [] (int c, int k)
                                              { return c == 0 ? 0.7 * std::sin (0.05 * k) : 123.0; });
            processInBlocks (processor, buffer, 64);
            double energy = 0.0;
            for (int k = 0; k < buffer.getNumSamples(); ++k)
            {
                ASSERT_EQ (buffer.getSample (1, k), buffer.getSample (0, k)) << "sample " << k;
                energy += (double) buffer.getSample (0, k) * (double) buffer.getSample (0, k);
            }
            EXPECT_GT (energy, 1.0) << "the chain passes the signal";
        };
        if (doublePrecision)
            check (0.0);
        else
            check (0.0f);
    }
}

//==============================================================================
// Paths that stop listening for a while (the latency delays, the oversampler,
// the delay modulation) must never play what they held when they stopped.
namespace
{
// Loud noise first, then `event` while silence runs: everything after the
// event must be exact silence.
void expectNoReplay (float order, int block, const std::function<void (TessivarProcessor&)>& configure,
                     const std::function<void (TessivarProcessor&)>& stopListening,
                     const std::function<void (TessivarProcessor&)>& resume)
{
    TessivarProcessor processor;
    setPlain (processor, "oversample", order);
    // Silence in, silence out: the networks answer silence with an offset
    // (the tube section runs on its static curves instead), and the 5 Hz
    // high-pass lets a loud signal's tail die away over seconds.
    setPlain (processor, "standardMode", 1.0f);
    setPlain (processor, "tubeBypass", 1.0f);
    setPlain (processor, "transBypass", 1.0f);
    setPlain (processor, "hpfBypass", 1.0f);
    configure (processor);
    prepare (processor, 48000.0, block);

    int position = 0;
    run<float> (processor, noise (0.9), 0.2, block, position);
    stopListening (processor);
    run<float> (processor, noise (0.9), 0.05, block, position);
    run<float> (processor, [] (int, int) { return 0.0; }, 0.1, block, position);
    resume (processor);

    juce::AudioBuffer<float> silence (2, 8192);
    silence.clear();
    processInBlocks (processor, silence, block);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < silence.getNumSamples(); ++k)
            ASSERT_LT (std::abs (silence.getSample (c, k)), 1.0e-6f) << "old audio replayed: channel " << c << " sample " << k;
}
} // namespace

TEST (ChunkStalePaths, LeavingTheMainBypassReplaysNothing)
{
    for (float order : { order1x, order2x, order4x })
        for (float mix : { 50.0f, 100.0f })
        {
            SCOPED_TRACE ("oversample " + juce::String (order) + ", mix " + juce::String (mix));
            expectNoReplay (
                order, 32,
                [mix] (TessivarProcessor& p)
                {
                    setPlain (p, "dryWet", mix);
                    setPlain (p, "amplitudeLfo", 10.0f);
                    setPlain (p, "tubeBypass", 0.0f);   // the delay modulation only runs with the tube section in
                },
                [] (TessivarProcessor& p) { setPlain (p, "bypass", 1.0f); },
                [] (TessivarProcessor& p) { setPlain (p, "bypass", 0.0f); });
        }
}

TEST (ChunkStalePaths, SwitchingTheChainBetweenActiveAndIdleReplaysNothing)
{
    for (float order : { order2x, order4x })
        for (float mix : { 50.0f, 100.0f })
        {
            SCOPED_TRACE ("oversample " + juce::String (order) + ", mix " + juce::String (mix));
            // Active (clipper in), idle while the noise goes on and then silence, active again.
            expectNoReplay (
                order, 16, [mix] (TessivarProcessor& p) { setPlain (p, "dryWet", mix); },
                [] (TessivarProcessor& p) { setPlain (p, "clipBypass", 1.0f); },
                [] (TessivarProcessor& p) { setPlain (p, "clipBypass", 0.0f); });
        }
}

TEST (ChunkStalePaths, DelayModulationRestartsWithoutReplaying)
{
    // Stopped by lowering the mix (no fade is involved), restarted at 100 %.
    expectNoReplay (
        order1x, 64,
        [] (TessivarProcessor& p)
        {
            setPlain (p, "amplitudeLfo", 10.0f);
            setPlain (p, "tubeBypass", 0.0f);
        },
        [] (TessivarProcessor& p) { setPlain (p, "dryWet", 50.0f); },
        [] (TessivarProcessor& p) { setPlain (p, "dryWet", 100.0f); });
}

TEST (ChunkStalePaths, ReleaseAndNewPreparationForgetWhatTheLatencyDelaysHeld)
{
    // Loud noise, then the reset, then silence at once: nothing of the noise
    // may come out of the bypass, dry, idle or wet-pad delays. After a release
    // a host may go on processing without preparing again.
    struct Reset
    {
        const char* name;
        std::function<void (TessivarProcessor&)> apply;
    };
    const Reset resets[] = {
        { "released", [] (TessivarProcessor& p) { p.releaseResources(); } },
        { "prepared again", [] (TessivarProcessor& p) { prepare (p, 48000.0, 64); } },
    };
    for (const auto& reset : resets)
        for (float order : { order1x, order2x, order4x })
            for (float mix : { 50.0f, 100.0f })
                for (bool bypassed : { false, true })
                {
                    SCOPED_TRACE (juce::String (reset.name) + ", oversample " + juce::String (order) + ", mix "
                                  + juce::String (mix) + (bypassed ? ", bypassed" : ""));
                    TessivarProcessor processor;
                    makeChainIdle (processor);
                    setPlain (processor, "oversample", order);
                    setPlain (processor, "dryWet", mix);
                    setPlain (processor, "bypass", bypassed ? 1.0f : 0.0f);
                    prepare (processor, 48000.0, 64);
                    int position = 0;
                    run<float> (processor, noise (0.9), 0.2, 64, position);

                    reset.apply (processor);
                    juce::AudioBuffer<float> silence (2, 4096);
                    silence.clear();
                    processInBlocks (processor, silence, 64);
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < silence.getNumSamples(); ++k)
                            ASSERT_EQ (silence.getSample (c, k), 0.0f) << "old audio replayed: channel " << c << " sample " << k;
                }
}

TEST (ChunkStalePaths, IdlePathContinuesTheInputAfterTheChainRan)
{
    // Small chunks, far shorter than the fades: the chain fades out with the
    // clipper in, then the idle path takes over from its latency delay,
    // which kept listening, and fades in the input as it is now.
    for (float order : { order2x, order4x })
    {
        SCOPED_TRACE ("oversample " + juce::String (order));
        const int block = 16;
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "clipBypass", 0.0f);
        setPlain (processor, "oversample", order);
        prepare (processor, 48000.0, block);
        auto input = makeSignal<float> (2, 48000, noise (0.5));
        auto output = input;
        juce::MidiBuffer midi;
        const int switchAt = 24000;
        for (int start = 0; start < input.getNumSamples(); start += block)
        {
            if (start == switchAt)
                setPlain (processor, "clipBypass", 1.0f);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, block);
            processor.processBlock (view, midi);
        }
        const int latency = processor.getLatencySamples();
        const int fade = 240;
        const int riseAt = switchAt + fade + latency;
        for (int c = 0; c < 2; ++c)
        {
            for (int t = switchAt + fade; t < riseAt; ++t)
                ASSERT_EQ (output.getSample (c, t), 0.0f) << "held silent while the latency passes, sample " << t;
            for (int k = 0; k < fade; ++k)
            {
                const int t = riseAt + k;
                ASSERT_EQ (output.getSample (c, t), input.getSample (c, t - latency) * (float) ((double) (k + 1) / fade))
                    << "fade-in, channel " << c << " sample " << k;
            }
            for (int t = riseAt + fade; t < input.getNumSamples(); ++t)
                ASSERT_EQ (output.getSample (c, t), input.getSample (c, t - latency)) << "channel " << c << " sample " << t;
        }
    }
}

//==============================================================================
TEST (ChunkDryWet, MixChangesGlideOverFiveMillisecondsInBothDirections)
{
    // At 44.1 kHz the host-rate low-pass has its zero at Nyquist: a signal
    // alternating at Nyquist leaves the wet path silent once the filter has
    // settled, so the output is the dry share alone, (1 - mix) x amplitude.
    const double rate = 44100.0;
    const int block = 64;
    const double amplitude = 0.5;
    const int rampSteps = (int) std::floor (0.005 * rate);
    TessivarProcessor processor;
    makeChainIdle (processor);
    setPlain (processor, "lpfBypass", 0.0f);
    setPlain (processor, "oversample", order1x);
    setPlain (processor, "dryWet", 50.0f);
    prepare (processor, rate, block);

    const auto nyquist = [amplitude] (int, int k) { return (k % 2 == 0 ? amplitude : -amplitude); };
    int position = 0;
    run<double> (processor, nyquist, 0.2, block, position);
    double previous = (1.0 - 0.5) * amplitude;   // where the output stands before each change

    for (float mix : { 100.0f, 0.0f, 100.0f, 30.0f })
    {
        SCOPED_TRACE ("to mix " + juce::String (mix));
        const double before = processor.dryWetSmoother.getCurrentValue();
        setPlain (processor, "dryWet", mix);
        auto buffer = makeSignal<double> (2, 4096, [&, start = position] (int c, int k) { return nyquist (c, start + k); });
        processInBlocks (processor, buffer, block);
        position += buffer.getNumSamples();

        double largestStep = 0.0;
        for (int k = 0; k < buffer.getNumSamples(); ++k)
        {
            const double level = std::abs (buffer.getSample (0, k));
            largestStep = std::max (largestStep, std::abs (level - previous));
            previous = level;
        }
        const double jump = std::abs ((double) mix / 100.0 - before) * amplitude;
        EXPECT_LT (largestStep, jump / rampSteps * 1.05 + 1.0e-6) << "the dry share must glide, not jump";
        EXPECT_NEAR (std::abs (buffer.getSample (0, 4095)), (1.0 - mix / 100.0) * amplitude, 1.0e-6);
    }
}

TEST (ChunkDryWet, EnteringAndLeavingDeltaMonitoringFadesAtAnyMix)
{
    // A constant through an idle chain: at full wet the output is the
    // constant, in delta monitoring it is silent. Switched either way the
    // output glides between the two over the 5 ms fades, at any mix, instead
    // of jumping by the whole level (the dry share fades with the wet).
    for (float mix : { 100.0f, 50.0f })
        for (int block : { 37, 1024 })
        {
            SCOPED_TRACE ("mix " + juce::String (mix) + ", block " + juce::String (block));
            TessivarProcessor processor;
            makeChainIdle (processor);
            setPlain (processor, "oversample", order2x);
            setPlain (processor, "dryWet", mix);
            prepare (processor, 48000.0, block);
            int position = 0;
            const auto dc = [] (int, int) { return 0.5; };
            run<float> (processor, dc, 0.2, block, position);

            for (bool delta : { true, false })
            {
                setPlain (processor, "deltaMonitor", delta ? 1.0f : 0.0f);
                auto output = makeSignal<float> (2, 4800, dc);
                processInBlocks (processor, output, block);
                float largestStep = 0.0f;
                float previous = delta ? 0.5f : 0.0f;
                for (int t = 0; t < output.getNumSamples(); ++t)
                {
                    largestStep = std::max (largestStep, std::abs (output.getSample (0, t) - previous));
                    previous = output.getSample (0, t);
                }
                EXPECT_LT (largestStep, 0.5f / 240.0f * 1.01f) << (delta ? "entering" : "leaving");
                EXPECT_NEAR (output.getSample (0, output.getNumSamples() - 1), delta ? 0.0f : 0.5f, 1.0e-6f);
            }
        }
}

TEST (ChunkBloom, SwitchingTheSectionOutEndsABloomThatIsGlidingOut)
{
    // The bloom's glide only advances while the hysteresis runs. Switched off
    // and, in the next block, its section switched out, the glide must still
    // end (the stage stops behind the switch fade), so that the section comes
    // back without the old allpass state.
    for (const char* section : { "transBypass", "hysteresisBypass" })
    {
        SCOPED_TRACE (section);
        TessivarProcessor processor;
        setPlain (processor, "amplitudeLfo", 0.0f);
        setPlain (processor, "hysteresisBloom", 8.0f);
        setPlain (processor, "oversample", order2x);
        prepare (processor, 48000.0, 256);
        int position = 0;
        const auto bass = sine (48000.0, 60.0, 0.5);
        run<float> (processor, bass, 0.3, 256, position);
        ASSERT_TRUE (processor.coreHysteresis.isBloomFading()) << "the bloom runs";

        setPlain (processor, "hysteresisBloom", 0.0f);
        run<float> (processor, bass, 256.0 / 48000.0, 256, position);
        ASSERT_TRUE (processor.coreHysteresis.isBloomFading()) << "gliding out";
        setPlain (processor, section, 1.0f);
        run<float> (processor, bass, 0.1, 256, position);
        EXPECT_FALSE (processor.coreHysteresis.isBloomFading());
        EXPECT_EQ (processor.coreHysteresis.getBloomPresence (0), 0.0f);
    }
}

TEST (ChunkDelayModulation, StartAndStopCrossfadeWithoutAStep)
{
    // The modulation adds one sample of delay (and a depth too small to
    // matter here): switched hard, a smooth sine would repeat or skip a
    // sample, a kink as large as its slope. The crossfade over one chunk keeps
    // the second difference of the output near that of the sine itself.
    const double rate = 48000.0;
    const int block = 64;
    TessivarProcessor processor;
    makeChainIdle (processor);
    setPlain (processor, "standardMode", 1.0f);
    setPlain (processor, "tubeBypass", 0.0f);   // the modulation runs with the tube section in
    setPlain (processor, "tubeDrive", 0.0f);
    setPlain (processor, "amplitudeLfo", 0.1f);   // the smallest step: 0.06 samples of depth
    setPlain (processor, "oversample", order1x);
    prepare (processor, rate, block);
    const auto signal = sine (rate, 1000.0, 0.5);
    int position = 0;
    run<double> (processor, signal, 0.1, block, position);

    // The output's last two samples carry over, so a kink at the first
    // sample of a run counts too.
    double last = 0.0, beforeLast = 0.0;
    auto largestKink = [&] (int samples)
    {
        auto buffer = makeSignal<double> (2, samples, [&, start = position] (int c, int k) { return signal (c, start + k); });
        processInBlocks (processor, buffer, block);
        position += samples;
        double largest = 0.0;
        for (int k = 0; k < samples; ++k)
        {
            const double y = buffer.getSample (0, k);
            largest = std::max (largest, std::abs (y - 2.0 * last + beforeLast));
            beforeLast = last;
            last = y;
        }
        return largest;
    };
    largestKink (block);
    const double steady = largestKink (4096);
    ASSERT_GT (steady, 0.0);
    ASSERT_TRUE (processor.amplitudeLfo.getModulation (0) > 0.0f) << "the modulation runs";
    for (bool mute : { true, false, true })
    {
        SCOPED_TRACE (mute ? "stop" : "start");
        processor.muteLfo = mute;
        EXPECT_LT (largestKink (4 * block), 1.5 * steady);
    }
}

//==============================================================================
TEST (ChunkInput, NonFiniteSamplesCountAsSilence)
{
    // Two identical processors; one gets NaN and infinities where the other
    // gets zeros. Everything after must match exactly: output, meters and the
    // measurement sums.
    const int block = 128;
    auto makeProcessor = []
    {
        auto p = std::make_unique<TessivarProcessor>();
        setPlain (*p, "amplitudeLfo", 0.0f);   // random per instance
        setPlain (*p, "lowShelfBypass", 0.0f);
        setPlain (*p, "oversample", order2x);
        prepare (*p, 48000.0, block);
        return p;
    };
    auto poisoned = makeProcessor();
    auto clean = makeProcessor();
    for (auto* p : { poisoned.get(), clean.get() })
    {
        setPlain (*p, "compensateGain", 1.0f);
        setPlain (*p, "loudnessMatch", 1.0f);
    }

    const auto signal = noise (0.5, 11);
    auto input = makeSignal<float> (2, 48000, signal);
    auto dirty = input;
    for (int k : { 5000, 5001, 9000, 20000 })
    {
        input.setSample (0, k, 0.0f);
        input.setSample (1, k, 0.0f);
        dirty.setSample (0, k, std::numeric_limits<float>::quiet_NaN());
        dirty.setSample (1, k, k % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    }
    processInBlocks (*clean, input, block);
    processInBlocks (*poisoned, dirty, block);

    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < input.getNumSamples(); ++k)
            ASSERT_EQ (dirty.getSample (c, k), input.getSample (c, k)) << "channel " << c << " sample " << k;
        EXPECT_TRUE (std::isfinite (poisoned->outputRmsLevel[c].load()));
        EXPECT_EQ (poisoned->inputRmsLevel[c].load(), clean->inputRmsLevel[c].load());
        EXPECT_EQ (poisoned->outputPeakHold[c].load(), clean->outputPeakHold[c].load());
    }
    EXPECT_EQ (poisoned->compensateGainSum, clean->compensateGainSum);
    EXPECT_EQ (poisoned->loudnessInputSum, clean->loudnessInputSum);
    EXPECT_EQ (poisoned->loudnessOutputSum, clean->loudnessOutputSum);
}

//==============================================================================
TEST (ChunkMeters, SineReadsItsPeakAfterTheAveragingAndHoldsRise)
{
    for (bool doublePrecision : { false, true })
    {
        SCOPED_TRACE (doublePrecision ? "double" : "float");
        const double rate = 48000.0;
        TessivarProcessor processor;
        makeChainIdle (processor);
        setPlain (processor, "oversample", order2x);
        prepare (processor, rate, 480);
        int position = 0;
        // rate / 8: the samples hit the peak exactly.
        const auto loud = sine (rate, rate / 8.0, 0.5);
        if (doublePrecision)
            run<double> (processor, loud, 2.0, 480, position);
        else
            run<float> (processor, loud, 2.0, 480, position);

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR (processor.inputRmsLevel[c].load(), 0.5f, 0.5f * 0.005f);
            EXPECT_NEAR (processor.outputRmsLevel[c].load(), 0.5f, 0.5f * 0.005f);
            EXPECT_EQ (processor.inputPeakHold[c].load(), 0.5f);
            EXPECT_EQ (processor.outputPeakHold[c].load(), 0.5f);
        }
        // A quieter signal; once the loud one has left the latency delay the
        // editor reads and clears the holds, and the quieter one sets them.
        const auto quiet = sine (rate, rate / 8.0, 0.25);
        for (double seconds : { 0.01, 0.1 })
        {
            for (int c = 0; c < 2; ++c)
            {
                processor.inputPeakHold[c].store (0.0f);
                processor.outputPeakHold[c].store (0.0f);
            }
            if (doublePrecision)
                run<double> (processor, quiet, seconds, 480, position);
            else
                run<float> (processor, quiet, seconds, 480, position);
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (processor.inputPeakHold[c].load(), 0.25f);
            EXPECT_EQ (processor.outputPeakHold[c].load(), 0.25f);
        }
        run<float> (processor, loud, 0.01, 480, position);
        EXPECT_EQ (processor.inputPeakHold[0].load(), 0.5f) << "a hold only rises";
    }
}

TEST (ChunkMeters, RmsSettlesWithTheThreeHundredMillisecondTimeConstant)
{
    const double rate = 48000.0;
    TessivarProcessor processor;
    makeChainIdle (processor);
    setPlain (processor, "oversample", order1x);
    prepare (processor, rate, 480);
    int position = 0;
    // After one time constant the mean square has 1 - 1/e of its final value.
    // The first chunk leaves the construction-time bypass and is not metered.
    run<float> (processor, sine (rate, 1000.0, 1.0), 0.31, 480, position);
    EXPECT_NEAR (processor.inputRmsLevel[0].load(), std::sqrt (1.0 - std::exp (-1.0)), 0.01);
}
