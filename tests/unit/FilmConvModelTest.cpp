// Inference of the FiLM dilated-convolution banks: taps and dilations, the
// receptive field, block-size independence, agreement with a direct scalar
// loop, conditioning, and the bank's per-stage and per-channel bookkeeping.

#include "tests/unit/FilmTestDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Declared but never defined, so only the partial specialization below resolves: a bank type that
// is not a FilmModelBank<Layers, Channels> fails to compile wherever NetworkOf is used with it.
template <typename Bank>
struct FilmVariantShape;

template <int Layers, int Channels>
struct FilmVariantShape<FilmModelBank<Layers, Channels>>
{
    using Network = FilmTestNetwork<Layers, Channels>;
};

// Gives typed tests the FilmTestNetwork with the same layer and channel counts as TypeParam, so a
// generated document always fits the bank it is loaded into.
template <typename Bank>
using NetworkOf = typename FilmVariantShape<Bank>::Network;

// Banks are a few megabytes of models: keep them off the test's stack.
template <typename Bank>
std::unique_ptr<Bank> makeTubeBank (const NetworkOf<Bank>& network, int preparedFrames)
{
    auto bank = std::make_unique<Bank>();
    const auto text = network.toText();
    // EXPECT_TRUE only records the failure and the bank is returned anyway, so a refused document
    // also shows up as wrong outputs in the caller's checks.
    EXPECT_TRUE (loadFilmTube (*bank, filmText (text)));
    // processTube cuts longer blocks to this size (see BlockIsCutToThePreparedSize below), so
    // callers prepare at least their largest block.
    bank->prepare (preparedFrames);
    return bank;
}

std::vector<float> testSignal (int frames, uint32_t seed)
{
    // Seeded from the argument, so the same seed always gives the same signal and runs on separate
    // banks can be compared exactly.
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> signal (static_cast<size_t> (frames), 0.0f);

    // Two sines of amplitude 0.5 and 0.3 plus Gaussian noise with standard deviation 0.1.
    for (int t = 0; t < frames; ++t)
        signal[size_t (t)] = 0.5f * std::sin (0.013f * float (t)) + 0.3f * std::sin (0.31f * float (t)) + noise (rng);

    return signal;
}

// Runs the tube stage of one channel over the signal in blocks of the given
// sizes (cycled), and returns the head outputs.
template <typename Bank>
std::vector<float> runTube (Bank& bank, const std::vector<float>& signal, const std::vector<int>& blockSizes,
                            float gain, float conditioning)
{
    std::vector<float> out;
    out.reserve (signal.size());
    size_t next = 0;

    for (int start = 0; start < int (signal.size());)
    {
        // Block sizes are used in turn and the last block is cut to what is left: 3000 frames in
        // blocks of { 333 } give nine blocks of 333 and a final block of 3.
        const int count = std::min (blockSizes[next++ % blockSizes.size()], int (signal.size()) - start);
        // One pointer, and processTube is told there is one channel, so only channel 0 is run.
        const float* channels[] = { signal.data() + start };
        bank.processTube (channels, count, 1, gain, conditioning);
        // Stage 0 is the tube stage. Only the first count values are copied, because the output
        // vector can be longer than the block it was last run with.
        out.insert (out.end(), bank.modelOutput[0][0].begin(), bank.modelOutput[0][0].begin() + count);
        start += count;
    }

    return out;
}

// Compares only the common prefix, so a length mismatch is not caught here; callers that care
// check sizes separately.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

//==============================================================================
TEST (FilmTapProbe, ImpulseReachesHeadThroughCurrentTapOfLayerZeroAndOldestTapOfLayerOne)
{
    // 10 x 8 model of zeros but for the FiLM scale biases, conv0's current tap
    // and conv1's oldest tap of channel 0, and the head's first weight.
    auto probe = FilmTestNetwork<10, 8>::zeros();

    // Each layer holds 2 x 8 FiLM entries, and the first 8 are the scales. Setting their biases to
    // 1, with the FiLM weights left at zero, gives scale 1 and shift 0 at any conditioning.
    for (int l = 0; l < 10; ++l)
        for (int o = 0; o < 8; ++o)
            probe.filmBias[size_t (16 * l + o)] = 1.0f;

    // Indexed as [layer][output][input][tap]. Tap 2 is the current frame and tap 0 the oldest.
    probe.conv[0][0][0][2] = 1.0f;
    probe.conv[1][0][0][0] = 1.0f;
    probe.headWeight[0] = 1.0f;

    // Blocks of 64 frames match the prepared size, so none of the 3000 frames is dropped.
    auto bank = makeTubeBank<FilmHybridMinusBank> (probe, 64);
    std::vector<float> impulse (3000, 0.0f);
    impulse[0] = 1.0f;
    const auto out = runTube (*bank, impulse, { 64 }, 1.0f, 0.0f);

    // Frame 0: tanh(1) from layer 0; the residual copies in the deeper layers
    // never reach the head. Frame 4: layer 1 reads layer 0's frame 0 through
    // its oldest tap, 2 x dilation 2 frames back: tanh(tanh(1)).
    for (size_t t = 0; t < out.size(); ++t)
    {
        // 0.7615942 is tanh(1) and 0.6420150 is tanh(tanh(1)). Any other value at any frame would
        // mean another path reaches the head.
        const float expected = t == 0 ? 0.7615942f : t == 4 ? 0.6420150f : 0.0f;
        ASSERT_NEAR (out[t], expected, 1e-6f) << "frame " << t;
    }
}

//==============================================================================
template <typename Bank>
class FilmVariantTest : public ::testing::Test
{
};

using FilmVariants = ::testing::Types<FilmHybridBank, FilmHybridPlusBank, FilmHybridMinusBank>;
// Each TYPED_TEST below runs once for each of the three bank types.
TYPED_TEST_SUITE (FilmVariantTest, FilmVariants);

TYPED_TEST (FilmVariantTest, ImpulseReachesExactlyTheReceptiveField)
{
    using Bank = TypeParam;
    using Model = typename Bank::Model;
    // Checked at compile time: 2046 frames for the 10-layer variants and 4092 for the 20-layer
    // one.
    constexpr int field = Model::receptiveField();
    static_assert (field == (Model::numLayers == 20 ? 4092 : 2046));

    // Every layer passes channel 0 through its oldest tap only: the impulse
    // arrives at the head exactly field frames later, through one tanh per layer.
    auto chain = NetworkOf<Bank>::zeros();
    for (int l = 0; l < Model::numLayers; ++l)
    {
        // Only the oldest tap of output 0 from input 0 is set, so each layer delays channel 0 by
        // its whole span and the delays add up to the receptive field.
        chain.conv[size_t (l)][0][0][0] = 1.0f;
        for (int o = 0; o < Model::numChannels; ++o)
            chain.filmBias[size_t (2 * Model::numChannels * l + o)] = 1.0f;
    }
    chain.headWeight[0] = 1.0f;

    // The 300 extra frames after the field must all stay exactly zero.
    std::vector<float> impulse (size_t (field + 300), 0.0f);
    impulse[0] = 1.0f;
    // The temporary bank is destroyed at the end of this statement, after runTube has returned its
    // output.
    const auto out = runTube (*makeTubeBank<Bank> (chain, 512), impulse, { 512 }, 1.0f, 0.0f);

    // Nested tanh computed in double, one per layer. The tolerance of 1e-5 covers the float stack.
    double expected = 1.0;
    for (int l = 0; l < Model::numLayers; ++l)
        expected = std::tanh (expected);

    EXPECT_NEAR (out[size_t (field)], expected, 1e-5);
    for (size_t t = size_t (field + 1); t < out.size(); ++t)
        ASSERT_EQ (out[t], 0.0f) << "frame " << t;
}

TYPED_TEST (FilmVariantTest, ImpulseNoLongerMattersAfterTheReceptiveField)
{
    using Bank = TypeParam;
    constexpr int field = Bank::Model::receptiveField();
    const auto network = NetworkOf<Bank>::random (11);
    const std::vector<float> silence (size_t (field + 600), 0.0f);
    // The baseline: the same network at the same conditioning with no spike at all.
    const auto quiet = runTube (*makeTubeBank<Bank> (network, 512), silence, { 512 }, 1.0f, 0.4f);

    // A NaN sample must leave the histories as cleanly as a finite one does.
    for (const float spike : { 1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE (spike);
        auto input = silence;
        // The spike is placed at frame 100, so the first 100 frames of both runs see the same
        // silence.
        input[100] = spike;
        const auto out = runTube (*makeTubeBank<Bank> (network, 512), input, { 512 }, 1.0f, 0.4f);

        EXPECT_NE (out[100], quiet[100]) << "the spike reaches the output at once";
        // From 100 + field + 1 on, the spike has left every history, so the output must be within
        // four float ulps of the silent run.
        for (size_t t = size_t (100 + field + 1); t < out.size(); ++t)
            ASSERT_FLOAT_EQ (out[t], quiet[t]) << "frame " << t;
    }
}

TYPED_TEST (FilmVariantTest, AnySplitIntoBlocksGivesTheOutputOfOneBlock)
{
    using Bank = TypeParam;
    const auto network = NetworkOf<Bank>::random (23);
    const auto signal = testSignal (9000, 5);
    // The reference: all 9000 frames in one block, on a bank prepared for 9000.
    const auto whole = runTube (*makeTubeBank<Bank> (network, 9000), signal, { 9000 }, 1.0f, 0.6f);

    // A fixed seed gives the same 40 sizes, each between 1 and 4096, on every run.
    std::mt19937 rng (3);
    std::vector<int> randomSizes;
    for (int i = 0; i < 40; ++i)
        randomSizes.push_back (std::uniform_int_distribution<int> (1, 4096) (rng));

    const std::vector<std::vector<int>> splits = {
        { 1 },                  // single frames, the head's dot-product path
        { 4096 },               // the largest block
        { 255, 256, 257 },      // around the internal sub-block size
        { 1, 4096, 3, 1023 },   // blocks shorter than the longest history next to long ones
        randomSizes,
    };

    for (const auto& sizes : splits)
    {
        // Prepared for 4096, the largest size any split uses, so no block is cut.
        const auto split = runTube (*makeTubeBank<Bank> (network, 4096), signal, sizes, 1.0f, 0.6f);
        ASSERT_EQ (split.size(), whole.size());
        // Every split must stay within 1e-6 of the single block; bit equality is not required.
        EXPECT_LE (largestDifference (split, whole), 1e-6f) << "first block size " << sizes.front();
    }
}

TYPED_TEST (FilmVariantTest, AgreesWithDirectLoopOverLayersTapsAndChannels)
{
    using Bank = TypeParam;
    // The second argument sets the network's norm factor, read back as network.normFactor below.
    const auto network = NetworkOf<Bank>::random (42, 1.3460643f);
    const float gain = 1.2589254f, conditioning = 0.35f;
    const auto signal = testSignal (5000, 9);

    std::vector<float> scaled (signal.size());
    for (size_t t = 0; t < signal.size(); ++t)
        scaled[t] = signal[t] / (gain * network.normFactor);

    const auto expected = network.reference (scaled, conditioning);
    // Block sizes 300, 1024 and 77 are used in turn, none above the prepared 1024, so the run goes
    // through uneven block boundaries.
    const auto actual = runTube (*makeTubeBank<Bank> (network, 1024), signal, { 300, 1024, 77 }, gain, conditioning);

    EXPECT_LE (largestDifference (actual, expected), 1e-5f);
}

TYPED_TEST (FilmVariantTest, DoubleInputGivesTheFloatResult)
{
    using Bank = TypeParam;
    const auto network = NetworkOf<Bank>::random (8);
    const auto signal = testSignal (700, 2);
    // The same samples widened to double. The bank must give exactly the float result.
    const std::vector<double> wide (signal.begin(), signal.end());

    auto floatBank = makeTubeBank<Bank> (network, 700);
    auto doubleBank = makeTubeBank<Bank> (network, 700);
    const float* floatChannels[] = { signal.data() };
    const double* doubleChannels[] = { wide.data() };
    floatBank->processTube (floatChannels, 700, 1, 1.0f, 0.5f);
    doubleBank->processTube (doubleChannels, 700, 1, 1.0f, 0.5f);

    // The whole output vectors are compared exactly, not within a tolerance.
    EXPECT_EQ (floatBank->modelOutput[0][0], doubleBank->modelOutput[0][0]);
}

//==============================================================================
TEST (FilmConditioning, ScaleIsOneAndShiftZeroBeforeTheFirstCall)
{
    auto model = std::make_unique<FilmConvModel<10, 8>>();

    for (int l = 0; l < 10; ++l)
    {
        // Before setFilmGenerator or setConditioning, every layer runs with scale 1 and shift 0.
        EXPECT_TRUE ((model->filmScaleOf (l) == 1.0f).all());
        EXPECT_TRUE ((model->filmShiftOf (l) == 0.0f).all());
    }
}

TEST (FilmConditioning, ScaleAndShiftComeFromTheGeneratorLayerByLayer)
{
    using Model = FilmConvModel<20, 24>;
    auto model = std::make_unique<Model>();
    Model::FilmVector weight, bias;

    for (int k = 0; k < Model::filmSize; ++k)
    {
        // The weights repeat every 97 entries while the layer blocks are 48 long, so neighbouring
        // layers get different values.
        weight[k] = 0.01f * float (k % 97) - 0.4f;
        bias[k] = 1.0f - 0.002f * float (k);
    }

    model->setFilmGenerator (weight, bias);

    for (const float c : { 0.0f, 0.25f, 1.0f })
    {
        // Each conditioning value recomputes every scale and shift as c x weight + bias.
        model->setConditioning (c);

        for (int l = 0; l < 20; ++l)
            for (int o = 0; o < 24; ++o)
            {
                // Per layer, 2 x 24 entries: 24 scales, then 24 shifts. For example, layer 1,
                // output 2 reads scale entry 50 and shift entry 74.
                const int scale = 48 * l + o, shift = scale + 24;
                EXPECT_FLOAT_EQ (model->filmScaleOf (l)[o], c * weight[scale] + bias[scale]);
                EXPECT_FLOAT_EQ (model->filmShiftOf (l)[o], c * weight[shift] + bias[shift]);
            }
    }
}

//==============================================================================
TEST (FilmBank, TransformerPatternsKeepSeparateHistoriesAcrossSwitches)
{
    // Two networks of the same shape with different norm factors, so pattern B's norm factor
    // changes its output.
    const auto a = FilmTestNetwork<10, 16>::random (1, 1.022135f);
    const auto b = FilmTestNetwork<10, 16>::random (2, 1.3460643f);
    const auto textA = a.toText(), textB = b.toText();
    const auto signal = testSignal (2400, 4);

    // Each call gives a fresh bank with A and B loaded into the transformer stage and prepared for
    // 400-frame chunks.
    auto makeBank = [&]
    {
        auto bank = std::make_unique<FilmHybridBank>();
        EXPECT_TRUE (loadFilmTransformer (*bank, filmText (textA), filmText (textB)));
        bank->prepare (400);
        return bank;
    };

    // Pattern A alone over the even chunks, in one continuous run...
    auto onlyA = makeBank();
    std::vector<float> aInput, aOutput;
    // Chunks 0, 2 and 4 of the signal, joined: the input pattern A sees in both runs.
    for (int chunk = 0; chunk < 6; chunk += 2)
        aInput.insert (aInput.end(), signal.begin() + chunk * 400, signal.begin() + (chunk + 1) * 400);

    for (int chunk = 0; chunk < 3; ++chunk)
    {
        const float* channels[] = { aInput.data() + chunk * 400 };
        // The last argument false picks pattern A. Stage 1 holds the transformer outputs.
        onlyA->processTransformer (channels, 400, 1, 1.0f, 0.7f, false);
        aOutput.insert (aOutput.end(), onlyA->modelOutput[1][0].begin(), onlyA->modelOutput[1][0].end());
    }

    // ...equals pattern A's chunks when B runs in between: A continues where it stopped.
    auto switching = makeBank();
    for (int chunk = 0; chunk < 6; ++chunk)
    {
        const bool patternB = chunk % 2 == 1;
        // Odd chunks feed B with the signal's own odd chunks, and even chunks feed A the next 400
        // frames of aInput, so A's input matches the run above.
        const float* channels[] = { (patternB ? signal.data() + chunk * 400 : aInput.data() + (chunk / 2) * 400) };
        switching->processTransformer (channels, 400, 1, 1.0f, 0.7f, patternB);

        if (patternB)
            continue;

        for (int i = 0; i < 400; ++i)
            ASSERT_FLOAT_EQ (switching->modelOutput[1][0][size_t (i)], aOutput[size_t ((chunk / 2) * 400 + i)]);
    }

    // The B document's head and norm factor are in use: B differs from A on the same input.
    const float* channels[] = { signal.data() };
    switching->processTransformer (channels, 400, 1, 1.0f, 0.7f, true);
    const auto outB = switching->modelOutput[1][0];
    switching->processTransformer (channels, 400, 1, 1.0f, 0.7f, false);
    // The same 400 frames through both patterns must differ by more than 1e-3 somewhere.
    EXPECT_GT (largestDifference (outB, switching->modelOutput[1][0]), 1e-3f);
}

TEST (FilmBank, MonoBlockRunsChannelZeroOnlyAndLeavesChannelOneUntouched)
{
    auto bank = makeTubeBank<FilmHybridMinusBank> (FilmTestNetwork<10, 8>::random (5), 256);
    const auto left = testSignal (256, 1), right = testSignal (256, 2);
    const float* stereo[] = { left.data(), right.data() };
    // Both channels are run once, so each has its own history and output.
    bank->processTube (stereo, 256, 2, 1.0f, 0.5f);
    const auto rightBefore = bank->modelOutput[0][1];
    const auto leftBefore = bank->modelOutput[0][0];

    // The same pointers again, but with one channel: channel 1 must not be run.
    bank->processTube (stereo, 256, 1, 1.0f, 0.5f);

    EXPECT_EQ (bank->modelOutput[0][1], rightBefore);
    // Channel 0 now continues from the first block's history, so the same input gives a different
    // output.
    EXPECT_NE (bank->modelOutput[0][0], leftBefore) << "channel 0 continued from its history";
    // all_of also passes on an empty vector, so this checks only that no transformer output became
    // non-zero.
    EXPECT_TRUE (std::all_of (bank->modelOutput[1][0].begin(), bank->modelOutput[1][0].end(), [] (float v) { return v == 0.0f; }))
        << "the transformer outputs are not touched by the tube stage";
}

TEST (FilmBank, ResetClearsOnlyTheHistories)
{
    const auto network = FilmTestNetwork<10, 8>::random (6, 0.7943282f);
    const auto signal = testSignal (1500, 3);
    auto fresh = makeTubeBank<FilmHybridMinusBank> (network, 512);
    const auto expected = runTube (*fresh, signal, { 512 }, 1.0f, 0.2f);

    auto used = makeTubeBank<FilmHybridMinusBank> (network, 512);
    // Another signal, a block size of 333 and conditioning 0.9 leave histories that would change
    // the next output.
    runTube (*used, testSignal (3000, 8), { 333 }, 1.0f, 0.9f);
    used->reset();

    // reset keeps the loaded flag and the norm factor, and the weights too, shown by the exact
    // match below.
    EXPECT_TRUE (used->tubeLoaded);
    EXPECT_FLOAT_EQ (used->tubeNormFactor, 0.7943282f);
    EXPECT_EQ (runTube (*used, signal, { 512 }, 1.0f, 0.2f), expected);
}

// Started at rest, a bank answers as one that heard silence at the same
// conditioning for longer than its receptive field: the resting state is the
// stack's own, not an approximation of it. Whatever it ran before.
template <typename Bank>
void expectStartAtRestEqualsSettledSilence (uint32_t seed)
{
    const auto network = NetworkOf<Bank>::random (seed);
    const int receptiveField = Bank::Model::receptiveField();
    const auto signal = testSignal (3000, seed + 1);
    for (float conditioning : { 0.0f, 0.35f, 1.0f })
    {
        SCOPED_TRACE ("conditioning " + std::to_string (conditioning));
        auto settled = makeTubeBank<Bank> (network, 512);
        // More silence than the receptive field, at the conditioning under test, so every history
        // holds the settled silent state.
        runTube (*settled, std::vector<float> (size_t (receptiveField + 700), 0.0f), { 512 }, 1.0f, conditioning);
        const auto expected = runTube (*settled, signal, { 512 }, 1.0f, conditioning);

        auto restarted = makeTubeBank<Bank> (network, 512);
        runTube (*restarted, testSignal (5000, seed + 2), { 333 }, 1.0f, 0.9f);
        // Called after the other signal and conditioning 0.9, so it must discard both.
        restarted->startAtRest();
        const auto silence = runTube (*restarted, std::vector<float> (600, 0.0f), { 512 }, 1.0f, conditioning);
        for (float y : silence)
            ASSERT_NEAR (y, restarted->restOutput[0], 1e-7f) << "silence after the restart is the resting output";
        EXPECT_LE (largestDifference (runTube (*restarted, signal, { 512 }, 1.0f, conditioning), expected), 1e-6f);
    }
}

TEST (FilmBank, StartedAtRestItAnswersAsAfterAReceptiveFieldOfSilence)
{
    // Only the minus and plus banks are run here, each with its own seed.
    expectStartAtRestEqualsSettledSilence<FilmHybridMinusBank> (21);
    expectStartAtRestEqualsSettledSilence<FilmHybridPlusBank> (22);
}

TEST (FilmBank, BlockIsCutToThePreparedSizeAndAnUnpreparedBankRunsNothing)
{
    const auto network = FilmTestNetwork<10, 8>::random (7);
    const auto signal = testSignal (100, 1);
    const float* channels[] = { signal.data() };

    auto unprepared = std::make_unique<FilmHybridMinusBank>();
    unprepared->processTube (channels, 100, 1, 1.0f, 0.5f);
    // Never prepared, the bank reports 0 prepared frames, and the processTube call above leaves
    // its output empty.
    EXPECT_EQ (unprepared->preparedFrames(), 0);
    EXPECT_TRUE (unprepared->modelOutput[0][0].empty());

    auto small = makeTubeBank<FilmHybridMinusBank> (network, 64);
    small->processTube (channels, 100, 1, 1.0f, 0.5f);
    // 100 frames on a bank prepared for 64: only 64 outputs are produced.
    ASSERT_EQ (small->modelOutput[0][0].size(), 64u);

    auto large = makeTubeBank<FilmHybridMinusBank> (network, 128);
    large->processTube (channels, 100, 1, 1.0f, 0.5f);
    // Those 64 frames equal the first 64 of a bank that ran all 100 frames, so the block is cut
    // and not rescaled.
    EXPECT_TRUE (std::equal (small->modelOutput[0][0].begin(), small->modelOutput[0][0].end(), large->modelOutput[0][0].begin()));
}

// Banks of several instances run one loaded set of weights, each with its own
// histories and conditioning. Neither running a sharing bank nor loading
// other weights into it may change what the loaded bank computes.
TEST (FilmBank, BanksSharingWeightsRunThemWithHistoriesOfTheirOwn)
{
    const auto signal = testSignal (1500, 9);
    const auto first = FilmTestNetwork<10, 8>::random (5).toText();
    const auto other = FilmTestNetwork<10, 8>::random (6).toText();

    // Seed 5 again, so loaded holds the same weights as the document text first.
    const auto loaded = makeTubeBank<FilmHybridMinusBank> (FilmTestNetwork<10, 8>::random (5), 300);
    const auto alone = runTube (*loaded, signal, { 300 }, 1.0f, 0.4f);

    auto sharing = std::make_unique<FilmHybridMinusBank>();
    // The sharing bank gets no weights of its own. It is prepared after sharing, like a loaded
    // bank.
    sharing->shareWeightsOf (*loaded);
    sharing->prepare (300);
    // Clears the histories from the run just above, so loaded starts again from rest in the
    // side-by-side run.
    loaded->reset();

    // Side by side, block by block, at another conditioning each: the same
    // results as each alone.
    auto sharingAlone = std::make_unique<FilmHybridMinusBank>();
    // An independent bank loaded from the same document is the expected result for the sharing
    // bank at conditioning 0.9.
    EXPECT_TRUE (loadFilmTube (*sharingAlone, filmText (first)));
    sharingAlone->prepare (300);
    const auto sharingExpected = runTube (*sharingAlone, signal, { 300 }, 1.0f, 0.9f);
    std::vector<float> fromLoaded, fromSharing;
    for (int start = 0; start < 1500; start += 300)
    {
        const float* channels[] = { signal.data() + start };
        loaded->processTube (channels, 300, 1, 1.0f, 0.4f);
        sharing->processTube (channels, 300, 1, 1.0f, 0.9f);
        fromLoaded.insert (fromLoaded.end(), loaded->modelOutput[0][0].begin(), loaded->modelOutput[0][0].begin() + 300);
        fromSharing.insert (fromSharing.end(), sharing->modelOutput[0][0].begin(), sharing->modelOutput[0][0].begin() + 300);
    }
    // Exact equality: running the sharing bank between loaded's blocks changed nothing in loaded's
    // results.
    EXPECT_EQ (fromLoaded, alone);
    EXPECT_EQ (fromSharing, sharingExpected);
    EXPECT_TRUE (sharing->tubeLoaded);
    EXPECT_EQ (sharing->tubeNormFactor, loaded->tubeNormFactor);

    // Other weights laid into the sharing bank are its own.
    EXPECT_TRUE (loadFilmTube (*sharing, filmText (other)));
    loaded->reset();
    EXPECT_EQ (runTube (*loaded, signal, { 300 }, 1.0f, 0.4f), alone);
}
