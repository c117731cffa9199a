// The editor's tick as a host shows it: with audio playing through the
// built bundle, two screen pictures of the open editor a second apart
// differ where levels are shown (the needle meter, its level and peak texts,
// the peak display, the knobs coloured by level and the clipper display) and
// nowhere else. Skipped without a display (the test scripts provide one).

#include "editor/layout/EditorLayout.h"
#include "tests/e2e/BundleFixture.h"
#include "tools/host/BackgroundRenderer.h"
#include "tools/host/HostedEditorWindow.h"
#include "tools/host/ScreenGrab.h"

#include <cstdlib>

namespace
{
int differingPixels (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& area)
{
    int count = 0;
    for (const auto& r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

class EditorTimerBundleTest : public BundleTest
{
};
} // namespace

TEST_F (EditorTimerBundleTest, OpenEditorChangesOnlyWhereLevelsAreShownWhileAudioPlays)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display";
    prepare (48000.0, 256);
    host.setPluginSetting ("useOpenGL", 0);
    host.setPluginSetting ("row2Expanded", 1);
    host.setPluginSetting ("editorScale", 100);
    // The clipper driven hard (24 dB), so that its display has a reduction
    // to show.
    set ("clipBypass", 0.0f);
    set ("analogClipTone", 1.0f);

    BackgroundRenderer audio (*host.plugin(), 48000.0, 256, 2);
    HostedEditorWindow window (*host.plugin());
    ASSERT_TRUE (window.isOpen());
    const auto bounds = window.editorScreenBounds();
    ASSERT_EQ (bounds.getWidth(), EditorDesign::width);
    ASSERT_EQ (bounds.getHeight(), EditorDesign::fullHeight);
    // The pointer away from the editor, so that no knob's pop-over or value
    // popup opens between the pictures.
    screengrab::clickAt ({ bounds.getRight() + 200, bounds.getBottom() + 200 });

    const auto first = window.grab (1500);
    const auto second = window.grab (1000);
    ASSERT_TRUE (first.isValid() && second.isValid());
    ASSERT_EQ (first.getBounds(), second.getBounds());

    const auto layout = computeEditorLayout (bounds.getWidth(), bounds.getHeight(), 1.0f);
    juce::RectangleList<int> levels;
    for (const auto& r : { layout.rmsMeter, layout.inputRmsLeftLabel, layout.inputRmsRightLabel,
                           layout.outputRmsLeftLabel, layout.outputRmsRightLabel, layout.peakMeterArea,
                           layout.inputPeakLabel, layout.outputPeakLabel, layout.clipCharOverlay })
        levels.add (r);
    // The trim knobs take the colour of their level, the clip drive knob that
    // of the clipper's reduction; each is repainted with its ring around it.
    levels.add (layout.inputTrimKnob.expanded (4));
    levels.add (layout.outputTrimKnob.expanded (4));
    levels.add (layout.sections[4].knob.expanded (layout.overlayMargin));

    juce::RectangleList<int> elsewhere (first.getBounds());
    elsewhere.subtract (levels);
    EXPECT_EQ (differingPixels (first, second, elsewhere), 0) << "pixels outside the level displays changed";
    EXPECT_GT (differingPixels (first, second, layout.rmsMeter), 0) << "the meter stood still";
    EXPECT_GT (differingPixels (first, second, layout.clipCharOverlay), 0) << "the clipper display stood still";

    const auto blocks = audio.blocksRendered();
    HeadlessHost::pumpMessages (50);
    EXPECT_GT (audio.blocksRendered(), blocks) << "the audio thread stopped";
}
