// The processor's side of the update check: one detached check per instance,
// against the server configured at build time.
#include "processor/TessivarProcessor.h"
#include "processor/UpdateCheck.h"

#ifndef TESSIVAR_WEB_BASE
 #define TESSIVAR_WEB_BASE ""
#endif

juce::String TessivarProcessor::updateServerBase { TESSIVAR_WEB_BASE };

void TessivarProcessor::startUpdateCheckThread()
{
    // An empty base address (the default build) means no check at all.
    startUpdateCheckThread (updateServerBase);
}

void TessivarProcessor::startUpdateCheckThread (const juce::String& webBase)
{
    startDetachedUpdateCheck (webBase, JucePlugin_VersionString, updateCheckResult, aliveFlag);
}
