// The options menu: its rows from the settings, the loaded networks and the
// update result, and what each row does.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "PanelClicks.h"
#include "ResourceGaps.h"
#include "editor/menus/OptionsMenu.h"
#include "editor/menus/WebPages.h"

#include <vector>

namespace
{
// The base address handed to every build. Update and manual pages open only under it.
const juce::String server = "https://quillfen.example";

// One expected menu item. group is the submenu the item sits in (empty at the top level). radio is
// the radio group number, 0 for any other kind.
struct Row
{
    const char* text;
    OptionsPanel::ItemKind kind;
    const char* group;
    int radio;
    bool ticked;
};

using K = OptionsPanel::ItemKind;

// The menu of a fresh processor: every setting at its default, no update.
const Row defaultRows[] = {
    { "About", K::Action, "", 0, false },
    { "Window Size", K::Submenu, "windowSize", 0, false },
    { "75%", K::Radio, "windowSize", 300, false },
    { "80%", K::Radio, "windowSize", 300, false },
    { "90%", K::Radio, "windowSize", 300, false },
    { "100% (Default)", K::Radio, "windowSize", 300, true },
    { "110%", K::Radio, "windowSize", 300, false },
    { "120%", K::Radio, "windowSize", 300, false },
    { "125%", K::Radio, "windowSize", 300, false },
    { "130%", K::Radio, "windowSize", 300, false },
    { "140%", K::Radio, "windowSize", 300, false },
    { "150%", K::Radio, "windowSize", 300, false },
    { "", K::Separator, "", 0, false },
    { "Reference Level", K::Submenu, "refLevel", 0, false },
    { "-18 dBFS = +4 dBu (Default)", K::Radio, "refLevel", 100, true },
    { "-20 dBFS = +4 dBu", K::Radio, "refLevel", 100, false },
    { "", K::Separator, "", 0, false },
    { "Edit While Bypassed", K::Toggle, "", 0, false },
    { "Value Edit", K::Toggle, "", 0, false },
    { "Clipper Bias Mode", K::Toggle, "", 0, false },
    { "OpenGL Renderer", K::Toggle, "", 0, true },
    { "", K::Separator, "", 0, false },
    { "Secret Mode", K::Toggle, "", 0, false },
    { "", K::Separator, "", 0, false },
    { "Bounce Quality", K::Submenu, "bounceQuality", 0, false },
    { "Auto 4x Oversampling", K::Toggle, "bounceQuality", 0, false },
    { "", K::Separator, "bounceQuality", 0, false },
    { "Match Realtime", K::Radio, "bounceQuality", 200, true },
    { "Hybrid-", K::Radio, "bounceQuality", 200, false },
    { "Hybrid", K::Radio, "bounceQuality", 200, false },
    { "Hybrid+", K::Radio, "bounceQuality", 200, false },
    { "Professional", K::Radio, "bounceQuality", 200, false },
    { "Professional+", K::Radio, "bounceQuality", 200, false },
    { "Extreme", K::Radio, "bounceQuality", 200, false },
    { "", K::Separator, "", 0, false },
    { "Manual", K::Action, "", 0, false },
};

// Records what the editor-side handlers receive. handlers() returns lambdas capturing this, so a
// Calls object must outlive the panel built with them. Here both are locals of the same test.
struct Calls
{
    int about = 0;
    std::vector<int> scales;
    std::vector<bool> openGL, secret;

    OptionsMenu::Handlers handlers()
    {
        // The order is positional in OptionsMenu::Handlers: About, window scale in percent,
        // renderer switch, secret mode.
        return { [this] { ++about; }, [this] (int percent) { scales.push_back (percent); },
                 [this] (bool on) { openGL.push_back (on); }, [this] (bool on) { secret.push_back (on); } };
    }
};

// Collects the texts in menu order, so a comparison checks the order of the ticks as well as the
// set.
std::vector<juce::String> tickedTexts (const OptionsPanel& panel)
{
    std::vector<juce::String> texts;
    for (const auto& item : panel.getItems())
        if (item.ticked)
            texts.push_back (item.text);
    return texts;
}
} // namespace

TEST (OptionsMenu, RowsOfAFreshProcessor)
{
    TessivarProcessor processor;
    Calls calls;
    OptionsPanel panel;
    OptionsMenu::build (panel, processor, calls.handlers(), server);

    const auto& items = panel.getItems();
    // The size is asserted before the loop, because the loop indexes defaultRows by the items'
    // count.
    ASSERT_EQ (items.size(), std::size (defaultRows));
    EXPECT_EQ (items.size(), 36u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Rows are numbered from 1 in the trace to match a reading of the table.
        SCOPED_TRACE (juce::String ((int) i + 1) + " " + defaultRows[i].text);
        EXPECT_EQ (items[i].text, defaultRows[i].text);
        EXPECT_EQ (items[i].kind, defaultRows[i].kind);
        EXPECT_EQ (items[i].groupKey, defaultRows[i].group);
        EXPECT_EQ (items[i].radioGroup, defaultRows[i].radio);
        EXPECT_EQ (items[i].ticked, defaultRows[i].ticked);
        // With every network loaded, no row is dimmed.
        EXPECT_TRUE (items[i].enabled);
    }
}

TEST (OptionsMenu, TicksFollowTheSettingsOfTheMomentOfOpening)
{
    struct Case
    {
        const char* what;
        std::function<void (TessivarProcessor&)> set;
        std::vector<juce::String> ticked;
    };
    const Case cases[] = {
        { "free resizing to 115 %", [] (auto& p) { p.editorScale = 115; },
          { "-18 dBFS = +4 dBu (Default)", "OpenGL Renderer", "Match Realtime" } },
        { "125 %, -20 dBFS, every toggle on, Professional+ bounce",
          [] (auto& p)
          {
              p.editorScale = 125;
              p.refLevel = 0;
              p.editWhileBypassed = true;
              p.showValues = true;
              p.clipBiasMode = true;
              p.proPlusEnabled = true;
              p.bounceAutoOS = true;
              // The bounce numbering differs from the model-mode numbering: bounce 4 is
              // Professional+, and 6 is Hybrid-.
              p.bounceModel = 4;
          },
          { "125%", "-20 dBFS = +4 dBu", "Edit While Bypassed", "Value Edit", "Clipper Bias Mode", "OpenGL Renderer",
            "Secret Mode", "Auto 4x Oversampling", "Professional+" } },
        { "OpenGL off, Hybrid- bounce", [] (auto& p)
          {
              p.useOpenGL = false;
              p.bounceModel = 6;
          },
          { "100% (Default)", "-18 dBFS = +4 dBu (Default)", "Hybrid-" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TessivarProcessor processor;
        c.set (processor);
        Calls calls;
        OptionsPanel panel;
        OptionsMenu::build (panel, processor, calls.handlers(), server);
        EXPECT_EQ (tickedTexts (panel), c.ticked);
    }
}

// Known update rows come first, followed by a separator, so a fresh menu's 36 rows become 38.
// Clicking the update row always closes the panel, but the browser opens only for an https address
// on the server's own host. An address whose text starts with the server but has its host after
// '@' is refused, as are plain http, another host and an empty address.
TEST (OptionsMenu, AKnownUpdateComesFirstAndOpensOnlyAnAddressOnTheServer)
{
    struct Case
    {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        { "https://quillfen.example/download/tessivar-1.2.0", true },
        { "https://elsewhere.example/download", false },
        { "http://quillfen.example/download", false },
        { "https://quillfen.example@elsewhere.example/", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        std::vector<juce::String> launched;
        // While this object lives, the browser launch is replaced by a recorder that reports
        // success, so the test sees each address that would open.
        const WebPages::ScopedBrowser browser ([&] (const juce::URL& url) { launched.push_back (url.toString (true)); return true; });

        TessivarProcessor processor;
        processor.latestVersion = "1.2.0";
        processor.updateUrl = c.address;
        processor.updateAvailable = true;
        Calls calls;
        OptionsPanel panel;
        OptionsMenu::build (panel, processor, calls.handlers(), server);

        const auto& items = panel.getItems();
        ASSERT_EQ (items.size(), 38u);
        EXPECT_EQ (items[0].text, "Update Available: v1.2.0");
        EXPECT_EQ (items[0].kind, OptionsPanel::Action);
        EXPECT_EQ (items[1].kind, OptionsPanel::Separator);
        EXPECT_EQ (items[2].text, "About");

        PanelClicks clicks (panel);
        clicks.show();
        ASSERT_TRUE (clicks.click ("Update Available: v1.2.0"));
        EXPECT_FALSE (panel.isVisible());
        EXPECT_EQ (launched.size(), c.opened ? 1u : 0u);
        if (c.opened)
        {
            // The address opens exactly as given, with nothing added.
            EXPECT_EQ (launched[0], c.address);
        }
    }
}

TEST (OptionsMenu, BounceChoicesOfMissingNetworksCannotBeChosen)
{
    // Removing the Hybrid-, Hybrid+ and Extreme documents dims exactly those three bounce rows.
    // Match Realtime and the others stay enabled.
    const WithoutResources gaps (unite ({ hybridMinusDocuments(), hybridPlusDocuments(), extremeDocuments() }));
    TessivarProcessor processor;
    Calls calls;
    OptionsPanel panel;
    OptionsMenu::build (panel, processor, calls.handlers(), server);

    for (const auto& [text, enabled] : std::initializer_list<std::pair<const char*, bool>> {
             { "Match Realtime", true }, { "Hybrid-", false }, { "Hybrid", true }, { "Hybrid+", false },
             { "Professional", true }, { "Professional+", true }, { "Extreme", false } })
    {
        // The search is limited to the bounceQuality submenu. A negative row means the text was
        // not found there.
        const int row = PanelClicks::rowOf (panel, text, "bounceQuality");
        ASSERT_GE (row, 0) << text;
        EXPECT_EQ (panel.getItems()[(size_t) row].enabled, enabled) << text;
    }

    PanelClicks clicks (panel);
    clicks.show();
    ASSERT_TRUE (clicks.click ("Extreme"));
    // bounceModel stays at its default 0 because the click on the dimmed row is ignored.
    EXPECT_EQ (processor.bounceModel.load(), 0) << "a dimmed row ignores the click";
    ASSERT_TRUE (clicks.click ("Hybrid"));
    EXPECT_EQ (processor.bounceModel.load(), 1);
}

TEST (OptionsMenu, SettingRowsWriteTheSettingKeepTheMenuOpenAndMarkTheProjectChanged)
{
    struct Case
    {
        const char* row;
        std::function<int (TessivarProcessor&)> setting;
        int expected;
    };
    // Bounce rows map to 0 Match Realtime, 6 Hybrid-, 1 Hybrid, 2 Hybrid+, 3 Professional, 4
    // Professional+, 5 Extreme. For refLevel, the -20 dBFS row writes 0.
    const Case cases[] = {
        { "-20 dBFS = +4 dBu", [] (auto& p) { return p.refLevel.load(); }, 0 },
        { "Edit While Bypassed", [] (auto& p) { return (int) p.editWhileBypassed.load(); }, 1 },
        { "Value Edit", [] (auto& p) { return (int) p.showValues.load(); }, 1 },
        { "Clipper Bias Mode", [] (auto& p) { return (int) p.clipBiasMode.load(); }, 1 },
        { "Auto 4x Oversampling", [] (auto& p) { return (int) p.bounceAutoOS.load(); }, 1 },
        { "Match Realtime", [] (auto& p) { return p.bounceModel.load(); }, 0 },
        { "Hybrid-", [] (auto& p) { return p.bounceModel.load(); }, 6 },
        { "Hybrid", [] (auto& p) { return p.bounceModel.load(); }, 1 },
        { "Hybrid+", [] (auto& p) { return p.bounceModel.load(); }, 2 },
        { "Professional", [] (auto& p) { return p.bounceModel.load(); }, 3 },
        { "Professional+", [] (auto& p) { return p.bounceModel.load(); }, 4 },
        { "Extreme", [] (auto& p) { return p.bounceModel.load(); }, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        TessivarProcessor processor;
        Calls calls;
        OptionsPanel panel;
        OptionsMenu::build (panel, processor, calls.handlers(), server);
        PanelClicks clicks (panel);
        clicks.show();
        // The recorder is created after build and show, so it sees only the click.
        EditRecorder recorder (processor);

        ASSERT_TRUE (clicks.click (c.row));
        EXPECT_EQ (c.setting (processor), c.expected);
        EXPECT_TRUE (panel.isVisible());
        // Each setting row records one non-parameter change and begins no parameter gesture.
        EXPECT_EQ (recorder.nonParameterChanges, 1);
        EXPECT_EQ (recorder.totalBegins(), 0);
    }
}

TEST (OptionsMenu, AToggleSetsTheValueItsRowShows)
{
    // The row was built showing "off"; meanwhile the setting was turned on
    // elsewhere (a restored state). The click shows "on", and "on" it stays,
    // where inverting the setting would have turned it off.
    TessivarProcessor processor;
    Calls calls;
    OptionsPanel panel;
    OptionsMenu::build (panel, processor, calls.handlers(), server);
    PanelClicks clicks (panel);
    clicks.show();

    // The settings change after the rows were built, so the rows still show them off. A click then
    // sets what the row now shows, which is on.
    processor.bounceAutoOS = true;
    processor.editWhileBypassed = true;
    ASSERT_TRUE (clicks.click ("Auto 4x Oversampling"));
    ASSERT_TRUE (clicks.click ("Edit While Bypassed"));
    EXPECT_TRUE (processor.bounceAutoOS.load());
    EXPECT_TRUE (processor.editWhileBypassed.load());

    // The second click finds the row showing on, so it turns the setting off and the tick follows.
    ASSERT_TRUE (clicks.click ("Auto 4x Oversampling"));
    EXPECT_FALSE (processor.bounceAutoOS.load());
    EXPECT_FALSE (panel.getItems()[(size_t) PanelClicks::rowOf (panel, "Auto 4x Oversampling", "bounceQuality")].ticked);
}

TEST (OptionsMenu, EditorRowsCallTheirHandlersAndPagesOpenOnTheServer)
{
    std::vector<juce::String> launched;
    const WebPages::ScopedBrowser browser ([&] (const juce::URL& url) { launched.push_back (url.toString (true)); return true; });
    TessivarProcessor processor;
    Calls calls;
    OptionsPanel panel;
    bool dismissed = false;
    panel.setOnDismiss ([&] { dismissed = true; });
    OptionsMenu::build (panel, processor, calls.handlers(), server);
    PanelClicks clicks (panel);

    clicks.show();
    ASSERT_TRUE (clicks.click ("125%"));
    // The renderer row was built ticked, so this click reports false. Secret Mode was unticked and
    // reports true.
    ASSERT_TRUE (clicks.click ("OpenGL Renderer"));
    ASSERT_TRUE (clicks.click ("Secret Mode"));
    EXPECT_EQ (calls.scales, std::vector<int> { 125 });
    EXPECT_EQ (calls.openGL, std::vector<bool> { false });
    EXPECT_EQ (calls.secret, std::vector<bool> { true });
    EXPECT_FALSE (dismissed) << "toggles and choices keep the menu open";

    ASSERT_TRUE (clicks.click ("About"));
    EXPECT_EQ (calls.about, 1);
    EXPECT_TRUE (dismissed);

    // About dismissed the panel, so it is shown again before the next click.
    clicks.show();
    ASSERT_TRUE (clicks.click ("Manual"));
    // The manual's address is the server followed by a fixed path. The click also closes the
    // panel.
    EXPECT_EQ (launched, std::vector<juce::String> { server + "/products/ORV-707_Tessivar/manual.html" });
    EXPECT_FALSE (panel.isVisible());

    // Without a configured server no page opens.
    OptionsMenu::build (panel, processor, calls.handlers(), {});
    clicks.show();
    ASSERT_TRUE (clicks.click ("Manual"));
    EXPECT_EQ (launched.size(), 1u);
}

TEST (OptionsMenu, WindowSizesRoundHalfToEven)
{
    struct Case
    {
        int percent;
        bool secondRow;
        juce::Point<int> expected;
    };
    // At 100% the two-row size is 1078×850. At 125%, 1078 × 1.25 = 1347.5 rounds to the even 1348
    // and 850 × 1.25 = 1062.5 to 1062. At 75%, 808.5 gives 808. The one-row heights fit a base of
    // 590: 737.5 rounds to 738 and 442.5 to 442.
    for (const auto& c : { Case { 125, false, { 1348, 738 } }, Case { 125, true, { 1348, 1062 } },
                           Case { 100, true, { 1078, 850 } }, Case { 75, false, { 808, 442 } },
                           Case { 150, true, { 1617, 1275 } }, Case { 110, false, { 1186, 649 } } })
        EXPECT_EQ (OptionsMenu::windowSizeFor (c.percent, c.secondRow), c.expected) << c.percent << " " << c.secondRow;
}
