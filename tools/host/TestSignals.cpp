/*
 * Builds each test signal into a new float buffer of numChannels by numSamples. Every channel
 * carries the same samples, except white noise, which draws fresh values per channel, and the
 * program material's right channel, which has its own mix. The noise and the program's snare use
 * fixed seeds, so repeated runs give identical buffers.
 */
#include "tools/host/TestSignals.h"

#include <cmath>

namespace testsignals
{
namespace
{
constexpr double twoPi = 6.283185307179586;
}

juce::AudioBuffer<float> sine (double sampleRate, double frequency, float peak, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int k = 0; k < numSamples; ++k)
    {
        // The phase is computed from k for each sample rather than accumulated, so it does not
        // drift over long buffers.
        const float x = peak * (float) std::sin (twoPi * frequency * k / sampleRate);
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, k, x);
    }
    return buffer;
}

juce::AudioBuffer<float> logSweep (double sampleRate, double from, double to, float peak, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const double duration = numSamples / sampleRate;
    const double rate = std::log (to / from);
    for (int k = 0; k < numSamples; ++k)
    {
        const double time = k / sampleRate;
        // This phase has the derivative 2π·from·exp(t/T·ln(to/from)), so the frequency starts at
        // from and reaches to at the buffer's end. For 20 Hz to 20 kHz, ln(1000) is about 6.91.
        const double phase = twoPi * from * duration / rate * (std::exp (time / duration * rate) - 1.0);
        const float x = peak * (float) std::sin (phase);
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, k, x);
    }
    return buffer;
}

juce::AudioBuffer<float> whiteNoise (float peak, int numSamples, int numChannels, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int k = 0; k < numSamples; ++k)
            buffer.setSample (c, k, peak * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> impulse (int position, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    // A position outside the buffer leaves it silent.
    if (position >= 0 && position < numSamples)
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, position, 1.0f);
    return buffer;
}

juce::AudioBuffer<float> programMaterial (double sampleRate, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    juce::Random random (707);
    const double beat = 0.5; // 120 bpm
    const double bassNotes[] = { 55.0, 55.0, 65.41, 49.0 };
    const double vowelFormants[][2] = { { 730.0, 1090.0 }, { 270.0, 2290.0 }, { 570.0, 840.0 } };

    double bassPhase = 0.0, voicePhase = 0.0;
    for (int k = 0; k < numSamples; ++k)
    {
        const double time = k / sampleRate;
        const double inBeat = std::fmod (time, beat);
        const int beatIndex = (int) (time / beat);

        // Kick on every beat: a falling sine with a fast decay.
        const double kickFrequency = 50.0 + 120.0 * std::exp (-inBeat * 40.0);
        const double kick = 0.5 * std::exp (-inBeat * 12.0) * std::sin (twoPi * kickFrequency * inBeat);
        // Snare on the off-beats: noise burst.
        const double snareTime = std::fmod (time + beat / 2.0, beat * 2.0);
        const double snare = snareTime < 0.2 ? 0.25 * std::exp (-snareTime * 25.0) * (2.0 * random.nextDouble() - 1.0)
                                             : 0.0;
        // Bass: a saw-like tone, one note per bar.
        const double bassFrequency = bassNotes[(beatIndex / 4) % 4];
        bassPhase += bassFrequency / sampleRate;
        const double bass = 0.2 * (std::sin (twoPi * bassPhase) + 0.4 * std::sin (2.0 * twoPi * bassPhase)
                                   + 0.2 * std::sin (3.0 * twoPi * bassPhase));
        // Voice: a vibrato pitch with two formant-weighted harmonic series.
        const double pitch = 220.0 * (1.0 + 0.01 * std::sin (twoPi * 5.5 * time));
        voicePhase += pitch / sampleRate;
        // The vowel changes every two beats and cycles through the three formant pairs.
        const auto& formants = vowelFormants[(beatIndex / 2) % 3];
        double voice = 0.0;
        for (int h = 1; h <= 20; ++h)
        {
            const double f = h * pitch;
            // Gaussian weights around the two formants, 150 and 200 Hz wide. Ignoring vibrato,
            // harmonic 3 at 660 Hz under formants 730 and 1090 gets about 0.804 + 0.005.
            const double weight = std::exp (-std::pow ((f - formants[0]) / 150.0, 2.0))
                                  + 0.5 * std::exp (-std::pow ((f - formants[1]) / 200.0, 2.0));
            voice += weight * std::sin (twoPi * h * voicePhase) / h;
        }
        voice *= 0.15;

        const double left = kick + snare + bass + voice;
        const double right = kick + 0.8 * snare + bass + 0.9 * voice;
        buffer.setSample (0, k, (float) left);
        // Only channels 0 and 1 are written; any further channel stays cleared.
        if (numChannels > 1)
            buffer.setSample (1, k, (float) right);
    }
    return buffer;
}
} // namespace testsignals
