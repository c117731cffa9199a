/*
 * Fills a 256 x 256 ARGB tile column by column from a 48-bit linear congruential generator with a
 * fixed seed, so every call yields the same grain, each pixel a grey at alpha 6 stored
 * premultiplied.
 */
#include "editor/painting/NoiseTexture.h"

juce::Image createNoiseTexture()
{
    constexpr int side = 256;
    juce::Image texture (juce::Image::ARGB, side, side, true);
    juce::Image::BitmapData pixels (texture, juce::Image::BitmapData::writeOnly);
    juce::uint64 state = 42;
    constexpr juce::uint64 mask48 = (juce::uint64 (1) << 48) - 1;
    constexpr juce::uint32 alpha = 6;
    // Column by column: the order the artwork's grain was generated in.
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
        {
            state = (state * 25214903917ull + 11ull) & mask48;
            // The top 8 of the 48 state bits give the grey, 0..255.
            const auto grey = (juce::uint32) ((state >> 40) & 0xffu);
            // Premultiplied by alpha with rounding: grey 255 gives (1530 + 127) >> 8 = 6, grey 0
            // gives 0.
            const auto premultiplied = (juce::uint8) ((grey * alpha + 127u) >> 8);
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            pixel->setARGB ((juce::uint8) alpha, premultiplied, premultiplied, premultiplied);
        }
    return texture;
}
