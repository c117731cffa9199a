/*
 * Loads and saves WAV audio for the headless host through JUCE's WAV format. Reading sizes the
 * caller's buffer to the file's channels and length and reports the file's sample rate; writing
 * replaces any existing file with 32-bit samples. Both return false when the stream or the reader
 * or writer cannot be created.
 */
#include "tools/host/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool readWavFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    // The format's reader reads the header from the stream it is given, so a
    // missing file must stop here.
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
        return false;
    // Sizing the buffer to the file's channel count and full length lets one read call fill it
    // from the file's first sample.
    buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    sampleRate = reader->sampleRate;
    return true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // Deleting first matters because a JUCE file output stream opens an existing file at its end,
    // so the new WAV would be appended after the old bytes.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    // stream.get() is passed while the unique_ptr still owns the stream, so a failed
    // createWriterFor leaves it to be freed on return; ownership is released only after success.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
