// The processor's side of the update check: one detached check per instance,
// against the server configured at build time.
#include "processor/TessivarProcessor.h"
#include "processor/UpdateCheck.h"

#ifndef TESSIVAR_WEB_BASE
 #define TESSIVAR_WEB_BASE ""
#endif

void TessivarProcessor::startUpdateCheckThread()
{
    // An empty base address (the default build) means no check at all.
    startUpdateCheckThread (juce::String (TESSIVAR_WEB_BASE));
}

void TessivarProcessor::startUpdateCheckThread (const juce::String& webBase)
{
    startDetachedUpdateCheck (webBase, JucePlugin_VersionString, updateCheckResult, aliveFlag);
}
