// Pages opened in the browser go through the replaceable opener, only to
// the configured server.

#include <gtest/gtest.h>

#include "editor/menus/WebPages.h"

TEST (WebPages, PagesOpenOnTheConfiguredServerOnly)
{
    std::vector<juce::String> opened;
    // ScopedBrowser replaces the opener with a lambda that records each URL and reports success,
    // so no real browser opens.
    const WebPages::ScopedBrowser browser ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); return true; });

    struct Case
    {
        const char* what;
        std::function<bool()> open;
        // A null expected means the call must return false and record no URL.
        const char* expected; // nullptr: nothing opened
    };
    // A trailing slash on the server is joined without doubling it. In these cases an update link
    // opens only when it lies under the configured https server: another host, plain http, a file
    // URL or an empty server each return false.
    const Case cases[] = {
        { "product page", [] { return WebPages::openPage ("https://q.example", WebPages::productPagePath); },
          "https://q.example/products" },
        { "trailing slash", [] { return WebPages::openPage ("https://q.example/", WebPages::manualPagePath); },
          "https://q.example/products/ORV-707_Tessivar/manual.html" },
        { "no server", [] { return WebPages::openPage ("", WebPages::productPagePath); }, nullptr },
        { "update on the server",
          [] { return WebPages::openUpdatePage ("https://q.example/get/1.2.0", "https://q.example"); },
          "https://q.example/get/1.2.0" },
        { "update elsewhere", [] { return WebPages::openUpdatePage ("https://other.example/", "https://q.example"); },
          nullptr },
        { "update over http", [] { return WebPages::openUpdatePage ("http://q.example/get", "https://q.example"); },
          nullptr },
        { "update as a file", [] { return WebPages::openUpdatePage ("file:///etc/passwd", "https://q.example"); },
          nullptr },
        { "update without a server", [] { return WebPages::openUpdatePage ("https://q.example/get", ""); }, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // opened is cleared for each case, so the check sees only that case's URL.
        opened.clear();
        EXPECT_EQ (c.open(), c.expected != nullptr);
        if (c.expected != nullptr)
            EXPECT_EQ (opened, std::vector<juce::String> { c.expected });
        else
            EXPECT_TRUE (opened.empty());
    }
}

// Nested ScopedBrowsers restore the previous opener when they end: the inner one receives /a, and
// after it is gone the outer one receives /b, so each counts exactly one.
TEST (WebPages, TheOpenerComesBackAfterATest)
{
    int outer = 0, inner = 0;
    {
        const WebPages::ScopedBrowser first ([&] (const juce::URL&) { ++outer; return true; });
        {
            const WebPages::ScopedBrowser second ([&] (const juce::URL&) { ++inner; return true; });
            WebPages::openPage ("https://q.example", "/a");
        }
        WebPages::openPage ("https://q.example", "/b");
    }
    EXPECT_EQ (inner, 1);
    EXPECT_EQ (outer, 1);
}
