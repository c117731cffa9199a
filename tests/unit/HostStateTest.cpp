/*
 * Tests how the processor saves and restores its state. A saved block is the four bytes "VC2!", a
 * 32-bit little-endian length, one line of XML and a NUL. Each parameter is a child element of a
 * "Parameters" root, and the settings are root attributes in a fixed order. The tests cover round
 * trips, defaults for missing entries, dropped legacy entries, clamping, and blocks that must
 * leave the state untouched. The last tests check hosts that ask for, or start, a restore from
 * inside a restore's change notifications, and saves that run during restores on another thread.
 */
#include "tests/unit/StateTestSupport.h"

#include <future>
#include <random>

using namespace statetest;

namespace
{
// The exact order the 17 settings must appear in as root attributes.
const char* const settingKeysInOrder[] = { "row2Expanded", "editorScale", "helpMode", "refLevel",
                                           "proPlusEnabled", "editWhileBypassed", "showValues", "bounceAutoOS",
                                           "bounceModel", "clipBiasMode", "useOpenGL", "muteExpansion",
                                           "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym" };

juce::uint32 readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    // Reads the four bytes at offset as little-endian whatever the machine's byte order.
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset);
}

// A saved state as XML, edited by `edit`, back as a block.
template <typename Edit>
juce::MemoryBlock editedState (TessivarProcessor& source, Edit&& edit)
{
    // The edit works on the parsed XML tree, and blockFromXml rebuilds the block, header included,
    // around the edited text.
    auto xml = xmlFromBlock (saveState (source));
    EXPECT_NE (xml, nullptr);
    edit (*xml);
    return blockFromXml (*xml);
}
} // namespace

TEST (HostState, BlockIsMagicLengthOneLineXmlAndNul)
{
    TessivarProcessor processor;
    const auto block = saveState (processor);
    // The header is 8 bytes (magic and length) and the NUL is 1, so more than 9 bytes means there
    // is some XML text.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    // The length counts only the XML bytes. For example, a 509-byte block must carry 500.
    EXPECT_EQ (readLittleEndian32 (block, 4), block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    // The text starts after the 8-byte header, and its length of size - 9 leaves out the trailing
    // NUL.
    const juce::String text (juce::CharPointer_UTF8 (static_cast<const char*> (block.getData()) + 8),
                             block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

TEST (HostState, FreshStateHoldsEveryParameterAndTheSettingsInOrder)
{
    // A first instance: it writes the user default but has nothing to apply.
    const ScopedTemporaryHome home;
    TessivarProcessor processor;
    auto xml = xmlFromBlock (saveState (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // The root must have exactly 54 children, and the loop below requires one for each parameter,
    // holding that parameter's default.
    EXPECT_EQ (xml->getNumChildElements(), 54);
    for (auto* parameter : processor.getParameters())
    {
        // The cast assumes every parameter of the processor is a RangedAudioParameter with a
        // paramID.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        auto* child = paramChild (*xml, id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), defaultOf (processor, id)) << id;
    }

    // The settings are the root's only attributes, and they must appear in exactly the listed
    // order.
    ASSERT_EQ (xml->getNumAttributes(), 17);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ (xml->getAttributeName (i), settingKeysInOrder[i]);
    EXPECT_EQ (xml->getStringAttribute ("editorScale"), "100");
    EXPECT_EQ (xml->getStringAttribute ("useOpenGL"), "1");
    EXPECT_EQ (xml->getStringAttribute ("helpMode"), "0");
}

TEST (HostState, SaveRestoreSaveGivesIdenticalBytesAndEveryValue)
{
    TessivarProcessor original;
    makeEveryPartNonDefault (original);
    const auto first = saveState (original);
    // Two saves with no change in between must be byte-identical, so the output cannot depend on
    // when it is made.
    EXPECT_EQ (saveState (original), first) << "two saves with nothing changed differ";

    TessivarProcessor restored;
    // Cleared first so the check at the end proves the restore itself set it.
    restored.mutesChanged = false;
    restoreState (restored, first);
    EXPECT_EQ (saveState (restored), first);
    EXPECT_EQ (allParameterValues (restored), allParameterValues (original));
    EXPECT_EQ (settingsAndFlags (restored), settingsAndFlags (original));
    EXPECT_TRUE (restored.mutesChanged.load());
}

TEST (HostState, MissingSettingsTakeTheirRestoreDefaults)
{
    TessivarProcessor source;
    auto block = editedState (source, [] (juce::XmlElement& xml) { xml.removeAllAttributes(); });

    TessivarProcessor processor;
    makeEveryPartNonDefault (processor);
    processor.helpMode = false;
    restoreState (processor, block);

    // helpMode comes back on although a new instance starts with it off.
    const std::vector<int> expected { 0, 100, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0 };
    // Values are in settingKeysInOrder order: editorScale 100 is second, helpMode 1 is third,
    // refLevel 1 is fourth, useOpenGL 1 is eleventh, and the rest are 0. These match no value
    // makeEveryPartNonDefault left, so every missing setting was replaced.
    EXPECT_EQ (settingsAndFlags (processor), expected);
}

TEST (HostState, MissingParameterTakesItsDefault)
{
    TessivarProcessor source;
    setPlain (source, "tubeDrive", 80);
    setPlain (source, "outputTrim", 5);
    // The removed child is deleted, so tubeDrive has no entry at all in the block.
    auto block = editedState (source, [] (juce::XmlElement& xml) { xml.removeChildElement (paramChild (xml, "tubeDrive"), true); });

    TessivarProcessor processor;
    setPlain (processor, "tubeDrive", 10);
    restoreState (processor, block);
    // 50 is neither the 10 the processor held nor the source's 80, so a missing parameter resets
    // to its default rather than keeping its value.
    EXPECT_EQ (plain (processor, "tubeDrive"), 50.0f);
    EXPECT_FLOAT_EQ (plain (processor, "outputTrim"), 5.0f);
}

TEST (HostState, LegacyEntriesAreDroppedAndNotSavedAgain)
{
    TessivarProcessor source;
    auto block = editedState (source,
                              [] (juce::XmlElement& xml)
                              {
                                  xml.createNewChildElement ("hybridMode")->setAttribute ("value", 1);
                                  xml.createNewChildElement ("professionalMode");
                                  xml.createNewChildElement ("bypassMasterLink");
                                  // This PARAM child has a legacy name only in its id attribute;
                                  // the check at the end shows it survives.
                                  xml.createNewChildElement ("PARAM")->setAttribute ("id", "hybridMode");
                                  xml.setAttribute ("professionalWarningShown", 1);
                                  xml.setAttribute ("useFiLMHybrid", 1);
                              });

    TessivarProcessor processor;
    restoreState (processor, block);
    auto saved = xmlFromBlock (saveState (processor));
    ASSERT_NE (saved, nullptr);
    for (auto* tag : { "hybridMode", "professionalMode", "bypassMasterLink" })
        EXPECT_EQ (saved->getChildByName (tag), nullptr) << tag;
    EXPECT_FALSE (saved->hasAttribute ("professionalWarningShown"));
    EXPECT_FALSE (saved->hasAttribute ("useFiLMHybrid"));
    // Legacy entries are matched by tag name, so a PARAM element whose id is a legacy name is
    // restored and saved again.
    EXPECT_NE (paramChild (*saved, "hybridMode"), nullptr) << "a PARAM child is never legacy";
}

TEST (HostState, RestoreEndsWithTheGroupBypassPass)
{
    TessivarProcessor source;
    {
        // Store a state whose linked tube section is active while the group
        // is bypassed, as an older version could.
        setPlain (source, "tubeLink", 1);
        // The edit below then stores tubeBypass as 0, which is the linked, group-bypassed but
        // active combination.
        setPlain (source, "bypassLinked", 1);
    }
    auto block = editedState (source, [] (juce::XmlElement& xml) { paramChild (xml, "tubeBypass")->setAttribute ("value", 0.0); });

    TessivarProcessor processor;
    restoreState (processor, block);
    // The stored 0 is overridden: the group bypass pass runs after the values are applied, and
    // sets the linked section's bypass.
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f);
}

TEST (HostState, BadBlocksChangeNothing)
{
    TessivarProcessor reference;
    const auto good = saveState (reference);
    // A single-line copy of a good state, used to build the damaged text cases.
    const auto goodText = xmlFromBlock (good)->toString (juce::XmlElement::TextFormat().singleLine());

    auto withLength = [] (juce::MemoryBlock block, juce::uint32 length)
    {
        // Overwrites the second 32-bit word, the length at offset 4, little-endian on any machine.
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };
    auto rawBlock = [] (const juce::String& text)
    {
        juce::MemoryBlock block ("VC2!", 4);
        const auto length = (juce::uint32) text.getNumBytesAsUTF8();
        block.append (&length, 4);
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        block.append ("", 1);
        return block;
    };

    std::mt19937 random (7);
    // Fixed seed 7, so the same noise is produced on every run.
    juce::MemoryBlock noise (10 * 1024 * 1024);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (random() & 0xff);
    auto noiseWithHeader = noise;
    std::memcpy (noiseWithHeader.getData(), "VC2!", 4);
    // The length matches the block, so only the contents are garbage, not the header.
    static_cast<juce::uint32*> (noiseWithHeader.getData())[1] = (juce::uint32) noise.getSize() - 9;

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases {
        { "empty", {} },
        { "wrong magic", [&] { auto b = good; static_cast<char*> (b.getData())[0] = 'X'; return b; }() },
        { "length beyond the data", withLength (good, (juce::uint32) good.getSize()) },
        { "length zero", withLength (good, 0) },
        { "length with the top bit set", withLength (good, 0x80000010u) },
        { "truncated XML", rawBlock (goodText.substring (0, goodText.length() / 2)) },
        { "XML cut before the closing tag", rawBlock (goodText.upToLastOccurrenceOf ("</", false, false)) },
        { "not XML", rawBlock ("this is not a state") },
        { "wrong root tag", rawBlock (goodText.replace ("Parameters", "OtherPlugin")) },
        { "10 MB of noise", noise },
        { "10 MB of noise behind a valid header", noiseWithHeader },
    };
    // Prefixes of 1 to 8 bytes, none long enough to hold a header plus a NUL.
    for (size_t n = 1; n <= 8; ++n)
        cases.push_back ({ "short block", juce::MemoryBlock (good.getData(), n) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessivarProcessor processor;
        makeEveryPartNonDefault (processor);
        // Each case starts from a non-default state and must leave a save byte-identical, so a bad
        // block may change nothing, not even partly.
        const auto before = saveState (processor);
        restoreState (processor, c.block);
        EXPECT_EQ (saveState (processor), before);
    }

    TessivarProcessor processor;
    const auto before = saveState (processor);
    // A null pointer with a positive size, and a valid pointer with a negative size, must both be
    // ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (good.getData(), -5);
    EXPECT_EQ (saveState (processor), before);
}

TEST (HostState, UnreadableValuesKeepTheirCurrentValue)
{
    TessivarProcessor processor;
    makeEveryPartNonDefault (processor);
    const auto before = saveState (processor);

    auto block = editedState (processor,
                              [] (juce::XmlElement& xml)
                              {
                                  paramChild (xml, "tubeDrive")->setAttribute ("value", "loud");
                                  paramChild (xml, "inputTrim")->setAttribute ("value", "nan");
                                  paramChild (xml, "modelMode")->setAttribute ("value", "");
                                  paramChild (xml, "hystSubLPF")->setAttribute ("value", "1x");
                                  xml.setAttribute ("editorScale", "big");
                                  xml.setAttribute ("refLevel", "1e999");
                                  xml.setAttribute ("muteLfo", "maybe");
                                  xml.setAttribute ("useOpenGL", "perhaps");
                              });
    restoreState (processor, block);
    // Unchanged bytes show that each unparseable value kept its current value rather than being
    // reset to a default.
    EXPECT_EQ (saveState (processor), before);
}

TEST (HostState, OutOfRangeValuesAreClampedToTheirRanges)
{
    TessivarProcessor source;
    auto block = editedState (source,
                              [] (juce::XmlElement& xml)
                              {
                                  paramChild (xml, "tubeDrive")->setAttribute ("value", 150.0);
                                  paramChild (xml, "inputTrim")->setAttribute ("value", -99.0);
                                  paramChild (xml, "modelMode")->setAttribute ("value", 9.0);
                                  paramChild (xml, "bypass")->setAttribute ("value", -3.0);
                                  paramChild (xml, "lowShelfGain")->setAttribute ("value", "1e30");
                                  xml.setAttribute ("editorScale", 1000);
                                  xml.setAttribute ("refLevel", -3);
                                  xml.setAttribute ("bounceModel", 42);
                                  xml.setAttribute ("helpMode", 7);
                              });

    TessivarProcessor processor;
    restoreState (processor, block);
    // Each value is clamped to its range: 150 to 100, -99 to -24, 9 to 6, -3 to 0 and 1e30 to 6.
    EXPECT_EQ (plain (processor, "tubeDrive"), 100.0f);
    EXPECT_EQ (plain (processor, "inputTrim"), -24.0f);
    EXPECT_EQ (plain (processor, "modelMode"), 6.0f);
    EXPECT_EQ (plain (processor, "bypass"), 0.0f);
    EXPECT_EQ (plain (processor, "lowShelfGain"), 6.0f);
    // Settings are clamped too: editorScale 1000 becomes 150, refLevel -3 becomes 0, bounceModel
    // 42 becomes 6, and helpMode 7 reads as true.
    EXPECT_EQ (processor.editorScale.load(), 150);
    EXPECT_EQ (processor.refLevel.load(), 0);
    EXPECT_EQ (processor.bounceModel.load(), 6);
    EXPECT_TRUE (processor.helpMode.load());

    // What was clamped is saved clamped.
    auto saved = xmlFromBlock (saveState (processor));
    EXPECT_EQ (paramChild (*saved, "tubeDrive")->getDoubleAttribute ("value"), 100.0);
    EXPECT_EQ (saved->getIntAttribute ("editorScale"), 150);

    // "12.9" is below the scale's range and ends up at the minimum of 75.
    auto smallScale = editedState (source, [] (juce::XmlElement& xml) { xml.setAttribute ("editorScale", "12.9"); });
    restoreState (processor, smallScale);
    EXPECT_EQ (processor.editorScale.load(), 75);
}

TEST (HostState, TextSettingsReadAsTheFrameworkConvertsThem)
{
    TessivarProcessor source;
    auto block = editedState (source,
                              [] (juce::XmlElement& xml)
                              {
                                  xml.setAttribute ("row2Expanded", "TRUE");
                                  xml.setAttribute ("showValues", "yes");
                                  xml.setAttribute ("useOpenGL", "false");
                                  // Padded text with a fraction: the assertion shows it reads as
                                  // 115, truncated and not rounded.
                                  xml.setAttribute ("editorScale", " 115.7 ");
                              });
    TessivarProcessor processor;
    restoreState (processor, block);
    // Per the assertions, "TRUE" and "yes" read as true, and "false" reads as false.
    EXPECT_TRUE (processor.row2Expanded.load());
    EXPECT_TRUE (processor.showValues.load());
    EXPECT_FALSE (processor.useOpenGL.load());
    EXPECT_EQ (processor.editorScale.load(), 115);
}

namespace
{
// A host that asks for the state from inside the change notifications that a
// restore sends it.
struct StateReadingHost : juce::AudioProcessorListener
{
    explicit StateReadingHost (TessivarProcessor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (! reading)
            return;
        // Reading once is enough, and it stops the save from running again on later notifications
        // of the same restore.
        reading = false; // once is enough
        // Saves from inside a parameter notification while the restore is still running.
        processor.getStateInformation (stateSeenDuringRestore);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    TessivarProcessor& processor;
    bool reading = true;
    juce::MemoryBlock stateSeenDuringRestore;
};
} // namespace

TEST (HostState, HostAskingForTheStateDuringARestoreNeitherDeadlocksNorSeesHalfOfIt)
{
    TessivarProcessor source;
    makeEveryPartNonDefault (source);
    const auto wanted = saveState (source);

    TessivarProcessor processor;
    StateReadingHost host (processor);
    processor.addListener (&host);

    // The restore runs on its own thread so a deadlock shows up as a timeout instead of a hung
    // test.
    auto restore = std::async (std::launch::async, [&] { restoreState (processor, wanted); });
    if (restore.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "restore deadlocked when the host asked for the state";
        std::abort(); // the restoring thread cannot be recovered
    }
    processor.removeListener (&host);

    // reading is cleared only in the callback, so still being true means no notification arrived.
    ASSERT_FALSE (host.reading) << "the restore sent no change notification";
    auto seen = xmlFromBlock (host.stateSeenDuringRestore);
    ASSERT_NE (seen, nullptr);
    // The values checked are those makeEveryPartNonDefault gave the source, so the mid-restore
    // save already held the whole wanted state.
    EXPECT_EQ (paramChild (*seen, "tubeDrive")->getDoubleAttribute ("value"), 73.4f);
    EXPECT_EQ (seen->getIntAttribute ("editorScale"), 125);
    EXPECT_EQ (seen->getIntAttribute ("bounceModel"), 4);
}

namespace
{
// A host that restores another state from inside the change notifications
// of a restore, on the same thread.
struct RestoringHost : juce::AudioProcessorListener
{
    RestoringHost (TessivarProcessor& p, juce::MemoryBlock s) : processor (p), state (std::move (s)) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        if (! restoring)
            return;
        restoring = false; // once
        // Restores the inner state, on the same thread, from inside the outer restore's
        // notification.
        restoreState (processor, state);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    TessivarProcessor& processor;
    juce::MemoryBlock state;
    bool restoring = true;
};
} // namespace

TEST (HostState, RestoreStartedInsideAnotherEndsWithItAndLeavesNoneInFlight)
{
    TessivarProcessor source;
    setPlain (source, "tubeDrive", 20);
    source.editorScale = 80;
    const auto outer = saveState (source);
    setPlain (source, "tubeDrive", 90);
    source.editorScale = 140;
    const auto inner = saveState (source);

    TessivarProcessor processor;
    // The counter before any restore, so the rise after the nested pair can be measured.
    const auto before = processor.restoreGeneration;
    RestoringHost host (processor, inner);
    processor.addListener (&host);
    restoreState (processor, outer);
    processor.removeListener (&host);
    ASSERT_FALSE (host.restoring) << "the restore sent no change notification";

    // One restore from the outside: counted once, over when the outer one
    // ends, and a save afterwards is the live state, not a stored copy.
    EXPECT_FALSE (processor.restoreInFlight());
    // After the outer and the nested restore, nothing is in flight and the counter rose by exactly
    // two.
    EXPECT_EQ (processor.restoreGeneration, before + 2);
    // A change after the restores must show in the next save, which proves the save reads live
    // values.
    setPlain (processor, "tubeDrive", 55);
    auto saved = xmlFromBlock (saveState (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_FLOAT_EQ ((float) paramChild (*saved, "tubeDrive")->getDoubleAttribute ("value"), 55.0f);
}

TEST (HostState, SavesDuringRestoresOnAnotherThreadSeeOneWholeState)
{
    TessivarProcessor source;
    setPlain (source, "tubeDrive", 20);
    source.editorScale = 80;
    const auto first = saveState (source);
    setPlain (source, "tubeDrive", 90);
    source.editorScale = 140;
    const auto second = saveState (source);

    TessivarProcessor processor;
    restoreState (processor, first);
    std::atomic<bool> restoring { true };
    // Alternates 400 restores between the two states, starting with the second, while the main
    // thread keeps saving.
    std::thread hostThread ([&]
                            {
                                for (int i = 0; i < 400; ++i)
                                    restoreState (processor, (i & 1) != 0 ? first : second);
                                restoring = false;
                            });

    int saves = 0, mixed = 0;
    // At least one save is made even if the restoring thread finishes before the loop starts.
    while (restoring.load() || saves == 0)
    {
        auto xml = xmlFromBlock (saveState (processor));
        ASSERT_NE (xml, nullptr);
        const auto drive = paramChild (*xml, "tubeDrive")->getDoubleAttribute ("value");
        const auto scale = xml->getIntAttribute ("editorScale");
        // A save is whole only if drive and scale come from the same state. For example, drive 90
        // with scale 80 counts as mixed.
        const bool whole = (std::abs (drive - 20.0) < 1.0e-3 && scale == 80)
                           || (std::abs (drive - 90.0) < 1.0e-3 && scale == 140);
        mixed += whole ? 0 : 1;
        ++saves;
    }
    hostThread.join();
    EXPECT_EQ (mixed, 0) << "of " << saves << " saves";
}
