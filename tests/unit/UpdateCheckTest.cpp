/*
 * Tests the update check by running it against a local loopback HTTP server, with the running
 * version always given as "1.1.0". A check reads the reply, compares versions and writes into a
 * shared UpdateCheckResult, and the processor starts the same check from its constructor or from
 * startUpdateCheckThread. Running checks are counted globally, and waitForRunningUpdateChecks and
 * cancelRunningUpdateChecks act on that count, so several tests assume it is zero when they begin.
 * Version comparison and reply parsing are also tested directly, without any network.
 */
#include "processor/UpdateCheck.h"
#include "tests/unit/LoopbackHttpServer.h"
#include "tests/unit/StateTestSupport.h"

#include <future>
#include <memory>
#include <vector>

namespace
{
struct UpdateCheckFixture : ::testing::Test
{
    // Loopback transfers must never be handed to a proxy from the environment.
    void SetUp() override { setenv ("no_proxy", "*", 1); }

    // Runs one check on this thread against `server`; bounded so that a hung
    // check fails the test instead of stopping the run.
    std::shared_ptr<UpdateCheckResult> checkAgainst (const juce::String& base)
    {
        auto result = std::make_shared<UpdateCheckResult>();
        // The live flag stays true for the whole check, so it is allowed to write its result.
        auto alive = std::make_shared<std::atomic<bool>> (true);
        // The lambda captures the locals by reference; this holds because the function waits on
        // the future before returning.
        auto check = std::async (std::launch::async, [&] { runUpdateCheck (base, "1.1.0", result, alive); });
        EXPECT_EQ (check.wait_for (std::chrono::seconds (20)), std::future_status::ready) << "check did not end";
        check.wait();
        return result;
    }
};
} // namespace

TEST_F (UpdateCheckFixture, NewerVersionsAreRecordedWithTheirAddress)
{
    // Each value is newer than 1.1.0 under natural ordering, including 1.10.0 (10 > 1) and the
    // "-beta" form.
    for (auto* latest : { "1.1.1", "1.2", "1.10.0", "2.0", "1.1.0-beta" })
    {
        SCOPED_TRACE (latest);
        LoopbackHttpServer server ({ 200, std::string ("{\"latest\": \"") + latest
                                              + "\", \"url\": \"https://127.0.0.1/downloads/tessivar\"}" });
        ASSERT_TRUE (server.isListening());
        const auto result = checkAgainst (server.baseAddress());
        // Checks that the request path is appended to the base address the check was given.
        EXPECT_EQ (server.lastRequestLine(), "GET /api/tessivar/version.json HTTP/1.1");
        ASSERT_TRUE (result->available.load());
        EXPECT_EQ (result->latestVersion, latest);
        EXPECT_EQ (result->url, "https://127.0.0.1/downloads/tessivar");
    }
}

TEST_F (UpdateCheckFixture, RepliesThatRecordNothing)
{
    // Each reply must leave available false: equal or older versions, malformed or wrongly typed
    // JSON, an empty body, a non-200 status even when the body is valid, and a version containing
    // a line break.
    const std::pair<const char*, LoopbackHttpServer::Reply> cases[] = {
        { "same version", { 200, R"({"latest": "1.1.0", "url": "https://127.0.0.1/d"})" } },
        { "older version", { 200, R"({"latest": "1.0.9", "url": "https://127.0.0.1/d"})" } },
        { "not JSON", { 200, "<html>version 9.0</html>" } },
        { "JSON that is not an object", { 200, R"(["2.0", "https://127.0.0.1/d"])" } },
        { "no latest", { 200, R"({"url": "https://127.0.0.1/d"})" } },
        { "latest a number", { 200, R"({"latest": 2, "url": "https://127.0.0.1/d"})" } },
        { "url a number", { 200, R"({"latest": "2.0", "url": 7})" } },
        { "empty reply", { 200, "" } },
        { "error status", { 404, R"({"latest": "2.0", "url": "https://127.0.0.1/d"})" } },
        { "version with a line break", { 200, R"({"latest": "2.0\nclick here", "url": ""})" } },
    };
    for (const auto& [name, reply] : cases)
    {
        SCOPED_TRACE (name);
        LoopbackHttpServer server (reply);
        ASSERT_TRUE (server.isListening());
        EXPECT_FALSE (checkAgainst (server.baseAddress())->available.load());
    }
}

TEST_F (UpdateCheckFixture, OnlyAnHttpsAddressOnTheConfiguredServerIsOffered)
{
    // Pairs of offered URL and kept URL. Only https on the same host as the server is kept; the
    // scheme is matched without case, and a port or query is allowed. User-info or suffix tricks
    // that lead to another host, and other schemes, give an empty URL.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "https://127.0.0.1/get", "https://127.0.0.1/get" },
        { "HTTPS://127.0.0.1:8443/get?x=1", "HTTPS://127.0.0.1:8443/get?x=1" },
        { "http://127.0.0.1/get", "" },
        { "https://elsewhere.example/get", "" },
        { "https://127.0.0.1@elsewhere.example/get", "" },
        { "https://127.0.0.1.elsewhere.example/get", "" },
        { "javascript:alert(1)", "" },
        { "file:///etc/passwd", "" },
    };
    for (const auto& [offered, kept] : cases)
    {
        SCOPED_TRACE (offered);
        LoopbackHttpServer server ({ 200, std::string (R"({"latest": "2.0", "url": ")") + offered + "\"}" });
        const auto result = checkAgainst (server.baseAddress());
        // The version is still reported when the URL is dropped.
        ASSERT_TRUE (result->available.load()) << "a newer version is offered even without a usable address";
        EXPECT_EQ (result->url, kept);
    }
}

TEST_F (UpdateCheckFixture, UnreachableOrSilentServerEndsTheCheck)
{
    // A port with nothing behind it: the connection is refused at once.
    juce::StreamingSocket probe;
    // Binding port 0 gets a free port from the system. Closing the socket leaves that port with no
    // listener, so the next connect is refused.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const auto deadPort = probe.getBoundPort();
    probe.close();
    EXPECT_FALSE (checkAgainst ("http://127.0.0.1:" + juce::String (deadPort))->available.load());

    // A server that takes the request and never answers: the stalled
    // transfer is dropped after the time-out.
    LoopbackHttpServer silent ({ 200, R"({"latest": "2.0"})", true });
    EXPECT_FALSE (checkAgainst (silent.baseAddress())->available.load());
}

TEST_F (UpdateCheckFixture, DestroyedProcessorIsNeitherWaitedForNorWrittenTo)
{
    LoopbackHttpServer server ({ 200, R"({"latest": "9.9.9", "url": "https://127.0.0.1/d"})", true });
    ASSERT_TRUE (server.isListening());

    auto processor = std::make_unique<TessivarProcessor>();
    // The result is copied out before destruction so it can be inspected after the processor is
    // gone.
    const std::shared_ptr<UpdateCheckResult> result = processor->updateCheckResult;
    processor->startUpdateCheckThread (server.baseAddress());
    ASSERT_TRUE (server.waitForRequest (10000));
    EXPECT_EQ (runningUpdateCheckCount(), 1);

    // Destruction must return while the check is still blocked, so the count stays at 1.
    processor.reset();
    EXPECT_EQ (runningUpdateCheckCount(), 1) << "destroying the processor waited for the check";
    EXPECT_TRUE (server.isHoldingAReply());

    server.release(); // the newer version arrives after the processor is gone
    EXPECT_TRUE (waitForRunningUpdateChecks (20000));
    // The check writes nothing after its processor is gone, even though the reply advertises a
    // newer version.
    EXPECT_FALSE (result->available.load());
    EXPECT_TRUE (result->latestVersion.isEmpty());
    // A use count of 1 shows that the finished check released its shared result.
    EXPECT_EQ (result.use_count(), 1) << "the check kept its copy of the result";
}

TEST_F (UpdateCheckFixture, ProcessorRecordsAnUpdateFromItsServer)
{
    LoopbackHttpServer server ({ 200, R"({"latest": "1.2.0", "url": "https://127.0.0.1/get"})" });
    TessivarProcessor processor;
    processor.startUpdateCheckThread (server.baseAddress());
    EXPECT_TRUE (waitForRunningUpdateChecks (20000));
    ASSERT_TRUE (processor.updateAvailable.load());
    EXPECT_EQ (processor.latestVersion, "1.2.0");
    EXPECT_EQ (processor.updateUrl, "https://127.0.0.1/get");
}

// Construction starts exactly one check per instance when a server is
// configured, and none without one (the default, and every test build).
TEST_F (UpdateCheckFixture, EachInstanceStartsOneCheckOnlyWithAConfiguredServer)
{
    // Test builds have no update server configured, so every constructed processor in other tests
    // starts no check.
    ASSERT_STREQ (TESSIVAR_WEB_BASE, "");
    ASSERT_EQ (TessivarProcessor::updateServerBase, "");
    ASSERT_EQ (runningUpdateCheckCount(), 0);

    // Sets the static server base and restores it on scope exit, even when an assertion returns
    // early.
    struct ConfiguredServer
    {
        explicit ConfiguredServer (const juce::String& base) { TessivarProcessor::updateServerBase = base; }
        ~ConfiguredServer() { TessivarProcessor::updateServerBase = TESSIVAR_WEB_BASE; }
    };

    LoopbackHttpServer server ({ 200, R"({"latest": "1.2.0", "url": "https://127.0.0.1/get"})" });
    ASSERT_TRUE (server.isListening());
    {
        TessivarProcessor unconfigured;
        EXPECT_EQ (runningUpdateCheckCount(), 0);
        EXPECT_EQ (server.requestCount(), 0);
        EXPECT_FALSE (unconfigured.updateAvailable.load());
    }
    {
        ConfiguredServer configured (server.baseAddress());
        std::vector<std::unique_ptr<TessivarProcessor>> instances;
        for (int i = 0; i < 3; ++i)
            instances.push_back (std::make_unique<TessivarProcessor>());
        ASSERT_TRUE (waitForRunningUpdateChecks (20000));
        // Three processors each send one request, and each records the reply on its own.
        EXPECT_EQ (server.requestCount(), 3) << "one request per instance";
        EXPECT_EQ (server.lastRequestLine(), "GET /api/tessivar/version.json HTTP/1.1");
        for (const auto& instance : instances)
        {
            EXPECT_TRUE (instance->updateAvailable.load());
            EXPECT_EQ (instance->latestVersion, "1.2.0");
        }
    }
}

TEST (UpdateCheck, VersionsCompareInNaturalOrder)
{
    // Versions are compared per numeric component, so 1.10.0 beats 1.1.0 and "1.1" equals 1.1.0. A
    // pre-release suffix on an equal version still counts as newer.
    const std::tuple<const char*, bool> cases[] = {
        { "1.1.1", true }, { "1.2", true }, { "1.10.0", true }, { "2.0", true },   { "1.1.0-beta", true },
        { "1.1.0", false }, { "1.0.9", false }, { "1.1", false }, { "0.9.9", false },
    };
    for (const auto& [candidate, newer] : cases)
        EXPECT_EQ (isNewerVersion (candidate, "1.1.0"), newer) << candidate;
}

TEST (UpdateCheck, ReplyParsing)
{
    // A reply with only "latest" parses, with an empty URL.
    auto reply = parseUpdateReply (R"({"latest": "1.2.0"})");
    ASSERT_TRUE (reply.has_value());
    EXPECT_EQ (reply->latest, "1.2.0");
    EXPECT_TRUE (reply->url.isEmpty()) << "a missing url reads as empty";

    // Invalid JSON, a non-object, a null or non-string version, and a non-string URL each give no
    // value.
    for (auto* bad : { "", "{", "null", "\"1.2.0\"", R"({"latest": null})", R"({"latest": ["1.2"]})",
                       R"({"latest": "1.2", "url": false})" })
        EXPECT_FALSE (parseUpdateReply (bad).has_value()) << bad;
}

// What module unload does with a check that is still waiting on its server.
TEST_F (UpdateCheckFixture, UnloadCancelsAStalledCheckAndWaitsForItsThread)
{
    LoopbackHttpServer server ({ 200, R"({"latest": "9.9.9"})", true });
    auto result = std::make_shared<UpdateCheckResult>();
    startDetachedUpdateCheck (server.baseAddress(), "1.1.0", result, std::make_shared<std::atomic<bool>> (true));
    ASSERT_TRUE (server.waitForRequest (10000));

    // Cancelling must end the stalled transfer within the unload wait and return true.
    EXPECT_TRUE (cancelRunningUpdateChecks (moduleUnloadWaitMs));
    EXPECT_EQ (runningUpdateCheckCount(), 0);
    // The held reply shows the check ended through cancellation, not because the server answered.
    EXPECT_TRUE (server.isHoldingAReply()) << "the check ended only because the server answered";
    EXPECT_FALSE (result->available.load());
}

TEST_F (UpdateCheckFixture, CancellingWithNoCheckRunningLeavesTheNextCheckAlone)
{
    ASSERT_EQ (runningUpdateCheckCount(), 0);
    // A cancel with nothing running returns true. The following check must then still succeed, so
    // cancelling leaves no lasting state behind.
    EXPECT_TRUE (cancelRunningUpdateChecks (moduleUnloadWaitMs));

    LoopbackHttpServer server ({ 200, R"({"latest": "9.9.9", "url": "https://127.0.0.1/downloads/tessivar"})" });
    ASSERT_TRUE (server.isListening());
    EXPECT_TRUE (checkAgainst (server.baseAddress())->available.load());
}
