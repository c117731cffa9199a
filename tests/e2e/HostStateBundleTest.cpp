// The host state as a DAW stores it: through the VST3 bundle, whose hosted
// state wraps the plug-in's own block (the component state) in XML.

#include "tests/e2e/BundleFixture.h"

namespace
{
// The plug-in's own block inside the hosted state: our "VC2!" block followed
// by the framework wrapper's private trailer.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState)
{
    // Decodes the hosted state with the framework's binary XML reader and returns the
    // Base64-decoded text of its IComponent child. If the data is not XML or has no such child,
    // the result is an empty block, which readPluginBlock then rejects.
    juce::MemoryBlock component;
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize());
    if (wrapper != nullptr)
        if (auto* child = wrapper->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// Does the reverse of componentState. It wraps a component block as Base64 in an IComponent child
// of a VST3PluginState element, so a test can hand the plug-in a hand-made block through
// restoreState.
juce::MemoryBlock hostedStateFor (const juce::MemoryBlock& component)
{
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (wrapper, hosted);
    return hosted;
}

// Its defaults (length 0, empty text, null xml) are what readPluginBlock returns when a check
// fails, so tests only need to test xml for null.
struct PluginBlock
{
    juce::uint32 length = 0;
    juce::String text;
    std::unique_ptr<juce::XmlElement> xml;
    bool endsWithNul = false;
};

// Reads the layout the framework's copyXmlToBinary writes: the 4-byte magic, a little-endian
// 32-bit text length at offset 4, then that many UTF-8 bytes and one trailing byte. The minimum of
// 9 bytes covers magic, length and at least that trailing byte.
PluginBlock readPluginBlock (const juce::MemoryBlock& component)
{
    PluginBlock block;
    if (component.getSize() < 9 || std::memcmp (component.getData(), "VC2!", 4) != 0)
        return block;
    const auto* bytes = static_cast<const char*> (component.getData());
    block.length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The byte after the text must exist. For example, a length of 100 needs at least 109 bytes,
    // so a block of exactly 108 bytes is rejected here rather than read past its end.
    if (8 + (size_t) block.length >= component.getSize())
        return block;
    block.text = juce::String::fromUTF8 (bytes + 8, (int) block.length);
    block.endsWithNul = bytes[8 + block.length] == 0;
    block.xml = juce::parseXML (block.text);
    return block;
}

// Encodes with the same framework call the plug-in's own block is checked against, so edited XML
// gets the same magic, length and terminator layout.
juce::MemoryBlock pluginBlockFor (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Returns the first PARAM child whose id matches, or nullptr. The tests dereference the result
// directly, so every id they pass must exist in the saved state.
juce::XmlElement* paramChild (juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// Settings and flags are stored as attributes on the root element, separate from the PARAM
// children.
const char* const settingAndFlagKeys[] = { "row2Expanded", "editorScale", "helpMode", "refLevel",
                                           "proPlusEnabled", "editWhileBypassed", "showValues", "bounceAutoOS",
                                           "bounceModel", "clipBiasMode", "useOpenGL", "muteExpansion",
                                           "muteLfo", "muteHyst", "muteBloom", "muteClipCh", "muteClipSym" };
} // namespace

TEST_F (BundleTest, ComponentStateIsTheMagicLengthXmlNulBlock)
{
    const auto block = readPluginBlock (componentState (host.saveState()));
    ASSERT_NE (block.xml, nullptr);
    EXPECT_TRUE (block.endsWithNul);
    EXPECT_TRUE (block.text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Parameters "));
    // Checks that neither a carriage return nor a line feed appears, so the whole document is
    // written on a single line.
    EXPECT_FALSE (block.text.containsAnyOf ("\r\n"));
    EXPECT_EQ (block.xml->getTagName(), "Parameters");
    EXPECT_EQ (block.xml->getNumChildElements(), 54);
    for (auto* key : settingAndFlagKeys)
        EXPECT_TRUE (block.xml->hasAttribute (key)) << key;
}

TEST_F (BundleTest, SaveRestoreIntoAFreshInstanceAndSaveAgainIsByteIdentical)
{
    ASSERT_TRUE (host.setParameter ("tubeDrive", 81.3f));
    ASSERT_TRUE (host.setParameter ("modelMode", 2.0f));
    ASSERT_TRUE (host.setParameter ("lowShelfBypass", 0.0f));
    ASSERT_TRUE (host.setParameter ("inputTrim", -3.7f));
    const auto saved = host.saveState();
    // Saving must be deterministic, or the byte comparison after the restore below would prove
    // nothing.
    ASSERT_EQ (host.saveState(), saved) << "two saves with nothing changed differ";

    HeadlessHost fresh;
    juce::String error;
    ASSERT_TRUE (fresh.load (builtBundle(), error)) << error;
    fresh.restoreState (saved);
    const auto again = fresh.saveState();
    // Comparing the inner blocks first shows whether a mismatch lies in the plug-in's own block or
    // in the wrapper around it.
    EXPECT_EQ (componentState (again), componentState (saved));
    EXPECT_EQ (again, saved);

    for (auto* id : { "tubeDrive", "modelMode", "lowShelfBypass", "inputTrim" })
        EXPECT_EQ (fresh.findParameter (id)->getValue(), host.findParameter (id)->getValue()) << id;
}

TEST_F (BundleTest, StateFromAFreshInstanceRestoresEveryParameterSettingAndFlag)
{
    auto xml = readPluginBlock (componentState (host.saveState())).xml;
    ASSERT_NE (xml, nullptr);
    // Values are written in the parameter's own units. For example, a tubeDrive of 12.5 reads back
    // below as the normalised 0.125, and an oversample of 2.0 reads back as 1.0.
    paramChild (*xml, "tubeDrive")->setAttribute ("value", 12.5);
    paramChild (*xml, "oversample")->setAttribute ("value", 2.0);
    paramChild (*xml, "hysteresisBypass")->setAttribute ("value", 1.0);
    const std::pair<const char*, int> settings[] = {
        { "row2Expanded", 1 }, { "editorScale", 140 }, { "helpMode", 1 },  { "refLevel", 0 },
        { "proPlusEnabled", 1 }, { "editWhileBypassed", 1 }, { "showValues", 1 }, { "bounceAutoOS", 1 },
        { "bounceModel", 5 },  { "clipBiasMode", 1 }, { "useOpenGL", 0 },  { "muteExpansion", 1 },
        { "muteLfo", 1 },      { "muteHyst", 1 },     { "muteBloom", 1 },  { "muteClipCh", 1 },
        { "muteClipSym", 1 },
    };
    for (const auto& [key, value] : settings)
        xml->setAttribute (key, value);
    // An unknown child element and an unknown attribute must be ignored on restore and must not
    // appear in the next save.
    xml->createNewChildElement ("bypassMasterLink");
    xml->setAttribute ("useFiLMHybrid", 1);

    host.restoreState (hostedStateFor (pluginBlockFor (*xml)));

    EXPECT_FLOAT_EQ (host.findParameter ("tubeDrive")->getValue(), 0.125f);
    EXPECT_FLOAT_EQ (host.findParameter ("oversample")->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (host.findParameter ("hysteresisBypass")->getValue(), 1.0f);

    auto saved = readPluginBlock (componentState (host.saveState())).xml;
    ASSERT_NE (saved, nullptr);
    for (const auto& [key, value] : settings)
        EXPECT_EQ (saved->getIntAttribute (key, -1), value) << key;
    EXPECT_EQ (saved->getChildByName ("bypassMasterLink"), nullptr);
    EXPECT_FALSE (saved->hasAttribute ("useFiLMHybrid"));
}

// Two foreign states are restored in turn: XML whose root is not Parameters, and 4096 bytes of
// 0x5a without the magic. Neither may change a single byte of the saved state.
TEST_F (BundleTest, StateOfAnotherPluginChangesNothing)
{
    ASSERT_TRUE (host.setParameter ("tubeDrive", 33.0f));
    const auto before = host.saveState();

    juce::XmlElement other ("SomethingElse");
    other.createNewChildElement ("PARAM")->setAttribute ("id", "tubeDrive");
    host.restoreState (hostedStateFor (pluginBlockFor (other)));
    juce::MemoryBlock noise (4096);
    noise.fillWith (0x5a);
    host.restoreState (hostedStateFor (noise));

    EXPECT_EQ (host.saveState(), before);
}
