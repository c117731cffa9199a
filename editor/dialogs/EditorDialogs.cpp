/*
 * Builds the editor's two dialogs as FixedAlertWindows whose built-in message is empty, with a
 * DialogMessage added as a custom component to carry the text. Each create function runs the same
 * steps in order. It first applies the look-and-feel, because addMessage reads the message font
 * from it. It then adds the message and the buttons. It colours the buttons last, because
 * colourButtons only finds buttons that are already children. open then hands the window to the
 * modal manager, which deletes it once it is dismissed.
 */
#include "editor/dialogs/EditorDialogs.h"

#include "editor/dialogs/DialogMessage.h"
#include "editor/look/Palette.h"

#ifndef JucePlugin_VersionString
 // Keeps the about text buildable where the plugin build does not define the macro.
 #define JucePlugin_VersionString "1.1.0"
#endif

namespace EditorDialogs
{
namespace
{
// Wide enough for the warning's English paragraph in four lines at 100 %.
constexpr float messageWidthInLatinHeights = 30.0f;

void style (FixedAlertWindow& window, juce::LookAndFeel* lookAndFeel)
{
    // A null look-and-feel, or the one already in use, leaves the window's current look untouched.
    if (lookAndFeel != nullptr && &window.getLookAndFeel() != lookAndFeel)
        window.setLookAndFeel (lookAndFeel);
    window.setColour (juce::AlertWindow::backgroundColourId,
                      Palette::withAlphaFraction (Palette::dialogBackgroundColour, 0.88f));
    window.setColour (juce::AlertWindow::textColourId, Palette::foregroundColour);
    window.setColour (juce::AlertWindow::outlineColourId, Palette::borderColour);
}

void addMessage (FixedAlertWindow& window, std::vector<DialogMessage::Paragraph> paragraphs)
{
    const auto latin = window.getLookAndFeel().getAlertWindowMessageFont();
    // The message width scales with the font: a 15 px font gives a 450 px message.
    const int width = juce::roundToInt (latin.getHeight() * messageWidthInLatinHeights);
    window.setMessageComponent (
        std::make_unique<DialogMessage> (std::move (paragraphs), latin, Palette::foregroundColour, width));
}

void colourButtons (FixedAlertWindow& window)
{
    // Only TextButton children are recoloured, so buttons added after this call keep the default
    // colours.
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, Palette::buttonColour);
            button->setColour (juce::TextButton::textColourOffId, Palette::accentColour);
        }
}
} // namespace

juce::String professionalWarningTitle() { return "Professional Mode"; }

juce::String professionalWarningEnglish()
{
    return "Dynamic real-time processing performs inference that differs from conventional DSP processing. "
           "Depending on your computer's CPU performance, you may not be able to run multiple instances within "
           "the same session.";
}

juce::String professionalWarningJapanese()
{
    return juce::String::fromUTF8 ("リアルタイムの動的処理は通常の DSP 処理とは異なる推論を行うため、"
                                   "お使いのコンピュータの CPU 性能によっては同一セッション上で"
                                   "複数のインスタンスを立ち上げられない可能性があります。");
}

juce::String aboutTitle() { return "ORV-707 Tessivar"; }

juce::String aboutMessage()
{
    return juce::String ("Version ") + JucePlugin_VersionString + "\n\n"
           + "Vacuum-Tube Line Amplifier and Output Transformer Emulation\n"
             "Standard / Professional LSTM processing engine\n"
             "\n"
             "Developer: Haruto Kisaragi\n"
             "Quillfen";
}

std::unique_ptr<FixedAlertWindow> createProfessionalWarning (juce::Component& owner, juce::LookAndFeel* lookAndFeel)
{
    // The base window draws no text of its own; the message comes only from the DialogMessage.
    auto window = std::make_unique<FixedAlertWindow> (professionalWarningTitle(), juce::String(), &owner);
    style (*window, lookAndFeel);
    // The English paragraph comes first in the Latin font, and the Japanese one is flagged to use
    // the Japanese typeface.
    addMessage (*window, { { professionalWarningEnglish(), false }, { professionalWarningJapanese(), true } });
    window->addButton ("OK", confirmed, juce::KeyPress (juce::KeyPress::returnKey));
    // A window closed because its owner was deleted also returns 0, so callers see that case as
    // Cancel.
    window->addButton ("Cancel", cancelled, juce::KeyPress (juce::KeyPress::escapeKey));
    colourButtons (*window);
    return window;
}

std::unique_ptr<FixedAlertWindow> createAboutBox (juce::Component& owner, juce::LookAndFeel* lookAndFeel)
{
    auto window = std::make_unique<FixedAlertWindow> (aboutTitle(), juce::String(), &owner);
    style (*window, lookAndFeel);
    addMessage (*window, { { aboutMessage(), false } });
    // The single OK button is bound to Escape and returns 0, the same value as cancelled.
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    colourButtons (*window);
    return window;
}

FixedAlertWindow* open (std::unique_ptr<FixedAlertWindow> window, std::function<void (int)> onClosed)
{
    auto* owner = window->getOwner();
    window->centreAroundComponent (owner, window->getWidth(), window->getHeight());

    // Both SafePointers are taken before release, so the callback can later check whether the
    // owner and the window still exist.
    juce::Component::SafePointer<juce::Component> ownerRef (owner);
    juce::Component::SafePointer<FixedAlertWindow> windowRef (window.get());
    // The modal manager takes over ownership because deleteWhenDismissed is true; the window must
    // not also stay in the unique_ptr.
    auto* released = window.release();
    released->enterModalState (true,
                               juce::ModalCallbackFunction::create (
                                   [ownerRef, windowRef, onClosed = std::move (onClosed)] (int result)
                                   {
                                       // The callback runs before the modal manager deletes the
                                       // window, so the look-and-feel is detached while the window
                                       // still exists.
                                       if (auto* dialog = windowRef.getComponent())
                                           dialog->setLookAndFeel (nullptr);
                                       // When the owner is gone, for example because its deletion
                                       // closed the dialog, onClosed is skipped so it never
                                       // touches a destroyed editor.
                                       if (ownerRef != nullptr && onClosed)
                                           onClosed (result);
                                   }),
                               true);
    // The returned pointer does not own the window and becomes dangling once the dialog is
    // dismissed.
    return released;
}
} // namespace EditorDialogs
