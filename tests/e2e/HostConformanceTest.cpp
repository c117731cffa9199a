// What a host and its validators check of any VST3 plug-in, through the
// built bundle: values read back after a restore, the program list, and
// values no parameter can hold.

#include "tests/e2e/BundleFixture.h"

#include <cmath>
#include <thread>

namespace
{
// The plug-in's own state block inside the hosted state, as XML text.
juce::String pluginStateText (const HeadlessHost& host)
{
    const auto xml = host.pluginStateXml();
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

std::vector<float> valuesAsTheHostReadsThem (const HeadlessHost& host)
{
    std::vector<float> values;
    for (auto* parameter : host.plugin()->getParameters())
        values.push_back (parameter->getValue());
    return values;
}

void setEveryParameter (HeadlessHost& host, const std::function<float()>& nextValue)
{
    for (auto* parameter : host.plugin()->getParameters())
        parameter->setValueNotifyingHost (nextValue());
    host.flushParameters();
}

std::unique_ptr<HeadlessHost> loadedHost()
{
    auto host = std::make_unique<HeadlessHost>();
    juce::String error;
    EXPECT_TRUE (host->load (builtBundle(), error)) << error;
    return host;
}
} // namespace

// A switch left at 0.77 by the host holds the same plain value as one at 1,
// and a restore of a state holding 1 must still leave the host reading 1.
TEST_F (BundleTest, RestoreGivesEveryParameterItsSavedValueWhateverTheHostLeftIt)
{
    juce::Random random (33);
    const auto randomValue = [&random] { return random.nextFloat(); };
    setEveryParameter (host, randomValue);
    const auto saved = host.saveState();

    // What the saved state stands for, as the host reads it from an instance
    // that had no values of its own set.
    auto reference = loadedHost();
    reference->restoreState (saved);
    const auto expected = valuesAsTheHostReadsThem (*reference);

    const std::function<float()> leftovers[] = { [] { return 0.77f; }, [] { return 0.23f; }, randomValue, randomValue };
    for (const auto& leftover : leftovers)
    {
        setEveryParameter (host, leftover);
        host.restoreState (saved);
        const auto restored = valuesAsTheHostReadsThem (host);
        ASSERT_EQ (restored.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR (restored[i], expected[i], 1.0e-6f) << host.plugin()->getParameters()[(int) i]->getName (64);
    }
}

TEST_F (BundleTest, TheOneProgramHasAName)
{
    const auto names = host.programNames();
    ASSERT_EQ (names.size(), 1) << names.joinIntoString (", ");
    EXPECT_EQ (names[0], "Default");
}

namespace
{
enum class Route
{
    controllerAndAudioThread, // the host's edit controller now, the processor with the next block
    audioThreadFirst          // set off the message thread: the processor hears it first
};

struct NonFiniteCase
{
    const char* name;
    float sent;
    // What a host sending a value the parameter can hold would have sent to
    // the same effect; NaN: nothing (the parameter keeps its value).
    float sameAs;
};

class NonFiniteHostValues : public BundleTest, public ::testing::WithParamInterface<std::tuple<NonFiniteCase, Route>>
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        twin = loadedHost();
        for (auto* h : { &host, twin.get() })
        {
            HeadlessHost::Settings settings;
            ASSERT_TRUE (h->prepare (settings));
            // A chain with work in every stage; the delay modulation off, as
            // its random source is seeded from the clock.
            for (const auto& [id, plain] : std::initializer_list<std::pair<const char*, float>> {
                     { "tubeBypass", 0 }, { "tubeDrive", 70 }, { "dryWet", 80 }, { "amplitudeLfo", 0 },
                     { "lowShelfBypass", 0 }, { "lowShelfGain", 3 }, { "hysteresis", 4 } })
                ASSERT_TRUE (h->setParameter (id, plain)) << id;
            h->flushParameters();
        }
    }

    static void send (HeadlessHost& h, float value, Route route)
    {
        const auto setAll = [&h, value]
        {
            for (auto* parameter : h.plugin()->getParameters())
                parameter->setValueNotifyingHost (value);
        };
        if (route == Route::controllerAndAudioThread)
            setAll();
        else
            std::thread (setAll).join();
    }

    static juce::AudioBuffer<float> render (HeadlessHost& h)
    {
        juce::AudioBuffer<float> buffer (2, 4096);
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, k, 0.4f * std::sin (0.031f * (float) k + (float) c));
        h.process (buffer);
        return buffer;
    }

    static void deliverEverything (HeadlessHost& h)
    {
        // The controller's share of values set off the message thread waits
        // for the host's 60 Hz dispatch; corrections follow on the message loop.
        for (int i = 0; i < 4; ++i)
            HeadlessHost::pumpMessages (25);
        h.flushParameters();
    }

    std::unique_ptr<HeadlessHost> twin;
};
} // namespace

TEST_P (NonFiniteHostValues, ChangeNothingButWhatTheNearestValueWould)
{
    const auto& [c, route] = GetParam();
    const bool keepsItsValue = std::isnan (c.sameAs);
    render (host);
    render (*twin);

    send (host, c.sent, route);
    if (! keepsItsValue)
        send (*twin, c.sameAs, route);

    if (keepsItsValue)
    {
        // Nothing changed, so the chain must sound exactly as its twin's.
        const auto heard = render (host);
        const auto expected = render (*twin);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < heard.getNumSamples(); ++k)
                ASSERT_EQ (heard.getSample (ch, k), expected.getSample (ch, k)) << "channel " << ch << " sample " << k;
    }
    else
    {
        // With every parameter at an end the delay modulation runs, and its
        // random source differs between instances: only the values are
        // compared, delivered to the processor by an empty block.
        host.flushParameters();
        twin->flushParameters();
    }

    deliverEverything (host);
    deliverEverything (*twin);

    const auto state = pluginStateText (host);
    ASSERT_TRUE (state.isNotEmpty());
    EXPECT_EQ (state, pluginStateText (*twin));
    const auto xml = juce::parseXML (state);
    ASSERT_NE (xml, nullptr);
    for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (std::isfinite (entry->getStringAttribute ("value").getDoubleValue())
                     && entry->getStringAttribute ("value").containsOnly ("-0123456789.e"))
            << entry->getStringAttribute ("id") << " = " << entry->getStringAttribute ("value");

    const auto& parameters = host.plugin()->getParameters();
    const auto& twinParameters = twin->plugin()->getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (64).toStdString());
        // The text a host shows for the value it sent, and for the one it holds.
        const auto wanted = twinParameters[i]->getCurrentValueAsText();
        EXPECT_EQ (parameters[i]->getText (c.sent, 64), wanted);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), wanted);
    }
}

INSTANTIATE_TEST_SUITE_P (
    FromTheHost, NonFiniteHostValues,
    ::testing::Combine (::testing::Values (NonFiniteCase { "NaN", std::numeric_limits<float>::quiet_NaN(),
                                                           std::numeric_limits<float>::quiet_NaN() },
                                           NonFiniteCase { "PlusInfinity", std::numeric_limits<float>::infinity(), 1.0f },
                                           NonFiniteCase { "MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f }),
                        ::testing::Values (Route::controllerAndAudioThread, Route::audioThreadFirst)),
    [] (const auto& info)
    {
        return std::string (std::get<0> (info.param).name)
               + (std::get<1> (info.param) == Route::controllerAndAudioThread ? "ThroughTheController" : "AudioThreadFirst");
    });
