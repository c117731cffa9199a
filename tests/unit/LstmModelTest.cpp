#include "models/LstmModel.h"
#include "models/LstmStateDictLoader.h"
#include "tests/unit/LstmTestDocuments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using namespace LstmTestDocuments;

template <int H>
std::unique_ptr<LstmModel<H>> loadModel (const TorchLstm& parameters)
{
    const auto text = toJson (parameters).dump();
    auto model = std::make_unique<LstmModel<H>>();
    float normFactor = 0.0f;
    bool residual = false;
    const bool loaded = LstmStateDictLoader::loadLstmModels<H> ({ text.data(), (int) text.size() }, *model, normFactor, residual);
    EXPECT_TRUE (loaded);
    return model;
}

/** All weights zero, dense weight of unit 0 at 1 and the four gate biases of
    unit 0 given per gate in the order i, f, g, o, split over the two bias
    vectors of the document. Only unit 0 then moves; the others see
    f = i = o = 0.5 and g = 0 and stay at zero. */
TorchLstm gateProbe (int hiddenSize, const float (&biasIh)[4], const float (&biasHh)[4])
{
    auto p = zeroLstm (hiddenSize);

    for (int gate = 0; gate < 4; ++gate)
    {
        p.biasIh[(size_t) (gate * hiddenSize)] = biasIh[gate];
        p.biasHh[(size_t) (gate * hiddenSize)] = biasHh[gate];
    }

    p.linearWeight[0] = 1.0f;
    return p;
}

template <typename Size>
class LstmModelTest : public ::testing::Test
{
};

template <int H>
struct HiddenSize
{
    static constexpr int value = H;
};

using HiddenSizes = ::testing::Types<HiddenSize<32>, HiddenSize<64>, HiddenSize<96>>;
TYPED_TEST_SUITE (LstmModelTest, HiddenSizes);

TYPED_TEST (LstmModelTest, GateProbesGiveClosedFormOutputsInDocumentGateOrder)
{
    constexpr int H = TypeParam::value;

    // sigmoid(20) = 1 - 2.1e-9 and sigmoid(-20) = 2.1e-9, so with the input gate
    // open and the forget gate shut, c = tanh(1) = 0.7615942 on every step and
    // h = tanh(c) = 0.6420150. With the gates swapped c only creeps up by
    // 1.6e-9 per step.
    struct Case
    {
        const char* name;
        float biasIh[4];
        float biasHh[4];
        float expected;
        float tolerance;
    };

    const Case cases[] = {
        { "input open, forget shut",            { 20, -20, 1, 20 },   { 0, 0, 0, 0 },    0.6420150f,  1e-6f },
        { "same biases split over ih and hh",   { 20, 0, 0, 20 },     { 0, -20, 1, 0 },  0.6420150f,  1e-6f },
        { "negative candidate",                 { 20, -20, -1, 20 },  { 0, 0, 0, 0 },    -0.6420150f, 1e-6f },
        { "input and forget swapped",           { -20, 20, 1, 20 },   { 0, 0, 0, 0 },    0.0f,        1e-6f },
        { "output gate shut",                   { 20, -20, 1, -20 },  { 0, 0, 0, 0 },    0.0f,        1e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto model = loadModel<H> (gateProbe (H, c.biasIh, c.biasHh));
        model->reset();

        for (int step = 0; step < 10; ++step)
        {
            EXPECT_NEAR (model->step (0, 0.3f, 0.7f), c.expected, c.tolerance) << "step " << step;
            const auto pair = model->stepPair ({ -0.5f, 0.9f }, 0.2f);
            EXPECT_NEAR (pair[0], c.expected, c.tolerance) << "pair step " << step;
            EXPECT_NEAR (pair[1], c.expected, c.tolerance) << "pair step " << step;
        }
    }
}

TYPED_TEST (LstmModelTest, InputWeightColumnsFollowTheInputOrder)
{
    constexpr int H = TypeParam::value;

    // Candidate of unit 0 driven by one input column at a time; the input and
    // output gates open and the forget gate shut, so y = tanh(tanh(0.5 * x)).
    struct Case
    {
        int column;
        float x0, x1, expected;
    };

    const float driven = std::tanh (std::tanh (0.5f));
    const Case cases[] = { { 0, 1.0f, 0.0f, driven }, { 0, 0.0f, 1.0f, 0.0f }, { 1, 0.0f, 1.0f, driven }, { 1, 1.0f, 0.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("column " + std::to_string (c.column) + ", inputs " + std::to_string (c.x0) + ", " + std::to_string (c.x1));
        auto p = gateProbe (H, { 20, -20, 0, 20 }, { 0, 0, 0, 0 });
        p.weightIh[(size_t) (2 * H)][(size_t) c.column] = 0.5f;
        auto model = loadModel<H> (p);
        model->reset();
        EXPECT_NEAR (model->step (0, c.x0, c.x1), c.expected, 1e-6f);
    }
}

TYPED_TEST (LstmModelTest, AgreesWithScalarReferenceOverTenThousandStepsForOneChannelAndAPair)
{
    constexpr int H = TypeParam::value;

    // Random networks at this scale settle (they forget their past), like the
    // trained ones, so rounding differences stay at the 1e-7 level for any
    // length of signal. Random recurrent weights with a strong forget bias
    // can turn chaotic instead; then even a float and a double reference
    // drift apart to order 1 within a few thousand steps, which says nothing
    // about the implementation.
    const auto parameters = randomLstm (H, 1234u + H);
    auto single = loadModel<H> (parameters);
    auto pair = loadModel<H> (parameters);
    single->reset();
    pair->reset();

    ScalarLstm reference (parameters), referenceLeft (parameters), referenceRight (parameters);

    std::mt19937 rng (99);
    std::uniform_real_distribution<float> signal (-1.5f, 1.5f);
    float conditioning = 0.5f;
    float worstSingle = 0.0f, worstPair = 0.0f;

    for (int i = 0; i < 10000; ++i)
    {
        // A conditioning value that wanders the way an automated knob does.
        conditioning = std::clamp (conditioning + 0.01f * signal (rng), 0.0f, 1.0f);
        const float x = signal (rng), left = signal (rng), right = signal (rng);

        worstSingle = std::max (worstSingle, std::abs (single->step (0, x, conditioning) - reference.step (x, conditioning)));

        const auto out = pair->stepPair ({ left, right }, conditioning);
        worstPair = std::max (worstPair, std::abs (out[0] - referenceLeft.step (left, conditioning)));
        worstPair = std::max (worstPair, std::abs (out[1] - referenceRight.step (right, conditioning)));
    }

    EXPECT_LT (worstSingle, 1e-5f);
    EXPECT_LT (worstPair, 1e-5f);
}

TYPED_TEST (LstmModelTest, WarmUpIsRepeatableAndRestoringTheWarmStateEqualsAWarmUp)
{
    constexpr int H = TypeParam::value;
    const auto parameters = randomLstm (H, 77u);
    auto model = loadModel<H> (parameters);
    auto twin = loadModel<H> (parameters);

    auto run = [] (LstmModel<H>& m, unsigned seed)
    {
        std::mt19937 r (seed);
        std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
        std::vector<float> out;
        for (int i = 0; i < 64; ++i)
        {
            const auto y = m.stepPair ({ signal (r), signal (r) }, 0.4f);
            out.push_back (y[0]);
            out.push_back (y[1]);
        }
        return out;
    };

    // The warm state is not the zero state: silence moves these networks.
    model->warmUp();
    const std::vector<float> warmHidden (model->getLayer().hidden (0), model->getLayer().hidden (0) + H);
    EXPECT_TRUE (std::any_of (warmHidden.begin(), warmHidden.end(), [] (float v) { return std::abs (v) > 1e-4f; }));

    const auto afterFirstWarmUp = run (*model, 1);
    model->warmUp();
    EXPECT_EQ (run (*model, 1), afterFirstWarmUp);

    // Restoring is a copy of the state 512 silent steps leave behind.
    run (*twin, 2);
    twin->restoreWarmState();
    EXPECT_EQ (run (*twin, 1), afterFirstWarmUp);

    model->reset();
    for (int c = 0; c < 2; ++c)
        for (int u = 0; u < H; ++u)
        {
            EXPECT_EQ (model->getLayer().hidden (c)[u], 0.0f);
            EXPECT_EQ (model->getLayer().cell (c)[u], 0.0f);
        }
}

// Copies of a model (one per plug-in instance) step one set of weights from
// states of their own; weights laid into a copy are the copy's alone.
TYPED_TEST (LstmModelTest, CopiesShareTheNetworkButNeitherStateNorNewWeights)
{
    constexpr int H = TypeParam::value;
    const auto original = loadModel<H> (randomLstm (H, 41u));
    const auto reference = loadModel<H> (randomLstm (H, 41u));
    auto copy = std::make_unique<LstmModel<H>> (*original);

    auto run = [] (LstmModel<H>& m, float conditioning)
    {
        std::vector<float> out;
        for (int i = 0; i < 48; ++i)
        {
            const auto y = m.stepPair ({ std::sin (0.2f * (float) i), std::cos (0.3f * (float) i) }, conditioning);
            out.insert (out.end(), y.begin(), y.end());
        }
        return out;
    };

    // Interleaved steps of the copy leave the original where it was.
    std::vector<float> interleaved;
    for (int i = 0; i < 48; ++i)
    {
        const auto y = original->stepPair ({ std::sin (0.2f * (float) i), std::cos (0.3f * (float) i) }, 0.3f);
        copy->stepPair ({ 0.9f, -0.9f }, 0.8f);
        interleaved.insert (interleaved.end(), y.begin(), y.end());
    }
    EXPECT_EQ (interleaved, run (*reference, 0.3f));

    const auto otherText = toJson (randomLstm (H, 42u)).dump();
    float normFactor = 0.0f;
    bool residual = false;
    ASSERT_TRUE (LstmStateDictLoader::loadLstmModels<H> ({ otherText.data(), (int) otherText.size() }, *copy,
                                                         normFactor, residual));
    original->restoreWarmState();
    reference->restoreWarmState();
    EXPECT_EQ (run (*original, 0.5f), run (*reference, 0.5f));
    EXPECT_EQ (run (*copy, 0.5f), run (*loadModel<H> (randomLstm (H, 42u)), 0.5f));
}

TYPED_TEST (LstmModelTest, ResetKeepsTheWeights)
{
    constexpr int H = TypeParam::value;
    auto model = loadModel<H> (randomLstm (H, 31u));

    auto run = [&]
    {
        model->reset();
        std::vector<float> out;
        for (int i = 0; i < 32; ++i)
            out.push_back (model->step (1, std::sin (0.1f * (float) i), 0.6f));
        return out;
    };

    const auto first = run();
    EXPECT_EQ (run(), first);
}

TYPED_TEST (LstmModelTest, ModelWithZeroWeightsOutputsItsDenseBias)
{
    constexpr int H = TypeParam::value;
    auto p = zeroLstm (H);
    p.linearBias = 0.25f;
    auto model = loadModel<H> (p);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (model->step (0, 0.8f, 0.1f), 0.25f);
}

TYPED_TEST (LstmModelTest, NonFiniteInputNeverLeavesTheOutputNonFinite)
{
    constexpr int H = TypeParam::value;
    const auto parameters = randomLstm (H, 8u);
    auto model = loadModel<H> (parameters);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float in0, in1;
    };

    const Case cases[] = { { "NaN sample", nan, 0.5f }, { "NaN conditioning", 0.3f, nan },
                           { "infinite sample", inf, 0.5f }, { "negative infinite sample", -inf, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        model->restoreWarmState();

        EXPECT_TRUE (std::isfinite (model->step (0, c.in0, c.in1)));
        const auto pair = model->stepPair ({ c.in0, c.in0 }, c.in1);
        EXPECT_TRUE (std::isfinite (pair[0]) && std::isfinite (pair[1]));

        for (int i = 0; i < 200; ++i)
        {
            const auto y = model->stepPair ({ std::sin (0.05f * (float) i), 0.3f }, 0.5f);
            ASSERT_TRUE (std::isfinite (y[0]) && std::isfinite (y[1])) << "step " << i;
        }
    }
}

TYPED_TEST (LstmModelTest, HugeFiniteInputsSaturateTheGatesWithoutBreakingTheModel)
{
    constexpr int H = TypeParam::value;

    // 3e38 * 10 and -3e38 * 10 overflow: the candidate's pre-activation is
    // infinite, the candidate saturates at 1 and the next step is normal again.
    auto p = gateProbe (H, { 20, -20, 1, 20 }, { 0, 0, 0, 0 });
    p.weightIh[(size_t) (2 * H)] = { 10.0f, 10.0f };
    auto model = loadModel<H> (p);

    EXPECT_TRUE (std::isfinite (model->step (0, 3e38f, -3e38f)));
    EXPECT_NEAR (model->step (0, 0.0f, 0.0f), 0.6420150f, 1e-6f);
}

TYPED_TEST (LstmModelTest, NaNRestartsOnlyItsOwnChannelFromTheWarmState)
{
    constexpr int H = TypeParam::value;
    const auto parameters = randomLstm (H, 9u);

    // A NaN from a host or a plug-in upstream can carry any payload; the
    // arithmetic must not turn one into a finite number.
    const float nanWithPayload = [] { const uint32_t bits = 0x7fc001ffu; float f; std::memcpy (&f, &bits, sizeof f); return f; }();
    const float nans[] = { std::numeric_limits<float>::quiet_NaN(), nanWithPayload, -nanWithPayload };

    for (const float nan : nans)
    {
        auto model = loadModel<H> (parameters);
        auto twin = loadModel<H> (parameters);

        for (int i = 0; i < 20; ++i)
        {
            model->stepPair ({ 0.1f * (float) i, -0.05f * (float) i }, 0.5f);
            twin->stepPair ({ 0.1f * (float) i, -0.05f * (float) i }, 0.5f);
        }

        // Channel 1 carries on as if nothing happened; channel 0 continues
        // exactly as a freshly warmed model does.
        const auto hit = model->stepPair ({ nan, 0.25f }, 0.5f);
        const auto clean = twin->stepPair ({ 0.0f, 0.25f }, 0.5f);
        EXPECT_EQ (hit[1], clean[1]);

        auto fresh = loadModel<H> (parameters);
        fresh->restoreWarmState();

        for (int i = 0; i < 50; ++i)
        {
            const float left = std::cos (0.2f * (float) i), right = std::sin (0.3f * (float) i);
            const auto y = model->stepPair ({ left, right }, 0.5f);
            EXPECT_EQ (y[0], fresh->step (0, left, 0.5f));
            EXPECT_EQ (y[1], twin->stepPair ({ 0.0f, right }, 0.5f)[1]);
        }
    }
}
}
