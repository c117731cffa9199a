// The help popup as a host shows it: the built bundle's editor opened by the
// command-line host in help mode, the pointer resting on the Input Trim knob,
// and the screen read back. The popup must be there with its Japanese half in
// Japanese glyphs, not in a fallback font's boxes. Skipped without a display
// (the test scripts provide one).

#include "tests/e2e/BundleFixture.h"
#include "tests/unit/UiSnapshot.h"
#include "tools/host/ScreenGrab.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// The Japanese typeface the plug-in embeds, read from the source tree.
juce::Typeface::Ptr embeddedJapaneseTypeface()
{
    const auto source = juce::File::getCurrentWorkingDirectory().getChildFile (__FILE__);
    const auto font = source.getParentDirectory().getParentDirectory().getParentDirectory().getChildFile (
        "resources/IBMPlexSansJP-Regular.ttf");
    juce::MemoryBlock data;
    if (! font.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Image drawnInFont (const juce::String& text, const juce::Font& font)
{
    juce::Image image (juce::Image::RGB, (int) std::ceil (font.getStringWidthFloat (text)) + 2,
                       (int) std::ceil (font.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawSingleLineText (text, 0, juce::roundToInt (font.getAscent()));
    return image;
}

std::vector<float> brightness (const juce::Image& image)
{
    std::vector<float> values ((size_t) (image.getWidth() * image.getHeight()));
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            values[(size_t) (y * image.getWidth() + x)] = image.getPixelAt (x, y).getBrightness();
    return values;
}

// The best correlation of `glyphs` with the screen, its left edge within
// three pixels of `left`, at any height between `top` and `bottom`.
float bestCorrelation (const juce::Image& screen, int left, int top, int bottom, const juce::Image& glyphs)
{
    const auto pic = brightness (screen), tpl = brightness (glyphs);
    const int tw = glyphs.getWidth(), th = glyphs.getHeight(), pw = screen.getWidth();
    double tplMean = 0.0, tplVar = 0.0;
    for (const float v : tpl)
        tplMean += v;
    tplMean /= (double) tpl.size();
    for (const float v : tpl)
        tplVar += (v - tplMean) * (v - tplMean);

    double best = -1.0;
    for (int x0 = left - 3; x0 <= left + 3; ++x0)
        for (int y0 = top; y0 + th <= juce::jmin (bottom, screen.getHeight()); ++y0)
        {
            double mean = 0.0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                    mean += pic[(size_t) ((y0 + y) * pw + x0 + x)];
            mean /= (double) (tw * th);
            double cross = 0.0, var = 0.0;
            for (int y = 0; y < th; ++y)
                for (int x = 0; x < tw; ++x)
                {
                    const double p = pic[(size_t) ((y0 + y) * pw + x0 + x)] - mean;
                    cross += p * (tpl[(size_t) (y * tw + x)] - tplMean);
                    var += p * p;
                }
            if (var > 0.0)
                best = juce::jmax (best, cross / std::sqrt (var * tplVar));
        }
    return (float) best;
}
} // namespace

TEST (HelpPopupThroughBundle, RestingOnAKnobInHelpModeShowsItsTextWithJapaneseGlyphs)
{
    if (std::getenv ("DISPLAY") == nullptr || ! screengrab::displayAvailable())
        GTEST_SKIP() << "needs an X display";
    auto japanese = embeddedJapaneseTypeface();
    ASSERT_NE (japanese, nullptr) << "the embedded Japanese font file";

    const auto folder = juce::File::createTempFile ("help-popup");
    ASSERT_TRUE (folder.createDirectory());
    const auto picture = folder.getChildFile ("help-popup-100.png");
    // The Input Trim knob's middle at 100 %, second row hidden.
    juce::StringArray command { "/usr/bin/env", "LSAN_OPTIONS=detect_leaks=0", "ASAN_OPTIONS=detect_leaks=0",
                                TESSIVAR_HOST_EXECUTABLE, "--plugin", builtBundle().getFullPathName(),
                                "--editor", "--scale", "100", "--row2", "off", "--opengl", "off", "--help", "on",
                                "--hover", "84,110", "--ticks", "40", "--screenshot", picture.getFullPathName() };
    juce::ChildProcess host;
    ASSERT_TRUE (host.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (60000);
    ASSERT_EQ (host.getExitCode(), 0u) << output;
    const auto screen = juce::ImageFileFormat::loadFrom (picture);
    folder.deleteRecursively();
    ASSERT_EQ (screen.getWidth(), 1078);
    writeUiSnapshot (screen, "help-popup-100");

    // The popup is 336 pixels wide, centred, under the top bar; its text
    // starts 30 pixels inside its left edge. The first characters of the
    // Japanese half ("プラグ") must be found there in the Japanese typeface,
    // below the English part, and not as the default font would draw them.
    const int textLeft = (1078 - 336) / 2 + 30;
    const auto opening = juce::String::fromUTF8 ("\xe3\x83\x97\xe3\x83\xa9\xe3\x82\xb0");
    const float inJapanese = bestCorrelation (screen, textLeft, 100, 330, drawnInFont (opening, juce::Font (japanese).withHeight (15.0f)));
    const float inDefault = bestCorrelation (screen, textLeft, 100, 330, drawnInFont (opening, juce::Font (15.0f)));
    EXPECT_GT (inJapanese, 0.85f);
    EXPECT_GT (inJapanese, inDefault + 0.2f);

    // Nothing of the kind where the popup is not.
    EXPECT_LT (bestCorrelation (screen, 700, 300, 560, drawnInFont (opening, juce::Font (japanese).withHeight (15.0f))), 0.6f);
}
