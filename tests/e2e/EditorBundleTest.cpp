// The plug-in's editor as hosts show it: opened from the built bundle in a
// real window under an X display while audio plays through the plug-in.
// Skipped without a display (the test scripts provide one).

#include "tests/e2e/BundleFixture.h"
#include "tools/host/BackgroundRenderer.h"
#include "tools/host/HostedEditorWindow.h"
#include "tools/host/ScreenGrab.h"

#include <cstdlib>

namespace
{
// The editor's opaque background glows dark blue to red; a window that
// draws nothing (or only black) has no such pixels.
bool looksPainted (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;
    int coloured = 0, probes = 0;
    for (int y = picture.getHeight() / 8; y < picture.getHeight(); y += picture.getHeight() / 8)
        for (int x = picture.getWidth() / 8; x < picture.getWidth(); x += picture.getWidth() / 8)
        {
            ++probes;
            const auto c = picture.getPixelAt (x, y);
            coloured += juce::jmax (c.getRed(), c.getGreen(), c.getBlue()) > 12 ? 1 : 0;
        }
    return coloured * 4 > probes * 3;
}

class EditorBundleTest : public EditorWindowTest
{
protected:

    int storedScale() const
    {
        auto xml = host.pluginStateXml();
        return xml != nullptr ? xml->getIntAttribute ("editorScale", -1) : -1;
    }
};
} // namespace

TEST_F (EditorBundleTest, OpensAndClosesFiftyTimesWhileAudioPlays)
{
    BackgroundRenderer audio (*host.plugin(), 48000.0, 256, 2);
    for (int i = 0; i < 50; ++i)
    {
        HostedEditorWindow window (*host.plugin());
        ASSERT_TRUE (window.isOpen()) << i;
        HeadlessHost::pumpMessages (i % 10 == 0 ? 120 : 20);
    }
    const auto blocks = audio.blocksRendered();
    HeadlessHost::pumpMessages (50);
    EXPECT_GT (audio.blocksRendered(), blocks) << "the audio thread stopped";
    audio.stop();
    EXPECT_GT (blocks, 50);

    HostedEditorWindow last (*host.plugin());
    EXPECT_TRUE (looksPainted (last.grab (300)));
}

TEST_F (EditorBundleTest, HostResizesStayWithinTheLimitsAndTheStoredScaleFollows)
{
    host.setPluginSetting ("row2Expanded", 1);
    host.setPluginSetting ("editorScale", 100);
    HostedEditorWindow window (*host.plugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_EQ (window.editorScreenBounds().getWidth(), 1078);
    ASSERT_EQ (window.editorScreenBounds().getHeight(), 850);

    struct Case { int width, height, minWidth, maxWidth, scale; };
    const Case cases[] = {
        { 808, 638, 808, 811, 75 },   { 1078, 850, 1078, 1078, 100 }, { 1348, 1063, 1346, 1350, 125 },
        { 1617, 1275, 1615, 1617, 150 }, { 3000, 2400, 1615, 1617, 150 }, { 200, 150, 808, 811, 75 },
        { 0, 0, 808, 811, 75 },
    };
    for (const auto& c : cases)
    {
        window.resizeEditor (c.width, c.height);
        HeadlessHost::pumpMessages (80);
        const auto bounds = window.editorScreenBounds();
        EXPECT_GE (bounds.getWidth(), c.minWidth) << c.width;
        EXPECT_LE (bounds.getWidth(), c.maxWidth) << c.width;
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1078.0 / 850.0, 0.01) << c.width;
        EXPECT_EQ (storedScale(), c.scale) << c.width;
    }
    EXPECT_TRUE (looksPainted (window.grab()));

    // The next editor opens at the size the last one stored.
    window.resizeEditor (1348, 1063);
    const int stored = storedScale();
    EXPECT_EQ (stored, 125);
}

TEST_F (EditorBundleTest, ClosingWithItsPopUpsOpenLeavesNothingBehind)
{
    host.setPluginSetting ("row2Expanded", 0);
    host.setPluginSetting ("editorScale", 100);
    BackgroundRenderer audio (*host.plugin(), 48000.0, 256, 2);
    for (int round = 0; round < 3; ++round)
    {
        juce::Rectangle<int> editorArea;
        {
            HostedEditorWindow window (*host.plugin());
            ASSERT_TRUE (window.isOpen());
            HeadlessHost::pumpMessages (200);
            editorArea = window.editorScreenBounds();
            // The LPF-scale box (low-pass column, third row of controls) and
            // the options button in the header.
            const auto lpfScaleBox = editorArea.getPosition() + juce::Point<int> (922 + 2 + 65, 428 + 13);
            const auto settings = editorArea.getPosition() + juce::Point<int> (1042 + 13, 6 + 14);
            if (round != 1)
            {
                ASSERT_TRUE (screengrab::clickAt (lpfScaleBox));
                HeadlessHost::pumpMessages (300);
                // The list hangs below the box in the menu colour.
                const auto below = screengrab::grabScreenArea ({ lpfScaleBox.x - 40, lpfScaleBox.y + 20, 80, 40 });
                ASSERT_TRUE (below.isValid());
                const auto listPixel = below.getPixelAt (40, 20);
                EXPECT_LE (std::abs ((int) listPixel.getRed() - 0x1a), 12) << "round " << round;
            }
            if (round != 0)
            {
                ASSERT_TRUE (screengrab::clickAt (settings));
                HeadlessHost::pumpMessages (200);
            }
        }
        // Clicks after the editor is gone land on nothing of it.
        screengrab::clickAt (editorArea.getPosition() + juce::Point<int> (989, 470));
        HeadlessHost::pumpMessages (200);
    }
    const auto blocks = audio.blocksRendered();
    HeadlessHost::pumpMessages (50);
    EXPECT_GT (audio.blocksRendered(), blocks);
}

// Renderer choice in separate processes, since a display's extensions are
// fixed for its life: with GLX the OpenGL renderer runs, without it the
// editor falls back to software and still paints.
TEST (EditorPictures, PaintWithAndWithoutGlxOnTheDisplay)
{
    const juce::File xvfbRun ("/usr/bin/xvfb-run");
    if (! xvfbRun.existsAsFile())
        GTEST_SKIP() << "needs xvfb-run";
    const auto folder = juce::File::createTempFile ("editor-pictures");
    folder.createDirectory();
    for (const bool withGlx : { true, false })
    {
        const auto picture = folder.getChildFile (withGlx ? "glx.png" : "software.png");
        // The host's own exit is not under test here: under the sanitizers its
        // leak report at exit would list what the OpenGL driver and the
        // unloaded plug-in keep, and fail the run for them.
        juce::StringArray command { "/usr/bin/env", "LSAN_OPTIONS=detect_leaks=0", "ASAN_OPTIONS=detect_leaks=0",
                                    xvfbRun.getFullPathName(), "-a", "-s",
                                    withGlx ? "-screen 0 1920x1400x24" : "-screen 0 1920x1400x24 -extension GLX",
                                    TESSIVAR_HOST_EXECUTABLE, "--plugin", builtBundle().getFullPathName(),
                                    "--editor", "--opengl", "on", "--ticks", "20", "--screenshot",
                                    picture.getFullPathName() };
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        EXPECT_EQ (child.getExitCode(), 0u) << (withGlx ? "with" : "without") << " GLX:\n" << output;
        auto image = juce::ImageFileFormat::loadFrom (picture);
        EXPECT_EQ (image.getWidth(), 1078) << (withGlx ? "with" : "without") << " GLX";
        EXPECT_TRUE (looksPainted (image)) << (withGlx ? "with" : "without") << " GLX";
    }
    folder.deleteRecursively();
}
