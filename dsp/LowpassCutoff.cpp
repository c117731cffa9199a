#include "processor/TessivarProcessor.h"

double TessivarProcessor::getLowpassCutoff (double sampleRate) const
{
    return getLowpassCutoff (sampleRate, (int) rawValue (lpfScaleParam));
}

double TessivarProcessor::getLowpassCutoff (double sampleRate, int index) const
{
    // "18.97kHz", "37.95kHz", "75.90kHz"; the higher corners only where the
    // host rate leaves room for them.
    static constexpr double cutoffs[] = { 18975.78, 37951.57, 75903.14 };
    index = juce::jlimit (0, juce::jmin (2, maxLowpassScaleIndex.load (std::memory_order_relaxed)), index);
    // Never at or above Nyquist: at 32 kHz the corner is 14.4 kHz whatever the choice.
    return juce::jmin (cutoffs[index], 0.45 * sampleRate);
}
