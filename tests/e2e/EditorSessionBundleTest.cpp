// A user's session with the editor of the built bundle, as a host shows it:
// a preset file in the user's presets folder, knobs changed from the host,
// the preset chosen back from the preset menu by real pointer clicks on the
// screen, the compare slots switched by clicks, and the window closed and
// opened again. The host's view of the state, what the preset box shows and
// the pictures of the screen must tell the same story.
// Skipped without a display (the test scripts provide one per process).

#include "tests/e2e/BundleFixture.h"
#include "tests/unit/UiSnapshot.h"
#include "tools/host/HostedEditorWindow.h"
#include "tools/host/ScreenGrab.h"

#include <cstdlib>
#include <functional>

namespace
{
// Places in the editor at 100 % (1078 units wide), from its layout table:
// the header strip is 28 units high from y 6.
const juce::Rectangle<int> presetBoxArea { 170, 6, 196, 28 };
const juce::Point<int> abSlotA { 458 + 14, 20 };   // the toggle's left half
const juce::Point<int> abSlotB { 458 + 42, 20 };   // its right half
const juce::Point<int> footer { 574, 830 };        // the product line at the foot (second row shown)

// The preset menu opens under the box, its right edge on the box's right
// edge (366), its top 4 units below the box (38), 240 units wide, 6 units of
// padding, rows 26 units and separators 10: "User Default", "Factory
// Default", a separator, "Factory", a separator, the factory file's folder
// "Vocal", then the user's own file. Its row is 168 to 194.
const juce::Point<int> firstUserFileRow { 366 - 120, 38 + 6 + 26 + 26 + 10 + 26 + 10 + 26 + 13 };

const juce::String presetName = "My Long Session Name";

// Columns of an area that hold text: pixels much brighter than the box's
// dark fill. The span from the first to the last such column is the width
// of what the box shows.
int inkSpan (const juce::Image& picture, juce::Rectangle<int> area)
{
    int first = -1, last = -1;
    // Inside the outline, left of the drop-down arrow.
    const auto inner = area.reduced (4, 6).withTrimmedRight (24);
    for (int x = inner.getX(); x < inner.getRight(); ++x)
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            if (picture.getPixelAt (x, y).getBrightness() > 0.45f)
            {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// Share of the pixels outside `excluded` whose colours differ by more than
// a little (text anti-aliasing may differ by a step).
double differingShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> excluded)
{
    if (a.getBounds() != b.getBounds())
        return 1.0;
    int differing = 0, compared = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            if (excluded.contains (x, y))
                continue;
            ++compared;
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()));
            differing += d > 24 ? 1 : 0;
        }
    return compared > 0 ? (double) differing / compared : 1.0;
}

class EditorSessionBundleTest : public EditorWindowTest
{
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        host.setPluginSetting ("editorScale", 100);
        host.setPluginSetting ("helpMode", 0);
    }

    float normalised (const char* id)
    {
        auto* parameter = host.findParameter (id);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    void setPlain (const char* id, float value)
    {
        ASSERT_TRUE (host.setParameter (id, value)) << id;
        host.flushParameters();
    }

    static bool clickIn (const juce::Rectangle<int>& editorArea, juce::Point<int> point, int settleMilliseconds = 250)
    {
        const bool clicked = screengrab::clickAt (editorArea.getPosition() + point);
        HeadlessHost::pumpMessages (settleMilliseconds);
        return clicked;
    }

    // Runs the message loop until `done` holds or about 5 s have passed, so a
    // busy machine only makes the test slower; returns whether it held.
    static bool pumpUntil (const std::function<bool()>& done)
    {
        for (int i = 0; i < 100; ++i)
        {
            if (done())
                return true;
            HeadlessHost::pumpMessages (50);
        }
        return done();
    }

    // The user's presets folder in the test's private home, where the
    // plug-in looks for presets.
    static juce::File presetsFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Quillfen/ORV-707/Presets");
    }
};
} // namespace

TEST_F (EditorSessionBundleTest, PresetBackFromTheMenuCompareSlotsAndAReopenedWindowAgree)
{
    // The preset: the plug-in's own state as the host holds it, with the
    // second row shown, written where the plug-in keeps presets.
    host.setPluginSetting ("row2Expanded", 1);
    setPlain ("tubeDrive", 70.0f);
    setPlain ("outputTrim", -3.0f);
    const float savedDrive = normalised ("tubeDrive");
    const float savedTrim = normalised ("outputTrim");
    {
        const auto state = host.pluginStateXml();
        ASSERT_NE (state, nullptr);
        ASSERT_TRUE (presetsFolder().createDirectory());
        ASSERT_TRUE (state->writeTo (presetsFolder().getChildFile (presetName + ".qfpd")));
    }

    // The session goes on: the row hidden, the knobs turned by the host.
    host.setPluginSetting ("row2Expanded", 0);
    setPlain ("tubeDrive", 20.0f);
    setPlain ("outputTrim", 0.0f);
    ASSERT_NE (normalised ("tubeDrive"), savedDrive);

    juce::Image opened, loaded;
    juce::Rectangle<int> area;
    {
        HostedEditorWindow window (*host.plugin());
        ASSERT_TRUE (window.isOpen());
        HeadlessHost::pumpMessages (300);
        area = window.editorScreenBounds();
        ASSERT_EQ (area.getWidth(), 1078);
        ASSERT_EQ (area.getHeight(), 590);
        opened = window.grab();
        writeUiSnapshot (opened, "session-bundle-opened");
        const int placeholderSpan = inkSpan (opened, presetBoxArea);
        ASSERT_GT (placeholderSpan, 10) << "the box shows its placeholder";

        // The box opens the preset menu; a click on the file's row loads it.
        ASSERT_TRUE (clickIn (area, presetBoxArea.getCentre()));
        juce::Image menu;
        // The dark menu hangs below the box, over the bright meter scale.
        EXPECT_TRUE (pumpUntil ([&]
                                {
                                    menu = window.grab (50);
                                    return menu.getPixelAt (firstUserFileRow.x, firstUserFileRow.y - 10).getBrightness() < 0.3f;
                                }));
        writeUiSnapshot (menu, "session-bundle-preset-menu");
        ASSERT_TRUE (clickIn (area, firstUserFileRow));

        EXPECT_TRUE (pumpUntil ([&] { return normalised ("tubeDrive") == savedDrive; }));
        EXPECT_FLOAT_EQ (normalised ("outputTrim"), savedTrim);
        // The open window follows the preset's second row at once.
        EXPECT_TRUE (pumpUntil ([&] { return window.editorScreenBounds().getHeight() == 850; }));
        area = window.editorScreenBounds();

        // A click on the footer closes the menu, which stays open after a
        // choice; the box now names the preset, wider than its placeholder.
        ASSERT_TRUE (clickIn (area, footer, 300));
        loaded = window.grab();
        writeUiSnapshot (loaded, "session-bundle-loaded");
        EXPECT_GT (inkSpan (loaded, presetBoxArea), placeholderSpan + 40);
        EXPECT_GT (differingShare (opened.getClippedImage ({ 0, 0, 1078, 590 }),
                                   loaded.getClippedImage ({ 0, 0, 1078, 590 }), presetBoxArea),
                   0.01)
            << "the knobs show the loaded values";

        // Compare slots: B starts as what was heard, then takes its own
        // drive; A and B each bring their own back.
        ASSERT_TRUE (clickIn (area, abSlotB));
        HeadlessHost::pumpMessages (200);
        EXPECT_FLOAT_EQ (normalised ("tubeDrive"), savedDrive);
        setPlain ("tubeDrive", 10.0f);
        const float slotBDrive = normalised ("tubeDrive");
        struct Step
        {
            juce::Point<int> slot;
            float drive;
        };
        for (const auto& step : { Step { abSlotA, savedDrive }, Step { abSlotB, slotBDrive }, Step { abSlotA, savedDrive } })
        {
            ASSERT_TRUE (clickIn (area, step.slot));
            EXPECT_TRUE (pumpUntil ([&] { return normalised ("tubeDrive") == step.drive; })) << step.drive;
        }
        // Back on A the screen shows what it showed right after the load.
        ASSERT_TRUE (clickIn (area, footer, 300));
        EXPECT_LT (differingShare (loaded, window.grab(), {}), 0.002);
    }

    // The host's state keeps the loaded sound and the second row; a new
    // window opens with them, and its box shows the placeholder again (a
    // new editor starts without a selection).
    const auto state = host.pluginStateXml();
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("row2Expanded", -1), 1);
    EXPECT_FLOAT_EQ (normalised ("tubeDrive"), savedDrive);

    HostedEditorWindow reopened (*host.plugin());
    ASSERT_TRUE (reopened.isOpen());
    HeadlessHost::pumpMessages (300);
    EXPECT_EQ (reopened.editorScreenBounds().getHeight(), 850);
    screengrab::clickAt (reopened.editorScreenBounds().getPosition() + footer);
    HeadlessHost::pumpMessages (300);
    const auto again = reopened.grab();
    EXPECT_LT (differingShare (loaded, again, presetBoxArea), 0.002) << "the same picture but for the box";
    EXPECT_EQ (inkSpan (again, presetBoxArea), inkSpan (opened, presetBoxArea)) << "the placeholder again";
    writeUiSnapshot (again, "session-bundle-reopened");
}
