#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

#include "processor/LinkRuleActivity.h"

class TessivarProcessor;

// Suspends the live link rules for the lifetime of the object. The processor's
// suppression is a count, not a flag: a host restore on the host's thread and
// a preset load on the message thread may overlap, and the first to finish
// must not switch the rules back on under the other. The changes the holding
// thread makes count as acted on; a change from another thread meanwhile is
// left for the rules to catch up on once the replacement ends.
class ScopedLinkSuppression
{
public:
    explicit ScopedLinkSuppression (std::atomic<int>& counterToUse) : counter (counterToUse)
    {
        ++counter;
        ++heldHere;
    }

    // The same, returning once every rule running on another thread has
    // ended. A rule marks itself running before it reads the count, so one
    // that read it before it went up is waited for, and none that starts
    // later sets anything while the bulk replacement does.
    // (A rule that would never end, one waiting for this very thread, is
    // given a second, after which the replacement goes ahead.)
    ScopedLinkSuppression (std::atomic<int>& counterToUse, const LinkRuleActivity& rules) : counter (counterToUse)
    {
        ++counter;
        ++heldHere;
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 1000;
        while (rules.runningElsewhere() && juce::Time::getMillisecondCounter() < giveUpAt)
            std::this_thread::yield();
    }
    ~ScopedLinkSuppression()
    {
        --heldHere;
        --counter;
    }

    // Whether this thread holds a suppression: its own changes are the bulk
    // replacement's.
    static bool heldOnThisThread() { return heldHere > 0; }

private:
    std::atomic<int>& counter;
    static inline thread_local int heldHere = 0;

    JUCE_DECLARE_NON_COPYABLE (ScopedLinkSuppression)
};

// The one order of every bulk replacement (host restore, preset file, user
// default, compare switch): rules suspended, the parameter tree replaced (the
// framework pushes each value into its parameter and clears the undo history),
// the rules of changes that other threads made meanwhile run and the group
// bypass re-applied, still with the rules of other threads held back, then
// rules back on.
void replaceParametersInBulk (TessivarProcessor& processor, const juce::ValueTree& newState);
// The same order around any bulk change of the parameters (`replace` runs
// once, with the rules suspended).
void replaceParametersInBulk (TessivarProcessor& processor, const std::function<void()>& replace);

// The group pass that ends every bulk replacement (with the group bypassed,
// every linked section bypassed), done to the "PARAM" entries of a state
// element: the state a bulk replacement with it ends in.
void applyBypassLinksTo (juce::ValueTree& state);
