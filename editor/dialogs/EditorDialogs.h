#pragma once

#include "editor/dialogs/FixedAlertWindow.h"

#include <functional>
#include <memory>

// The editor's two dialogs: the warning before the first switch to the
// Professional models, and the about box. Both are modal FixedAlertWindows
// in the editor's look, centred over the editor that opened them.
namespace EditorDialogs
{
// Result of the warning's buttons: OK (Return) and Cancel (Escape).
inline constexpr int confirmed = 1;
inline constexpr int cancelled = 0;

juce::String professionalWarningTitle();
juce::String professionalWarningEnglish();
juce::String professionalWarningJapanese();

juce::String aboutTitle();
juce::String aboutMessage();

// The windows, built but not yet shown: title, message, colours, buttons.
// `lookAndFeel` may be null (the default look).
std::unique_ptr<FixedAlertWindow> createProfessionalWarning (juce::Component& owner, juce::LookAndFeel* lookAndFeel);
std::unique_ptr<FixedAlertWindow> createAboutBox (juce::Component& owner, juce::LookAndFeel* lookAndFeel);

// Centres the window over its owner and makes it modal. When it is
// dismissed, its look-and-feel is detached, `onClosed` runs with the result
// only while the owner still exists (it is reached through a safe pointer,
// never a raw pointer kept from before), and the window is deleted.
// Returns the window (owned by the modal manager) for callers that track it.
FixedAlertWindow* open (std::unique_ptr<FixedAlertWindow> window, std::function<void (int result)> onClosed);
} // namespace EditorDialogs
