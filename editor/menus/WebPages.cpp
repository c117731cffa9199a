/*
 * Opens web pages through one replaceable opener held in a function-local static, which
 * ScopedBrowser swaps and restores on destruction. An opening returns false without opening
 * anything when the opener is empty, the server is blank or an update address is not offerable.
 */
#include "editor/menus/WebPages.h"

#include "processor/UpdateCheck.h"

#ifndef TESSIVAR_WEB_BASE
 #define TESSIVAR_WEB_BASE ""
#endif

namespace WebPages
{
Browser& browser()
{
    static Browser opener = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };
    return opener;
}

ScopedBrowser::ScopedBrowser (Browser replacement) : previous (std::move (browser()))
{
    browser() = std::move (replacement);
}

ScopedBrowser::~ScopedBrowser()
{
    browser() = std::move (previous);
}

juce::String configuredServer()
{
    return juce::String (TESSIVAR_WEB_BASE).trimCharactersAtEnd ("/");
}

bool openPage (const juce::String& server, const juce::String& path)
{
    // Surrounding spaces and trailing slashes are trimmed, so a path starting with a slash joins
    // with exactly one.
    const auto base = server.trim().trimCharactersAtEnd ("/");
    if (base.isEmpty() || ! browser())
        return false;
    return browser() (juce::URL (base + path));
}

bool openUpdatePage (const juce::String& address, const juce::String& server)
{
    if (address.isEmpty() || ! isOfferableUpdateAddress (address, server) || ! browser())
        return false;
    return browser() (juce::URL (address));
}
} // namespace WebPages
