// Which preset files the editor lists, in which order, under which names.

#include <gtest/gtest.h>

#include "PresetFolderFixture.h"
#include "editor/menus/PresetListing.h"

namespace
{
// Maps each file to the name the editor shows for it, in the order given.
juce::StringArray namesOf (const std::vector<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (presetDisplayName (file));
    return names;
}

// Puts a whole listing into one line, folders in listing order and the top-level files last, so
// each case compares a single string.
juce::String describe (const PresetListing& listing)
{
    juce::StringArray parts;
    for (const auto& folder : listing.folders)
        parts.add (presetFolderDisplayName (folder.folder) + " [" + namesOf (folder.files).joinIntoString (", ") + "]");
    parts.add ("top [" + namesOf (listing.topLevelFiles).joinIntoString (", ") + "]");
    return parts.joinIntoString ("; ");
}

// Reads the bytes as UTF-8, so the Japanese file names are made from proper text.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (PresetListing, FoldersAndFilesAsTheEditorShowsThem)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> files; // relative paths (UTF-8); a trailing slash makes a folder
        juce::String expected;
    };
    // The "Deep/Inner" case shows a preset two folders down is not listed, and the user default is
    // left out whatever the case of its name.
    const Case cases[] = {
        { "empty", {}, "top []" },
        { "a sub-folder", { "Vocal/Vocal Chain.qfpd" }, "Vocal [Vocal Chain]; top []" },
        { "folders without presets add nothing", { "Empty/", "Notes/readme.txt", "Deep/Inner/x.qfpd" }, "top []" },
        { "the user default in any case is no entry",
          { "User Default.qfpd", "user default.QFPD", "Mine.qfpd" }, "top [Mine]" },
        { "case variants of names and extensions",
          { "warm.qfpd", "Warm.qfpd", "Bright.QFPD", "Dark.Qfpd", "notes.txt", "Warm.qfpd.bak" },
          "top [Bright, Dark, Warm, warm]" },
        { "a name that is only the extension", { ".qfpd" }, "top [.qfpd]" },
        { "a backslash is part of the name", { "a\\b.qfpd" }, "top [a\\b]" },
        { "Japanese", { "ボーカル/声.qfpd", "暖かい.qfpd" }, utf8 ("ボーカル [声]; top [暖かい]") },
        { "dots inside names", { "Bass 1.5.qfpd" }, "top [Bass 1.5]" },
        { "folders in order, then files",
          { "b/z.qfpd", "A/y.qfpd", "A/X.qfpd", "top.qfpd" }, "A [X, y]; b [z]; top [top]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PresetFolderFixture folder;
        for (const auto* path : c.files)
        {
            const auto converted = utf8 (path);
            // A path ending in a slash makes an empty folder; any other path makes a file with
            // placeholder content.
            if (converted.endsWith ("/"))
                folder.at (converted.dropLastCharacters (1)).createDirectory();
            else
                folder.text (converted, "<x/>");
        }
        EXPECT_EQ (describe (PresetListing::scan (folder.root)), c.expected);
    }
    // A folder that does not exist and an empty File both give an empty listing.
    EXPECT_TRUE (PresetListing::scan (juce::File ("/nonexistent/presets")).isEmpty());
    EXPECT_TRUE (PresetListing::scan (juce::File()).isEmpty());
}

TEST (PresetListing, NamesThatDifferOnlyInCaseAreTwoFiles)
{
    PresetFolderFixture folder;
    const auto upper = folder.text ("Warm.qfpd", "<x/>");
    const auto lower = folder.text ("warm.qfpd", "<x/>");
    const auto inFolder = folder.text ("Keys/Soft.qfpd", "<x/>");
    const auto listing = PresetListing::scan (folder.root);

    // allFiles puts folder files before the top-level ones, so the file in "Keys" is first.
    const auto files = listing.allFiles();
    ASSERT_EQ (files.size(), 3u);
    EXPECT_EQ (files[0], inFolder) << "folder files come first";
    EXPECT_EQ (indexOfPresetFile (files, upper), 1);
    EXPECT_EQ (indexOfPresetFile (files, lower), 2);
    // indexOfPresetFile matches by exact name, so "WARM.qfpd", which was never written, gives -1
    // although "Warm" and "warm" are both present.
    EXPECT_EQ (indexOfPresetFile (files, folder.at ("WARM.qfpd")), -1);
}
