// The save and load buttons' file choosers can be replaced: a test picks
// its file at once, the processor does the rest, the real choosers return.

#include <gtest/gtest.h>

#include "EditRecorder.h"
#include "PresetFolderFixture.h"
#include "editor/menus/PresetDialogs.h"

TEST (PresetDialogs, ReplacedChoosersSaveAndLoadThroughTheProcessor)
{
    PresetFolderFixture folder;
    const auto file = folder.at ("Picked.qfpd");
    TessivarProcessor processor;
    auto* drive = processor.apvts.getParameter ("tubeDrive");
    {
        const PresetDialogs::ScopedChoosers choosers ({ [&] (TessivarProcessor& p) { p.onSavePresetChosen (file); },
                                                        [&] (TessivarProcessor& p) { p.onLoadPresetChosen (file); } });
        drive->setValueNotifyingHost (drive->convertTo0to1 (71.0f));
        PresetDialogs::save (processor);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_TRUE (processor.presetListChanged.load()) << "the box is refilled after a save";

        drive->setValueNotifyingHost (drive->convertTo0to1 (20.0f));
        PresetDialogs::load (processor);
        EXPECT_EQ (plainValue (processor.apvts, "tubeDrive"), 71.0f);
    }
    // The processor's own choosers are back (not opened here: they wait on a user).
    EXPECT_TRUE (static_cast<bool> (PresetDialogs::choosers().save));
    EXPECT_TRUE (static_cast<bool> (PresetDialogs::choosers().load));
}
