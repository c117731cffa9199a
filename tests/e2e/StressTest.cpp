// Random host automation of every parameter while the bundle processes
// program material and noise, at every rate, block size, precision and bus
// layout a host may choose: whatever a user or an automation lane does, the
// mix bus gets finite, bounded audio with no denormals.
//
// The run is fixed by a seed and short enough for CI. For a longer local run:
//   TESSIVAR_STRESS_ROUNDS    rounds per rate (default 6, one per block size)
//   TESSIVAR_STRESS_SECONDS   audio per round (default 0.25)
//   TESSIVAR_STRESS_SEED      seed of the configurations and the automation

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/RenderChecks.h"
#include "tools/host/TestSignals.h"

#include <cstdlib>
#include <deque>
#include <vector>

namespace
{
int environmentInt (const char* name, int fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != 0 ? juce::String (text).getIntValue() : fallback;
}

double environmentDouble (const char* name, double fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != 0 ? juce::String (text).getDoubleValue() : fallback;
}

struct BusLayout
{
    int inputs, outputs;
};

constexpr double stressRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr BusLayout busLayouts[] = { { 1, 1 }, { 1, 2 }, { 2, 2 } };
// 0: the host changes the block size from block to block, up to 4096.
constexpr int blockSizes[] = { 1, 7, 64, 511, 4096, 0 };
constexpr int varyingBlockLimit = 4096;
constexpr int modelModeCount = 7;
constexpr int oversampleChoices = 3;

// What a host's automation lanes do: every few milliseconds of audio, one
// parameter jumps to a random value or starts a ramp to one; ramps move a
// step with every block, as a host interpolates automation per block.
class RandomAutomation
{
public:
    RandomAutomation (juce::AudioPluginInstance& plugin, juce::int64 seed) : random (seed)
    {
        for (auto* parameter : plugin.getParameters())
            parameters.push_back (parameter);
    }

    // Moves the automation on by one block of `numSamples` at `rate`.
    void advance (int numSamples, double rate)
    {
        for (auto it = ramps.begin(); it != ramps.end();)
        {
            it->position = juce::jmin (it->length, it->position + numSamples);
            const float t = (float) it->position / (float) it->length;
            it->parameter->setValueNotifyingHost (it->from + t * (it->to - it->from));
            it = it->position >= it->length ? ramps.erase (it) : it + 1;
        }

        samplesToNextEvent -= numSamples;
        while (samplesToNextEvent <= 0)
        {
            startEvent (rate);
            // About 200 events per second of audio, at irregular times.
            samplesToNextEvent += 1 + (int) (random.nextDouble() * 0.01 * rate);
        }
    }

private:
    struct Ramp
    {
        juce::AudioProcessorParameter* parameter;
        float from, to;
        int length, position;
    };

    void startEvent (double rate)
    {
        auto* parameter = parameters[(size_t) random.nextInt ((int) parameters.size())];
        // Switches have 2 steps and the largest choice 7; the rest move on a
        // fine grid.
        const int steps = parameter->getNumSteps();
        const bool continuous = steps > modelModeCount;
        if (continuous && random.nextFloat() < 0.4f && ramps.size() < 8)
        {
            // A fast ramp: 2 to 100 ms from the current value to any other.
            const int length = juce::jmax (1, (int) ((0.002 + 0.098 * random.nextDouble()) * rate));
            ramps.push_back ({ parameter, parameter->getValue(), random.nextFloat(), length, 0 });
            return;
        }
        float value = random.nextFloat();
        if (steps > 1 && ! continuous)
            value = (float) random.nextInt (steps) / (float) (steps - 1);
        parameter->setValueNotifyingHost (value);
    }

    juce::Random random;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<Ramp> ramps;
    int samplesToNextEvent = 0;
};

struct StressRound
{
    double rate;
    int blockSize;
    bool doublePrecision;
    BusLayout layout;
    bool noise;
    int modelMode;
    int oversample;

    juce::String describe() const
    {
        return juce::String (rate) + " Hz, block " + (blockSize > 0 ? juce::String (blockSize) : "varying") + ", "
               + (doublePrecision ? "double" : "float") + ", " + juce::String (layout.inputs) + " in "
               + juce::String (layout.outputs) + " out, " + (noise ? "noise" : "program") + ", model mode "
               + juce::String (modelMode) + ", oversample " + juce::String (oversample);
    }
};

// The rounds for one rate: the first six take each block size once, with the
// precision, layout, signal, model mode and oversampling order spread so that
// across the five rates every combination of rate and each of those occurs.
std::vector<StressRound> roundsFor (int rateIndex, int count, juce::Random& random)
{
    std::vector<StressRound> rounds;
    for (int r = 0; r < count; ++r)
    {
        StressRound round;
        round.rate = stressRates[rateIndex];
        if (r < (int) std::size (blockSizes))
        {
            round.blockSize = blockSizes[r];
            round.doublePrecision = ((r + rateIndex) % 2) == 1;
            round.layout = busLayouts[(r + rateIndex) % 3];
            round.noise = ((r / 2 + rateIndex) % 2) == 1;
            round.modelMode = (r + 6 * rateIndex) % modelModeCount;
            round.oversample = (r + rateIndex) % oversampleChoices;
        }
        else
        {
            round.blockSize = blockSizes[random.nextInt ((int) std::size (blockSizes))];
            round.doublePrecision = random.nextBool();
            round.layout = busLayouts[random.nextInt (3)];
            round.noise = random.nextBool();
            round.modelMode = random.nextInt (modelModeCount);
            round.oversample = random.nextInt (oversampleChoices);
        }
        rounds.push_back (round);
    }
    return rounds;
}

class StressAtRate : public BundleTest, public ::testing::WithParamInterface<int>
{
protected:
    // Plain value of a hosted trim parameter (-24..+24 dB).
    float trimDecibels (const char* id)
    {
        return -24.0f + 48.0f * host.findParameter (id)->getValue();
    }

    // +24 dBFS plus whatever positive gain the trims give right now: the
    // input trim, and the output trim (less the input trim in unity mode).
    double currentLimitDecibels()
    {
        const float in = trimDecibels ("inputTrim");
        float out = trimDecibels ("outputTrim");
        if (host.findParameter ("unityMode")->getValue() > 0.5f)
            out -= in;
        return 24.0 + juce::jmax (0.0f, in) + juce::jmax (0.0f, out);
    }

    template <typename Sample>
    void runRound (const StressRound& round, int numSamples, RandomAutomation& automation, juce::Random& random)
    {
        const int preparedBlock = round.blockSize > 0 ? round.blockSize : varyingBlockLimit;
        set ("modelMode", (float) round.modelMode / (float) (modelModeCount - 1));
        set ("oversample", (float) round.oversample / (float) (oversampleChoices - 1));
        prepare (round.rate, preparedBlock, round.layout.inputs, round.layout.outputs, round.doublePrecision);
        if (HasFatalFailure())
            return;

        // Material, then silence for the tails to decay through.
        const int tail = (int) (0.1 * round.rate);
        auto material = round.noise ? testsignals::whiteNoise (0.5f, numSamples, round.layout.inputs, random.nextInt64())
                                    : testsignals::programMaterial (round.rate, numSamples, round.layout.inputs);
        auto input = renderchecks::convertedCopy<Sample> (material);
        const int total = numSamples + tail;
        const int channels = juce::jmax (round.layout.inputs, round.layout.outputs);
        juce::AudioBuffer<Sample> block (channels, preparedBlock);

        // The limit follows the trims with a memory of 100 ms: a trim change
        // reaches the output through 5 ms smoothers, the latency and the
        // delay modulation, all far shorter.
        std::deque<std::pair<int, double>> recentLimits; // (end sample, limit in dB)
        const int limitMemory = (int) (0.1 * round.rate);
        double loudest = 0.0;
        for (int start = 0; start < total;)
        {
            const int length = juce::jmin (total - start,
                                           round.blockSize > 0 ? round.blockSize : 1 + random.nextInt (varyingBlockLimit));
            recentLimits.emplace_back (start, currentLimitDecibels());
            automation.advance (length, round.rate);

            juce::AudioBuffer<Sample> view (block.getArrayOfWritePointers(), channels, length);
            view.clear();
            for (int c = 0; c < round.layout.inputs; ++c)
                if (start < numSamples)
                    view.copyFrom (c, 0, input, c, start, juce::jmin (length, numSamples - start));
            host.processBlock (view);

            recentLimits.emplace_back (start + length, currentLimitDecibels());
            while (recentLimits.size() > 2 && recentLimits.front().first < start + length - limitMemory)
                recentLimits.pop_front();
            double limitDecibels = 0.0;
            for (const auto& recent : recentLimits)
                limitDecibels = juce::jmax (limitDecibels, recent.second);

            const auto bad = renderchecks::firstBadSample (view, round.layout.outputs,
                                                           renderchecks::decibelsToGain (limitDecibels));
            ASSERT_TRUE (bad.empty()) << round.describe() << ": at host sample " << start << ", " << bad;
            for (int c = 0; c < round.layout.outputs; ++c)
                loudest = juce::jmax (loudest, (double) view.getMagnitude (c, 0, length));
            start += length;
        }
        // Silence would pass every check above: the audio must get through.
        EXPECT_GT (loudest, 1.0e-3) << round.describe() << ": the output stayed silent";
    }
};
} // namespace

TEST_P (StressAtRate, RandomAutomationOfEveryParameterKeepsTheOutputFiniteBoundedAndFreeOfDenormals)
{
    const int rateIndex = GetParam();
    const auto seed = (juce::int64) environmentInt ("TESSIVAR_STRESS_SEED", 1307) * 31 + rateIndex;
    const int roundCount = juce::jmax (1, environmentInt ("TESSIVAR_STRESS_ROUNDS", (int) std::size (blockSizes)));
    const double seconds = juce::jmax (0.01, environmentDouble ("TESSIVAR_STRESS_SECONDS", 0.25));

    juce::Random random (seed);
    RandomAutomation automation (*host.plugin(), seed);
    for (const auto& round : roundsFor (rateIndex, roundCount, random))
    {
        const int numSamples = (int) (seconds * round.rate);
        if (round.doublePrecision)
            runRound<double> (round, numSamples, automation, random);
        else
            runRound<float> (round, numSamples, automation, random);
        if (HasFatalFailure())
            return;
        // Measurement results and latency changes travel through the
        // message thread between rounds, as they would in a host.
        HeadlessHost::pumpMessages (5);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryRate, StressAtRate, ::testing::Range (0, (int) std::size (stressRates)),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::to_string ((int) stressRates[info.param]) + "Hz"; });
