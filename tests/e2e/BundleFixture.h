#pragma once

// Loads the freshly built VST3 bundle through JUCE's VST3 hosting, as a DAW
// does, for tests that must see the plug-in as hosts see it.

#include <gtest/gtest.h>

#include "tools/host/HeadlessHost.h"
#include "tools/host/ScreenGrab.h"

#include <cstdlib>

inline juce::File builtBundle()
{
    return juce::File (TESSIVAR_VST3_BUNDLE);
}

class BundleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (host.load (builtBundle(), error)) << error;
    }

    void prepare (double rate, int block, int in = 2, int out = 2, bool doublePrecision = false)
    {
        HeadlessHost::Settings settings;
        settings.sampleRate = rate;
        settings.blockSize = block;
        settings.inputChannels = in;
        settings.outputChannels = out;
        settings.doublePrecision = doublePrecision;
        ASSERT_TRUE (host.prepare (settings));
    }

    void set (const char* id, float normalised)
    {
        auto* parameter = host.findParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (normalised);
    }

    // Every stage off and both filters bypassed: the signal only passes the
    // latency delays.
    void makeChainIdle()
    {
        for (auto* id : { "tubeBypass", "transBypass", "clipBypass", "lowShelfBypass", "highShelfBypass", "lpfBypass",
                          "hpfBypass" })
            set (id, 1.0f);
    }

    HeadlessHost host;
};

// The editor in a host window: needs an X display (the test scripts give
// each test process one), software rendering so nothing depends on the
// machine's OpenGL.
inline bool haveDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && screengrab::displayAvailable();
}

class EditorWindowTest : public BundleTest
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X display";
        BundleTest::SetUp();
        prepare (48000.0, 256);
        host.setPluginSetting ("useOpenGL", 0);
    }
};
