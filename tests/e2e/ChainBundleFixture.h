#pragma once

// The bundle as a host sees it, set up for measurements of the analog chain:
// parameters by plain value, one rate and block size, and signals rendered
// after the start-up fades.

#include "tests/e2e/BundleFixture.h"
#include "tests/e2e/SignalMeasures.h"
#include "tools/host/TestSignals.h"

class ChainBundleTest : public BundleTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int block = 256;

    void setPlain (const char* id, float plain, float minimum, float maximum)
    {
        set (id, (plain - minimum) / (maximum - minimum));
    }
    void setPercent (const char* id, float percent) { setPlain (id, percent, 0.0f, 100.0f); }
    void setSwitch (const char* id, bool on) { set (id, on ? 1.0f : 0.0f); }
    void setModelMode (int mode) { set ("modelMode", (float) mode / 6.0f); }

    // Only the named sections run; the host-rate filters, the delay modulation
    // and the expansion are off unless a test switches them on.
    struct Sections
    {
        bool tube = false, transformer = false, clipper = false, hysteresis = false, shelves = false, highPass = false;
    };
    void useSections (const Sections& s)
    {
        setSwitch ("tubeBypass", ! s.tube);
        setSwitch ("transBypass", ! s.transformer);
        setSwitch ("clipBypass", ! s.clipper);
        setSwitch ("hysteresisBypass", ! s.hysteresis);
        setSwitch ("lowShelfBypass", ! s.shelves);
        setSwitch ("highShelfBypass", ! s.shelves);
        setSwitch ("hpfBypass", ! s.highPass);
        setSwitch ("lpfBypass", true);
        setPlain ("amplitudeLfo", 0.0f, 0.0f, 10.0f);
        setPercent ("analogExpansion", 0.0f);
    }

    // Prepares at 48 kHz with oversampling order 0, 1 or 2 and runs silence
    // past the fades that follow preparation and the networks' start.
    void start (int order)
    {
        set ("oversample", (float) order / 2.0f);
        prepare (rate, block);
        juce::AudioBuffer<float> silence (2, 16384);
        silence.clear();
        host.process (silence);
    }

    juce::AudioBuffer<float> render (juce::AudioBuffer<float> signal)
    {
        host.process (signal);
        return signal;
    }
};
