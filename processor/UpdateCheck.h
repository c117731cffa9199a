#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>

// Where an update check leaves its finding. Shared between the processor and
// the check's thread, so that a check still waiting on the network when the
// processor goes away writes into this object and never into freed memory.
// The texts are written before `available` is set (sequentially consistent)
// and never again; readers use them only after they have seen it true.
struct UpdateCheckResult
{
    std::atomic<bool> available { false };
    juce::String latestVersion;
    juce::String url;
};

// What the version document says, once it has been found well formed.
struct UpdateReply
{
    juce::String latest;
    juce::String url;
};

// Path of the version document below the server's base address.
inline constexpr const char* versionDocumentPath = "/api/tessivar/version.json";

// The reply: a JSON object whose "latest" and "url" are texts (a missing key
// reads as empty). Anything else, including a number where a text belongs,
// gives nothing.
std::optional<UpdateReply> parseUpdateReply (const juce::String& text);

// Natural order, digit runs by value: "1.10.0" comes after "1.9" and
// "1.1.0-beta" after "1.1.0".
bool isNewerVersion (const juce::String& candidate, const juce::String& currentVersion);

// The address from the network is offered to the user only when it is an
// https address on the configured server: same host as `webBase`, no user
// part that could hide another host, nothing but printable ASCII.
bool isOfferableUpdateAddress (const juce::String& address, const juce::String& webBase);

// One check: fetches webBase + versionDocumentPath (3000 ms connection
// time-out; a stalled transfer is dropped after the same time) and, if the
// version there is newer than `currentVersion` and `aliveFlag` still reads
// true, records it in `result`. Fails silently. Blocks; the thread body.
void runUpdateCheck (const juce::String& webBase,
                     const juce::String& currentVersion,
                     const std::shared_ptr<UpdateCheckResult>& result,
                     const std::shared_ptr<std::atomic<bool>>& aliveFlag);

// Runs `runUpdateCheck` on a detached thread that holds its own copies of the
// result and the alive flag. Does nothing when `webBase` is empty. Throws
// std::system_error when no thread can be started.
void startDetachedUpdateCheck (const juce::String& webBase,
                               const juce::String& currentVersion,
                               std::shared_ptr<UpdateCheckResult> result,
                               std::shared_ptr<std::atomic<bool>> aliveFlag);

// Checks still running in this module. When the module is unloaded, running
// checks have their transfers cancelled and are waited for, at most
// `moduleUnloadWaitMs`, so that no thread is left executing unloaded code.
int runningUpdateCheckCount();
bool waitForRunningUpdateChecks (int timeoutMs);
// What module unload does: cancels the transfers of running checks (they end
// without a result) and waits for them, at most `timeoutMs`.
bool cancelRunningUpdateChecks (int timeoutMs);
inline constexpr int moduleUnloadWaitMs = 2000;
