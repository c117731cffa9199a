#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The pages the editor opens in the user's web browser: the product page,
// the manual and a newer version's download page. Every opening goes through
// `browser`, which tests replace, so no test ever starts a browser.
namespace WebPages
{
// Opens an address in the default browser; returns whether it could.
using Browser = std::function<bool (const juce::URL&)>;

// The opener in use (the framework's default-browser launch unless replaced).
Browser& browser();

// A replacement for the lifetime of the object, for tests.
class ScopedBrowser
{
public:
    explicit ScopedBrowser (Browser replacement);
    ~ScopedBrowser();

private:
    Browser previous;
};

// The maker's server configured at build time ("" when none).
juce::String configuredServer();

inline constexpr const char* productPagePath = "/products";
inline constexpr const char* manualPagePath = "/products/ORV-707_Tessivar/manual.html";

// Opens a path on `server`; nothing (false) without a server.
bool openPage (const juce::String& server, const juce::String& path);

// Opens the address the update check delivered, but only an https address on
// `server`: the address came over the network and must not take the user
// anywhere else.
bool openUpdatePage (const juce::String& address, const juce::String& server);
} // namespace WebPages
