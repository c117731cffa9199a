// The low-pass and high-pass filters the chunk processing designs: corners
// from the "lpfScale" table and its caps, Q from the resonance controls, and
// the high-pass redesigned from the current controls after every preparation.

#include "tests/unit/ChunkTestSupport.h"

#include <complex>

using namespace chunktest;

namespace
{
// Second-order low-pass or high-pass from the bilinear transform with a
// prewarped corner (the audio-EQ cookbook), evaluated directly.
double referenceMagnitude (bool highPass, double corner, double q, double rate, double frequency)
{
    // w0 is the corner in radians per sample. alpha = sin(w0) / 2Q sets how sharp the peak at the
    // corner is.
    const double w0 = juce::MathConstants<double>::twoPi * corner / rate;
    const double cosW0 = std::cos (w0), alpha = std::sin (w0) / (2.0 * q);
    // Both shapes have b2 equal to b0, which is why the ratio below reuses b0 as the z squared
    // coefficient.
    const double b0 = highPass ? (1.0 + cosW0) / 2.0 : (1.0 - cosW0) / 2.0;
    const double b1 = highPass ? -(1.0 + cosW0) : 1.0 - cosW0;
    const double a0 = 1.0 + alpha, a1 = -2.0 * cosW0, a2 = 1.0 - alpha;
    // z is e^(-jω) at the probe frequency, so the ratio is the transfer function on the unit
    // circle and its absolute value is the gain.
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / rate);
    return std::abs ((b0 + b1 * z + b0 * z * z) / (a0 + a1 * z + a2 * z * z));
}

// Compares the designed filter's magnitude with the reference at a third of the corner, at the
// corner, and above it, allowing a relative error of 1e-5. The top probe is capped at 0.49 x rate
// to stay below Nyquist. For example, at 44100 Hz with a corner of 18975.78, 1.7 x corner is 32259
// Hz, so 21609 Hz is probed instead.
void expectDesign (const BiquadFilter (&filters)[2], bool highPass, double corner, double q, double rate)
{
    ASSERT_NE (filters[0].coefficients, nullptr);
    // Pointer equality, not equal values: both channels must hold the same coefficient object.
    EXPECT_EQ (filters[0].coefficients, filters[1].coefficients) << "both channels share one design";
    for (double frequency : { corner / 3.0, corner, juce::jmin (corner * 1.7, 0.49 * rate) })
    {
        const double want = referenceMagnitude (highPass, corner, q, rate, frequency);
        EXPECT_NEAR (filters[0].coefficients->getMagnitudeForFrequency (frequency, rate), want, want * 1.0e-5)
            << (highPass ? "high-pass" : "low-pass") << " at " << frequency << " Hz, rate " << rate;
    }
    // At its corner a second-order section of this kind has the gain Q.
    EXPECT_NEAR (filters[0].coefficients->getMagnitudeForFrequency (corner, rate), q, q * 1.0e-5);
}

// Prepares and runs the first two chunks: the first leaves the
// construction-time bypass, the second applies the controls.
void prepareAndRun (TessivarProcessor& processor, double rate, int chunks = 2)
{
    // Every call prepares again with 64-sample blocks, so a reused processor is redesigned each
    // time.
    prepare (processor, rate, 64);
    juce::AudioBuffer<float> silence (2, 64 * chunks);
    silence.clear();
    processInBlocks (processor, silence, 64);
}

double resonanceQ (float resonance, float maxQ)
{
    // Resonance is a percentage clamped to 0..1, and Q rises linearly from 0.707 at 0 to maxQ at
    // 100. For example, 50 with a maxQ of 2.0 gives 0.707 + 0.5 x 1.293 = 1.3535.
    const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
    return 0.707 + r * (maxQ - 0.707);
}
} // namespace

TEST (HostRateFilters, LowpassCornerFollowsTheScaleTableAndItsCapsWithQFromResonance)
{
    struct Case
    {
        double rate;
        int scale;
        double corner;
    };
    // The table is 18975.78, 37951.57, 75903.14 Hz; index 1 needs 88.2 kHz,
    // index 2 needs 176.4 kHz, and no corner goes above 0.45 x rate.
    const Case cases[] = {
        { 22050.0, 0, 9922.5 },     { 22050.0, 2, 9922.5 },     { 32000.0, 1, 14400.0 },
        { 44100.0, 0, 18975.78 },   { 44100.0, 2, 18975.78 },   { 48000.0, 1, 18975.78 },
        { 88200.0, 0, 18975.78 },   { 88200.0, 1, 37951.57 },   { 88200.0, 2, 37951.57 },
        { 96000.0, 2, 37951.57 },   { 176400.0, 2, 75903.14 },  { 192000.0, 1, 37951.57 },
        { 192000.0, 2, 75903.14 },
    };
    // One processor serves every case, so each preparation must design from the current controls
    // and not from what an earlier case left.
    TessivarProcessor processor;
    for (const auto& c : cases)
        for (float resonance : { 0.0f, 50.0f, 100.0f })
        {
            SCOPED_TRACE (juce::String (c.rate) + " Hz, scale " + juce::String (c.scale) + ", resonance "
                          + juce::String (resonance));
            // The corner comes from the table, dropped to the highest index the rate allows, then
            // capped at 0.45 x rate. At 32000 Hz, index 1 needs 88.2 kHz, so index 0 (18975.78) is
            // used; the cap of 14400 is lower and wins. At 22050 Hz, the cap of 9922.5 wins for
            // every index.
            setPlain (processor, "lpfScale", (float) c.scale);
            setPlain (processor, "lpfResonance", resonance);
            prepareAndRun (processor, c.rate);
            expectDesign (processor.lpfFilters, false, c.corner, resonanceQ (resonance, processor.tubeLpfMaxQ), c.rate);
        }
}

TEST (HostRateFilters, HighpassCornerAndQFollowTightAndResonanceAtHostAndOversampledRates)
{
    TessivarProcessor processor;
    // Both the host-rate high-pass and the one inside the oversampled section are checked, the
    // second at processor.oversampledRate, which changes with the order.
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (float order : { order1x, order4x })
            for (bool tight : { false, true })
                for (float resonance : { 0.0f, 35.0f, 100.0f })
                {
                    SCOPED_TRACE (juce::String (rate) + " Hz, oversample " + juce::String (order) + (tight ? ", tight" : "")
                                  + ", resonance " + juce::String (resonance));
                    setPlain (processor, "oversample", order);
                    setPlain (processor, "hpfTight", tight ? 1.0f : 0.0f);
                    setPlain (processor, "hpfResonance", resonance);
                    prepareAndRun (processor, rate);
                    // Tight selects the tube corner and the tube maximum Q; otherwise the
                    // transformer values are used.
                    const double corner = tight ? processor.tubeHpfFrequency : processor.xfmrHpfFrequency;
                    const double q = resonanceQ (resonance, tight ? processor.tubeHpfMaxQ : processor.xfmrHpfMaxQ);
                    expectDesign (processor.hostHpfFilters, true, corner, q, rate);
                    expectDesign (processor.hpfFilters, true, corner, q, processor.oversampledRate);
                }
}

TEST (HostRateFilters, ControlMovesAndPreparationsRedesignFromTheCurrentControls)
{
    TessivarProcessor processor;
    setPlain (processor, "hpfTight", 1.0f);
    setPlain (processor, "hpfResonance", 100.0f);
    setPlain (processor, "lpfResonance", 0.0f);
    // Start state: tight high-pass, full high-pass resonance, no low-pass resonance. Each step
    // then changes one thing, and all three designs must match the controls as they are after it.
    prepareAndRun (processor, 48000.0);

    struct Step
    {
        const char* name;
        // std::function lets lambdas of different types share one array.
        std::function<void()> action;
    };
    const Step steps[] = {
        { "second preparation at the same rate", [&] { prepareAndRun (processor, 48000.0, 1); } },
        { "preparation at another rate", [&] { prepareAndRun (processor, 96000.0, 1); } },
        { "oversampling order change", [&]
          {
              setPlain (processor, "oversample", order4x);
              juce::AudioBuffer<float> silence (2, 64);
              silence.clear();
              processInBlocks (processor, silence, 64);
          } },
        { "resonance moved by more than 0.01, after its 20 ms glide", [&]
          {
              setPlain (processor, "hpfResonance", 40.0f);
              setPlain (processor, "lpfResonance", 60.0f);
              // 25 ms of silence outlasts the 20 ms glide. After the 96 kHz preparation of the
              // step before, this is 2400 samples.
              juce::AudioBuffer<float> silence (2, (int) (0.025 * processor.getSampleRate()));
              silence.clear();
              processInBlocks (processor, silence, 64);
          } },
        { "third preparation", [&] { prepareAndRun (processor, 44100.0, 1); } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.action();
        // The rate is read after each step because two of the steps prepare at a new rate.
        const double rate = processor.getSampleRate();
        const float hpfResonance = plainValue (processor, "hpfResonance");
        const float lpfResonance = plainValue (processor, "lpfResonance");
        const double q = resonanceQ (hpfResonance, processor.tubeHpfMaxQ);
        expectDesign (processor.hostHpfFilters, true, processor.tubeHpfFrequency, q, rate);
        expectDesign (processor.hpfFilters, true, processor.tubeHpfFrequency, q, processor.oversampledRate);
        // The expected low-pass corner comes from the processor's own getLowpassCutoff at the
        // current rate.
        expectDesign (processor.lpfFilters, false, processor.getLowpassCutoff (rate),
                      resonanceQ (lpfResonance, processor.tubeLpfMaxQ), rate);
    }
}

TEST (HostRateFilters, LowpassShapesTheAudioWithGainQAtItsCorner)
{
    // The whole audio path with only the low-pass in: a sine at the corner
    // comes out Q times as large.
    for (double rate : { 44100.0, 96000.0 })
        for (bool doublePrecision : { false, true })
        {
            SCOPED_TRACE (juce::String (rate) + (doublePrecision ? " Hz, double" : " Hz, float"));
            TessivarProcessor processor;
            // Everything else is idle, so the measured gain is the low-pass alone.
            makeChainIdle (processor);
            setPlain (processor, "lpfBypass", 0.0f);
            setPlain (processor, "lpfScale", 1.0f);
            setPlain (processor, "lpfResonance", 75.0f);
            setPlain (processor, "oversample", order2x);
            prepare (processor, rate, 512);
            // Scale index 1 needs at least 88.2 kHz, so 44100 Hz falls back to index 0 (18975.78).
            // That corner sits below its cap of 0.45 x 44100 = 19845 Hz.
            const double corner = rate < 88200.0 ? 18975.78 : 37951.57;
            const auto signal = sine (rate, corner, 0.25);
            int position = 0;
            const int tail = 8192;
            double inputSquares = 0.0, outputSquares = 0.0;
            // A generic lambda takes a sample tag so the same measuring code runs in float and in
            // double.
            auto measure = [&] (auto sampleTag)
            {
                using Sample = decltype (sampleTag);
                // 0.2 s of the sine plays first so the filter settles. position then marks where
                // the measured tail starts.
                run<Sample> (processor, signal, 0.2, 512, position);
                // start is captured by value so the tail continues the sine's phase from where the
                // warm-up ended.
                auto buffer = makeSignal<Sample> (2, tail, [&, start = position] (int c, int k) { return signal (c, start + k); });
                const auto input = buffer;
                processInBlocks (processor, buffer, 512);
                for (int k = 0; k < tail; ++k)
                {
                    inputSquares += (double) input.getSample (0, k) * (double) input.getSample (0, k);
                    outputSquares += (double) buffer.getSample (0, k) * (double) buffer.getSample (0, k);
                }
            };
            if (doublePrecision)
                measure (0.0);
            else
                measure (0.0f);
            const double q = resonanceQ (75.0f, processor.tubeLpfMaxQ);
            // The RMS ratio comes from the summed squares of channel 0 and must equal Q within 0.5
            // %.
            EXPECT_NEAR (std::sqrt (outputSquares / inputSquares), q, q * 0.005);
        }
}
