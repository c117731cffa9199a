// The help popup as a host shows it: the built bundle's editor opened by the
// command-line host in help mode, the pointer resting on the Input Trim knob,
// and the screen read back. The popup must be there with its Japanese half in
// Japanese glyphs, not in a fallback font's boxes. Skipped without a display
// (the test scripts provide one).

#include "tests/e2e/BundleFixture.h"
#include "tests/support/GlyphMatch.h"
#include "tests/unit/UiSnapshot.h"
#include "tools/host/ScreenGrab.h"

#include <cstdlib>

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
} // namespace

TEST (HelpPopupThroughBundle, RestingOnAKnobInHelpModeShowsItsTextWithJapaneseGlyphs)
{
    if (! haveDisplay())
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
    using namespace glyphmatch;
    const float inJapanese = bestMatch (screen, textLeft, 100, 330, drawnInFont (opening, juce::Font (japanese).withHeight (15.0f))).score;
    const float inDefault = bestMatch (screen, textLeft, 100, 330, drawnInFont (opening, juce::Font (15.0f))).score;
    EXPECT_GT (inJapanese, 0.85f);
    EXPECT_GT (inJapanese, inDefault + 0.2f);

    // Nothing of the kind where the popup is not.
    EXPECT_LT (bestMatch (screen, 700, 300, 560, drawnInFont (opening, juce::Font (japanese).withHeight (15.0f))).score, 0.6f);
}
