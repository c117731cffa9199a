/*
 * Fills an OptionsPanel with the options menu: an optional update row, About, the window-size,
 * reference-level and bounce-quality radio groups in their sub-menus, and the settings toggles,
 * each row holding a callback. Settings rows capture a pointer to the processor and write through
 * UserEdit::setSetting. Editor-side rows call the Handlers copied into their callbacks, and any
 * empty handler is skipped. Ticks come from the processor's atomic settings, read once while
 * building, so they show the values of that moment. Toggle rows read the panel's tick again when
 * clicked.
 */
#include "editor/menus/OptionsMenu.h"

#include "editor/entry/UserEdit.h"
#include "editor/menus/WebPages.h"
#include "editor/modes/ModelModeRules.h"
#include "processor/TessivarProcessor.h"

#include <cmath>

namespace OptionsMenu
{
namespace
{
using Item = OptionsPanel::Item;

// Collects the row fields in one call: groupKey places the row in the sub-menu of that key,
// radioGroup ties radio rows together, and enabled carries whether the row can be chosen.
Item makeItem (const juce::String& text, OptionsPanel::ItemKind kind, std::function<void()> action,
               bool ticked = false, const juce::String& groupKey = {}, int radioGroup = 0, bool enabled = true)
{
    Item item;
    item.text = text;
    item.kind = kind;
    item.ticked = ticked;
    item.enabled = enabled;
    item.radioGroup = radioGroup;
    item.groupKey = groupKey;
    item.action = std::move (action);
    return item;
}

// The tick a row shows once the panel has handled the click on it. The
// panel outlives its rows' actions, and the row index is fixed at building.
bool shownTick (const OptionsPanel* panel, size_t row)
{
    // A row index past the end reads as unticked, so the lookup never indexes past the panel's
    // current items.
    const auto& items = panel->getItems();
    return row < items.size() && items[row].ticked;
}

// A toggle row bound to a setter of the value its row shows.
void addToggle (OptionsPanel& panel, const juce::String& text, bool ticked, std::function<void (bool)> setter,
                const juce::String& groupKey = {})
{
    // The row's index is the item count before it is added, fixed into the action; with 14 rows
    // already present, the toggle becomes row 14.
    const auto row = panel.getItems().size();
    auto* panelPointer = &panel;
    panel.addItem (makeItem (text, OptionsPanel::Toggle,
                             [panelPointer, row, setter = std::move (setter)]
                             {
                                 // An empty setter, such as a handler the editor left unset, makes
                                 // the click change only the tick.
                                 if (setter)
                                     setter (shownTick (panelPointer, row));
                             },
                             ticked, groupKey));
}

juce::String windowSizeText (int percent)
{
    // 100 gives "100% (Default)" and 90 gives "90%".
    return juce::String (percent) + (percent == 100 ? "% (Default)" : "%");
}

// The bounce choices: their stored number, their text, and the network each
// needs (-1: none).
struct BounceChoice
{
    int value;
    const char* text;
    int mode;
};
constexpr BounceChoice bounceChoices[] = {
    { 0, "Match Realtime", -1 }, { 6, "Hybrid-", 6 },      { 1, "Hybrid", 1 },   { 2, "Hybrid+", 5 },
    { 3, "Professional", 2 },    { 4, "Professional+", 3 }, { 5, "Extreme", 4 },
};
} // namespace

juce::Point<int> windowSizeFor (int percent, bool secondRowShown)
{
    // std::nearbyint rounds in the current rounding mode, half to even by default: at 75 % without
    // the second row, 1078 x 0.75 = 808.5 gives 808 and 590 x 0.75 = 442.5 gives 442.
    const double scale = percent / 100.0;
    auto units = [scale] (double n) { return (int) std::nearbyint (n * scale); };
    return { units (1078.0), units (secondRowShown ? 850.0 : 590.0) };
}

void build (OptionsPanel& panel, TessivarProcessor& processor, const Handlers& handlers, const juce::String& server)
{
    panel.clearItems();
    auto* p = &processor;

    // The update row appears only once the update check has set its flag; the address and server
    // are captured by value, so the row opens what was known when it was built.
    if (processor.updateAvailable.load())
    {
        const auto address = processor.updateUrl;
        panel.addItem (makeItem ("Update Available: v" + processor.latestVersion, OptionsPanel::Action,
                                 [address, server] { WebPages::openUpdatePage (address, server); }));
        panel.addSeparator();
    }

    panel.addItem (makeItem ("About", OptionsPanel::Action, handlers.showAboutBox));

    panel.addSubmenu ("Window Size", "windowSize");
    // Read once: the radio row whose percent equals the stored scale is ticked, and a scale not in
    // the list ticks none.
    const int scale = processor.editorScale.load();
    for (const int percent : windowSizePercents)
        panel.addItem (makeItem (windowSizeText (percent), OptionsPanel::Radio,
                                 [setWindowScale = handlers.setWindowScale, percent]
                                 {
                                     if (setWindowScale)
                                         setWindowScale (percent);
                                 },
                                 scale == percent, "windowSize", windowSizeRadioGroup));
    panel.addSeparator();

    panel.addSubmenu ("Reference Level", "refLevel");
    const int refLevel = processor.refLevel.load();
    // A stored 1 is the default -18 dBFS row and 0 the -20 dBFS row; the init-capture copies the
    // structured binding's value, which a C++17 lambda cannot capture by name.
    for (const auto& [text, value] : { std::pair { "-18 dBFS = +4 dBu (Default)", 1 }, std::pair { "-20 dBFS = +4 dBu", 0 } })
        panel.addItem (makeItem (text, OptionsPanel::Radio,
                                 [p, value = value] { UserEdit::setSetting (*p, p->refLevel, value); },
                                 refLevel == value, "refLevel", refLevelRadioGroup));
    panel.addSeparator();

    addToggle (panel, "Edit While Bypassed", processor.editWhileBypassed.load(),
               [p] (bool on) { UserEdit::setSetting (*p, p->editWhileBypassed, on); });
    addToggle (panel, "Value Edit", processor.showValues.load(),
               [p] (bool on) { UserEdit::setSetting (*p, p->showValues, on); });
    addToggle (panel, "Clipper Bias Mode", processor.clipBiasMode.load(),
               [p] (bool on) { UserEdit::setSetting (*p, p->clipBiasMode, on); });
    // These toggles hand the new tick to the editor's handlers rather than writing a processor
    // setting themselves.
    addToggle (panel, "OpenGL Renderer", processor.useOpenGL.load(), handlers.setOpenGLEnabled);
    panel.addSeparator();

    addToggle (panel, "Secret Mode", processor.proPlusEnabled.load(), handlers.setSecretMode);
    panel.addSeparator();

    panel.addSubmenu ("Bounce Quality", "bounceQuality");
    addToggle (panel, "Auto 4x Oversampling", processor.bounceAutoOS.load(),
               [p] (bool on) { UserEdit::setSetting (*p, p->bounceAutoOS, on); }, "bounceQuality");
    // A keyed separator stays inside the Bounce Quality sub-menu, between the oversampling toggle
    // and the model choices.
    panel.addSeparator ("bounceQuality");
    // Availability is taken once: a choice whose mode is -1 is always enabled, and the others only
    // when their mode is available, for example mode 1 for Hybrid.
    const auto availability = ModelModeRules::Availability::of (processor);
    const int bounceModel = processor.bounceModel.load();
    for (const auto& choice : bounceChoices)
        panel.addItem (makeItem (choice.text, OptionsPanel::Radio,
                                 [p, value = choice.value] { UserEdit::setSetting (*p, p->bounceModel, value); },
                                 bounceModel == choice.value, "bounceQuality", bounceRadioGroup,
                                 choice.mode < 0 || availability.has (choice.mode)));
    panel.addSeparator();

    // Without a configured server, openPage opens nothing and returns false.
    panel.addItem (makeItem ("Manual", OptionsPanel::Action,
                             [server] { WebPages::openPage (server, WebPages::manualPagePath); }));
}
} // namespace OptionsMenu
