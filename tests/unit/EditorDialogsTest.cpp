// The Professional warning and the about box: contents, look, keys, the
// answer reaching only a living owner, and windows that stay where their
// own editor puts them. Real windows: these run under the test display.

#include <gtest/gtest.h>

#include "UiSnapshot.h"
#include "editor/dialogs/DialogMessage.h"
#include "editor/dialogs/EditorDialogs.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"

#include <optional>

namespace
{
// True only when the DISPLAY environment variable is set and non-empty; every test in this file
// skips without it, because the alert windows are real desktop windows.
bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// Runs the message loop for 60 ms, so that work triggered by a key press or by deleting an owner
// has run before the next check. This includes delivering the answer and removing the window.
void pump()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
}

// A visible top-level component at a chosen screen position, the size of the compact editor in the
// layout tests, for a dialog to centre on and depend on.
struct Owner : juce::Component
{
    Owner (int x, int y)
    {
        setBounds (x, y, 1078, 590);
        // Style flags 0. Because it is on the desktop, its bounds are screen coordinates and can
        // be compared directly with the dialog's bounds.
        addToDesktop (0);
        setVisible (true);
    }
};

// Scans the modal stack and returns the first FixedAlertWindow on it, or nullptr; the tests read
// nullptr as the dialog having closed.
FixedAlertWindow* openWindow()
{
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* window = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent (i)))
            return window;
    return nullptr;
}

const DialogMessage* messageOf (const FixedAlertWindow& window)
{
    // Yields nullptr when the message component is of another kind, so callers assert before using
    // it.
    return dynamic_cast<const DialogMessage*> (window.getMessageComponent());
}

// A key as the window receives it from its peer.
void press (juce::Component& window, int keyCode)
{
    // Calls keyPressed directly rather than going through focus, so the result does not depend on
    // which window has the keyboard.
    window.keyPressed (juce::KeyPress (keyCode));
}

// Looks only at direct children and needs an exact text match; returns nullptr when no button has
// that text.
juce::TextButton* buttonNamed (juce::Component& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}
} // namespace

TEST (EditorDialogs, WarningShowsBothLanguagesInTheirTypefacesInTheEditorsColours)
{
    if (! haveDisplay())
        GTEST_SKIP() << "alert windows need a display";
    CustomLookAndFeel look;
    Owner owner (100, 100);
    // Built but never opened, so the window can be inspected without entering the modal state.
    auto window = EditorDialogs::createProfessionalWarning (owner, &look);

    EXPECT_EQ (window->getName(), "Professional Mode");
    // Compares the addresses, so the window must use this exact look-and-feel object and not a
    // copy.
    EXPECT_EQ (&window->getLookAndFeel(), &look);
    EXPECT_EQ (window->findColour (juce::AlertWindow::backgroundColourId), juce::Colour (0xe00e0e16));
    EXPECT_EQ (window->findColour (juce::AlertWindow::textColourId), juce::Colour (0xffddddee));
    EXPECT_EQ (window->findColour (juce::AlertWindow::outlineColourId), juce::Colour (0xff333355));
    EXPECT_EQ (window->getNumButtons(), 2);
    for (const auto* text : { "OK", "Cancel" })
    {
        auto* button = buttonNamed (*window, text);
        ASSERT_NE (button, nullptr) << text;
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff2a2a4a));
        EXPECT_EQ (button->findColour (juce::TextButton::textColourOffId), juce::Colour (0xff4fc3f7));
    }

    const auto* message = messageOf (*window);
    ASSERT_NE (message, nullptr);
    // The whole text must be exactly the English part, one blank line, then the Japanese part.
    EXPECT_EQ (message->getText(), EditorDialogs::professionalWarningEnglish() + "\n\n"
                                       + EditorDialogs::professionalWarningJapanese());
    // fromUTF8 reads the literal's bytes as UTF-8, whatever the compiler's execution character
    // set.
    EXPECT_TRUE (message->getText().contains (juce::String::fromUTF8 ("推論")));

    // Every kana and ideograph is in a run of the Japanese typeface, and no
    // line runs past the message's width.
    const auto& attributed = message->getAttributedText();
    auto japaneseFace = EmbeddedTypefaces::japanese();
    ASSERT_NE (japaneseFace, nullptr);
    // Only runs that contain Japanese characters are checked for the typeface pointer; runs of
    // Latin text may use any font.
    for (int i = 0; i < attributed.getNumAttributes(); ++i)
    {
        const auto& run = attributed.getAttribute (i);
        const auto text = attributed.getText().substring (run.range.getStart(), run.range.getEnd());
        if (containsJapanese (text))
            EXPECT_EQ (run.font.getTypefacePtr(), japaneseFace) << text;
    }
    juce::TextLayout layout;
    // Re-lays the attributed text at the message's own width; the 0.5 px allowance absorbs float
    // rounding of line widths.
    layout.createLayout (attributed, (float) message->getWidth());
    EXPECT_GE (layout.getNumLines(), 6);
    for (int i = 0; i < layout.getNumLines(); ++i)
        EXPECT_LE (layout.getLine (i).getLineBoundsX().getLength(), (float) message->getWidth() + 0.5f) << i;
    // The message may be no taller than its laid-out text plus 1 px, so it gains no padding below
    // the last line.
    EXPECT_LE ((float) message->getHeight(), layout.getHeight() + 1.0f);

    // Drawn: ink in the English rows and in the Japanese rows of the message.
    const auto image = window->createComponentSnapshot (window->getLocalBounds());
    writeUiSnapshot (image, "professional-warning");
    const auto area = message->getBounds();
    // Counts pixels brighter than 0.55 across the message's columns in rows [top, bottom). This
    // relies on the message bounds being in the window's coordinates, which are the snapshot's
    // coordinates.
    auto inkIn = [&] (int top, int bottom)
    {
        int ink = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.55f ? 1 : 0;
        return ink;
    };
    // The top third of the message holds the English rows and the bottom third the Japanese rows;
    // each needs more than 100 bright pixels.
    EXPECT_GT (inkIn (area.getY(), area.getY() + area.getHeight() / 3), 100);
    EXPECT_GT (inkIn (area.getBottom() - area.getHeight() / 3, area.getBottom()), 100);
}

TEST (EditorDialogs, WarningAnswersReachALivingOwner)
{
    if (! haveDisplay())
        GTEST_SKIP() << "alert windows need a display";

    struct Case
    {
        const char* what;
        int key;
        int expected;
    };
    // Return must produce EditorDialogs::confirmed and Escape EditorDialogs::cancelled.
    for (const auto& c : { Case { "Return confirms", juce::KeyPress::returnKey, EditorDialogs::confirmed },
                           Case { "Escape cancels", juce::KeyPress::escapeKey, EditorDialogs::cancelled } })
    {
        SCOPED_TRACE (c.what);
        CustomLookAndFeel look;
        Owner owner (100, 100);
        // Stays empty unless the callback runs, so the check fails both when no answer comes and
        // when the wrong one comes.
        std::optional<int> answer;
        // From here the test holds no pointer to the window and finds it only through the modal
        // stack.
        EditorDialogs::open (EditorDialogs::createProfessionalWarning (owner, &look), [&] (int result) { answer = result; });
        auto* window = openWindow();
        ASSERT_NE (window, nullptr);
        EXPECT_TRUE (window->isShowing());
        press (*window, c.key);
        pump();
        EXPECT_EQ (answer, c.expected);
        EXPECT_EQ (openWindow(), nullptr) << "the window is gone";
    }
}

TEST (EditorDialogs, ClosingTheOwnerClosesItsDialogWithoutCallingBack)
{
    if (! haveDisplay())
        GTEST_SKIP() << "alert windows need a display";
    CustomLookAndFeel look;
    auto owner = std::make_unique<Owner> (100, 100);
    bool called = false;
    EditorDialogs::open (EditorDialogs::createProfessionalWarning (*owner, &look), [&] (int) { called = true; });
    ASSERT_NE (openWindow(), nullptr);

    // Destroys the owner while its dialog is still modal; after pumping, the dialog must be gone
    // and the callback must not have run.
    owner.reset();
    pump();
    EXPECT_EQ (openWindow(), nullptr);
    EXPECT_FALSE (called);
}

TEST (EditorDialogs, EachOwnerCentresOnlyItsOwnDialogAndDraggingMovesNothing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "alert windows need a display";
    // The owners are far apart, so centring on the wrong one would visibly move the window.
    Owner first (0, 0), second (700, 600);
    // Opened with no look-and-feel and an empty callback.
    EditorDialogs::open (EditorDialogs::createAboutBox (first, nullptr), {});
    auto* window = openWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getBounds().getCentre(), first.getBounds().getCentre());

    window->setTopLeftPosition (300, 300);
    const auto moved = window->getBounds();
    // Returns how many windows were re-centred. The second owner has none, so it returns 0 and
    // leaves the dragged-away window where it is.
    EXPECT_EQ (FixedAlertWindow::centreModalWindowsOf (second), 0);
    EXPECT_EQ (window->getBounds(), moved);
    // The first owner re-centres its one window, moving it back from (300, 300) onto its centre.
    EXPECT_EQ (FixedAlertWindow::centreModalWindowsOf (first), 1);
    EXPECT_EQ (window->getBounds().getCentre(), first.getBounds().getCentre());

    const auto before = window->getPosition();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a left-button mouse event at `at`, with `downAt` as the press position. Pressure,
    // orientation, rotation and tilt are all zero, the click count is 1, and it counts as a drag
    // whenever the two points differ.
    auto event = [&] (juce::Point<float> at, juce::Point<float> downAt)
    {
        return juce::MouseEvent (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, window, window, juce::Time::getCurrentTime(), downAt,
                                 juce::Time::getCurrentTime(), 1, at != downAt);
    };
    // Calling through a Component reference reaches the window's overrides by virtual dispatch.
    juce::Component& asComponent = *window;
    asComponent.mouseDown (event ({ 20.0f, 10.0f }, { 20.0f, 10.0f }));
    // A drag of 200 x 100 pixels from the press point; the window's position must not change.
    asComponent.mouseDrag (event ({ 220.0f, 110.0f }, { 20.0f, 10.0f }));
    EXPECT_EQ (window->getPosition(), before);

    press (*window, juce::KeyPress::escapeKey);
    pump();
    EXPECT_EQ (openWindow(), nullptr) << "Escape closes the about box";
}

TEST (EditorDialogs, AboutBoxNamesTheProductAndItsVersion)
{
    if (! haveDisplay())
        GTEST_SKIP() << "alert windows need a display";
    CustomLookAndFeel look;
    Owner owner (100, 100);
    auto window = EditorDialogs::createAboutBox (owner, &look);
    EXPECT_EQ (window->getName(), "ORV-707 Tessivar");
    EXPECT_EQ (window->getNumButtons(), 1);
    const auto* message = messageOf (*window);
    ASSERT_NE (message, nullptr);
    const auto lines = juce::StringArray::fromLines (message->getText());
    EXPECT_EQ (lines[0], "Version 1.1.0");
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[3], "Standard / Professional LSTM processing engine");
    EXPECT_TRUE (lines[5].startsWith ("Developer: "));
    EXPECT_EQ (lines[6], "Quillfen");
    // Saves a picture of the box under the name "about-box", like the warning's snapshot above.
    writeUiSnapshot (window->createComponentSnapshot (window->getLocalBounds()), "about-box");
}
