/*
 * Checks that a parameter rejects a NaN, holds only finite values snapped to its grid, and reports
 * the value it holds through its text, the raw value read by processing, and both kinds of
 * listener. Each case uses a fresh processor, puts the parameter on a grid value near the middle,
 * sends one value, and compares what is held.
 */
#include <gtest/gtest.h>

#include "processor/TessivarProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// The last value each kind of listener heard: one on the parameter, as the
// editor's attachments are, and one on the processor, as the host is.
struct LastHeard : juce::AudioProcessorParameter::Listener, juce::AudioProcessorListener
{
    void parameterValueChanged (int, float v) override { byParameterListener = v; }
    void parameterGestureChanged (int, bool) override {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float v) override { byHost = v; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Both fields start at -1, the value kept until a callback arrives.
    float byParameterListener = -1.0f, byHost = -1.0f;
};

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (FiniteValueParameter, HoldsOnlyFiniteValuesOnItsGridAndSaysWhichItHolds)
{
    struct Case
    {
        const char* id;
        float sent;
        float held; // NaN: the value before
    };
    // Infinities clamp to 1 and 0, and 7.5 clamps to 1. 0.3333 snaps to 0.333, bypass rounds to 0
    // or 1, and modelMode 0.6 lands on 4/6, a grid of seven values.
    const Case cases[] = {
        { "tubeDrive", notANumber, notANumber }, { "tubeDrive", infinity, 1.0f },   { "tubeDrive", -infinity, 0.0f },
        { "tubeDrive", 0.3333f, 0.333f },        { "tubeBypass", notANumber, notANumber }, { "tubeBypass", 0.77f, 1.0f },
        { "tubeBypass", 0.23f, 0.0f },           { "tubeBypass", infinity, 1.0f },  { "modelMode", notANumber, notANumber },
        { "modelMode", 0.6f, 4.0f / 6.0f },      { "modelMode", -infinity, 0.0f },  { "modelMode", 7.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.sent));
        TessivarProcessor processor;
        auto* parameter = processor.apvts.getParameter (c.id);
        // Sending 0.5 through convertFrom0to1 and back gives a start value that already lies on
        // the grid.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (parameter->convertFrom0to1 (0.5f)));
        const auto before = parameter->getValue();
        const auto rawBefore = processor.apvts.getRawParameterValue (c.id)->load();

        LastHeard heard;
        parameter->addListener (&heard);
        processor.addListener (&heard);
        parameter->setValueNotifyingHost (c.sent);
        // A NaN in the case table stands for keeping the value from before.
        const float held = std::isnan (c.held) ? before : c.held;

        EXPECT_NEAR (parameter->getValue(), held, 1.0e-6f);
        // The text shown for the sent value must match the text of the held value, so the display
        // never names a value the parameter does not hold.
        EXPECT_EQ (parameter->getText (c.sent, 64), parameter->getCurrentValueAsText());
        const auto raw = processor.apvts.getRawParameterValue (c.id)->load();
        EXPECT_TRUE (std::isfinite (raw));
        if (std::isnan (c.held))
        {
            // A rejected NaN leaves the raw value read by processing exactly as it was.
            EXPECT_EQ (raw, rawBefore);
        }
        // Whoever heard a value that is not a number hears the one held right
        // after, the host once the message loop has run.
        if (! std::isfinite (c.sent))
        {
            EXPECT_NEAR (heard.byParameterListener, held, 1.0e-6f);
            // The host's notification arrives through the message loop, so the loop runs for up to
            // 20 ms before byHost is read.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            EXPECT_NEAR (heard.byHost, held, 1.0e-6f);
        }
        // Both listeners are removed before heard and processor go out of scope at the end of the
        // iteration.
        processor.removeListener (&heard);
        parameter->removeListener (&heard);
    }
}
