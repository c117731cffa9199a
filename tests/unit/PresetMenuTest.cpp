// The preset box's entries and the preset menu over a preset folder of the
// test's own: rows, marks, and what choosing a row does to the sound and the
// box, also when a load fails.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "PanelClicks.h"
#include "PresetFolderFixture.h"
#include "UiSnapshot.h"
#include "editor/menus/PresetChoice.h"
#include "editor/menus/PresetMenu.h"
#include "processor/FactoryPresets.h"
#include "processor/PresetFolders.h"

namespace
{
// Builds strings from UTF-8 bytes so the Japanese literals keep their characters; juce::String's
// plain char* constructor is meant for ASCII text.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The rows as "text(kind,group,ticked)" for compact comparison.
juce::StringArray rowsOf (const OptionsPanel& panel, int from = 0)
{
    juce::StringArray rows;
    const auto& items = panel.getItems();
    for (size_t i = (size_t) from; i < items.size(); ++i)
    {
        const auto& item = items[i];
        // Indexed by item.kind, so the order of these names has to follow the panel's kind values.
        const char* kinds[] = { "action", "toggle", "radio", "separator", "submenu" };
        // For example, a ticked factory radio row reads "Saturated(radio,factory,ticked)", and a
        // separator with no group and no tick reads just "(separator)".
        rows.add (item.text + "(" + kinds[item.kind] + (item.groupKey.isEmpty() ? "" : "," + item.groupKey)
                  + (item.ticked ? ",ticked" : "") + ")");
    }
    return rows;
}

// Keeps refreshing the box and building the menu as two separate steps, so a test can change the
// folder between them and let the box and the menu disagree.
struct Menu
{
    TessivarProcessor processor;
    juce::ComboBox box;
    // Files behind the box's file entries, in box order; idOfFile and applyId map ids into this
    // list, and BoxEntries shows ids 1001, 1002 and 1003 for three files.
    std::vector<juce::File> boxFiles;
    OptionsPanel panel;

    void refresh (const juce::File& folder) { boxFiles = PresetChoice::refreshBox (box, PresetListing::scan (folder)); }
    void build (const juce::File& folder)
    {
        // Scans the folder again, so the menu can show files that the box's last refresh did not
        // see.
        PresetMenu::build (panel, processor, box, boxFiles, PresetListing::scan (folder));
    }
    // Each preset in these tests is saved with a drive of its own, so this value tells which file
    // was loaded.
    float drive() { return plainValue (processor.apvts, "tubeDrive"); }
};

// 2 + 2 + 13 = 17 rows, so the first row built from the folder sits at index 17.
constexpr int factoryRows = 2 + 2 + 13; // user and factory default, separator and header, the presets
} // namespace

TEST (PresetMenu, AnEmptyFolderOffersTheDefaultsAndTheFactoryPresets)
{
    PresetFolderFixture folder;
    Menu menu;
    menu.refresh (folder.root);
    menu.build (folder.root);

    const auto rows = rowsOf (menu.panel);
    ASSERT_EQ (rows.size(), factoryRows);
    EXPECT_EQ (rows[0], "User Default(radio)");
    EXPECT_EQ (rows[1], "Factory Default(radio)");
    EXPECT_EQ (rows[2], "(separator)");
    EXPECT_EQ (rows[3], "Factory(submenu,factory)");
    const auto factory = getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        EXPECT_EQ (rows[4 + (int) i], juce::String (factory[i].name) + "(radio,factory)");
    // Every radio row, defaults and factory presets alike, belongs to the one group of the menu.
    for (const auto& item : menu.panel.getItems())
    {
        if (item.kind == OptionsPanel::Radio)
        {
            EXPECT_EQ (item.radioGroup, PresetMenu::radioGroup);
        }
    }
}

TEST (PresetMenu, FoldersAndFilesFollowTheFactoryPresetsUnderTheirOwnNames)
{
    PresetFolderFixture folder;
    Menu menu;
    auto& p = menu.processor;
    folder.preset (p, "Vocal/Vocal Chain.qfpd", 12.0f);
    folder.preset (p, utf8 ("ボーカル/暖かい声.qfpd"), 13.0f);
    folder.preset (p, "Warm.qfpd", 14.0f);
    folder.preset (p, "warm.qfpd", 15.0f);
    // A file named only by the extension keeps its whole name as its caption.
    folder.preset (p, ".qfpd", 16.0f);
    // The user default, in either case, gets no row of its own among the user presets.
    folder.preset (p, "User Default.QFPD", 17.0f);
    folder.preset (p, "user default.qfpd", 19.0f);
    // The extension is matched whatever its case.
    folder.preset (p, "Loud.QfPd", 20.0f);
    // A folder without presets gets no sub-menu.
    folder.at ("Empty").createDirectory();
    menu.refresh (folder.root);
    folder.preset (p, "Later.qfpd", 18.0f); // saved after the box was filled

    // The box selects the lower-case file, so only the "warm" row should be ticked; "Warm" differs
    // only in case and stays unmarked.
    menu.box.setSelectedId (PresetChoice::idOfFile (menu.boxFiles, folder.at ("warm.qfpd")), juce::dontSendNotification);
    menu.build (folder.root);

    // Sub-menus come first, then the loose files; a folder's row and its presets share the group
    // key "user_" plus the folder name.
    const juce::StringArray expected {
        "(separator)",
        "Vocal(submenu,user_Vocal)",
        "Vocal Chain(radio,user_Vocal)",
        utf8 ("ボーカル(submenu,user_ボーカル)"),
        utf8 ("暖かい声(radio,user_ボーカル)"),
        ".qfpd(radio)",
        "Loud(radio)",
        "Warm(radio)",
        "warm(radio,ticked)",
    };
    EXPECT_EQ (rowsOf (menu.panel, factoryRows), expected) << "Later has no box entry yet, the user default in either case none at all";

    // Drawn with the Japanese folder's sub-menu open: its row and its
    // preset's row carry ink where the caption goes.
    PanelClicks clicks (menu.panel);
    // Showing the panel gives it bounds, which the drawing and the clicks below need.
    clicks.show();
    ASSERT_TRUE (clicks.openGroup (utf8 ("user_ボーカル")));
    const auto image = clicks.snapshot();
    // The snapshot is clipped to the union of the panel and the open sub-panel, so both appear in
    // the picture.
    writeUiSnapshot (image.getClippedImage (menu.panel.getBounds().getUnion (menu.panel.getSubPanel()->getBounds())),
                     "preset-menu-japanese");
    // Scans the panel at pixel centres and keeps the y values whose row, at x 0, is the given one.
    // For those it counts bright pixels from x 40 to 20 short of the right edge. More than 30
    // means a caption was drawn there.
    auto captionInk = [&] (const OptionsPanel& panel, int row)
    {
        int ink = 0;
        for (float y = 0.5f; y < (float) panel.getHeight(); y += 1.0f)
            if (panel.getItemIndexAt ({ 0.0f, y }) == row)
                for (int x = 40; x < panel.getWidth() - 20; ++x)
                    ink += image.getPixelAt (panel.getX() + x, panel.getY() + (int) y).getBrightness() > 0.5f ? 1 : 0;
        return ink;
    };
    EXPECT_GT (captionInk (menu.panel, PanelClicks::rowOf (menu.panel, utf8 ("ボーカル"), utf8 ("user_ボーカル"))), 30);
    // Row 0 of the sub-panel is the folder's only preset.
    EXPECT_GT (captionInk (*menu.panel.getSubPanel(), 0), 30);

    // Each row loads its own file: the two names that differ only in case,
    // the upper-case extension, the Japanese name.
    struct Choice
    {
        juce::String row;
        float drive;
    };
    // The drives are the ones each file was saved with, so loading "Warm" for "warm" would read 14
    // instead of 15.
    for (const auto& choice : { Choice { "Warm", 14.0f }, Choice { "warm", 15.0f }, Choice { "Loud", 20.0f },
                                Choice { ".qfpd", 16.0f }, Choice { utf8 ("暖かい声"), 13.0f } })
    {
        SCOPED_TRACE (choice.row);
        ASSERT_TRUE (clicks.click (choice.row));
        EXPECT_EQ (menu.drive(), choice.drive);
        EXPECT_EQ (menu.box.getText(), choice.row);
    }
}

TEST (PresetMenu, ChoosingARowAppliesThePresetAndMarksIt)
{
    PresetFolderFixture folder;
    Menu menu;
    const auto warm = folder.preset (menu.processor, "Warm.qfpd", 33.0f);
    folder.preset (menu.processor, "Keys/Soft.qfpd", 44.0f);
    menu.refresh (folder.root);
    menu.build (folder.root);
    PanelClicks clicks (menu.panel);
    clicks.show();

    // A factory preset: drive 65 and box id 3, the second factory preset after Factory Default at
    // id 1.
    ASSERT_TRUE (clicks.click ("Saturated"));
    EXPECT_EQ (menu.drive(), 65.0f);
    EXPECT_EQ (menu.box.getSelectedId(), 3);
    EXPECT_EQ (menu.box.getText(), "Saturated");
    EXPECT_TRUE (menu.panel.isVisible()) << "a choice keeps the menu open";

    ASSERT_TRUE (clicks.click ("Warm"));
    EXPECT_EQ (menu.drive(), 33.0f);
    EXPECT_EQ (menu.box.getSelectedId(), PresetChoice::idOfFile (menu.boxFiles, warm));
    EXPECT_EQ (menu.box.getText(), "Warm");

    // This preset sits in the Keys sub-menu.
    ASSERT_TRUE (clicks.click ("Soft"));
    EXPECT_EQ (menu.drive(), 44.0f);
    EXPECT_EQ (menu.box.getText(), "Soft");

    ASSERT_TRUE (clicks.click ("Factory Default"));
    EXPECT_EQ (menu.drive(), 50.0f);
    EXPECT_EQ (menu.box.getSelectedId(), PresetChoice::factoryDefaultId);

    // At the next opening the current preset is the marked one.
    ASSERT_TRUE (clicks.click ("Saturated"));
    // The rebuild takes its mark from the box, whose selection the click set to Saturated.
    menu.build (folder.root);
    const int saturated = PanelClicks::rowOf (menu.panel, "Saturated", "factory");
    ASSERT_GE (saturated, 0);
    EXPECT_TRUE (menu.panel.getItems()[(size_t) saturated].ticked);
    // The first and last positions of "ticked" coincide only for a single mark; the check above
    // rules out none, which would give -1 twice.
    EXPECT_EQ (rowsOf (menu.panel).joinIntoString (" ").indexOf ("ticked"), rowsOf (menu.panel).joinIntoString (" ").lastIndexOf ("ticked"))
        << "one mark only";
}

TEST (PresetMenu, ARowFindsItsFileWhenClickedNotWhenBuilt)
{
    PresetFolderFixture folder;
    Menu menu;
    const auto warm = folder.preset (menu.processor, "Warm.qfpd", 33.0f);
    menu.refresh (folder.root);
    menu.build (folder.root);

    // A save adds a file that sorts before it; the box is refilled while the
    // menu stays as built.
    folder.preset (menu.processor, "Alpha.qfpd", 20.0f);
    menu.refresh (folder.root);
    ASSERT_EQ (PresetChoice::idOfFile (menu.boxFiles, warm), PresetChoice::firstFileId + 1);

    PanelClicks clicks (menu.panel);
    clicks.show();
    // The row looks its file up at click time, so it still loads Warm (drive 33) and not Alpha
    // (drive 20).
    ASSERT_TRUE (clicks.click ("Warm"));
    EXPECT_EQ (menu.drive(), 33.0f);
    EXPECT_EQ (menu.box.getText(), "Warm");
}

TEST (PresetMenu, AFailedLoadLeavesTheBoxAndTheSound)
{
    PresetFolderFixture folder;
    Menu menu;
    folder.preset (menu.processor, "Good.qfpd", 33.0f);
    // A file with the preset extension but text that is not a preset, so loading it fails.
    const auto broken = folder.text ("Broken.qfpd", "not a preset");
    menu.refresh (folder.root);
    menu.build (folder.root);
    PanelClicks clicks (menu.panel);
    clicks.show();

    ASSERT_TRUE (clicks.click ("Good"));
    ASSERT_EQ (menu.box.getText(), "Good");

    // The menu stays open after a choice: its mark stays with the preset
    // that is still heard.
    const auto markedRows = [&menu]
    {
        juce::StringArray marked;
        for (const auto& item : menu.panel.getItems())
            if (item.ticked)
                marked.add (item.text);
        return marked.joinIntoString (", ");
    };
    // The click itself succeeds and returns true; only the load fails, so the drive, the box and
    // the mark all stay with Good.
    ASSERT_TRUE (clicks.click ("Broken"));
    EXPECT_EQ (menu.drive(), 33.0f);
    EXPECT_EQ (menu.box.getText(), "Good");
    EXPECT_EQ (markedRows(), "Good");

    // A missing user default loads nothing and selects nothing.
    getUserDefaultFile().deleteFile();
    ASSERT_TRUE (clicks.click ("User Default"));
    EXPECT_EQ (menu.drive(), 33.0f);
    EXPECT_EQ (menu.box.getText(), "Good");
    EXPECT_EQ (markedRows(), "Good");

    // A file deleted after the menu was built fails the same way.
    broken.deleteFile();
    // Loading returns false for a file that no longer exists and leaves the box's text as it was.
    EXPECT_FALSE (PresetChoice::loadFile (menu.processor, menu.box, menu.boxFiles, broken));
    EXPECT_EQ (menu.box.getText(), "Good");
}

TEST (PresetMenu, UserDefaultLoadsFromThePresetsFolder)
{
    Menu menu;
    // An empty listing leaves the box with the two defaults and the factory presets, and no file
    // entries.
    menu.boxFiles = PresetChoice::refreshBox (menu.box, {});
    // The instance wrote the user default with the defaults; change the
    // sound, then load it back.
    ASSERT_TRUE (getUserDefaultFile().existsAsFile());
    // Factory preset 1 carries a drive of 65, which differs from the default 50 kept in the user
    // default.
    PresetChoice::applyFactoryPreset (menu.processor, menu.box, 1);
    ASSERT_EQ (menu.drive(), 65.0f);
    EXPECT_TRUE (PresetChoice::loadUserDefault (menu.processor, menu.box));
    EXPECT_EQ (menu.drive(), 50.0f);
    // A successful user-default load selects the box's user-default entry.
    EXPECT_EQ (menu.box.getSelectedId(), PresetChoice::userDefaultId);
}

TEST (PresetMenu, BoxEntriesAndTheirIds)
{
    PresetFolderFixture folder;
    Menu menu;
    folder.preset (menu.processor, "Vocal/Vocal Chain.qfpd", 12.0f);
    folder.preset (menu.processor, ".qfpd", 13.0f);
    // A backslash in the file name is kept as it is in the entry's text.
    folder.preset (menu.processor, "a\\b.qfpd", 14.0f);
    menu.refresh (folder.root);

    // After a refresh nothing is selected yet.
    EXPECT_EQ (menu.box.getSelectedId(), 0);
    struct Case
    {
        int id;
        const char* text;
    };
    // Ids run 1000 for User Default, 1 for Factory Default, 2 to 14 for the 13 factory presets,
    // and from 1001 for the files in scan order.
    for (const auto& c : { Case { 1000, "User Default" }, Case { 1, "Factory Default" }, Case { 2, "Gentle Warmth" },
                           Case { 14, "Clipper Only" }, Case { 1001, "Vocal Chain" }, Case { 1002, ".qfpd" },
                           Case { 1003, "a\\b" } })
    {
        menu.box.setSelectedId (c.id, juce::dontSendNotification);
        EXPECT_EQ (menu.box.getText(), c.text) << c.id;
    }
    EXPECT_EQ (menu.boxFiles.size(), 3u);

    // A chosen id applies its preset; ids without one apply nothing.
    struct Applied
    {
        int id;
        bool applied;
        float drive;
    };
    // The cases run in order, so the ids that apply nothing must leave the drive of 14 that id
    // 1003 set. Here 1004 is one past the last file, and 0 and -5 name no entry.
    for (const auto& c : { Applied { 1001, true, 12.0f }, Applied { 3, true, 65.0f }, Applied { 1, true, 50.0f },
                           Applied { 1003, true, 14.0f }, Applied { 1004, false, 14.0f }, Applied { 0, false, 14.0f },
                           Applied { -5, false, 14.0f } })
    {
        EXPECT_EQ (PresetChoice::applyId (menu.processor, c.id, menu.boxFiles), c.applied) << c.id;
        EXPECT_EQ (menu.drive(), c.drive) << c.id;
    }
}
