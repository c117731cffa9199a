#include "processor/TessivarProcessor.h"
#include "dsp/FilterDesigns.h"

double TessivarProcessor::getLowpassCutoff (double sampleRate) const
{
    // "18.97kHz", "37.95kHz", "75.90kHz"; the higher corners only where the
    // host rate leaves room for them.
    static constexpr double cutoffs[] = { 18975.78, 37951.57, 75903.14 };
    int index = (int) rawValue (lpfScaleParam);
    index = juce::jlimit (0, juce::jmin (2, maxLowpassScaleIndex.load (std::memory_order_relaxed)), index);
    return limitLowpassCutoff (cutoffs[index], sampleRate);
}
