// The host's WAV files: what it writes it reads back sample for sample, and
// a file it cannot read is refused rather than crashing the host.

#include <gtest/gtest.h>

#include "tools/host/WavFiles.h"

TEST (WavFiles, WrittenBufferReadsBackExactlyAtItsRate)
{
    const juce::TemporaryFile temporary (".wav");
    juce::AudioBuffer<float> written (2, 257);
    for (int c = 0; c < written.getNumChannels(); ++c)
        for (int i = 0; i < written.getNumSamples(); ++i)
            written.setSample (c, i, (float) std::sin (0.01 * i * (c + 1)) * 1.5f); // above full scale too

    ASSERT_TRUE (writeWavFile (temporary.getFile(), written, 44100.0));
    // Writing again replaces the file rather than appending to it.
    ASSERT_TRUE (writeWavFile (temporary.getFile(), written, 96000.0));

    juce::AudioBuffer<float> read;
    double rate = 0.0;
    ASSERT_TRUE (readWavFile (temporary.getFile(), read, rate));
    EXPECT_EQ (rate, 96000.0);
    ASSERT_EQ (read.getNumChannels(), 2);
    ASSERT_EQ (read.getNumSamples(), 257);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 257; ++i)
            ASSERT_EQ (read.getSample (c, i), written.getSample (c, i)) << "channel " << c << ", sample " << i;
}

TEST (WavFiles, MissingOrForeignFilesAreRefused)
{
    const juce::TemporaryFile notWav (".wav");
    ASSERT_TRUE (notWav.getFile().replaceWithText ("not a sound file"));
    const juce::File missing = notWav.getFile().getSiblingFile ("no-such-file.wav");

    for (const auto& file : { missing, notWav.getFile() })
    {
        juce::AudioBuffer<float> read;
        double rate = 0.0;
        EXPECT_FALSE (readWavFile (file, read, rate)) << file.getFullPathName();
    }
    EXPECT_FALSE (writeWavFile (notWav.getFile().getChildFile ("below-a-file.wav"), juce::AudioBuffer<float> (1, 8), 48000.0));
}
