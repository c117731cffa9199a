#include "dsp/CoreHysteresis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Amplitude of the component at hz in x (a single-bin DFT over the whole vector).
double amplitudeAt (const std::vector<double>& x, double hz, double sampleRate)
{
    std::complex<double> sum;
    const auto w = 2.0 * pi * hz / sampleRate;

    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -w * (double) n);

    return 2.0 * std::abs (sum) / (double) x.size();
}

double phaseAt (const std::vector<double>& x, double hz, double sampleRate, size_t start)
{
    std::complex<double> sum;
    const auto w = 2.0 * pi * hz / sampleRate;

    for (size_t n = start; n < x.size(); ++n)
        sum += x[n] * std::polar (1.0, -w * (double) n);

    return std::arg (sum);
}

double wrapRadians (double a)
{
    return std::remainder (a, 2.0 * pi);
}

// Gain of the band at hz: two second-order Butterworth high passes at 31.5 Hz and two
// low passes at the given corner (analog prototypes; the bilinear warp is below 1e-5
// this far under the sample rate).
double bandGain (double hz, double lowpassHz)
{
    const auto hp = 1.0 / std::sqrt (1.0 + std::pow (31.5 / hz, 4.0));
    const auto lp = 1.0 / std::sqrt (1.0 + std::pow (hz / lowpassHz, 4.0));
    return hp * hp * lp * lp;
}

// The band as published (two 31.5 Hz high passes, two low passes at the given corner,
// second-order Butterworth), built here independently of the stage.
struct ReferenceBand
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    ReferenceBand (double sampleRate, double lowpassHz)
        : filters { juce::dsp::IIR::Filter<double> (Coefficients::makeHighPass (sampleRate, 31.5)),
                    juce::dsp::IIR::Filter<double> (Coefficients::makeHighPass (sampleRate, 31.5)),
                    juce::dsp::IIR::Filter<double> (Coefficients::makeLowPass (sampleRate, lowpassHz)),
                    juce::dsp::IIR::Filter<double> (Coefficients::makeLowPass (sampleRate, lowpassHz)) }
    {
    }

    double process (double x)
    {
        for (auto& f : filters)
            x = f.processSample (x);

        return x;
    }

    std::array<juce::dsp::IIR::Filter<double>, 4> filters;
};

// h = band x (a sign that flips on each downward crossing) is the band times a square
// wave at half its frequency: its f/2 component is 8 / (3 pi) of the band's amplitude,
// its 3f/2 component 8 / (5 pi), and it has nothing at f.
constexpr double subOctaveShare = 8.0 / (3.0 * pi);

struct Run
{
    std::vector<double> added;   // output minus input of channel 0 after the settling time
    double envelopePeak = 0.0;   // largest envelope seen while measuring
};

struct ToneSettings
{
    double sampleRate = 48000.0;
    double hz = 45.0;
    double level = 0.5;
    float amount = 0.5f;
    float bloom = 0.0f;
    int subLpfPoles = 0;
    double settleSeconds = 0.5;
    double measureSeconds = 1.0;
};

Run runTone (CoreHysteresis& hyst, const ToneSettings& t)
{
    hyst.prepare (t.sampleRate, 1);
    hyst.setLowpassFrequency ((1.0f + t.amount) * 63.2f);

    const auto settle = (size_t) (t.settleSeconds * t.sampleRate);
    // A whole number of periods of the sub-octave keeps the single-bin DFTs clean.
    const auto subPeriods = std::max (1.0, std::round (t.measureSeconds * t.hz / 2.0));
    const auto measure = (size_t) std::round (subPeriods * 2.0 * t.sampleRate / t.hz);

    Run run;
    run.added.reserve (measure);

    for (size_t n = 0; n < settle + measure; ++n)
    {
        const auto x = (float) (t.level * std::sin (2.0 * pi * t.hz * (double) n / t.sampleRate));
        const auto y = hyst.processSample (0, x, t.amount, t.bloom, t.subLpfPoles, 1);

        if (n >= settle)
        {
            run.added.push_back ((double) y - (double) x);
            run.envelopePeak = std::max (run.envelopePeak, (double) hyst.getEnvelope (0));
        }
    }

    return run;
}
} // namespace

//==============================================================================
struct BandCase
{
    double sampleRate;
    float amount;
    double hz;
};

class CoreHysteresisBand : public ::testing::TestWithParam<BandCase> {};

// The added signal is half the amount times a sub-octave of the 31.5 Hz to
// 63.2 x (1 + amount) Hz band: its level follows the band's corners, at the host rate
// and at 4x on a 192 kHz host, where single-precision band filters lose their corners.
TEST_P (CoreHysteresisBand, AddsSubOctaveOfTheBandAtItsCorners)
{
    const auto p = GetParam();
    CoreHysteresis hyst;
    ToneSettings t;
    t.sampleRate = p.sampleRate;
    t.amount = p.amount;
    t.hz = p.hz;
    const auto run = runTone (hyst, t);

    const auto bandLevel = t.level * bandGain (p.hz, (1.0 + p.amount) * 63.2);
    const auto expectedSub = p.amount * 0.5 * bandLevel * subOctaveShare;

    // The envelope catches the band's peaks (its 0.2 ms attack lags 1.2 % at 126 Hz).
    EXPECT_NEAR (run.envelopePeak, bandLevel, 0.015 * bandLevel);
    EXPECT_NEAR (amplitudeAt (run.added, p.hz / 2.0, p.sampleRate), expectedSub, 0.03 * expectedSub);
    EXPECT_LT (amplitudeAt (run.added, p.hz, p.sampleRate), 0.02 * expectedSub);

    // Higher up, the 0.5 ms glide of the sign takes a visible bite out of the upper
    // partials (11 % of the 3f/2 one at 126 Hz): compare those only below 70 Hz.
    if (p.hz < 70.0)
    {
        EXPECT_NEAR (amplitudeAt (run.added, 1.5 * p.hz, p.sampleRate), expectedSub * 3.0 / 5.0, 0.05 * expectedSub);
    }
}

INSTANTIATE_TEST_SUITE_P (CornersAndRates, CoreHysteresisBand,
                          ::testing::Values (BandCase { 48000.0, 0.1f, 25.0 },
                                             BandCase { 48000.0, 0.1f, 31.5 },
                                             BandCase { 48000.0, 0.1f, 45.0 },
                                             BandCase { 48000.0, 0.1f, 69.52 },
                                             BandCase { 48000.0, 1.0f, 45.0 },
                                             BandCase { 48000.0, 1.0f, 126.4 },
                                             BandCase { 44100.0, 0.5f, 60.0 },
                                             BandCase { 768000.0, 0.1f, 31.5 },
                                             BandCase { 768000.0, 0.1f, 45.0 },
                                             BandCase { 768000.0, 1.0f, 126.4 }));

//==============================================================================
class CoreHysteresisSubLpf : public ::testing::TestWithParam<int> {};

// "2P" and "4P" pass the hysteresis signal through two or four one-pole low passes at
// the band's upper corner; "Off" leaves it as it is.
TEST_P (CoreHysteresisSubLpf, OnePolesAtTheUpperCornerRollOffTheSubOctave)
{
    const auto poles = GetParam();
    ToneSettings t;
    t.hz = 100.0;
    t.amount = 0.5f;

    CoreHysteresis plain, filtered;
    const auto reference = runTone (plain, t);
    t.subLpfPoles = poles;
    const auto run = runTone (filtered, t);

    const auto corner = 1.5 * 63.2;
    const auto k = 1.0 - std::exp (-2.0 * pi * corner / t.sampleRate);
    const auto onePole = [&] (double hz)
    {
        const auto w = 2.0 * pi * hz / t.sampleRate;
        return k / std::abs (1.0 - (1.0 - k) * std::polar (1.0, -w));
    };
    const auto stages = poles == 0 ? 0 : 2 * poles;

    for (const auto hz : { t.hz / 2.0, 1.5 * t.hz })
    {
        const auto expected = amplitudeAt (reference.added, hz, t.sampleRate) * std::pow (onePole (hz), stages);
        EXPECT_NEAR (amplitudeAt (run.added, hz, t.sampleRate), expected, 0.01 * expected) << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (OffTwoFour, CoreHysteresisSubLpf, ::testing::Values (0, 1, 2));

//==============================================================================
// A mono block flips its sign on each downward zero crossing of its own band, once
// per cycle, and the sign glides over about 0.5 ms rather than jumping.
TEST (CoreHysteresis, MonoChannelFlipsOncePerBandCycleWithAHalfMillisecondGlide)
{
    constexpr double fs = 48000.0, hz = 40.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (63.2f);

    ReferenceBand band (fs, 63.2);
    int flips = 0;
    std::vector<int> flipSamples;
    std::vector<float> direction, target;
    auto previous = hyst.getDirectionTarget (0);
    auto previousBand = 0.0;

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * pi * hz * n / fs));
        const auto b = band.process ((double) x);
        hyst.processSample (0, x, 0.5f, 0.0f, 0, 1);
        direction.push_back (hyst.getDirection (0));
        target.push_back (hyst.getDirectionTarget (0));

        if (hyst.getDirectionTarget (0) != previous)
        {
            ++flips;
            flipSamples.push_back (n);
            previous = hyst.getDirectionTarget (0);
            EXPECT_TRUE (b < 0.0 && previousBand >= 0.0) << "flip off a downward crossing at " << n;
        }

        previousBand = b;
    }

    EXPECT_NEAR (flips, (int) hz, 1);
    ASSERT_GE (flipSamples.size(), 10u);

    // Take a flip in the middle: 0.25 ms later the sign is still well short of its
    // target (2 e^-0.5 = 1.21 away), 1.6 ms later within 0.1 (2 e^-3.2 = 0.08).
    const auto at = (size_t) flipSamples[flipSamples.size() / 2];
    EXPECT_GT (std::abs (direction[at + 12] - target[at + 12]), 1.0f);
    EXPECT_LT (std::abs (direction[at + 77] - target[at + 77]), 0.1f);
    EXPECT_GT (std::abs (direction[at + 77] - target[at + 77]), 0.05f);
}

// In a stereo block channel 1 follows the sign of channel 0, sample by sample,
// whatever its own band does.
TEST (CoreHysteresis, SecondChannelTakesTheFirstChannelsDirection)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 2);
    hyst.setLowpassFrequency (63.2f);

    int mismatches = 0, flipsOfLeft = 0;
    auto previousLeft = hyst.getDirectionTarget (0);

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto left = (float) (0.5 * std::sin (2.0 * pi * 40.0 * n / fs));
        const auto right = (float) (0.5 * std::sin (2.0 * pi * 57.0 * n / fs + 1.0));
        hyst.processSample (0, left, 0.5f, 0.0f, 0, 2);
        hyst.processSample (1, right, 0.5f, 0.0f, 0, 2);

        mismatches += hyst.getDirectionTarget (1) != hyst.getDirectionTarget (0) ? 1 : 0;
        flipsOfLeft += hyst.getDirectionTarget (0) != previousLeft ? 1 : 0;
        previousLeft = hyst.getDirectionTarget (0);
    }

    EXPECT_EQ (mismatches, 0);
    EXPECT_NEAR (flipsOfLeft, 40, 1);
}

TEST (CoreHysteresis, SecondChannelsOwnBandNeverFlipsTheDirection)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 2);
    hyst.setLowpassFrequency (63.2f);

    for (int n = 0; n < (int) fs; ++n)
    {
        hyst.processSample (0, 0.0f, 0.5f, 0.0f, 0, 2);
        hyst.processSample (1, (float) (0.5 * std::sin (2.0 * pi * 40.0 * n / fs)), 0.5f, 0.0f, 0, 2);
        ASSERT_EQ (hyst.getDirectionTarget (1), 1.0f) << "sample " << n;
    }
}

//==============================================================================
// The envelope follows the band's magnitude with a 0.2 ms attack and a 2 ms release.
TEST (CoreHysteresis, EnvelopeRisesInPointTwoMillisecondsAndFallsInTwo)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (63.2f);

    ReferenceBand band (fs, 63.2);

    const auto attack = 1.0 - std::exp (-1.0 / (fs * 0.2e-3));
    const auto release = 1.0 - std::exp (-1.0 / (fs * 2.0e-3));
    double envelope = 0.0, worst = 0.0;

    // A 100 ms burst at 45 Hz, then its ring-out.
    for (int n = 0; n < (int) (0.2 * fs); ++n)
    {
        const auto x = n < (int) (0.1 * fs) ? (float) (0.3 * std::sin (2.0 * pi * 45.0 * n / fs)) : 0.0f;
        const auto magnitude = std::abs (band.process ((double) x));
        envelope += (magnitude - envelope) * (magnitude > envelope ? attack : release);

        hyst.processSample (0, x, 0.5f, 0.0f, 0, 1);
        worst = std::max (worst, std::abs ((double) hyst.getEnvelope (0) - envelope));
    }

    EXPECT_LT (worst, 1.0e-5);
}

// The gate opens above an envelope of 0.001 and closes below 0.0005; in between it
// keeps its state. While it is closed nothing is added to the signal.
TEST (CoreHysteresis, GateOpensAboveMinus60DbAndClosesBelowMinus66Db)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (63.2f);

    bool previousGate = false;
    int heldOpen = 0, heldClosed = 0, openings = 0, closings = 0;

    // A 45 Hz tone whose level rises from 0 to 0.006 over 2 s and falls back.
    const auto length = (int) (4.0 * fs);

    for (int n = 0; n < length; ++n)
    {
        const auto ramp = 1.0 - std::abs ((double) n / (0.5 * length) - 1.0);
        const auto x = (float) (0.006 * ramp * std::sin (2.0 * pi * 45.0 * n / fs));
        const auto y = hyst.processSample (0, x, 1.0f, 0.0f, 0, 1);

        const auto env = hyst.getEnvelope (0);
        const auto gate = hyst.isGateOpen (0);

        if (env > 0.001f)
        {
            ASSERT_TRUE (gate) << "sample " << n;
        }
        else if (env < 0.0005f)
        {
            ASSERT_FALSE (gate) << "sample " << n;
        }
        else
        {
            ASSERT_EQ (gate, previousGate) << "sample " << n;
            (gate ? heldOpen : heldClosed) += 1;
        }

        if (! gate)
        {
            ASSERT_EQ (y, x) << "sample " << n;
        }

        openings += (gate && ! previousGate) ? 1 : 0;
        closings += (! gate && previousGate) ? 1 : 0;
        previousGate = gate;
    }

    // The envelope spent time between the thresholds with the gate open and with it
    // closed, and the gate ended closed once the tone had faded.
    EXPECT_GT (heldOpen, 0);
    EXPECT_GT (heldClosed, 0);
    EXPECT_GE (openings, 1);
    EXPECT_EQ (openings, closings);
}

//==============================================================================
class CoreHysteresisBloomGlide : public ::testing::TestWithParam<double> {};

// Bloom 0.5 on an envelope of 0.2 asks for 16.5 Hz; the corner reaches it in a straight
// line over floor(0.02 x rate) samples, from its 5 Hz rest.
TEST_P (CoreHysteresisBloomGlide, CornerGlidesToItsTargetOverTwentyMilliseconds)
{
    const auto fs = GetParam();
    const auto target = CoreHysteresis::bloomTargetHz (0.5f, 0.2f);
    EXPECT_NEAR (target, 16.5f, 1.0e-5f);

    CoreHysteresis::BloomAllpass bloom;
    bloom.prepare (fs);
    EXPECT_EQ (bloom.getCornerHz(), 5.0);

    const auto steps = (int) std::floor (0.02 * fs);

    for (int n = 1; n <= steps; ++n)
    {
        bloom.processSample (0.0, target);

        if (n == steps / 2)
        {
            EXPECT_NEAR (bloom.getCornerHz(), 5.0 + 0.5 * (target - 5.0), 0.02);
        }

        if (n == steps - 1)
        {
            EXPECT_LT (bloom.getCornerHz(), target);
        }
    }

    EXPECT_NEAR (bloom.getCornerHz(), target, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (Rates, CoreHysteresisBloomGlide, ::testing::Values (44100.0, 48000.0, 192000.0));

//==============================================================================
struct AllpassCase
{
    double sampleRate;
    double cornerHz;
    double probeHz;
};

class CoreHysteresisBloomAllpass : public ::testing::TestWithParam<AllpassCase> {};

// The bloom keeps every frequency's level and delays its phase by
// 2 atan(tan(pi f / fs) / tan(pi fc / fs)): a quarter turn at its corner.
TEST_P (CoreHysteresisBloomAllpass, KeepsTheLevelAndTurnsThePhaseAroundItsCorner)
{
    const auto p = GetParam();
    CoreHysteresis::BloomAllpass bloom;
    bloom.prepare (p.sampleRate);

    const auto settle = (size_t) (1.0 * p.sampleRate);
    const auto periods = std::round (0.5 * p.probeHz);
    const auto total = settle + (size_t) std::round (periods * p.sampleRate / p.probeHz);
    std::vector<double> in, out;

    for (size_t n = 0; n < total; ++n)
    {
        const auto x = 0.5 * std::sin (2.0 * pi * p.probeHz * (double) n / p.sampleRate);
        const auto y = bloom.processSample (x, p.cornerHz);

        if (n >= settle)
        {
            in.push_back (x);
            out.push_back (y);
        }
    }

    const auto ratio = amplitudeAt (out, p.probeHz, p.sampleRate) / amplitudeAt (in, p.probeHz, p.sampleRate);
    EXPECT_NEAR (ratio, 1.0, 1.0e-3);

    const auto expected = -2.0 * std::atan (std::tan (pi * p.probeHz / p.sampleRate) / std::tan (pi * p.cornerHz / p.sampleRate));
    const auto measured = wrapRadians (phaseAt (out, p.probeHz, p.sampleRate, 0) - phaseAt (in, p.probeHz, p.sampleRate, 0));
    EXPECT_NEAR (wrapRadians (measured - expected), 0.0, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Corners, CoreHysteresisBloomAllpass,
                          ::testing::Values (AllpassCase { 48000.0, 40.0, 40.0 },
                                             AllpassCase { 48000.0, 40.0, 10.0 },
                                             AllpassCase { 48000.0, 40.0, 1000.0 },
                                             AllpassCase { 48000.0, 120.0, 300.0 },
                                             AllpassCase { 192000.0, 16.5, 16.5 }));

//==============================================================================
class CoreHysteresisBloomLimit : public ::testing::TestWithParam<double> {};

// A target beyond half the rate would put the allpass coefficient outside the unit
// circle: the corner is held at 0.45 x the rate and the output stays bounded.
TEST_P (CoreHysteresisBloomLimit, CornerIsHeldBelowHalfTheRate)
{
    const auto fs = GetParam();
    CoreHysteresis::BloomAllpass bloom;
    bloom.prepare (fs);

    juce::Random random (7);
    double peak = 0.0;

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto y = bloom.processSample (random.nextDouble() * 2.0 - 1.0, 1.0e6);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        peak = std::max (peak, std::abs (y));
    }

    EXPECT_DOUBLE_EQ (bloom.getCornerHz(), 0.45 * fs);
    EXPECT_LT (std::abs (bloom.getCoefficient()), 1.0);
    EXPECT_LT (peak, 10.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, CoreHysteresisBloomLimit, ::testing::Values (44100.0, 48000.0, 96000.0));

// The same through the whole stage: 60 dB of bass over full scale drives the band
// envelope far past the point where the unclamped corner would cross half the rate.
TEST (CoreHysteresis, HotBassWithFullBloomStaysFinite)
{
    constexpr double fs = 44100.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (126.4f);

    float peak = 0.0f;

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto x = (float) (1000.0 * std::sin (2.0 * pi * 45.0 * n / fs));
        const auto y = hyst.processSample (0, x, 1.0f, 1.0f, 2, 1);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        peak = std::max (peak, std::abs (y));
    }

    EXPECT_GT (CoreHysteresis::bloomTargetHz (1.0f, hyst.getEnvelope (0)), (float) (0.5 * fs));
    EXPECT_LE (hyst.getBloomCornerHz (0), 0.45 * fs);
    EXPECT_LT (peak, 1.0e5f);
}

// With bloom on, loud bass raises the allpass corner, which turns the phase of a
// 1 kHz probe; once the bass stops the corner falls back to its 5 Hz rest.
TEST (CoreHysteresis, BloomCornerFollowsTheBassAndMovesThePhaseAboveIt)
{
    constexpr double fs = 48000.0, probeHz = 1000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (94.8f);

    const auto section = (int) (0.5 * fs);
    std::vector<double> quietIn, quietOut, bassOut, bassIn;
    double cornerWithBass = 0.0;

    for (int n = 0; n < 3 * section; ++n)
    {
        const auto probe = 0.1 * std::sin (2.0 * pi * probeHz * n / fs);
        const auto withBass = n >= section && n < 2 * section;
        const auto bass = withBass ? 0.5 * std::sin (2.0 * pi * 45.0 * n / fs) : 0.0;
        const auto y = hyst.processSample (0, (float) (probe + bass), 0.5f, 1.0f, 0, 1);

        // Skip the settling halves; keep the probe (the bass and its sub-octave sit far
        // below 1 kHz and drop out of the single-bin DFT).
        if (n >= section / 2 && n < section)
        {
            quietIn.push_back (probe);
            quietOut.push_back (y);
        }
        else if (n >= section + section / 2 && n < 2 * section)
        {
            bassIn.push_back (probe);
            bassOut.push_back (y);
            cornerWithBass = std::max (cornerWithBass, hyst.getBloomCornerHz (0));
        }
    }

    EXPECT_GT (cornerWithBass, 20.0);
    EXPECT_NEAR (hyst.getBloomCornerHz (0), 5.0, 0.1);

    const auto quietShift = wrapRadians (phaseAt (quietOut, probeHz, fs, 0) - phaseAt (quietIn, probeHz, fs, 0));
    const auto bassShift = wrapRadians (phaseAt (bassOut, probeHz, fs, 0) - phaseAt (bassIn, probeHz, fs, 0));
    EXPECT_GT (std::abs (wrapRadians (bassShift - quietShift)), 2.0 * pi / 180.0);
    EXPECT_NEAR (amplitudeAt (bassOut, probeHz, fs), 0.1, 0.002);
}

// resetBloom clears the allpass memory every chunk without bloom, but leaves the corner
// where it glided to. The stage keeps the memory while the bloom still glides out
// (clearing it under an engaged allpass would step the output), and a bloom
// switched on again once the glide is over starts from silence rather than from
// what the allpass held when it stopped.
TEST (CoreHysteresis, ResetBloomClearsTheAllpassMemoryAndKeepsItsCorner)
{
    CoreHysteresis::BloomAllpass bloom;
    bloom.prepare (48000.0);

    for (int n = 0; n < 480; ++n)
        bloom.processSample (std::sin (0.05 * n), 60.0);

    const auto corner = bloom.getCornerHz();
    ASSERT_GT (corner, 5.0);

    bloom.clear();
    EXPECT_EQ (bloom.getCornerHz(), corner);
    EXPECT_EQ (bloom.processSample (0.0, 60.0), 0.0);

    // The stage, beside a twin that never resets its bloom. Amount 0 adds no
    // hysteresis signal, so silence in reaches the allpass as exact zeros.
    constexpr double fs = 48000.0;
    CoreHysteresis hyst, twin;
    for (auto* h : { &hyst, &twin })
    {
        h->prepare (fs, 1);
        h->setLowpassFrequency (63.2f);
    }
    const auto sine = [&] (int n) { return (float) (0.5 * std::sin (2.0 * pi * 45.0 * n / fs)); };
    int n = 0;
    for (; n < 4800; ++n)
        ASSERT_EQ (hyst.processSample (0, sine (n), 0.0f, 1.0f, 0, 1), twin.processSample (0, sine (n), 0.0f, 1.0f, 0, 1));

    // Bloom off: 20 ms of glide (960 samples) and as long again without bloom.
    for (const int end = n + 1920; n < end; ++n)
    {
        hyst.resetBloom();
        ASSERT_EQ (hyst.processSample (0, sine (n), 0.0f, 0.0f, 0, 1), twin.processSample (0, sine (n), 0.0f, 0.0f, 0, 1))
            << "the memory was cleared while the bloom was still engaged, sample " << n;
    }
    ASSERT_FALSE (hyst.isBloomFading());

    const auto stageCorner = hyst.getBloomCornerHz (0);
    hyst.resetBloom();
    EXPECT_EQ (hyst.getBloomCornerHz (0), stageCorner);

    // Bloom on again over silence: only what the allpass remembers can sound.
    for (int k = 0; k < 480; ++k)
        ASSERT_EQ (hyst.processSample (0, 0.0f, 0.0f, 1.0f, 0, 1), 0.0f) << "stale allpass memory, sample " << k;
}

//==============================================================================
// setLowpassFrequency ignores moves below 0.1 Hz; the first call after prepare always
// redesigns, and the sub-LPF coefficient follows each redesign.
TEST (CoreHysteresis, LowpassRedesignsOnlyWhenTheCornerMovesATenthOfAHertz)
{
    constexpr double fs = 96000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 2);
    EXPECT_EQ (hyst.getLowpassFrequency(), -1.0f);

    struct Step { float request; float designed; };
    const Step steps[] = { { 63.2f, 63.2f },
                           { 63.25f, 63.2f },    // 0.05 Hz: kept
                           { 63.31f, 63.31f },
                           { 126.4f, 126.4f },
                           { std::numeric_limits<float>::quiet_NaN(), 126.4f },
                           { 1.0e6f, (float) (0.45 * fs) } };

    for (const auto& s : steps)
    {
        hyst.setLowpassFrequency (s.request);
        EXPECT_FLOAT_EQ (hyst.getLowpassFrequency(), s.designed) << s.request;
        EXPECT_NEAR (hyst.getSubLpfCoefficient(), 1.0 - std::exp (-2.0 * pi * s.designed / fs), 1.0e-6);
    }

    hyst.prepare (fs, 2);
    EXPECT_EQ (hyst.getLowpassFrequency(), -1.0f);
    hyst.setLowpassFrequency (0.45f * (float) fs);
    EXPECT_FLOAT_EQ (hyst.getLowpassFrequency(), 0.45f * (float) fs);
}

//==============================================================================
// At 4x on a 192 kHz host the 31.5 Hz poles sit 2.6e-4 rad from the real axis; the band
// must still ring out to nothing after an impulse rather than hold or grow.
TEST (CoreHysteresis, BandRingsOutAfterAnImpulseAt768kHz)
{
    constexpr double fs = 768000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 2);
    hyst.setLowpassFrequency (126.4f);

    float loudest = 0.0f;

    for (int n = 0; n < (int) (4.0 * fs); ++n)
    {
        const auto x = n == 0 ? 1.0f : 0.0f;

        for (int c = 0; c < 2; ++c)
        {
            const auto y = hyst.processSample (c, x, 1.0f, 1.0f, 2, 2);
            ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
        }

        loudest = std::max (loudest, hyst.getEnvelope (0));
    }

    EXPECT_GT (loudest, 1.0e-6f);
    EXPECT_LT (hyst.getEnvelope (0), 1.0e-12f);
    EXPECT_LT (hyst.getEnvelope (1), 1.0e-12f);
}

//==============================================================================
// reset clears direction, envelope, gate and filters of both channels.
TEST (CoreHysteresis, ResetReturnsBothChannelsToRest)
{
    CoreHysteresis hyst;
    hyst.prepare (48000.0, 2);
    hyst.setLowpassFrequency (63.2f);

    for (int n = 0; n < 10000; ++n)
        for (int c = 0; c < 2; ++c)
            hyst.processSample (c, (float) (0.5 * std::sin (2.0 * pi * 45.0 * n / 48000.0)), 1.0f, 0.0f, 1, 2);

    hyst.reset();

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ (hyst.getDirectionTarget (c), 1.0f);
        EXPECT_EQ (hyst.getDirection (c), 1.0f);
        EXPECT_EQ (hyst.getEnvelope (c), 0.0f);
        EXPECT_FALSE (hyst.isGateOpen (c));
        EXPECT_EQ (hyst.processSample (c, 0.0f, 1.0f, 1.0f, 2, 2), 0.0f);
    }
}

// A non-finite sample must not stay in the band filters: the channel starts again from
// rest and the following audio is processed as usual. Channels outside 0..1 pass.
TEST (CoreHysteresis, NonFiniteInputDoesNotStickAndStrayChannelsPass)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (63.2f);

    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        for (int n = 0; n < 1000; ++n)
            hyst.processSample (0, (float) (0.5 * std::sin (2.0 * pi * 45.0 * n / fs)), 1.0f, 1.0f, 2, 1);

        hyst.processSample (0, bad, 1.0f, 1.0f, 2, 1);
        bool added = false;

        for (int n = 0; n < 4800; ++n)
        {
            const auto x = (float) (0.5 * std::sin (2.0 * pi * 45.0 * n / fs));
            const auto y = hyst.processSample (0, x, 1.0f, 0.0f, 2, 1);
            ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
            added = added || y != x;
        }

        EXPECT_TRUE (added);
        EXPECT_TRUE (std::isfinite (hyst.getEnvelope (0)));
    }

    for (const auto stray : { -1, 2, 7 })
        EXPECT_EQ (hyst.processSample (stray, 0.25f, 1.0f, 1.0f, 2, 2), 0.25f);
}

// A processor with one input and two outputs prepares the stage for one channel, yet
// both processed channels must run: channel 1 gives the same result as channel 0 on
// the same input.
TEST (CoreHysteresis, OneInputChannelStillServesTwoProcessedChannels)
{
    constexpr double fs = 48000.0;
    CoreHysteresis hyst;
    hyst.prepare (fs, 1);
    hyst.setLowpassFrequency (94.8f);

    for (int n = 0; n < (int) fs; ++n)
    {
        const auto x = (float) (0.5 * std::sin (2.0 * pi * 45.0 * n / fs));
        const auto left = hyst.processSample (0, x, 0.5f, 0.5f, 1, 2);
        const auto right = hyst.processSample (1, x, 0.5f, 0.5f, 1, 2);
        ASSERT_EQ (left, right) << "sample " << n;
    }

    EXPECT_TRUE (hyst.isGateOpen (1));
}

// At its 5 Hz rest corner the allpass inverts the mids and highs: switching
// the bloom in or out must neither jump nor, as a crossfade against the dry
// signal would, cancel halfway (a 150 Hz sine fell 14 dB that way). Each
// period of the output keeps within 3 dB of the input's level.
TEST (CoreHysteresis, SwitchingTheBloomInOrOutNeitherJumpsNorLosesLevel)
{
    struct Case
    {
        double rate, frequency;
    };
    for (const auto c : { Case { 96000.0, 1000.0 }, Case { 96000.0, 150.0 }, Case { 48000.0, 150.0 }, Case { 192000.0, 400.0 } })
    {
        SCOPED_TRACE (std::to_string (c.frequency) + " Hz at " + std::to_string (c.rate));
        CoreHysteresis hysteresis;
        hysteresis.prepare (c.rate, 1);
        hysteresis.setLowpassFrequency (63.2f);

        const double twoPi = 6.283185307179586;
        const double amplitude = 0.5;
        const int period = (int) std::lround (c.rate / c.frequency);
        const int switchOn = (int) (0.1 * c.rate), switchOff = (int) (0.2 * c.rate), end = (int) (0.3 * c.rate);
        float previous = 0.0f;
        float largestStep = 0.0f;
        double sumOfSquares = 0.0, quietestPeriod = 1.0e9;
        for (int i = 0; i < end; ++i)
        {
            const float x = (float) (amplitude * std::sin (twoPi * c.frequency * i / c.rate));
            const float bloom = (i >= switchOn && i < switchOff) ? 0.5f : 0.0f;
            if (bloom <= 0.0f)
                hysteresis.resetBloom();
            const float y = hysteresis.processSample (0, x, 0.2f, bloom, 0, 1);
            if (i > 0)
                largestStep = std::max (largestStep, std::abs (y - previous));
            previous = y;
            sumOfSquares += (double) y * y;
            if (i % period == period - 1)
            {
                if (i > switchOn / 2)
                    quietestPeriod = std::min (quietestPeriod, std::sqrt (sumOfSquares / period));
                sumOfSquares = 0.0;
            }
        }
        // The sine moves by at most amplitude x 2 pi f / rate per sample; an
        // inversion would jump by up to twice its amplitude.
        EXPECT_LT (largestStep, 1.5 * amplitude * twoPi * c.frequency / c.rate);
        EXPECT_GT (20.0 * std::log10 (quietestPeriod / (amplitude / std::sqrt (2.0))), -3.0);
        EXPECT_FALSE (hysteresis.isBloomFading());
    }
}

// The chain stops running the stage when its section is switched out; the
// bloom must not wait for samples that never come and then resume from the
// memory of that moment.
TEST (CoreHysteresis, StoppedBloomEndsItsGlideAndStartsEmptyAgain)
{
    CoreHysteresis running;
    running.prepare (48000.0, 1);
    running.setLowpassFrequency (63.2f);
    const auto input = [] (int i) { return 0.4f * (float) std::sin (0.02 * i); };
    int i = 0;
    for (; i < 4800; ++i)
        running.processSample (0, input (i), 0.3f, 0.8f, 0, 1);
    for (; i < 4900; ++i)   // switched off: halfway through the glide out
        running.processSample (0, input (i), 0.3f, 0.0f, 0, 1);
    ASSERT_TRUE (running.isBloomFading());

    running.stopBloom();
    EXPECT_FALSE (running.isBloomFading());
    EXPECT_EQ (running.getBloomPresence (0), 0.0f);

    // Back on 50 ms later (the stage saw none of that audio): the allpass
    // starts from transparent with no memory of the moment it stopped, so the
    // first samples are what the stage gives without bloom.
    i += 2400;
    auto withoutBloom = running;
    for (int k = 0; k < 8; ++k, ++i)
    {
        const float on = running.processSample (0, input (i), 0.3f, 0.8f, 0, 1);
        const float off = withoutBloom.processSample (0, input (i), 0.3f, 0.0f, 0, 1);
        ASSERT_NEAR (on, off, 1.0e-3f) << "sample " << k;
    }
}
