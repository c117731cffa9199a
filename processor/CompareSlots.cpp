// A/B compare: two in-memory copies of the parameter tree. The editor's
// toggle switches between them, its copy button copies one onto the other.
#include "processor/LinkCoupling.h"
#include "processor/TessivarProcessor.h"

void TessivarProcessor::copyAToB()
{
    const juce::ScopedLock replacing (stateReplacementLock);
    if (! abStateBActive.load())
        abStateA = apvts.copyState();
    if (abStateA.isValid())
        abStateB = abStateA.createCopy();
}

void TessivarProcessor::copyBToA()
{
    const juce::ScopedLock replacing (stateReplacementLock);
    if (abStateBActive.load())
        abStateB = apvts.copyState();
    if (abStateB.isValid())
        abStateA = abStateB.createCopy();
}

void TessivarProcessor::selectCompareSlot (bool toB)
{
    const juce::ScopedLock replacing (stateReplacementLock);
    // The slot being left keeps a copy of what was heard; a slot that was
    // never filled starts from it, so the first switch keeps the sound.
    (abStateBActive.load() ? abStateB : abStateA) = apvts.copyState();
    abStateBActive.store (toB);

    const auto& chosen = toB ? abStateB : abStateA;
    if (chosen.isValid())
        replaceParametersInBulk (*this, chosen);
}
