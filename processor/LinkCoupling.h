#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TessivarProcessor;

// Suspends the live link rules for the lifetime of the object. The processor's
// suppression is a count, not a flag: a host restore on the host's thread and
// a preset load on the message thread may overlap, and the first to finish
// must not switch the rules back on under the other.
class ScopedLinkSuppression
{
public:
    explicit ScopedLinkSuppression (std::atomic<int>& counterToUse) : counter (counterToUse) { ++counter; }
    ~ScopedLinkSuppression() { --counter; }

private:
    std::atomic<int>& counter;

    JUCE_DECLARE_NON_COPYABLE (ScopedLinkSuppression)
};

// The one order of every bulk replacement (host restore, preset file, user
// default, compare switch): rules suspended, the parameter tree replaced (the
// framework pushes each value into its parameter and clears the undo history),
// rules back on, then the group bypass re-applied.
void replaceParametersInBulk (TessivarProcessor& processor, const juce::ValueTree& newState);
