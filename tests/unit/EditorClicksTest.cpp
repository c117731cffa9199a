// The editor's buttons and switches under real clicks: the editor sits in a
// window of its own and every press and release goes through the window's
// event dispatch (hit test, mouse listeners, the control's own handlers), as
// a user's would. Tables of clicks with what each must change, and for every
// parameter edit one gesture and one undo step that the undo and redo
// buttons take back and forth. Skipped without a display (the test scripts
// give every test process one of its own).

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "editor/entry/UserEdit.h"
#include "editor/menus/PresetDialogs.h"
#include "editor/menus/WebPages.h"
#include "editor/modes/ModelModeRules.h"
#include "processor/TessivarProcessor.h"
#include "tests/unit/TessivarEditorProbe.h"

#include "processor/PresetFolders.h"

#include <functional>
#include <optional>

namespace
{
// `ctrlLeft` is a left press with Ctrl held, which the Sub LPF and oversampling cases expect to
// act like a right press.
enum class Press
{
    left,
    right,
    ctrlLeft
};

// Used only in trace messages, so a failing case names the press it used.
const char* pressName (Press press)
{
    return press == Press::left ? "left" : press == Press::right ? "right" : "ctrl-left";
}

class EditorClicks : public ::testing::Test
{
protected:
    // Each test builds its own processor and opens a fresh editor window on it.
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "clicks go through a window of the editor's own";
        // These settings are fixed before the editor opens. Scale 100 gives the 1078 by 850 design
        // size that the size checks start from. Oversampling order 2 lets the oversampling cases
        // reach plain value 2.
        processor.useOpenGL = false;
        processor.row2Expanded = true;
        processor.editorScale = 100;
        processor.maxOversamplingOrder = 2;
        reopen();
    }

    // The editor goes first so it never outlives the processor it watches. The global modifier
    // state is cleared so a test that failed part-way cannot leave Ctrl or a button held for the
    // next test.
    void TearDown() override
    {
        editor.reset();
        juce::ModifierKeys::currentModifiers = {};
    }

    // The old editor is destroyed before the new one is built, so the processor only ever has one
    // editor. The pump lets the new window show and lay out before any click is sent.
    void reopen()
    {
        editor.reset();
        editor = std::make_unique<TessivarEditor> (processor);
        editor->setTopLeftPosition (60, 40);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pump();
    }

    // Runs the message loop for the given time, which lets timers, asynchronous updates and window
    // messages take effect; the default is 20 ms.
    static void pump (int milliseconds = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // A missing name records a failure but returns the editor itself, so the test carries on
    // instead of dereferencing null.
    juce::Component& control (const char* name)
    {
        auto* found = TessivarEditorProbe::named (*editor, name);
        EXPECT_NE (found, nullptr) << name;
        return found != nullptr ? *found : *editor;
    }

    // A press and release at `fraction` of the control's size, through the
    // window's own event entry. Presses are a second apart, so no two are
    // taken for a double-click.
    void click (juce::Component& target, Press press = Press::left, juce::Point<float> fraction = { 0.5f, 0.5f })
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The fraction becomes a point in the control, then a point in the window; for example
        // 0.25 of an 80-pixel-wide switch is x = 20.
        const auto local = juce::Point<float> (fraction.x * (float) target.getWidth(), fraction.y * (float) target.getHeight());
        const auto inWindow = editor->getLocalPoint (&target, local);
        // Ctrl goes into the global modifier state as well as into the events' flags, so code that
        // reads the current modifiers also sees it.
        juce::ModifierKeys::currentModifiers = press == Press::ctrlLeft ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)
                                                                        : juce::ModifierKeys();
        const auto held = juce::ModifierKeys::currentModifiers.withFlags (
            press == Press::right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
        const auto released = juce::ModifierKeys::currentModifiers;
        // Each click starts 1000 ms after the previous event; its own three events follow at +0,
        // +10 and +60 ms.
        eventTime += 1000;
        const auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        };
        // The first event carries no button and only moves the pointer to the spot, so the window
        // has the pointer over the target before the press arrives.
        send (released, eventTime);
        send (held, eventTime + 10);
        send (released, eventTime + 60);
        // Cleared so the Ctrl of a `ctrlLeft` press does not stay in effect after the click.
        juce::ModifierKeys::currentModifiers = {};
    }

    // The pointer moved onto the control without pressing.
    void hover (juce::Component& target, juce::Point<float> local)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // Steps the event clock the same way `click` does, so a later press is not read as a
        // double-click with this move.
        eventTime += 1000;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editor->getLocalPoint (&target, local), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                eventTime);
    }

    // A press on the control's middle, moved by `by` in steps with the button
    // held, and released there.
    void drag (juce::Component& target, juce::Point<float> by)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The drag starts from the control's centre, converted to window coordinates.
        const auto start = editor->getLocalPoint (&target, target.getLocalBounds().getCentre().toFloat());
        const auto held = juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier);
        eventTime += 1000;
        const auto send = [&] (juce::Point<float> at, juce::ModifierKeys mods)
        {
            eventTime += 10;
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    eventTime);
        };
        // Six events: a move onto the start point, the press, four moves each a quarter of `by`,
        // and the release at the end point. For `by` = (0, -60) the pointer rises 15 pixels per
        // step. Each event is 10 ms after the one before.
        send (start, {});
        send (start, held);
        for (int step = 1; step <= 4; ++step)
            send (start + by * ((float) step / 4.0f), held);
        send (start + by, {});
        juce::ModifierKeys::currentModifiers = {};
    }

    // The middle of a menu row, found by its text; for a row of a group the
    // pointer first rests on the group's header, which opens its sub-panel.
    // False when the row is not on screen.
    bool clickMenuRow (OptionsPanel& panel, const juce::String& text, const juce::String& groupKey = {})
    {
        // Scans down the panel one pixel at a time at x = 20 and returns the first y whose row
        // matches on text and group. Submenu header rows are never matched.
        const auto middleOf = [] (const OptionsPanel& target, const juce::String& rowText,
                                  const juce::String& key) -> std::optional<juce::Point<float>>
        {
            const auto& items = target.getItems();
            for (float y = 0.5f; y < (float) target.getHeight(); y += 1.0f)
                if (const int row = target.getItemIndexAt ({ 20.0f, y });
                    row >= 0 && items[(size_t) row].text == rowText && items[(size_t) row].groupKey == key
                    && items[(size_t) row].kind != OptionsPanel::Submenu)
                    return juce::Point<float> (20.0f, y + 4.0f);
            return std::nullopt;
        };
        if (groupKey.isEmpty())
        {
            const auto at = middleOf (panel, text, {});
            if (! at)
                return false;
            // `click` takes a fraction of the panel's size, so the point found here is divided
            // back by the panel's width and height.
            click (panel, Press::left, { at->x / (float) panel.getWidth(), at->y / (float) panel.getHeight() });
            return true;
        }
        const auto& items = panel.getItems();
        // For a grouped row, the first step is to find the group's Submenu header row.
        for (float y = 0.5f; y < (float) panel.getHeight(); y += 1.0f)
            if (const int row = panel.getItemIndexAt ({ 20.0f, y });
                row >= 0 && items[(size_t) row].kind == OptionsPanel::Submenu && items[(size_t) row].groupKey == groupKey)
            {
                // The 40 ms pump gives the panel time to open the sub-panel after the hover before
                // it is looked up.
                hover (panel, { 20.0f, y + 4.0f });
                pump (40);
                break;
            }
        // No header, or a sub-panel that did not open, leaves nothing to click and gives false.
        auto* sub = panel.getSubPanel();
        if (sub == nullptr || ! sub->isVisible())
            return false;
        const auto& subItems = sub->getItems();
        for (float y = 0.5f; y < (float) sub->getHeight(); y += 1.0f)
            if (const int row = sub->getItemIndexAt ({ 20.0f, y }); row >= 0 && subItems[(size_t) row].text == text)
            {
                click (*sub, Press::left, { 20.0f / (float) sub->getWidth(), (y + 4.0f) / (float) sub->getHeight() });
                return true;
            }
        return false;
    }

    void click (const char* name, Press press = Press::left, juce::Point<float> fraction = { 0.5f, 0.5f })
    {
        click (control (name), press, fraction);
    }

    float plain (const char* id) { return plainValue (processor.apvts, id); }

    // The undo history is cleared after the edit, so setting up a case is never an undo step. The
    // `canUndo` checks in the tests depend on this.
    void setPlain (const char* id, float value)
    {
        UserEdit::setParameter (processor.apvts, id, value);
        processor.undoManager.clearUndoHistory();
    }

    TessivarProcessor processor;
    std::unique_ptr<TessivarEditor> editor;
    // Starting from the real clock keeps the synthetic event times in the same range as the
    // window's own events.
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace

// For every button and switch: one click changes exactly one parameter, with one gesture begin and
// one end. Undo, redo and undo through the editor's own buttons then bring the value back. After
// that, nothing is left to undo.
TEST_F (EditorClicks, EveryParameterClickIsOneGestureAndOneUndoStep)
{
    // Availability decides which Hybrid variant the family switch lands on.
    const int hybridMode = ModelModeRules::familyMode (ModelModeRules::hybridSegment, {},
                                                       ModelModeRules::Availability::of (processor));
    // `before` is set without an undo step; `after` is what the click must produce.
    struct Case
    {
        const char* control;
        Press press;
        juce::Point<float> at;
        const char* parameterID;
        float before, after;   // plain values; before is set first
    };
    // Fractions of the control's size. The halves pick one segment of a two-segment switch.
    const juce::Point<float> centre { 0.5f, 0.5f }, leftHalf { 0.25f, 0.5f }, rightHalf { 0.75f, 0.5f };
    const Case cases[] = {
        { "unityButton", Press::left, centre, "unityMode", 0.0f, 1.0f },
        { "compensateGainButton", Press::left, centre, "compensateGain", 0.0f, 1.0f },
        { "polarityButton", Press::left, centre, "invertPolarity", 0.0f, 1.0f },
        { "polarityButton", Press::left, centre, "invertPolarity", 1.0f, 0.0f },
        { "autoLevelButton", Press::left, centre, "loudnessMatch", 0.0f, 1.0f },
        { "deltaButton", Press::left, centre, "deltaMonitor", 0.0f, 1.0f },
        { "clipOrderButton", Press::left, centre, "clipPostOutput", 0.0f, 1.0f },
        { "lpfBypassButton", Press::left, centre, "lpfBypass", 0.0f, 1.0f },
        { "hpfBypassButton", Press::left, centre, "hpfBypass", 0.0f, 1.0f },
        { "tubeBypassButton", Press::left, centre, "tubeBypass", 0.0f, 1.0f },
        { "transBypassButton", Press::left, centre, "transBypass", 0.0f, 1.0f },
        { "clipBypassButton", Press::left, centre, "clipBypass", 0.0f, 1.0f },
        { "lowShelfBypassButton", Press::left, centre, "lowShelfBypass", 0.0f, 1.0f },
        { "highShelfBypassButton", Press::left, centre, "highShelfBypass", 0.0f, 1.0f },
        { "tubeLinkButton", Press::left, centre, "tubeLink", 0.0f, 1.0f },
        { "transLinkButton", Press::left, centre, "transLink", 0.0f, 1.0f },
        { "filterLinkButton", Press::left, centre, "filterLink", 0.0f, 1.0f },
        { "lpfLinkButton", Press::left, centre, "lpfLink", 0.0f, 1.0f },
        { "clipLinkButton", Press::left, centre, "clipLink", 0.0f, 1.0f },
        { "lowShelfLinkButton", Press::left, centre, "lowShelfLink", 0.0f, 1.0f },
        { "highShelfLinkButton", Press::left, centre, "highShelfLink", 0.0f, 1.0f },
        { "bypassLinkedButton", Press::left, centre, "bypassLinked", 0.0f, 1.0f },
        { "masterBypassButton", Press::left, centre, "bypass", 0.0f, 1.0f },
        // Either segment of a two-way switch flips it: the switch reports
        // only the click.
        { "hpfTightToggle", Press::left, leftHalf, "hpfTight", 0.0f, 1.0f },
        { "hpfTightToggle", Press::left, leftHalf, "hpfTight", 1.0f, 0.0f },
        { "clipperPosToggle", Press::left, rightHalf, "clipperPos", 1.0f, 0.0f },
        { "expansionModeToggle", Press::left, rightHalf, "analogExpansionMS", 0.0f, 1.0f },
        { "transPatternToggle", Press::left, leftHalf, "transPattern", 0.0f, 1.0f },
        { "lowShelfPosToggle", Press::left, rightHalf, "lowShelfPreTrans", 0.0f, 1.0f },
        { "highShelfPosToggle", Press::left, leftHalf, "highShelfPreTrans", 1.0f, 0.0f },
        // Sub LPF: Off, 2-pole, 4-pole; forwards with the primary button,
        // backwards with the secondary (right, or Ctrl held).
        { "subLpfButton", Press::left, centre, "hystSubLPF", 0.0f, 1.0f },
        { "subLpfButton", Press::left, centre, "hystSubLPF", 1.0f, 2.0f },
        { "subLpfButton", Press::left, centre, "hystSubLPF", 2.0f, 0.0f },
        { "subLpfButton", Press::right, centre, "hystSubLPF", 0.0f, 2.0f },
        { "subLpfButton", Press::ctrlLeft, centre, "hystSubLPF", 2.0f, 1.0f },
        // Oversampling 1x, 2x, 4x where the rate allows 4x.
        { "oversampleButton", Press::left, centre, "oversample", 0.0f, 1.0f },
        { "oversampleButton", Press::left, centre, "oversample", 1.0f, 2.0f },
        { "oversampleButton", Press::left, centre, "oversample", 2.0f, 0.0f },
        { "oversampleButton", Press::right, centre, "oversample", 0.0f, 2.0f },
        { "oversampleButton", Press::ctrlLeft, centre, "oversample", 1.0f, 0.0f },
        // The model-mode switch: another family, its remembered variant.
        { "modelModeToggle", Press::left, { 0.5f, 0.5f }, "modelMode", 0.0f, (float) hybridMode },
        { "modelModeToggle", Press::left, { 1.0f / 6.0f, 0.5f }, "modelMode", 1.0f, 0.0f },
    };

    // The cases are independent: each one sets its own starting value and starts with an empty
    // undo history.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " " + pressName (c.press) + " " + c.parameterID + " from "
                      + juce::String (c.before));
        setPlain (c.parameterID, c.before);
        // Model mode comes with a companion parameter set to the opposite state: 1 when mode
        // starts at 0, otherwise 0.
        if (juce::String (c.parameterID) == "modelMode")
            setPlain ("standardMode", c.before == 0.0f ? 1.0f : 0.0f);
        pump();
        ASSERT_EQ (plain (c.parameterID), c.before);
        // The recorder is made after the setup, so it only counts the click's gestures.
        EditRecorder recorder (processor);

        click (c.control, c.press, c.at);
        EXPECT_EQ (plain (c.parameterID), c.after);
        // Exactly one begin and one end shows that the press and release formed a single gesture,
        // not one gesture per event.
        EXPECT_EQ (recorder.gesturesOf (c.parameterID).begins, 1);
        EXPECT_EQ (recorder.gesturesOf (c.parameterID).ends, 1);

        // The tree takes the new value on its own timer before the user gets
        // to the undo button.
        pump (60);
        // Undo goes through the button, the same path as the user's, not through the undo manager
        // directly.
        click ("undoButton");
        EXPECT_EQ (plain (c.parameterID), c.before) << "undo";
        click ("redoButton");
        EXPECT_EQ (plain (c.parameterID), c.after) << "redo";
        click ("undoButton");
        EXPECT_EQ (plain (c.parameterID), c.before) << "undo again";
        // Since `setPlain` cleared the history, a remaining step here would mean the click had
        // made more than one.
        EXPECT_FALSE (processor.undoManager.canUndo()) << "the click was one step";
    }
}

TEST_F (EditorClicks, EachEditInARowIsUndoneOnItsOwn)
{
    // A session of edits of every kind of control, with the tree taking the
    // values on its own timer between them as it does while the user works.
    // Undo takes them back one at a time, last first; none rides along with
    // the edit before it.
    setPlain ("tubeBypass", 0.0f);   // the tube knob is live
    setPlain ("unityMode", 0.0f);
    setPlain ("invertPolarity", 0.0f);
    setPlain ("lpfBypass", 0.0f);
    // The pump and the direct timer call apply the setup values and the editor's enable rules.
    // Clearing the history afterwards leaves only the edits below to undo.
    pump (60);
    editor->timerCallback();
    processor.undoManager.clearUndoHistory();
    const float driveBefore = plain ("tubeDrive"), trimBefore = plain ("outputTrim");

    struct Edit
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;   // holds after the edit, not before it
    };
    // The preset panel is looked up once; the preset edit finds its row in it.
    auto& presets = TessivarEditorProbe::presetPanel (*editor);
    const Edit edits[] = {
        { "a button click", [&] { click ("unityButton"); }, [&] { return plain ("unityMode") == 1.0f; } },
        { "a knob drag", [&] { drag (control ("tubeDriveKnob"), { 0.0f, -60.0f }); },
          [&] { return plain ("tubeDrive") > driveBefore; } },
        { "a switch flip", [&] { click ("hpfTightToggle"); }, [&] { return plain ("hpfTight") == 1.0f; } },
        { "another button", [&] { click ("lpfBypassButton"); }, [&] { return plain ("lpfBypass") == 1.0f; } },
        { "a factory preset from the menu",
          [&]
          {
              // The first click on the box opens the menu. The row click loads the preset. The
              // second box click closes whatever menu is still open. An ASSERT here only leaves
              // this lambda, and the test then fails at the `done` check that follows.
              click ("presetBox");
              ASSERT_TRUE (clickMenuRow (presets, "Saturated", "factory"));
              click ("presetBox");
          },
          [&] { return plain ("tubeDrive") == 65.0f && plain ("unityMode") == 0.0f; } },
        { "a knob drag after the preset", [&] { drag (control ("outputTrimKnob"), { 0.0f, -60.0f }); },
          [&] { return plain ("outputTrim") > trimBefore; } },
    };

    // `before[i]` holds the full parameter state from just before edit i.
    std::vector<juce::ValueTree> before;
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.what);
        before.push_back (processor.apvts.copyState());
        // Checking `done` before the edit ensures each edit really changes something, so the undo
        // comparison below is meaningful.
        ASSERT_FALSE (edit.done());
        edit.act();
        // The pump lets the tree take the value on its timer, as it would between a user's edits.
        pump (60);
        ASSERT_TRUE (edit.done());
    }

    // Each child of the state becomes `id=value`, so a mismatch prints as readable text listing
    // every parameter.
    const auto valuesOf = [] (const juce::ValueTree& state)
    {
        juce::StringArray values;
        for (const auto& entry : state)
            values.add (entry.getProperty ("id").toString() + "=" + entry.getProperty ("value").toString());
        return values.joinIntoString (" ");
    };
    // `i-- > 0` runs i from 5 down to 0 for the six edits: the last edit is undone first.
    for (size_t i = std::size (edits); i-- > 0;)
    {
        SCOPED_TRACE (juce::String ("undo of ") + edits[i].what);
        click ("undoButton");
        pump (60);
        // Each undo has to restore exactly the state from before its own edit. If undo also
        // reverted the previous edit, the comparison would fail.
        EXPECT_EQ (valuesOf (processor.apvts.copyState()), valuesOf (before[i]));
    }
}

TEST_F (EditorClicks, SwitchesShowTheirNewStateAtOnce)
{
    // The low shelf is bypassed by default, which disables its switch.
    setPlain ("lowShelfBypass", 0.0f);
    setPlain ("clipPostOutput", 0.0f);
    setPlain ("lowShelfPreTrans", 0.0f);
    setPlain ("hpfTight", 0.0f);
    pump();
    // The enable rules follow on the next tick: taken now, however slowly
    // the build runs the timer.
    editor->timerCallback();
    // The clip-order button's text flips on each click, checked straight after the click with no
    // pump in between.
    click ("clipOrderButton");
    EXPECT_EQ (static_cast<juce::Button&> (control ("clipOrderButton")).getButtonText(), "OUT > CLIP");
    click ("clipOrderButton");
    EXPECT_EQ (static_cast<juce::Button&> (control ("clipOrderButton")).getButtonText(), "CLIP > OUT");

    // A shelf switch set to "Pre Trans" shows its second segment.
    click ("lowShelfPosToggle", Press::left, { 0.25f, 0.5f });
    // `getSelectedIndex` is read right after the click, so the switch must move without waiting
    // for a timer tick.
    EXPECT_EQ (static_cast<SlideToggle&> (control ("lowShelfPosToggle")).getSelectedIndex(), 1);
    click ("hpfTightToggle", Press::left, { 0.75f, 0.5f });
    EXPECT_EQ (static_cast<SlideToggle&> (control ("hpfTightToggle")).getSelectedIndex(), 1);
}

TEST_F (EditorClicks, SecondaryClicksMuteTheSixMuteTargetsAndMarkTheProjectChanged)
{
    struct Case
    {
        const char* knob;
        Press press;
        std::atomic<bool>* flag;   // nullptr: nothing may be muted
    };
    const Case cases[] = {
        { "analogExpansionKnob", Press::right, &processor.muteExpansion },
        { "amplitudeLfoKnob", Press::ctrlLeft, &processor.muteLfo },
        { "hysteresisKnob", Press::right, &processor.muteHyst },
        { "hysteresisBloomKnob", Press::ctrlLeft, &processor.muteBloom },
        { "clipCharacterKnob", Press::right, &processor.muteClipCh },
        { "clipSymmetryKnob", Press::right, &processor.muteClipSym },
        { "analogExpansionKnob", Press::left, nullptr },
        { "tubeDriveKnob", Press::right, nullptr },
    };
    // Every mute flag, so each case can check that only its target flag changed.
    std::atomic<bool>* allFlags[] { &processor.muteExpansion, &processor.muteLfo,    &processor.muteHyst,
                                    &processor.muteBloom,     &processor.muteClipCh, &processor.muteClipSym };
    // Every section of these knobs live (the tube starts bypassed, which
    // disables its knobs), so only a mute can disable one.
    for (auto* id : { "tubeBypass", "expansionBypass", "transBypass", "hysteresisBypass", "clipBypass" })
        setPlain (id, 0.0f);
    // Every case starts with all flags cleared, a freshly opened editor with its enable rules
    // applied, and an empty undo history.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " " + pressName (c.press));
        for (auto* flag : allFlags)
            flag->store (false);
        reopen();
        editor->timerCallback();
        processor.undoManager.clearUndoHistory();
        EditRecorder recorder (processor);
        auto& knob = control (c.knob);

        // A muting press sets just its own flag and sends one non-parameter change report. It
        // disables the knob at once and leaves nothing to undo. A left press, or a press on a knob
        // that cannot be muted, sets no flag and sends no report.
        click (knob, c.press);
        for (auto* flag : allFlags)
            EXPECT_EQ (flag->load(), flag == c.flag);
        EXPECT_EQ (recorder.nonParameterChanges, c.flag != nullptr ? 1 : 0) << "the host must save the mute";
        EXPECT_EQ (knob.isEnabled(), c.flag == nullptr) << "a muted knob is disabled at once";
        EXPECT_FALSE (processor.undoManager.canUndo()) << "a mute is no parameter edit";
        if (c.flag == nullptr)
            continue;

        // The same press on the value popup under the knob the pointer came
        // from acts on that knob: unmuted.
        auto& popup = control ("valuePopupLabel");
        // The popup is placed as a 12-pixel strip directly under the knob and is shown by hand.
        popup.setBounds (knob.getBounds().withHeight (12).translated (0, knob.getHeight()));
        popup.setVisible (true);
        click (popup, c.press);
        EXPECT_FALSE (c.flag->load());
        // The unmute is the second report this recorder has seen, so it is reported just like the
        // mute.
        EXPECT_EQ (recorder.nonParameterChanges, 2);
    }
}

TEST_F (EditorClicks, ButtonsReachTheirSlotsSettingsPanelsAndSeams)
{
    // The scoped choosers replace the save and load dialogs with counters. The scoped browser
    // records each address it is given and reports success, so no dialog or page opens.
    int saves = 0, loads = 0;
    const PresetDialogs::ScopedChoosers choosers ({ [&saves] (TessivarProcessor&) { ++saves; },
                                                    [&loads] (TessivarProcessor&) { ++loads; } });
    juce::StringArray opened;
    const WebPages::ScopedBrowser browser ([&opened] (const juce::URL& url)
                                           {
                                               opened.add (url.toString (false));
                                               return true;
                                           });
    auto& options = TessivarEditorProbe::optionsPanel (*editor);
    auto& presets = TessivarEditorProbe::presetPanel (*editor);
    // With no configured server, the home button must open nothing.
    const auto server = WebPages::configuredServer();

    struct Case
    {
        const char* control;
        std::function<bool()> happened;
        const char* what;
        // Optional setup, run just before the click of its case.
        std::function<void()> before = {};
    };
    const Case cases[] = {
        { "savePresetButton", [&] { return saves == 1 && loads == 0; }, "the save chooser opens" },
        { "loadPresetButton", [&] { return saves == 1 && loads == 1; }, "the load chooser opens" },
        { "homeButton",
          [&] { return server.isEmpty() ? opened.isEmpty() : opened == juce::StringArray (server + "/products"); },
          "the product page on the maker's server, nothing without one" },
        { "helpButton",
          [&] { return TessivarEditorProbe::helpMode (*editor) && processor.helpMode.load(); },
          "help mode on, in the editor and the setting" },
        { "helpButton",
          [&] { return ! processor.helpMode.load() && ! TessivarEditorProbe::helpPopupLabel (*editor).isVisible(); },
          "help mode off again, its popup hidden in the same click",
          [&] { TessivarEditorProbe::helpPopupLabel (*editor).setVisible (true); } },
        { "abToggle",
          [&]
          {
              // The copy button's text depends on the active slot; a copy from slot B reads "B >
              // A".
              return processor.abStateBActive.load()
                     && static_cast<juce::Button&> (control ("abCopyButton")).getButtonText() == "B > A";
          },
          "slot B, and the copy button copies B into A" },
        { "abCopyButton", [&] { return TessivarEditorProbe::abCopyFlash (*editor) == 10; }, "the copy flashes",
          [&] { setPlain ("tubeDrive", 80.0f); } },
        { "abToggle", [&] { return ! processor.abStateBActive.load() && plain ("tubeDrive") == 80.0f; },
          "back to slot A, which now holds B's sound" },
        { "abToggle", [&] { return processor.abStateBActive.load() && plain ("tubeDrive") == 80.0f; },
          "B still holds it", [&] { setPlain ("tubeDrive", 30.0f); } },
        { "abToggle", [&] { return plain ("tubeDrive") == 30.0f; }, "A keeps what was heard when leaving it" },
        { "abCopyButton",
          [&] { return static_cast<juce::Button&> (control ("abCopyButton")).getButtonText() == "A > B"; },
          "in slot A the copy goes from A to B" },
        { "settingsButton", [&] { return options.isVisible() && TessivarEditorProbe::optionsOpen (*editor); },
          "the options menu opens" },
        { "settingsButton", [&] { return ! options.isVisible() && ! TessivarEditorProbe::optionsOpen (*editor); },
          "its own button closes it" },
        { "presetBox", [&] { return presets.isVisible(); }, "the preset menu opens" },
        { "presetBox", [&] { return ! presets.isVisible(); }, "the box closes it" },
        { "presetBox", [&] { return presets.isVisible(); }, "and opens it again" },
        { "settingsButton", [&] { return options.isVisible() && ! presets.isVisible(); },
          "the options menu replaces the preset menu" },
        { "presetBox", [&] { return presets.isVisible() && ! options.isVisible(); },
          "the preset menu replaces the options menu" },
        { "clipDriveKnob", [&] { return TessivarEditorProbe::clipOverlayOpen (*editor) && ! presets.isVisible(); },
          "the clipper pop-over opens and the menu closes" },
        { "tubeDriveKnob", [&] { return ! TessivarEditorProbe::clipOverlayOpen (*editor); },
          "a click elsewhere closes the pop-over" },
        { "undoButton", [&] { return TessivarEditorProbe::undoFlash (*editor) == 10; },
          "undo with nothing to undo still flashes" },
        { "row2Button",
          [&]
          {
              return ! processor.row2Expanded.load() && ! TessivarEditorProbe::row2Expanded (*editor)
                     && TessivarEditorProbe::row2Button (*editor).getButtonText() == juce::String::fromUTF8 ("\xe2\x96\xbc");
          },
          "the second row collapses" },
    };
    // The cases share one editor and run in order, each one starting from the state the previous
    // click left. A/B, the menus and help mode all depend on that order, so reordering or removing
    // a case changes what the following cases see.
    for (const auto& c : cases)
    {
        if (c.before)
            c.before();
        click (c.control);
        // The message names the control and the expected effect, since these cases carry no scoped
        // trace.
        EXPECT_TRUE (c.happened()) << c.control << ": " << c.what;
    }
}

TEST_F (EditorClicks, MenuRowsThatNeedTheEditorActOnItAndMarkTheProjectChanged)
{
    auto& options = TessivarEditorProbe::optionsPanel (*editor);
    // Turning on the extended mode and selecting mode 4 sets up the "Secret Mode" row, which turns
    // them both off.
    processor.proPlusEnabled = true;
    setPlain ("modelMode", 4.0f);   // Extreme, a secret variant
    struct Case
    {
        const char* text;
        const char* group;
        std::function<bool()> happened;
        const char* what;
    };
    const Case cases[] = {
        // 850 units at 125 % are 1062.5 pixels: the even neighbour.
        { "125%", "windowSize",
          [&] { return editor->getWidth() == 1348 && editor->getHeight() == 1062 && ! options.isVisible(); },
          "the window takes the size and the menu closes" },
        { "100% (Default)", "windowSize", [&] { return editor->getWidth() == 1078 && editor->getHeight() == 850; },
          "back to the design size" },
        { "Secret Mode", "",
          [&]
          {
              // Switching it off takes `proPlusEnabled` to false and mode 4 back to mode 2, and
              // the model switch shows segment 2. Unlike the size rows, this row leaves the menu
              // open.
              return ! processor.proPlusEnabled.load() && plain ("modelMode") == 2.0f && options.isVisible()
                     && static_cast<SlideToggle&> (control ("modelModeToggle")).getSelectedIndex() == 2;
          },
          "off: Extreme goes back to Professional, the menu stays" },
        { "Auto 4x Oversampling", "bounceQuality",
          [&] { return processor.bounceAutoOS.load() && options.isVisible() && options.getSubPanel()->isVisible(); },
          "the setting takes the tick the row now shows; menu and sub-menu stay" },
        { "Value Edit", "", [&] { return processor.showValues.load() && options.isVisible(); }, "on, the menu stays" },
    };
    // Rows that close the menu, like the size rows, make the next case reopen it through the
    // settings button.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        if (! options.isVisible())
            click ("settingsButton");
        ASSERT_TRUE (options.isVisible());
        EditRecorder recorder (processor);
        // An empty group makes `clickMenuRow` look in the panel itself; a group name goes through
        // that group's sub-panel.
        ASSERT_TRUE (clickMenuRow (options, c.text, c.group));
        EXPECT_TRUE (c.happened()) << c.what;
        // Any setting chosen from the menu has to reach the host as a non-parameter change, so the
        // project saves it.
        EXPECT_GE (recorder.nonParameterChanges, 1) << "the host must save the setting";
    }
}

TEST_F (EditorClicks, AChoiceInThePresetBoxThatDoesNotLoadLeavesTheBoxAndTheSound)
{
    // A good preset is saved while the drive is 33, and a broken file holding plain text sits next
    // to it. The drive then moves to 50, so a load can be told apart from no load.
    const auto folder = getPresetsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("Good.qfpd");
    const auto broken = folder.getChildFile ("Broken.qfpd");
    setPlain ("tubeDrive", 33.0f);
    processor.onSavePresetChosen (good);
    broken.replaceWithText ("not a preset");
    setPlain ("tubeDrive", 50.0f);
    // Reopening makes the preset box build its list again, now including both files.
    reopen();
    pump (100);   // the first ticks take up the saved file's notice

    auto& box = TessivarEditorProbe::presetBox (*editor);
    const auto idOf = [&] (const juce::String& text) { return TessivarEditorProbe::presetBoxIdOf (*editor, text); };
    // An id of 0 would mean the name is not in the box's list, and the cases below could not
    // choose it.
    ASSERT_GT (idOf ("Good"), 0);
    ASSERT_GT (idOf ("Broken"), 0);

    struct Case
    {
        const char* chosen;
        float drive;
        const char* shown;
    };
    // The four choices run in order. A broken file has to leave both the sound and the box text as
    // the previous good load left them: first "Good" at 33, then the factory "Saturated" at 65.
    for (const auto& c : { Case { "Good", 33.0f, "Good" }, Case { "Broken", 33.0f, "Good" },
                           Case { "Saturated", 65.0f, "Saturated" }, Case { "Broken", 65.0f, "Saturated" } })
    {
        SCOPED_TRACE (c.chosen);
        // The synchronous notification runs the box's choice handler inside this call, the same
        // way a user's pick would.
        box.setSelectedId (idOf (c.chosen), juce::sendNotificationSync);
        pump (120);   // a few timer ticks
        EXPECT_EQ (plain ("tubeDrive"), c.drive);
        EXPECT_EQ (box.getText(), c.shown);
        // After a choice, the box's own list and the preset panel must both stay closed.
        EXPECT_FALSE (box.isPopupActive()) << "the list does not open again after a choice";
        EXPECT_FALSE (TessivarEditorProbe::presetPanel (*editor).isVisible());
    }
    good.deleteFile();
    broken.deleteFile();
}

TEST_F (EditorClicks, TheUpdateRowOpensOnlyAnHttpsAddressOnTheServerTheCheckAsked)
{
    // Points the update server at a test base for the length of the test, and restores the
    // previous base when the test ends, so later tests see the same value as before.
    struct ConfiguredServer
    {
        explicit ConfiguredServer (const juce::String& base) : previous (TessivarProcessor::updateServerBase)
        {
            TessivarProcessor::updateServerBase = base;
        }
        ~ConfiguredServer() { TessivarProcessor::updateServerBase = previous; }
        juce::String previous;
    } configured ("https://quillfen.example");
    juce::StringArray opened;
    const WebPages::ScopedBrowser browser ([&opened] (const juce::URL& url)
                                           {
                                               opened.add (url.toString (false));
                                               return true;
                                           });
    auto& options = TessivarEditorProbe::optionsPanel (*editor);
    // A pending update makes the options menu show an update row first.
    processor.latestVersion = "1.2.0";
    processor.updateAvailable = true;

    struct Case
    {
        const char* address;
        bool opens;
    };
    // Only an https address on exactly the configured host opens. Plain http, another host, a host
    // that merely begins with the configured name, and an empty address all open nothing.
    for (const auto& c : { Case { "https://quillfen.example/download", true },
                           Case { "http://quillfen.example/download", false },
                           Case { "https://elsewhere.example/download", false },
                           Case { "https://quillfen.example.elsewhere.example/x", false },
                           Case { "", false } })
    {
        SCOPED_TRACE (c.address);
        processor.updateUrl = c.address;
        opened.clear();
        // The update row closes the menu, so each case opens it again.
        click ("settingsButton");
        ASSERT_TRUE (options.isVisible());
        // The expected row count pins down the menu layout this test relies on.
        ASSERT_EQ (options.getItems().size(), 38u);
        EXPECT_EQ (options.getItems()[0].text, "Update Available: v1.2.0");
        ASSERT_TRUE (clickMenuRow (options, "Update Available: v1.2.0"));
        EXPECT_FALSE (options.isVisible()) << "an action row closes the menu";
        // A refused address must not be passed on in any form; nothing at all is recorded.
        EXPECT_EQ (opened, c.opens ? juce::StringArray (c.address) : juce::StringArray());
    }

    // The manual lives on the same server.
    opened.clear();
    // The manual's address is built from the same configured base as the update check.
    click ("settingsButton");
    ASSERT_TRUE (clickMenuRow (options, "Manual"));
    EXPECT_EQ (opened, juce::StringArray ("https://quillfen.example/products/ORV-707_Tessivar/manual.html"));
}

TEST_F (EditorClicks, SecondRowHelpAndCornerDragMarkTheProjectChangedLikeTheSizeMenu)
{
    // Each changes a setting the project keeps with the plug-in's state, so
    // the host must hear of it, as it does for the window-size menu rows.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        std::function<bool()> stored;
    };
    // Each act must update the stored setting and also send the host at least one non-parameter
    // change, because the project keeps these settings with the plug-in's state.
    const Case cases[] = {
        { "the second row collapses", [&] { click ("row2Button"); }, [&] { return ! processor.row2Expanded.load(); } },
        { "the second row opens", [&] { click ("row2Button"); }, [&] { return processor.row2Expanded.load(); } },
        { "help mode on", [&] { click ("helpButton"); }, [&] { return processor.helpMode.load(); } },
        { "help mode off", [&] { click ("helpButton"); }, [&] { return ! processor.helpMode.load(); } },
        { "the corner dragged outwards",
          [&] { drag (TessivarEditorProbe::resizeCorner (*editor), { 160.0f, 126.0f }); },
          [&] { return processor.editorScale.load() > 100 && editor->getWidth() > 1078; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh recorder for each case means one case's reports cannot satisfy the next case's
        // check.
        EditRecorder recorder (processor);
        c.act();
        // The pump lets a change that arrives asynchronously reach the processor before it is
        // checked.
        pump();
        EXPECT_TRUE (c.stored()) << "the stored setting follows";
        EXPECT_GE (recorder.nonParameterChanges, 1) << "the host must save the setting";
    }
}

// The same without a window: a size the host gives the editor is kept and
// reported; the size and row the editor takes from a restored state, and the
// size it opens at, are no change of the user's.
TEST (EditorStoredSettings, HostResizesAreReportedAndRestoredSizesAreNot)
{
    // No window here: the editor is only created and resized, so this test runs without a display.
    TessivarProcessor processor;
    processor.useOpenGL = false;
    processor.row2Expanded = true;
    // At 125 %, 1078 by 850 opens as 1347.5, shown as 1348 pixels wide. Opening at the stored size
    // is not reported.
    processor.editorScale = 125;
    EditRecorder recorder (processor);
    auto editor = std::make_unique<TessivarEditor> (processor);
    EXPECT_EQ (editor->getWidth(), 1348);
    EXPECT_EQ (recorder.nonParameterChanges, 0) << "opening at the stored size";

    // A host resize to the design size stores scale 100 and is reported once. Setting the same
    // size again sends nothing.
    editor->setSize (1078, 850);
    EXPECT_EQ (processor.editorScale.load(), 100);
    EXPECT_EQ (recorder.nonParameterChanges, 1) << "the host resized the window";
    editor->setSize (1078, 850);
    EXPECT_EQ (recorder.nonParameterChanges, 1) << "the same size again is no change";

    // A state saved by another processor at 150 % with the second row collapsed is loaded into
    // this one.
    TessivarProcessor source;
    source.editorScale = 150;
    source.row2Expanded = false;
    juce::MemoryBlock restored;
    source.getStateInformation (restored);
    processor.setStateInformation (restored.getData(), (int) restored.getSize());
    const int changesBefore = recorder.nonParameterChanges;
    // The editor takes up the restored state on its timer tick: 1078 × 1.5 = 1617 pixels wide,
    // with the second row collapsed. The recorder's count must not move, because a size that came
    // in with the state is not a change the user made.
    editor->timerCallback();
    EXPECT_EQ (editor->getWidth(), 1617);
    EXPECT_FALSE (TessivarEditorProbe::row2Expanded (*editor));
    EXPECT_EQ (recorder.nonParameterChanges, changesBefore) << "a restored size is the host's own";
}
