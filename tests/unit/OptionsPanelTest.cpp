// The drop-down options panel: geometry, hover, clicks, groups, sub-panels,
// scrolling and the ways it closes. The focus cases open real windows and
// skip without a display.

#include "editor/look/Palette.h"
#include "editor/widgets/OptionsPanel.h"
#include "UiSnapshot.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace WidgetTestSupport;
using Item = OptionsPanel::Item;

namespace
{
Item row (const juce::String& text, OptionsPanel::ItemKind kind, const juce::String& group = {}, int radioGroup = 0,
          bool ticked = false, std::function<void()> action = {})
{
    Item item;
    item.text = text;
    item.kind = kind;
    item.groupKey = group;
    item.radioGroup = radioGroup;
    item.ticked = ticked;
    item.action = std::move (action);
    return item;
}

// A stand-in for the editor: the panel and its sub-panel live in it.
class PanelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.setSize (1078, 850);
        editor.addChildComponent (panel);
    }

    void hover (OptionsPanel& p, float y) { p.mouseMove (mouseAt (p, { 20.0f, y })); }
    void click (OptionsPanel& p, float y) { p.mouseDown (mouseAt (p, { 20.0f, y })); }
    // Centre of the n-th 26-unit row when no separators come before it.
    static float rowCentre (int n, float scale = 1.0f) { return (6.0f + 26.0f * static_cast<float> (n) + 13.0f) * scale; }

    juce::Component editor;
    OptionsPanel panel;
};

TEST_F (PanelFixture, SizesFollowTheRowsAndTheScale)
{
    const struct
    {
        float scale;
        int width, contentHeight;
    } cases[] = { { 0.75f, 180, 36 }, { 1.0f, 240, 48 }, { 1.5f, 360, 72 } };
    for (const auto& c : cases)
    {
        panel.clearItems();
        panel.addItem (row ("About", OptionsPanel::Action));
        panel.addSeparator();
        // Rows of a sub-menu group take no room here.
        panel.addItem (row ("75%", OptionsPanel::Radio, "windowSize", 300));
        panel.scale = c.scale;
        panel.showAt (500, 100, 850);
        EXPECT_EQ (panel.getContentHeight(), c.contentHeight) << c.scale;
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (500 - c.width, 100, c.width, c.contentHeight)) << c.scale;
        EXPECT_TRUE (panel.isVisible());
    }

    // Near the left edge the panel stays on screen.
    panel.scale = 1.0f;
    panel.showAt (100, 40, 850);
    EXPECT_EQ (panel.getX(), 0);
}

TEST_F (PanelFixture, ATallPanelIsCutToTheLimitAndMovedUp)
{
    for (int i = 0; i < 40; ++i)
        panel.addItem (row ("Preset " + juce::String (i), OptionsPanel::Radio, {}, 500));
    panel.showAt (700, 100, 850);
    EXPECT_EQ (panel.getContentHeight(), 1052);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (460, 6, 240, 844));
}

TEST_F (PanelFixture, RowsAreFoundByHeightOnly)
{
    panel.addItem (row ("About", OptionsPanel::Action));                   // 6 .. 32
    panel.addSeparator();                                                    // 32 .. 42
    panel.addItem (row ("Value Edit", OptionsPanel::Toggle));              // 42 .. 68
    panel.addItem (row ("Hybrid", OptionsPanel::Radio, "bounceQuality")); // not here
    panel.addSubmenu ("Bounce Quality", "bounceQuality");                  // 68 .. 94
    panel.showAt (500, 0, 850);

    const struct
    {
        float y;
        int index;
    } cases[] = { { 5.9f, -1 }, { 6.0f, 0 }, { 31.9f, 0 }, { 35.0f, -1 }, { 42.0f, 2 }, { 70.0f, 4 }, { 94.0f, -1 }, { -3.0f, -1 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (panel.getItemIndexAt ({ 3.0f, c.y }), c.index) << c.y;
        EXPECT_EQ (panel.getItemIndexAt ({ 5000.0f, c.y }), c.index) << c.y;
    }
}

TEST_F (PanelFixture, HoverFollowsThePointerAndLeavesOnExit)
{
    panel.addItem (row ("About", OptionsPanel::Action));
    panel.addItem (row ("Manual", OptionsPanel::Action));
    panel.showAt (500, 0, 850);

    hover (panel, rowCentre (1));
    EXPECT_EQ (panel.getHoveredRow(), 1);
    hover (panel, rowCentre (0));
    EXPECT_EQ (panel.getHoveredRow(), 0);
    hover (panel, 200.0f);
    EXPECT_EQ (panel.getHoveredRow(), -1);
    hover (panel, rowCentre (1));
    panel.mouseExit (mouseAt (panel, { -5.0f, -5.0f }));
    EXPECT_EQ (panel.getHoveredRow(), -1);
}

TEST_F (PanelFixture, ClicksOnTogglesRadiosAndInertRows)
{
    int calls = 0;
    const auto count = [&calls] { ++calls; };
    panel.addItem (row ("Edit While Bypassed", OptionsPanel::Toggle, {}, 0, false, count)); // 0
    panel.addItem (row ("-18 dBFS", OptionsPanel::Radio, {}, 100, true, count));           // 1
    panel.addItem (row ("-20 dBFS", OptionsPanel::Radio, {}, 100, false, count));          // 2
    panel.addItem (row ("Match Realtime", OptionsPanel::Radio, {}, 200, true, count));     // 3
    auto disabled = row ("Hybrid", OptionsPanel::Radio, {}, 200, false, count);            // 4
    disabled.enabled = false;
    panel.addItem (std::move (disabled));
    panel.addSubmenu ("Window Size", "windowSize");                                        // 5
    panel.showAt (500, 0, 850);

    click (panel, rowCentre (0));
    EXPECT_TRUE (panel.getItems()[0].ticked);
    click (panel, rowCentre (0));
    EXPECT_FALSE (panel.getItems()[0].ticked);
    EXPECT_EQ (calls, 2);

    // A radio row unticks its own group only.
    click (panel, rowCentre (2));
    EXPECT_FALSE (panel.getItems()[1].ticked);
    EXPECT_TRUE (panel.getItems()[2].ticked);
    EXPECT_TRUE (panel.getItems()[3].ticked);
    EXPECT_EQ (calls, 3);

    // Disabled rows, sub-menu headers and the padding do nothing.
    click (panel, rowCentre (4));
    click (panel, rowCentre (5));
    click (panel, 2.0f);
    EXPECT_FALSE (panel.getItems()[4].ticked);
    EXPECT_TRUE (panel.getItems()[3].ticked);
    EXPECT_EQ (calls, 3);
    EXPECT_TRUE (panel.isVisible());
}

TEST_F (PanelFixture, AnActionRowClosesThePanelBeforeItRuns)
{
    std::vector<juce::String> events;
    panel.setOnDismiss ([&] { events.push_back ("dismissed"); });
    panel.addItem (row ("About", OptionsPanel::Action, {}, 0, false, [&] {
        events.push_back (panel.isVisible() ? "action while visible" : "action");
    }));
    panel.showAt (500, 0, 850);
    click (panel, rowCentre (0));
    EXPECT_EQ (events, (std::vector<juce::String> { "dismissed", "action" }));
    EXPECT_FALSE (panel.isVisible());

    // Dismissing a hidden panel does not call back again.
    panel.dismiss();
    EXPECT_EQ (events.size(), 2u);
}

TEST_F (PanelFixture, AnActionMayRefillItsOwnPanel)
{
    // The menus rebuild themselves from their actions; the running function
    // must survive the rows being replaced.
    int runs = 0;
    std::function<void()> rebuild;
    rebuild = [&] {
        ++runs;
        const juce::String captured ("a string the lambda owns, long enough to live on the heap");
        panel.clearItems();
        panel.addItem (row ("Again", OptionsPanel::Action, {}, 0, false, rebuild));
        panel.addItem (row ("Toggle", OptionsPanel::Toggle, {}, 0, false, rebuild));
        EXPECT_TRUE (captured.startsWith ("a string"));
    };
    panel.addItem (row ("Start", OptionsPanel::Action, {}, 0, false, rebuild));
    panel.addItem (row ("Toggle", OptionsPanel::Toggle, {}, 0, false, rebuild));
    panel.showAt (500, 0, 850);
    click (panel, rowCentre (1));
    click (panel, rowCentre (1));
    click (panel, rowCentre (0));
    EXPECT_EQ (runs, 3);
    EXPECT_EQ (panel.getItems()[0].text, "Again");
}

TEST_F (PanelFixture, AFreshShowingHasNoStaleHover)
{
    panel.addItem (row ("About", OptionsPanel::Action));
    panel.addItem (row ("Manual", OptionsPanel::Action));
    panel.addSubmenu ("Window Size", "windowSize");
    panel.addItem (row ("100%", OptionsPanel::Radio, "windowSize", 300));
    panel.showAt (500, 0, 850);

    hover (panel, rowCentre (1));
    ASSERT_EQ (panel.getHoveredRow(), 1);
    panel.dismiss();
    panel.showAt (500, 0, 850);
    EXPECT_EQ (panel.getHoveredRow(), -1);

    // A header that happens to be under the pointer opens on the next move,
    // after a refill that put it where the old hovered row was.
    hover (panel, rowCentre (2));
    panel.clearItems();
    EXPECT_EQ (panel.getHoveredRow(), -1);
    panel.addItem (row ("About", OptionsPanel::Action));
    panel.addItem (row ("Manual", OptionsPanel::Action));
    panel.addSubmenu ("Window Size", "windowSize");
    panel.addItem (row ("100%", OptionsPanel::Radio, "windowSize", 300));
    panel.showAt (500, 0, 850);
    hover (panel, rowCentre (2));
    ASSERT_NE (panel.getSubPanel(), nullptr);
    EXPECT_TRUE (panel.getSubPanel()->isVisible());
    EXPECT_EQ (panel.getOpenGroupKey(), "windowSize");

    // Shown again, it starts with its sub-panel closed, and the header opens
    // it again on the next move.
    panel.showAt (500, 0, 850);
    EXPECT_FALSE (panel.getSubPanel()->isVisible());
    EXPECT_TRUE (panel.getOpenGroupKey().isEmpty());
    hover (panel, rowCentre (2));
    EXPECT_TRUE (panel.getSubPanel()->isVisible());
}

TEST_F (PanelFixture, WheelScrollsWithinTheOverflow)
{
    for (int i = 0; i < 40; ++i)
        panel.addItem (row ("Preset " + juce::String (i), OptionsPanel::Radio, {}, 500));
    panel.showAt (700, 100, 850); // 844 high, 1052 of rows: 208 to scroll
    const auto wheel = [this] (float deltaY) {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        panel.mouseWheelMove (mouseAt (panel, { 10.0f, 10.0f }), details);
        return panel.getScrollOffset();
    };
    EXPECT_FLOAT_EQ (wheel (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (wheel (-0.5f), 39.0f);
    EXPECT_FLOAT_EQ (wheel (-0.5f), 78.0f);
    EXPECT_FLOAT_EQ (wheel (0.5f), 39.0f);
    EXPECT_FLOAT_EQ (wheel (-10.0f), 208.0f);
    // Scrolled rows are found where they are drawn.
    EXPECT_EQ (panel.getItemIndexAt ({ 0.0f, 6.0f }), 8);

    // At 150 % the same notch scrolls 58.5 pixels.
    panel.clearItems();
    for (int i = 0; i < 40; ++i)
        panel.addItem (row ("Preset " + juce::String (i), OptionsPanel::Radio, {}, 500));
    panel.scale = 1.5f;
    panel.showAt (700, 0, 850);
    EXPECT_FLOAT_EQ (wheel (-0.5f), 58.5f);

    // Rows that fit do not scroll.
    panel.clearItems();
    panel.addItem (row ("About", OptionsPanel::Action));
    panel.showAt (700, 0, 850);
    EXPECT_FLOAT_EQ (wheel (-1.0f), 0.0f);
}

TEST_F (PanelFixture, EscapeClosesAndOtherKeysPassOn)
{
    int dismissed = 0;
    panel.setOnDismiss ([&] { ++dismissed; });
    panel.addItem (row ("About", OptionsPanel::Action));
    const struct
    {
        juce::KeyPress key;
        bool consumed;
    } cases[] = {
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), false },
        { juce::KeyPress (juce::KeyPress::returnKey), false },
        { juce::KeyPress ('a'), false },
        { juce::KeyPress (juce::KeyPress::escapeKey), true },
    };
    for (const auto& c : cases)
    {
        panel.showAt (500, 0, 850);
        EXPECT_EQ (panel.keyPressed (c.key), c.consumed) << c.key.getTextDescription();
        EXPECT_EQ (panel.isVisible(), ! c.consumed) << c.key.getTextDescription();
    }
    EXPECT_EQ (dismissed, 1);
}

TEST_F (PanelFixture, APressOutsideClosesThePanel)
{
    panel.addItem (row ("About", OptionsPanel::Action));
    panel.showAt (500, 0, 850);
    panel.mouseDown (mouseAt (panel, { -4.0f, 10.0f }));
    EXPECT_FALSE (panel.isVisible());
}

class SubPanelFixture : public PanelFixture
{
protected:
    // A preset-style menu: one radio group over both panels.
    void SetUp() override
    {
        PanelFixture::SetUp();
        panel.addItem (row ("User Default", OptionsPanel::Radio, {}, 500, true, [this] { chosen.add ("User Default"); })); // 0, row 0
        panel.addSubmenu ("Factory", "factory");                                                                           // 1, row 1
        panel.addItem (row ("Vocal Warmth", OptionsPanel::Radio, "factory", 500, false, [this] { chosen.add ("Vocal Warmth"); }));
        panel.addItem (row ("Drum Bus", OptionsPanel::Radio, "factory", 500, false, [this] { chosen.add ("Drum Bus"); }));
        panel.addSeparator ("factory");
        panel.addItem (row ("Auto 4x", OptionsPanel::Toggle, "factory", 0, false, [this] { chosen.add ("Auto 4x"); }));
        panel.addSubmenu ("Mixing", "user_Mixing");                                                                        // 6, row 2
        panel.addItem (row ("Bright", OptionsPanel::Radio, "user_Mixing", 500, false, [this] { chosen.add ("Bright"); }));
        panel.showAt (600, 100, 850);
    }

    OptionsPanel& sub() { return *panel.getSubPanel(); }
    juce::StringArray ticks (const OptionsPanel& p) const
    {
        juce::StringArray result;
        for (const auto& item : p.getItems())
            if (item.ticked)
                result.add (item.text);
        return result;
    }

    juce::StringArray chosen;
};

TEST_F (SubPanelFixture, HoveringAHeaderShowsItsGroupBesideIt)
{
    hover (panel, rowCentre (1));
    ASSERT_NE (panel.getSubPanel(), nullptr);
    ASSERT_TRUE (sub().isVisible());
    EXPECT_EQ (sub().getParentComponent(), &editor);
    EXPECT_EQ (sub().getItems().size(), 4u);
    EXPECT_EQ (sub().getItems()[0].text, "Vocal Warmth");
    EXPECT_TRUE (sub().getItems()[0].groupKey.isEmpty());
    // Beside the header row: to the right, its top at the header's top.
    EXPECT_EQ (sub().getBounds(), juce::Rectangle<int> (600, 100 + 32, 240, 12 + 26 * 3 + 10));

    // Another kind of row leaves it open; another header refills it.
    hover (panel, rowCentre (0));
    EXPECT_TRUE (sub().isVisible());
    hover (panel, rowCentre (2));
    EXPECT_EQ (panel.getOpenGroupKey(), "user_Mixing");
    EXPECT_EQ (sub().getItems().size(), 1u);
    EXPECT_EQ (sub().getY(), 100 + 58);
    hover (panel, rowCentre (1));
    EXPECT_EQ (sub().getItems().size(), 4u);

    // Dismissing the panel hides the sub-panel with it.
    panel.dismiss();
    EXPECT_FALSE (sub().isVisible());
    EXPECT_TRUE (panel.getOpenGroupKey().isEmpty());
}

TEST_F (SubPanelFixture, SubPanelsOpenOnTheChosenSideAndStayInsideTheEditor)
{
    panel.openSubmenusToLeft();
    panel.showAt (600, 100, 850);
    hover (panel, rowCentre (1));
    EXPECT_EQ (sub().getX(), 360 - 240);

    // Near the editor's left edge the sub-panel is kept on screen.
    panel.showAt (240, 100, 850);
    hover (panel, rowCentre (2));
    EXPECT_EQ (sub().getX(), 0);

    // Near the bottom it is moved up to end at the editor's bottom.
    panel.showAt (600, 800, 850);
    hover (panel, rowCentre (1));
    EXPECT_EQ (sub().getBottom(), 850);
}

TEST_F (SubPanelFixture, AClickInTheSubPanelChangesTheRealRowAndItsWholeGroup)
{
    hover (panel, rowCentre (1));
    click (sub(), rowCentre (1)); // "Drum Bus"
    EXPECT_EQ (chosen, juce::StringArray ("Drum Bus"));
    // One tick in the group spanning both panels: the main panel's radio lost it.
    EXPECT_EQ (ticks (panel), juce::StringArray ("Drum Bus"));
    EXPECT_EQ (ticks (sub()), juce::StringArray ("Drum Bus"));
    EXPECT_TRUE (panel.isVisible());

    // A toggle in the sub-panel flips its source row.
    click (sub(), 6.0f + 26.0f * 2 + 10.0f + 13.0f); // "Auto 4x", after the separator
    EXPECT_TRUE (panel.getItems()[5].ticked);

    // Opened again, the sub-panel shows the real state.
    hover (panel, rowCentre (2));
    hover (panel, rowCentre (1));
    EXPECT_EQ (ticks (sub()), juce::StringArray ({ "Drum Bus", "Auto 4x" }));

    // Back in the main panel, its own radio takes the tick from the sub-panel's.
    click (panel, rowCentre (0));
    EXPECT_EQ (ticks (panel), juce::StringArray ({ "User Default", "Auto 4x" }));
    EXPECT_EQ (ticks (sub()), juce::StringArray ("Auto 4x"));
}

TEST_F (SubPanelFixture, AnActionInTheSubPanelClosesTheWholeMenu)
{
    int dismissed = 0;
    panel.setOnDismiss ([&] { ++dismissed; });
    panel.addItem (row ("Open Folder", OptionsPanel::Action, "user_Mixing", 0, false, [this] { chosen.add ("Open Folder"); }));
    hover (panel, rowCentre (2));
    click (sub(), rowCentre (1));
    EXPECT_EQ (chosen, juce::StringArray ("Open Folder"));
    EXPECT_EQ (dismissed, 1);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (sub().isVisible());
}

TEST_F (SubPanelFixture, TheSubPanelLeavesKeyboardFocusToItsOwner)
{
    hover (panel, rowCentre (1));
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
    EXPECT_FALSE (sub().getWantsKeyboardFocus());
    EXPECT_FALSE (sub().getMouseClickGrabsKeyboardFocus());
    // The focus check counts the sub-panel as part of the menu.
    EXPECT_TRUE (panel.containsComponent (&sub()));
    EXPECT_TRUE (panel.containsComponent (&panel));
    EXPECT_FALSE (panel.containsComponent (&editor));
    EXPECT_FALSE (panel.containsComponent (nullptr));
}

// Focus needs real windows: an X display (the test scripts start Xvfb). Other
// test processes share that display, and their windows can take its input
// focus at any moment, which closes the menu as it should. A case whose
// window lost the display's focus is run again; a fault of the panel keeps
// the window focused and fails.
class PanelInWindow : public ::testing::Test
{
protected:
    static constexpr int attempts = 8;

    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display";

        window.setSize (800, 600);
        other.setWantsKeyboardFocus (true);
        other.setBounds (10, 10, 50, 20);
        window.addAndMakeVisible (other);
        window.addChildComponent (panel);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        settle ([this] { return window.getPeer() != nullptr && window.isShowing(); });

        panel.setOnDismiss ([this] { ++dismissed; });
        panel.addItem (row ("About", OptionsPanel::Action));
        panel.addSubmenu ("Window Size", "windowSize");
        panel.addItem (row ("100%", OptionsPanel::Radio, "windowSize", 300, true));
        panel.addItem (row ("150%", OptionsPanel::Radio, "windowSize", 300));
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        // The window's end reaches the display before the next case's window
        // takes the focus (its destruction would hand the focus back to the root).
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        focusTurn.exit();
    }

    // Opens the panel in the focused window; false when the focus did not come.
    bool openWithFocus (OptionsPanel& target, int rightX)
    {
        target.dismiss();
        juce::Thread::sleep (juce::Random::getSystemRandom().nextInt (40));
        window.toFront (true);
        settle ([this] { return windowHasFocus(); });
        dismissed = 0;
        target.showAt (rightX, 40, 600);
        settle ([&target] { return target.hasKeyboardFocus (false); });
        return target.hasKeyboardFocus (false);
    }

    bool windowHasFocus() const { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }

    template <typename Condition>
    static void settle (Condition done)
    {
        for (int i = 0; i < 50 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Lets posted messages (the focus check) run.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }

    juce::InterProcessLock focusTurn { "tessivar-tests-input-focus" };
    juce::Component window;
    juce::Component other;
    OptionsPanel panel;
    int dismissed = 0;
};

TEST_F (PanelInWindow, FocusMovingElsewhereClosesThePanel)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (! openWithFocus (panel, 400))
            continue;
        other.grabKeyboardFocus();
        settle ([this] { return dismissed > 0; });
        if (! windowHasFocus())
            continue;
        EXPECT_EQ (dismissed, 1);
        EXPECT_FALSE (panel.isVisible());
        return;
    }
    GTEST_SKIP() << "other windows kept taking the display's input focus";
}

TEST_F (PanelInWindow, ClicksInTheSubPanelKeepTheMenuOpenAndEscapeWorking)
{
    juce::String interruptions;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (! openWithFocus (panel, 400))
        {
            interruptions << "no focus at opening; ";
            continue;
        }
        panel.mouseMove (mouseAt (panel, { 20.0f, 6.0f + 26.0f + 13.0f }));
        auto* sub = panel.getSubPanel();
        ASSERT_NE (sub, nullptr);
        ASSERT_TRUE (sub->isShowing());

        // As the framework does for a real click: focus moves to the clicked
        // component only when it asks for it.
        if (sub->getMouseClickGrabsKeyboardFocus())
            sub->grabKeyboardFocus();
        sub->mouseDown (mouseAt (*sub, { 20.0f, 6.0f + 26.0f + 13.0f }));
        pump();
        if (! windowHasFocus())
        {
            interruptions << "window lost focus, panel " << (panel.isVisible() ? "open" : "closed") << "; ";
            continue;
        }

        EXPECT_TRUE (panel.isVisible());
        EXPECT_TRUE (sub->isVisible());
        EXPECT_TRUE (panel.getItems()[3].ticked);
        ASSERT_TRUE (panel.hasKeyboardFocus (false));

        // Escape still reaches the menu through the focused component.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        EXPECT_TRUE (focused->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        EXPECT_FALSE (panel.isVisible());
        EXPECT_FALSE (sub->isVisible());
        EXPECT_EQ (dismissed, 1);
        return;
    }
    GTEST_SKIP() << "other windows kept taking the display's input focus: " << interruptions;
}

TEST_F (PanelInWindow, AFocusCheckAfterThePanelIsGoneDoesNothing)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        auto doomed = std::make_unique<OptionsPanel>();
        window.addChildComponent (*doomed);
        doomed->addItem (row ("About", OptionsPanel::Action));
        int doomedDismissed = 0;
        doomed->setOnDismiss ([&] { ++doomedDismissed; });
        if (! openWithFocus (*doomed, 700))
            continue;
        other.grabKeyboardFocus(); // posts the check
        doomed.reset();
        pump();
        EXPECT_EQ (doomedDismissed, 0);
        return;
    }
    GTEST_SKIP() << "other windows kept taking the display's input focus";
}

// The pictures: an options-style menu with its sub-panel open, and a preset
// menu holding Japanese names, at 100 % and 150 %.
TEST (OptionsPanelPictures, RenderAtBothScales)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        juce::Component editor;
        editor.setSize (juce::roundToInt (800 * scale), juce::roundToInt (400 * scale));
        OptionsPanel options, presets;
        editor.addChildComponent (options);
        editor.addChildComponent (presets);
        options.openSubmenusToLeft();

        options.addItem (row ("About", OptionsPanel::Action));
        options.addSubmenu ("Window Size", "windowSize");
        for (const auto* size : { "75%", "100% (Default)", "125%", "150%" })
            options.addItem (row (size, OptionsPanel::Radio, "windowSize", 300, juce::String (size) == "100% (Default)"));
        options.addSeparator();
        options.addItem (row ("Edit While Bypassed", OptionsPanel::Toggle, {}, 0, true));
        options.addItem (row ("Value Edit", OptionsPanel::Toggle));
        auto disabled = row ("OpenGL Renderer", OptionsPanel::Toggle);
        disabled.enabled = false;
        options.addItem (std::move (disabled));
        options.addSeparator();
        options.addItem (row ("Manual", OptionsPanel::Action));
        options.scale = scale;
        options.showAt (editor.getWidth() - juce::roundToInt (8 * scale), juce::roundToInt (8 * scale), editor.getHeight());
        options.mouseMove (mouseAt (options, { 20.0f, (6.0f + 26.0f + 13.0f) * scale }));

        const auto japaneseName = juce::String::fromUTF8 ("\xe6\x9a\x96\xe3\x81\x8b\xe3\x81\x84\xe3\x83\x9c\xe3\x83\xbc\xe3\x82\xab\xe3\x83\xab"); // a Japanese preset name
        presets.addItem (row ("User Default", OptionsPanel::Radio, {}, 500));
        presets.addItem (row (japaneseName, OptionsPanel::Radio, {}, 500, true));
        presets.addSubmenu ("Factory", "factory");
        presets.addItem (row ("Vocal Chain", OptionsPanel::Radio, "factory", 500));
        for (int i = 0; i < 14; ++i)
            presets.addItem (row ("Preset " + juce::String (i + 1), OptionsPanel::Radio, {}, 500));
        presets.scale = scale;
        presets.showAt (juce::roundToInt (248 * scale), juce::roundToInt (8 * scale), editor.getHeight());

        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff181a1d));
            editor.paintEntireComponent (g, true);
        }

        // A ticked row's mark is lit; an unticked one is grey.
        const auto markArea = [&] (const OptionsPanel& p, int rowIndex) {
            return juce::Rectangle<float> (12.0f, 6.0f + 26.0f * static_cast<float> (rowIndex), 18.0f, 26.0f)
                .transformedBy (juce::AffineTransform::scale (scale))
                .toNearestInt()
                .translated (p.getX(), p.getY());
        };
        const juce::Colour panelFill (0xff121220);
        EXPECT_LE (colourDistance (strongestInk (image, markArea (presets, 1), panelFill), Palette::accentColour), 30);
        EXPECT_LE (colourDistance (strongestInk (image, markArea (presets, 0), panelFill), juce::Colour (0xff888899)), 40);

        // The Japanese name is drawn, not left blank: its row carries as much
        // ink as a Latin caption of similar width.
        const auto caption = [&] (int rowIndex) {
            return juce::Rectangle<float> (32.0f, 6.0f + 26.0f * static_cast<float> (rowIndex), 120.0f, 26.0f)
                .transformedBy (juce::AffineTransform::scale (scale))
                .toNearestInt()
                .translated (presets.getX(), presets.getY());
        };
        EXPECT_GT (inkPixels (image, caption (1), panelFill), inkPixels (image, caption (0), panelFill) / 2);

        // The sub-panel of the hovered header opened to the left, on screen.
        ASSERT_NE (options.getSubPanel(), nullptr);
        EXPECT_TRUE (options.getSubPanel()->isVisible());
        EXPECT_EQ (options.getSubPanel()->getRight(), options.getX());
        writeUiSnapshot (image, scale == 1.0f ? "options-panel-100" : "options-panel-150");
    }
}
} // namespace
