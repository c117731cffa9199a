#include "processor/UpdateCheck.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// The framework's connection time-out; the curl back end also drops a
// transfer that moves under 100 bytes per second for as long.
constexpr int connectionTimeoutMs = 3000;
constexpr int maximumRedirects = 5;
// The version document is well under 1 KiB; a longer reply is not ours.
constexpr int maximumReplyBytes = 64 * 1024;
// A version text longer than this is not a version.
constexpr int maximumVersionLength = 64;

bool isPrintableAscii (const juce::String& text)
{
    for (auto c : text)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

// Host part of an absolute http or https address ("" when there is none).
juce::String hostOf (const juce::String& address, bool& hasUserPart)
{
    const auto afterScheme = address.fromFirstOccurrenceOf ("://", false, false);
    auto authority = afterScheme.upToFirstOccurrenceOf ("/", false, false)
                         .upToFirstOccurrenceOf ("?", false, false)
                         .upToFirstOccurrenceOf ("#", false, false);
    hasUserPart = authority.containsChar ('@') || authority.containsChar ('\\');
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false).toLowerCase();
    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

// Running checks of this module and their transfers. Unloading the module
// destroys this object; its destructor cancels the transfers and waits,
// bounded, for the threads to leave.
class RunningChecks
{
public:
    ~RunningChecks()
    {
        cancelAll();
        waitUntilIdle (moduleUnloadWaitMs);
    }

    void cancelAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Only the checks running now are cancelled: with none running, the
        // flag would stay set and cancel the next check that starts.
        cancelling = running > 0;
        for (auto* transfer : transfers)
            transfer->cancel();
    }

    void started()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++running;
    }

    void ended()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (--running == 0)
            cancelling = false;
        idle.notify_all();
    }

    // A transfer registered while a cancellation is under way is cancelled
    // at once, so that it cannot slip past it.
    void addTransfer (juce::WebInputStream& transfer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        transfers.push_back (&transfer);
        if (cancelling)
            transfer.cancel();
    }

    void removeTransfer (juce::WebInputStream& transfer)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        transfers.erase (std::remove (transfers.begin(), transfers.end(), &transfer), transfers.end());
    }

    int count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return running;
    }

    bool waitUntilIdle (int timeoutMs)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return idle.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return running == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool cancelling = false;
    std::vector<juce::WebInputStream*> transfers;
};

RunningChecks& runningChecks()
{
    // Statics are destroyed in the reverse order of their construction. The
    // framework creates its network statics (the curl lock) with the first
    // stream; making one here first means that they outlive this registry,
    // so a check that is still cancelling while the registry waits at module
    // unload finds them intact. The stream connects nowhere.
    static const bool networkStaticsFirst = []
    {
        juce::WebInputStream unused (juce::URL ("http://127.0.0.1/"), false);
        return true;
    }();
    juce::ignoreUnused (networkStaticsFirst);

    static RunningChecks checks;
    return checks;
}

struct ScopedTransferRegistration
{
    explicit ScopedTransferRegistration (juce::WebInputStream& s) : stream (s) { runningChecks().addTransfer (stream); }
    ~ScopedTransferRegistration() { runningChecks().removeTransfer (stream); }
    juce::WebInputStream& stream;
};

// The reply text, or nothing when the transfer fails, is not a 200 answer or
// grows beyond maximumReplyBytes.
std::optional<juce::String> fetchVersionDocument (const juce::String& address,
                                                  const std::shared_ptr<std::atomic<bool>>& aliveFlag)
{
    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (maximumRedirects);
    const ScopedTransferRegistration registration (stream);

    if (! stream.connect (nullptr) || stream.getStatusCode() != 200)
        return std::nullopt;
    if (! aliveFlag->load())
        return std::nullopt;

    juce::MemoryBlock reply;
    char buffer[4096];
    while (! stream.isExhausted())
    {
        const int bytesRead = stream.read (buffer, (int) sizeof (buffer));
        if (bytesRead <= 0)
            break;
        reply.append (buffer, (size_t) bytesRead);
        if (reply.getSize() > (size_t) maximumReplyBytes)
            return std::nullopt;
    }
    if (stream.isError())
        return std::nullopt;
    return juce::String::fromUTF8 (static_cast<const char*> (reply.getData()), (int) reply.getSize());
}
} // namespace

std::optional<UpdateReply> parseUpdateReply (const juce::String& text)
{
    try
    {
        const auto document = nlohmann::json::parse (text.toStdString());
        if (! document.is_object())
            return std::nullopt;

        UpdateReply reply;
        for (auto [key, target] : { std::pair { "latest", &reply.latest }, std::pair { "url", &reply.url } })
        {
            const auto entry = document.find (key);
            if (entry == document.end())
                continue;
            if (! entry->is_string())
                return std::nullopt;
            *target = juce::String::fromUTF8 (entry->get_ref<const std::string&>().c_str());
        }
        return reply;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

bool isNewerVersion (const juce::String& candidate, const juce::String& currentVersion)
{
    return candidate.compareNatural (currentVersion) > 0;
}

bool isOfferableUpdateAddress (const juce::String& address, const juce::String& webBase)
{
    if (! address.startsWithIgnoreCase ("https://") || ! isPrintableAscii (address))
        return false;

    bool addressHasUserPart = false, baseHasUserPart = false;
    const auto host = hostOf (address, addressHasUserPart);
    const auto configuredHost = hostOf (webBase, baseHasUserPart);
    return ! addressHasUserPart && host.isNotEmpty() && host == configuredHost;
}

void runUpdateCheck (const juce::String& webBase,
                     const juce::String& currentVersion,
                     const std::shared_ptr<UpdateCheckResult>& result,
                     const std::shared_ptr<std::atomic<bool>>& aliveFlag)
{
    if (webBase.isEmpty() || result == nullptr || aliveFlag == nullptr)
        return;

    try
    {
        const auto text = fetchVersionDocument (webBase.trimCharactersAtEnd ("/") + versionDocumentPath, aliveFlag);
        if (! text.has_value() || text->isEmpty() || ! aliveFlag->load())
            return;

        const auto reply = parseUpdateReply (*text);
        if (! reply.has_value() || reply->latest.isEmpty())
            return;
        // The version is shown to the user as it stands.
        if (reply->latest.length() > maximumVersionLength || ! isPrintableAscii (reply->latest))
            return;
        if (! isNewerVersion (reply->latest, currentVersion))
            return;

        const auto offeredUrl = isOfferableUpdateAddress (reply->url, webBase) ? reply->url : juce::String();

        // A result is written once; readers rely on the texts never changing
        // after the flag is up.
        if (! aliveFlag->load() || result->available.load())
            return;
        result->latestVersion = reply->latest;
        result->url = offeredUrl;
        result->available.store (true);
    }
    catch (...)
    {
    }
}

void startDetachedUpdateCheck (const juce::String& webBase,
                               const juce::String& currentVersion,
                               std::shared_ptr<UpdateCheckResult> result,
                               std::shared_ptr<std::atomic<bool>> aliveFlag)
{
    if (webBase.isEmpty())
        return;

    auto& checks = runningChecks();
    checks.started();
    try
    {
        std::thread ([base = webBase, version = currentVersion, result = std::move (result), aliveFlag = std::move (aliveFlag),
                      &checks]() mutable
                     {
                         runUpdateCheck (base, version, result, aliveFlag);
                         // Let go of everything before reporting the end, so
                         // that as little as possible runs after a module
                         // unload has stopped waiting.
                         result.reset();
                         aliveFlag.reset();
                         base = {};
                         version = {};
                         checks.ended();
                     })
            .detach();
    }
    catch (...)
    {
        checks.ended();
        throw;
    }
}

int runningUpdateCheckCount()
{
    return runningChecks().count();
}

bool waitForRunningUpdateChecks (int timeoutMs)
{
    return runningChecks().waitUntilIdle (timeoutMs);
}

bool cancelRunningUpdateChecks (int timeoutMs)
{
    auto& checks = runningChecks();
    checks.cancelAll();
    return checks.waitUntilIdle (timeoutMs);
}
