/*
 * Checks how the processor writes, applies, saves and loads preset files below a temporary home
 * folder that each fixture test gets from ScopedTemporaryHome, which getPresetsFolder resolves to,
 * as the first test shows. Building a processor writes the user default and the factory file
 * there, and later processors in the same test read them back, so several tests end one instance
 * in a block scope before starting the next. The support helpers read and set parameters and
 * snapshot whole state, so tests compare before and after a load. The cases cover what travels
 * with a preset and what stays with the instance, refusing bad or special files without changing
 * state, naming by extension, listing, and running with no usable home.
 */
#include "processor/AppDataFolders.h"
#include "processor/PresetDocuments.h"
#include "processor/PresetFolders.h"
#include "tests/unit/StateTestSupport.h"

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace statetest;

namespace
{
// The expected location is spelled out here instead of asked of the code under test, so a moved
// presets folder fails the first test.
juce::File presetsFolderBelow (const juce::File& home)
{
    return home.getChildFile (".config/Quillfen/ORV-707/Presets");
}

// Yields null for a missing or unparsable file; callers that dereference the result depend on the
// file having been written.
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file)
{
    return juce::parseXML (file);
}

// A user default as a user would leave it: written by an instance, then edited.
void writeUserDefault (const juce::File& home, std::function<void (juce::XmlElement&)> edit)
{
    {
        // The block ends this instance before the file is read, so the edit is made to what it
        // left behind.
        TessivarProcessor writer; // writes the defaults as the user default
    }
    const auto file = presetsFolderBelow (home).getChildFile ("User Default.qfpd");
    auto xml = readXml (file);
    // Inside a void helper ASSERT_NE returns from this helper only; the calling test carries on
    // after a failure here.
    ASSERT_NE (xml, nullptr);
    edit (*xml);
    // Writes the edited tree back over the whole file, so the next processor built sees only this
    // version.
    ASSERT_TRUE (xml->writeTo (file));
}

// home is declared before presets, so it is built first and presets can be derived from its
// folder; swapping the two members would read an unbuilt home.
struct PresetFileFixture : ::testing::Test
{
    ScopedTemporaryHome home;
    juce::File presets = presetsFolderBelow (home.home());
};
} // namespace

TEST_F (PresetFileFixture, FirstInstanceWritesTheUserDefaultAndTheFactoryFile)
{
    TessivarProcessor processor;
    EXPECT_EQ (getPresetsFolder(), presets);

    auto userDefault = readXml (presets.getChildFile ("User Default.qfpd"));
    ASSERT_NE (userDefault, nullptr);
    EXPECT_EQ (userDefault->getTagName(), "Parameters");
    // The version attribute is what later instances check before applying the file; see the
    // earlier-version test below.
    EXPECT_EQ (userDefault->getIntAttribute ("userDefaultVersion"), 3);
    // Preset settings and mute flags are stored as attributes on the root element, beside the
    // PARAM children.
    for (auto* key : { "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled", "muteExpansion",
                       "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym" })
        EXPECT_TRUE (userDefault->hasAttribute (key)) << key;
    EXPECT_FALSE (userDefault->hasAttribute ("useOpenGL")) << "an instance setting went into a preset";
    // The child count and the loop below together hold the file to 54 children, with every
    // parameter found at its default value.
    EXPECT_EQ (userDefault->getNumChildElements(), 54);
    for (const auto& [id, value] : allParameterValues (processor))
        EXPECT_FLOAT_EQ ((float) paramChild (*userDefault, id)->getDoubleAttribute ("value"), defaultOf (processor, id));

    auto factory = readXml (presets.getChildFile ("Vocal/Vocal Chain.qfpd"));
    ASSERT_NE (factory, nullptr);
    // The factory file carries no root attributes at all, so loading it sets no preset settings
    // and clears the mute flags.
    EXPECT_EQ (factory->getNumAttributes(), 0);
    const std::map<juce::String, float> vocalChain { { "tubeDrive", 12 },      { "transTolerance", 35 },
                                                     { "analogClipTone", 2 },  { "analogClipCeil", 90 },
                                                     { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 },
                                                     { "highShelfGain", 1 },   { "highShelfBypass", 0 } };
    EXPECT_EQ (factory->getNumChildElements(), 54);
    for (const auto& [id, value] : allParameterValues (processor))
    {
        const auto listed = vocalChain.find (id);
        // Listed parameters take the factory value and the rest their defaults; for example
        // tubeDrive expects 12, while inputTrim, not in the map, expects whatever defaultOf
        // reports.
        const float expected = listed != vocalChain.end() ? listed->second : defaultOf (processor, id);
        ASSERT_NE (paramChild (*factory, id), nullptr) << id;
        EXPECT_FLOAT_EQ ((float) paramChild (*factory, id)->getDoubleAttribute ("value"), expected) << id;
    }
}

// Edits both parameters and root attributes of a valid user default; parameters, reference level,
// pro plus and mute flags are applied, while the instance-owned window settings are not.
TEST_F (PresetFileFixture, EditedUserDefaultBecomesTheNextInstancesStartState)
{
    writeUserDefault (home.home(),
                      [] (juce::XmlElement& xml)
                      {
                          paramChild (xml, "tubeDrive")->setAttribute ("value", 77.0);
                          paramChild (xml, "modelMode")->setAttribute ("value", 2.0);
                          xml.setAttribute ("refLevel", 0);
                          xml.setAttribute ("proPlusEnabled", 1);
                          xml.setAttribute ("muteLfo", 1);
                          xml.setAttribute ("editorScale", 120);
                          xml.setAttribute ("helpMode", 1);
                          xml.setAttribute ("row2Expanded", 1);
                      });

    TessivarProcessor processor;
    EXPECT_EQ (plain (processor, "tubeDrive"), 77.0f);
    EXPECT_EQ (plain (processor, "modelMode"), 2.0f);
    EXPECT_EQ (processor.refLevel.load(), 0);
    EXPECT_TRUE (processor.proPlusEnabled.load());
    EXPECT_TRUE (processor.muteLfo.load());
    // Window size, second row and help belong to the instance.
    EXPECT_EQ (processor.editorScale.load(), 100);
    EXPECT_FALSE (processor.helpMode.load());
    EXPECT_FALSE (processor.row2Expanded.load());
}

// Removing userDefaultVersion makes it read as 0 rather than 3, so the file counts as an earlier
// version.
TEST_F (PresetFileFixture, UserDefaultOfAnEarlierVersionIsReplacedAndNotApplied)
{
    writeUserDefault (home.home(),
                      [] (juce::XmlElement& xml)
                      {
                          paramChild (xml, "tubeDrive")->setAttribute ("value", 77.0);
                          xml.removeAttribute ("userDefaultVersion");
                      });

    TessivarProcessor processor;
    // The edited 77 is ignored and tubeDrive starts at its default of 50.
    EXPECT_EQ (plain (processor, "tubeDrive"), 50.0f);
    auto rewritten = readXml (presets.getChildFile ("User Default.qfpd"));
    // The old file is replaced by a fresh one carrying version 3 and default values, so the edited
    // 77 is gone from disk as well.
    EXPECT_EQ (rewritten->getIntAttribute ("userDefaultVersion"), 3);
    EXPECT_EQ (paramChild (*rewritten, "tubeDrive")->getDoubleAttribute ("value"), 50.0);
}

TEST_F (PresetFileFixture, UnparsableUserDefaultIsLeftAlone)
{
    { TessivarProcessor first; }
    const auto file = presets.getChildFile ("User Default.qfpd");
    // A cut-off document that still claims version 3, so only the failed parse, not the version
    // check, decides the outcome.
    ASSERT_TRUE (file.replaceWithText ("<Parameters userDefaultVersion=\"3\"><PARAM id="));

    TessivarProcessor processor;
    EXPECT_EQ (plain (processor, "tubeDrive"), 50.0f);
    // Unlike the earlier-version case, a file that cannot be parsed is neither applied nor
    // rewritten; its text stays byte for byte.
    EXPECT_EQ (file.loadFileAsString(), "<Parameters userDefaultVersion=\"3\"><PARAM id=");
}

// The save path is how users make their default: saving over the user
// default must leave a file the next instance applies.
TEST_F (PresetFileFixture, UserDefaultSavedThroughTheSavePathStaysValid)
{
    {
        TessivarProcessor processor;
        setPlain (processor, "tubeDrive", 64);
        processor.muteHyst = true;
        // The name is given without extension; the save path must add it and stamp the version, or
        // the next instance would skip the file.
        processor.onSavePresetChosen (presets.getChildFile ("User Default"));
    }
    EXPECT_EQ (readXml (presets.getChildFile ("User Default.qfpd"))->getIntAttribute ("userDefaultVersion"), 3);

    TessivarProcessor next;
    EXPECT_EQ (plain (next, "tubeDrive"), 64.0f);
    EXPECT_TRUE (next.muteHyst.load());
}

TEST_F (PresetFileFixture, UserDefaultIsFoundWhateverTheCaseOfItsName)
{
    writeUserDefault (home.home(), [] (juce::XmlElement& xml) { paramChild (xml, "tubeDrive")->setAttribute ("value", 33.0); });
    // On a case-sensitive file system this leaves only a lower-case name on disk, so the processor
    // must match the user default's name and extension without case.
    ASSERT_TRUE (presets.getChildFile ("User Default.qfpd").moveFileTo (presets.getChildFile ("user default.QFPD")));

    TessivarProcessor processor;
    EXPECT_EQ (plain (processor, "tubeDrive"), 33.0f);
    // Had the renamed file been missed, the processor would have written a new default file under
    // the usual name.
    EXPECT_FALSE (presets.getChildFile ("User Default.qfpd").exists()) << "a second user default was written";
}

TEST_F (PresetFileFixture, DeletedFactoryFileIsWrittenAgainAndAnEditedOneKept)
{
    { TessivarProcessor first; }
    const auto factory = presets.getChildFile ("Vocal/Vocal Chain.qfpd");
    // The factory file is written whenever it is missing, so deleting it brings it back with the
    // next instance.
    ASSERT_TRUE (factory.deleteFile());
    { TessivarProcessor second; }
    ASSERT_TRUE (factory.existsAsFile());

    // A file that exists is left as it is, even when its contents no longer match the factory
    // values.
    ASSERT_TRUE (factory.replaceWithText ("<Parameters/>"));
    { TessivarProcessor third; }
    EXPECT_EQ (factory.loadFileAsString(), "<Parameters/>");
}

TEST_F (PresetFileFixture, FactoryFileCarriesNoneOfTheWritingInstancesState)
{
    // The writing instance is given odd state, including a foreign attribute, to show that none of
    // it leaks into the factory file.
    writeUserDefault (home.home(),
                      [] (juce::XmlElement& xml)
                      {
                          paramChild (xml, "hysteresis")->setAttribute ("value", 9.0);
                          xml.setAttribute ("muteLfo", 1);
                          xml.setAttribute ("refLevel", 0);
                          xml.setAttribute ("someoneElsesAttribute", "x");
                      });
    presets.getChildFile ("Vocal/Vocal Chain.qfpd").deleteFile();

    TessivarProcessor processor; // applies the user default, then installs the factory file
    ASSERT_TRUE (processor.muteLfo.load());
    auto factory = readXml (presets.getChildFile ("Vocal/Vocal Chain.qfpd"));
    ASSERT_NE (factory, nullptr);
    // Neither the mute flag, the reference level nor the foreign attribute from the user default
    // reached the factory file.
    EXPECT_EQ (factory->getNumAttributes(), 0);
    // 2.5 is the default, not the 9 the instance applied from its user default, so the factory
    // file is built from fixed values rather than live state.
    EXPECT_EQ (paramChild (*factory, "hysteresis")->getDoubleAttribute ("value"), 2.5);

    TessivarProcessor loader;
    ASSERT_TRUE (loader.loadPresetFile (presets.getChildFile ("Vocal/Vocal Chain.qfpd")));
    // The factory file holds no mute attributes, so loading it clears the flag set by the user
    // default.
    EXPECT_FALSE (loader.muteLfo.load());
    EXPECT_EQ (plain (loader, "tubeDrive"), 12.0f);
    EXPECT_EQ (plain (loader, "lowShelfBypass"), 0.0f);
    EXPECT_EQ (plain (loader, "highShelfBypass"), 0.0f);
    EXPECT_EQ (plain (loader, "hysteresis"), 2.5f);
}

TEST_F (PresetFileFixture, PresetSavesAndLoadsParametersPresetSettingsAndMuteFlags)
{
    TessivarProcessor source;
    makeEveryPartNonDefault (source);
    // Cleared first so that the check after the save proves the save itself raised the flag.
    source.presetListChanged = false;
    source.onSavePresetChosen (presets.getChildFile ("Warm Bus"));
    EXPECT_TRUE (source.presetListChanged.load());

    const auto file = presets.getChildFile ("Warm Bus.qfpd");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // The declaration and CRLF are what the framework's XML text writer puts first, so the preset
    // is kept as plain text XML.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << "not the framework's text XML";

    TessivarProcessor target;
    ASSERT_TRUE (target.loadPresetFile (file));
    EXPECT_EQ (allParameterValues (target), allParameterValues (source));
    // The values checked here are the ones makeEveryPartNonDefault gave the source, so each shows
    // the setting was carried by the file.
    EXPECT_TRUE (target.row2Expanded.load());
    EXPECT_EQ (target.editorScale.load(), 125);
    EXPECT_TRUE (target.helpMode.load());
    EXPECT_EQ (target.refLevel.load(), 0);
    EXPECT_TRUE (target.proPlusEnabled.load());
    EXPECT_TRUE (target.muteLfo.load());
    EXPECT_TRUE (target.muteClipSym.load());
    // Instance settings do not travel with presets.
    EXPECT_FALSE (target.editWhileBypassed.load());
    EXPECT_FALSE (target.showValues.load());
    EXPECT_FALSE (target.bounceAutoOS.load());
    EXPECT_EQ (target.bounceModel.load(), 0);
    EXPECT_FALSE (target.clipBiasMode.load());
    EXPECT_TRUE (target.useOpenGL.load());
}

TEST_F (PresetFileFixture, PresetWithoutSettingsKeepsThemAndClearsTheMuteFlags)
{
    const auto file = presets.getChildFile ("Bare.qfpd");
    // No processor has run yet in this test, so the presets folder must be made by hand before
    // writing into it.
    ASSERT_TRUE (presets.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<Parameters><PARAM id=\"tubeDrive\" value=\"41.0\"/></Parameters>"));

    TessivarProcessor processor;
    makeEveryPartNonDefault (processor);
    // Reset so the check at the end shows that this load raised it.
    processor.mutesChanged = false;
    ASSERT_TRUE (processor.loadPresetFile (file));
    EXPECT_EQ (plain (processor, "tubeDrive"), 41.0f);
    EXPECT_NEAR (plain (processor, "inputTrim"), 0.0f, 1.0e-5f) << "a parameter missing from the file keeps no old value";
    // The file has no settings attributes, so the editor scale keeps the non-default 125 from
    // before the load.
    EXPECT_EQ (processor.editorScale.load(), 125);
    EXPECT_EQ (processor.refLevel.load(), 0);
    // Mute flags act the other way: missing from the file means off, so both are cleared.
    EXPECT_FALSE (processor.muteLfo.load());
    EXPECT_FALSE (processor.muteClipSym.load());
    EXPECT_TRUE (processor.mutesChanged.load());
}

// presetFileForChosenName adds the extension unless the name already ends in it, in any case; any
// other dot stays part of the name, so "Bass 1.5" becomes "Bass 1.5.qfpd" and "Warm.old" keeps
// ".old".
TEST (PresetFileNames, ExtensionIsAddedUnlessTheNameEndsInIt)
{
    const juce::File folder ("/tmp/presets");
    const std::pair<const char*, const char*> cases[] = {
        { "Bass 1.5", "Bass 1.5.qfpd" }, { "Warm.old", "Warm.old.qfpd" }, { "Lead", "Lead.qfpd" },
        { "Lead.QFPD", "Lead.QFPD" },    { "Pad.qfpd", "Pad.qfpd" },      { "v2.Qfpd", "v2.Qfpd" },
    };
    for (const auto& [typed, written] : cases)
        EXPECT_EQ (presetFileForChosenName (folder.getChildFile (typed)).getFileName(), written) << typed;
}

// If ".5" were treated as an extension to replace, saving "Bass 1.5" would write "Bass 1.qfpd" and
// overwrite the preset saved with tubeDrive 20; the loads below tell the two files apart by value.
TEST_F (PresetFileFixture, SavingANameWithADotNeverReplacesAnotherPreset)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 20);
    processor.onSavePresetChosen (presets.getChildFile ("Bass 1.qfpd"));
    setPlain (processor, "tubeDrive", 90);
    processor.onSavePresetChosen (presets.getChildFile ("Bass 1.5"));

    TessivarProcessor loader;
    ASSERT_TRUE (loader.loadPresetFile (presets.getChildFile ("Bass 1.qfpd")));
    EXPECT_EQ (plain (loader, "tubeDrive"), 20.0f);
    ASSERT_TRUE (loader.loadPresetFile (presets.getChildFile ("Bass 1.5.qfpd")));
    EXPECT_EQ (plain (loader, "tubeDrive"), 90.0f);
}

namespace
{
// Walks the modal stack and returns the first AlertWindow, or null when none is open; the save
// test uses this to see whether a failure was reported.
juce::AlertWindow* openAlert()
{
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent (i)))
            return window;
    return nullptr;
}
} // namespace

// A save the user chose in the dialog but that could not be written must not
// pass as done: the user would close the session believing the preset kept.
TEST_F (PresetFileFixture, SaveThatCannotBeWrittenIsReportedAndWrittenOnesAreNot)
{
    // Opening an alert window needs a display, so the test is skipped where none is set.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "alert windows need a display";

    ASSERT_TRUE (presets.createDirectory());
    // A folder under the preset's name, with something in it, cannot be replaced.
    ASSERT_TRUE (presets.getChildFile ("Taken.qfpd").getChildFile ("inside.txt").create());

    // One case writes; one names a missing parent folder; one collides with the non-empty folder
    // made above.
    const struct
    {
        const char* typed;
        bool written;
    } cases[] = {
        { "Lead", true },
        { "No such folder/Lead", false },
        { "Taken", false },
    };

    TessivarProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        processor.onSavePresetChosen (presets.getChildFile (c.typed));
        // Gives the message loop 20 ms, so an alert shown through it has time to open before the
        // check.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        auto* alert = openAlert();
        EXPECT_EQ (presets.getChildFile (juce::String (c.typed) + ".qfpd").existsAsFile(), c.written);
        // An alert must appear exactly when the preset file is missing afterwards.
        EXPECT_EQ (alert != nullptr, ! c.written) << (c.written ? "a written preset was reported" : "a failed save passed as done");
        if (alert != nullptr)
        {
            // The alert is closed and the loop run again, so the next case starts with no modal
            // window open.
            alert->exitModalState (0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
    // The failed save into the taken name left that folder and its contents in place.
    EXPECT_TRUE (presets.getChildFile ("Taken.qfpd").getChildFile ("inside.txt").existsAsFile());
}

TEST_F (PresetFileFixture, BadPresetFilesChangeNothing)
{
    ASSERT_TRUE (presets.createDirectory());
    TessivarProcessor writer;
    // A valid preset as text, from which the wrong-root and truncated cases are made.
    const auto goodText = createPresetDocument (writer, PresetDocumentKind::userPreset)->toString();

    juce::String tenMegabytes;
    {
        juce::MemoryOutputStream out;
        out << "<Parameters note=\"";
        // 10 * 1024 * 1024 / 64 is 163840 passes of a 64-character string, so the note attribute
        // alone is 10 MiB; the PARAM after it is valid, so size is the only fault.
        for (int i = 0; i < 10 * 1024 * 1024 / 64; ++i)
            out << "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        out << "\"><PARAM id=\"tubeDrive\" value=\"1.0\"/></Parameters>";
        tenMegabytes = out.toString();
    }

    const std::pair<const char*, juce::String> cases[] = {
        { "empty", "" },
        { "not XML", "tubeDrive = 20" },
        { "wrong root tag", goodText.replace ("<Parameters", "<Preset").replace ("</Parameters>", "</Preset>") },
        { "truncated", goodText.substring (0, goodText.length() / 2) },
        { "10 MB", tenMegabytes },
    };

    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = presets.getChildFile (juce::String (name) + ".qfpd");
        ASSERT_TRUE (file.replaceWithText (content));

        TessivarProcessor processor;
        makeEveryPartNonDefault (processor);
        // Every part is made non-default first, so a load that reset anything to defaults would
        // differ from this snapshot.
        const auto before = saveState (processor);
        EXPECT_FALSE (processor.loadPresetFile (file));
        EXPECT_EQ (saveState (processor), before);
    }

    TessivarProcessor processor;
    const auto before = saveState (processor);
    // A missing file and a folder passed as a file are refused the same way, with no state change.
    EXPECT_FALSE (processor.loadPresetFile (presets.getChildFile ("missing.qfpd")));
    EXPECT_FALSE (processor.loadPresetFile (presets)); // a folder
    EXPECT_EQ (saveState (processor), before);
}

TEST_F (PresetFileFixture, PresetNameOnANamedPipeIsRefusedAtOnce)
{
    // Opening a named pipe holds the reader until something writes to it.
    ASSERT_TRUE (presets.createDirectory());
    const auto pipe = presets.getChildFile ("Pipe.qfpd");
    // 0600 lets only the owner read and write the pipe; the test stops if it cannot be made.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    TessivarProcessor processor;
    const auto before = saveState (processor);
    // The load runs on another thread so that a reader blocked on the pipe cannot hang the test.
    auto load = std::async (std::launch::async, [&] { return processor.loadPresetFile (pipe); });
    if (load.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the load is waiting on the pipe";
        // Let the reader go, so that the test can end.
        const int writer = open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close (writer);
    }
    // get() waits for the load to end, which the release above makes possible even when it had
    // blocked.
    EXPECT_FALSE (load.get());
    EXPECT_EQ (saveState (processor), before);
}

TEST_F (PresetFileFixture, PresetValuesAreClampedAndUnreadableOnesKept)
{
    ASSERT_TRUE (presets.createDirectory());
    const auto file = presets.getChildFile ("Odd.qfpd");
    ASSERT_TRUE (file.replaceWithText ("<Parameters editorScale=\"500\" refLevel=\"high\">"
                                       "<PARAM id=\"tubeDrive\" value=\"1000\"/>"
                                       "<PARAM id=\"outputTrim\" value=\"-80\"/>"
                                       "<PARAM id=\"hysteresis\" value=\"lots\"/>"
                                       "<PARAM id=\"modelMode\" value=\"1e400\"/>"
                                       "</Parameters>"));
    TessivarProcessor processor;
    // Non-default starting values, so keeping an unreadable value can be told apart from resetting
    // it.
    setPlain (processor, "hysteresis", 7);
    setPlain (processor, "modelMode", 1);
    processor.refLevel = 0;
    ASSERT_TRUE (processor.loadPresetFile (file));
    // Out-of-range numbers are clamped: 1000 becomes tubeDrive's top of 100, and -80 becomes
    // outputTrim's floor of -24.
    EXPECT_EQ (plain (processor, "tubeDrive"), 100.0f);
    EXPECT_EQ (plain (processor, "outputTrim"), -24.0f);
    // "lots" cannot be read, and 1e400 is beyond double range, so both parameters keep their
    // earlier 7 and 1.
    EXPECT_FLOAT_EQ (plain (processor, "hysteresis"), 7.0f);
    EXPECT_EQ (plain (processor, "modelMode"), 1.0f);
    // Root attributes follow the same rules: editorScale 500 is clamped to 150, and the unreadable
    // refLevel keeps 0.
    EXPECT_EQ (processor.editorScale.load(), 150);
    EXPECT_EQ (processor.refLevel.load(), 0);
}

TEST_F (PresetFileFixture, LoadedPresetBecomesTheActiveCompareSlot)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 35);
    processor.onSavePresetChosen (presets.getChildFile ("Slot"));

    setPlain (processor, "tubeDrive", 60);
    // The load goes into whichever compare slot is active; the other slot keeps the state it had,
    // so switching back shows 60 and returning shows the loaded 35.
    processor.selectCompareSlot (true);
    ASSERT_TRUE (processor.loadPresetFile (presets.getChildFile ("Slot.qfpd")));
    processor.selectCompareSlot (false);
    EXPECT_EQ (plain (processor, "tubeDrive"), 60.0f);
    processor.selectCompareSlot (true);
    EXPECT_EQ (plain (processor, "tubeDrive"), 35.0f);
}

TEST_F (PresetFileFixture, PresetFilesAreListedByExtensionInAnyCaseAndSortedWithoutCase)
{
    ASSERT_TRUE (presets.createDirectory());
    // Only the three names ending in the extension, in any case, are presets; the .txt and .bak
    // files are not.
    for (auto* name : { "b.qfpd", "A.QFPD", "c.Qfpd", "notes.txt", "d.qfpd.bak" })
        ASSERT_TRUE (presets.getChildFile (name).replaceWithText ("<Parameters/>"));
    // A folder whose name ends in the extension is left out too.
    ASSERT_TRUE (presets.getChildFile ("folder.qfpd").createDirectory());

    juce::StringArray names;
    for (const auto& file : findPresetFiles (presets))
        names.add (file.getFileName());
    // Sorting ignores case, so "A.QFPD" comes before "b.qfpd".
    EXPECT_EQ (names.joinIntoString ("|"), "A.QFPD|b.qfpd|c.Qfpd");
}

TEST (PresetFolder, WithoutAUsableHomeThereIsNoPresetFolderAndNothingIsWritten)
{
    // An empty HOME and the root folder both count as no usable home.
    for (const char* badHome : { "", "/" })
    {
        SCOPED_TRACE (badHome);
        // Restores HOME at the end of each pass, so the setenv below does not reach later tests.
        ScopedTemporaryHome restoreAfterwards;
        setenv ("HOME", badHome, 1);

        EXPECT_EQ (getUserApplicationDataFolder(), juce::File());
        EXPECT_EQ (getPresetsFolder(), juce::File());
        EXPECT_EQ (getUserDefaultFile(), juce::File());
        EXPECT_EQ (getFactoryPresetFile(), juce::File());

        // Recorded first, so a folder that was already there does not fail the test; only a new
        // one does.
        const bool rootPresetsExisted = juce::File ("/.config/Quillfen").exists();
        TessivarProcessor processor;
        setPlain (processor, "tubeDrive", 70);
        processor.saveUserDefault();
        processor.installFactoryPresetFiles();
        processor.showSavePresetDialog();
        processor.showLoadPresetDialog();
        EXPECT_EQ (juce::File ("/.config/Quillfen").exists(), rootPresetsExisted) << "presets went to the root";
        // No user default was applied or written back, so the value set by hand remains.
        EXPECT_EQ (plain (processor, "tubeDrive"), 70.0f);
    }
}
