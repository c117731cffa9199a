// Stored states and preset files whose text the framework's XML reader
// mishandles, found by the host-state and preset-file fuzz targets. Each case
// goes through both readers, the host-state restore and the preset load; a
// text that cannot be read cleanly must change nothing, and whatever is read
// must give a state that saves with one "PARAM" entry per parameter and
// round-trips byte for byte.

#include <gtest/gtest.h>

#include "tests/unit/StateTestSupport.h"

#include <cstring>
#include <functional>

namespace
{
// The state block the framework writes around a text: "VC2!", the length,
// the bytes, NUL.
juce::MemoryBlock blockAround (const std::string& text)
{
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = (juce::uint32) text.size();
    for (int i = 0; i < 4; ++i)
    {
        const char byte = (char) ((length >> (8 * i)) & 0xff);
        block.append (&byte, 1);
    }
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// The state a fresh instance saves, as text.
std::string freshStateText()
{
    TessivarProcessor processor;
    const auto block = statetest::saveState (processor);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

// `depth` elements, each holding the next.
std::string nestedElements (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// `count` attributes, all different, each with an empty value.
std::string emptyAttributes (int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text;
}

// Runs `step` on a thread with a 512 kB stack, as small as a host's worker
// threads may have, and waits for it to end.
void runOnSmallStack (const std::function<void()>& step)
{
    struct SmallStackThread : juce::Thread
    {
        explicit SmallStackThread (const std::function<void()>& s) : juce::Thread ("small stack", 512 * 1024), step (s) {}
        void run() override { step(); }
        const std::function<void()>& step;
    } thread (step);
    ASSERT_TRUE (thread.startThread());
    thread.waitForThreadToExit (-1);
}

class MalformedStateText : public ::testing::Test
{
protected:
    // Restores `text` as a host state and loads it as a preset file, each
    // into an instance holding a known state; returns the instances' saves.
    // Both reads run on a small stack, as a host may restore on any thread.
    std::pair<juce::MemoryBlock, juce::MemoryBlock> readBothWays (const std::string& text)
    {
        TessivarProcessor restoring, loading;
        for (auto* processor : { &restoring, &loading })
            statetest::makeEveryPartNonDefault (*processor);
        before = statetest::saveState (restoring);

        const auto preset = home.home().getChildFile ("malformed.qfpd");
        preset.replaceWithData (text.data(), text.size());
        runOnSmallStack ([&]
                         {
                             statetest::restoreState (restoring, blockAround (text));
                             loading.loadPresetFile (preset);
                         });
        return { statetest::saveState (restoring), statetest::saveState (loading) };
    }

    statetest::ScopedTemporaryHome home;
    juce::MemoryBlock before;
};

// One "PARAM" entry per parameter, and a fixed point of save and restore.
void expectWholeStateThatRoundTrips (const juce::MemoryBlock& saved, const char* how)
{
    auto xml = statetest::xmlFromBlock (saved);
    ASSERT_NE (xml, nullptr) << how;
    TessivarProcessor reference;
    for (auto* parameter : reference.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        int entries = 0;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            entries += child->getStringAttribute ("id") == id ? 1 : 0;
        EXPECT_EQ (entries, 1) << how << ": entries for " << id;
    }
    TessivarProcessor again;
    statetest::restoreState (again, saved);
    EXPECT_EQ (statetest::saveState (again), saved) << how << ": the saved state does not round-trip";
}
} // namespace

// The framework's string and XML readers (juce::String, juce::XmlDocument,
// 7.0.5) step over a UTF-8 lead byte together with the continuation bytes it
// announces, past the end of the text: text that is not valid UTF-8 made them
// read beyond the end of its buffer (a heap-buffer-overflow under
// AddressSanitizer, found with the 4-byte state text "<s>" 0xC3). Without
// AddressSanitizer the over-read usually goes unnoticed.
TEST_F (MalformedStateText, TextThatIsNotValidUtf8ChangesNothing)
{
    const auto valid = freshStateText();
    for (const std::string& text : { std::string ("<s>\xC3"), std::string ("<Parameters>\xF9\xF9\xF9"),
                                      replaced (valid, "<PARAM", "<PA\xFF\xFF\xFF"), valid + "\xE2\x82" })
    {
        SCOPED_TRACE (juce::String (text.substr (0, 40)));
        const auto [restored, loaded] = readBothWays (text);
        EXPECT_EQ (restored, before) << "host state";
        EXPECT_EQ (loaded, before) << "preset file";
    }
}

// The framework's XML reader (juce::XmlDocument, 7.0.5) never returns when an
// element holds a processing instruction followed by text, as in
// <a><?x?>b</a> (found by the fuzz targets as time-outs): a host state or a
// preset file with such a text must neither freeze the thread nor change anything.
TEST_F (MalformedStateText, ProcessingInstructionInsideTheStateNeitherHangsNorChangesAnything)
{
    const auto valid = freshStateText();
    for (const std::string& text : { std::string ("<Parameters><?x?>b</Parameters>"),
                                      replaced (valid, "<PARAM", "<?pi?>text<PARAM") })
    {
        const auto [restored, loaded] = readBothWays (text);
        EXPECT_EQ (restored, before) << "host state";
        EXPECT_EQ (loaded, before) << "preset file";
    }
}

// The framework builds the tree from the XML as it stands, where an element
// may carry an attribute twice and a parameter may have two entries or one
// under another tag. Applied as it came, the saved state then lacked a
// "PARAM" entry for a parameter, carried two, or changed when restored and
// saved again (found by the fuzz targets' round-trip check).
TEST_F (MalformedStateText, DuplicatedOrMisplacedEntriesStillGiveAWholeStateThatRoundTrips)
{
    const auto valid = freshStateText();
    const std::pair<const char*, std::string> cases[] = {
        { "an entry with its id twice",
          replaced (valid, "<PARAM id=\"tubeLink\"", "<PARAM id=\"tubeLink\" id=\"unityMode\"") },
        { "an entry with its value twice, the first unreadable",
          replaced (valid, "<PARAM id=\"lpfBypass\" value=\"", "<PARAM id=\"lpfBypass\" value=\"x\" value=\"") },
        { "a parameter with two entries",
          replaced (valid, "<PARAM id=\"tubeDrive\"", "<PARAM id=\"tubeDrive\" value=\"20.0\"/><PARAM id=\"tubeDrive\"") },
        { "an entry under another tag", replaced (valid, "<PARAM id=\"hpfTight\"", "<Entry id=\"hpfTight\"") },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto [restored, loaded] = readBothWays (text);
        expectWholeStateThatRoundTrips (restored, "host state");
        expectWholeStateThatRoundTrips (loaded, "preset file");
    }
}

// The framework's XML reader (juce::XmlDocument, 7.0.5) descends one call
// per level of nesting: a preset file of 149000 nested elements (1 MB)
// overflowed an 8 MB stack, a host state of 20000 a host thread's 1 MB. It
// also expands a reference it does not know, or one a document declares, as
// markup, and ends a quoted value at whatever ';' follows a '&', so nesting
// can hide where a plain look at the text sees none. And every attribute of
// an element is looked up among the ones before it: 100000 on the root took
// 10 s to load and as long for every save after it. A state nests 2 levels
// and carries a few dozen attributes; such texts are refused whole.
TEST_F (MalformedStateText, DeepNestingOrThousandsOfAttributesChangeNothingAndCrashNothing)
{
    const auto valid = freshStateText();
    const auto deep = nestedElements (10000);
    const std::pair<const char*, std::string> cases[] = {
        { "elements 10000 deep", replaced (valid, "<PARAM", deep + "<PARAM") },
        { "nesting behind an unknown reference the reader expands as markup",
          replaced (valid, "<PARAM", "&<!--;" + deep + "--><PARAM") },
        { "nesting behind a reference that ends the quoted value elsewhere",
          "<Parameters q=\"&x\" r=';\">" + deep + "'/>" },
        { "nesting inside a reference the document declares",
          "<!DOCTYPE Parameters [<!ENTITY e \"" + deep + "\">]><Parameters>&e;</Parameters>" },
        { "2000 attributes on the root", replaced (valid, "<Parameters ", "<Parameters" + emptyAttributes (2000) + " ") },
        { "2000 attributes on a newer version's entry",
          replaced (valid, "<PARAM", "<Newer" + emptyAttributes (2000) + "/><PARAM") },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto [restored, loaded] = readBothWays (text);
        EXPECT_EQ (restored, before) << "host state";
        EXPECT_EQ (loaded, before) << "preset file";
    }
}
