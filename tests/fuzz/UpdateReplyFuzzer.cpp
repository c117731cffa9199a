// libFuzzer target: the reply of the update server, parsed and checked the
// way the update check does before it offers anything to the user.

#include "processor/UpdateCheck.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto reply = parseUpdateReply (text);
    if (! reply.has_value())
        return 0;

    isNewerVersion (reply->latest, "1.1.0");
    isNewerVersion ("1.1.0", reply->latest);
    if (isOfferableUpdateAddress (reply->url, "https://example.com"))
    {
        FUZZ_CHECK (reply->url.startsWithIgnoreCase ("https://"), "offered address is not https");
        for (auto c : reply->url)
            FUZZ_CHECK (c > 0x20 && c < 0x7f, "offered address holds a character that is not printable ASCII");
    }
    return 0;
}
