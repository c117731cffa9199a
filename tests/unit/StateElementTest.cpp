/*
 * Checks the processor's state helpers by their results. readStateNumber must accept only whole,
 * finite numbers, and removeLegacyStateEntries must drop the legacy children and attributes while
 * keeping PARAM children and any other entries. parseStateDocument must build the same tree
 * juce::parseXML builds, for saved, hand-edited and deeply nested states. Most tests build their
 * input in place; the last one also needs a TessivarProcessor, which makes a real saved state
 * through the statetest helpers.
 */
#include "processor/StateElement.h"
#include "tests/unit/StateTestSupport.h"

#include <gtest/gtest.h>

TEST (StateElement, OnlyCompleteFiniteNumbersAreRead)
{
    // Each text is paired with its expected result, and an empty optional means the text must be
    // refused. Trailing junk ("12abc"), overflow ("1e999"), hex, a comma decimal, a doubled sign
    // and the words nan and inf are all refusals, while spaces around the number and a single
    // leading sign or bare leading dot are accepted.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "50", 50.0 },     { "50.0", 50.0 }, { " -7.5 ", -7.5 }, { "+.5", 0.5 },      { "1e2", 100.0 },
        { "2.5E-1", 0.25 }, { "-0", 0.0 },    { "12abc", {} },    { "", {} },          { "abc", {} },
        { "1e", {} },       { ".", {} },      { "nan", {} },      { "inf", {} },       { "1e999", {} },
        { "0x10", {} },     { "1,5", {} },    { "true", {} },     { "--1", {} },
    };
    // The quoted text in the failure message names the case that failed, since the loop reports
    // every case from the same source line.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (readStateNumber (juce::var (text)), expected) << '"' << text << '"';

    // With the second argument true, word forms are read as well, regardless of letter case ("Yes"
    // and "FALSE"), while an unknown word still gives no value.
    EXPECT_EQ (readStateNumber (juce::var ("Yes"), true), 1.0);
    EXPECT_EQ (readStateNumber (juce::var ("FALSE"), true), 0.0);
    EXPECT_EQ (readStateNumber (juce::var ("maybe"), true), std::nullopt);
    // A var that is not a string is read by its type: a bool becomes 1, an int becomes its value,
    // and a non-finite double or a void var gives no value.
    EXPECT_EQ (readStateNumber (juce::var (true)), 1.0);
    EXPECT_EQ (readStateNumber (juce::var (3)), 3.0);
    EXPECT_EQ (readStateNumber (juce::var (std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ (readStateNumber (juce::var()), std::nullopt);
}

TEST (StateElement, LegacyRemovalKeepsParamChildrenAndUnknownEntries)
{
    juce::ValueTree state ("Parameters");
    // The mix is chosen so that hybridMode, professionalMode and bypassMasterLink must go, while
    // HybridMode stays next to hybridMode, which shows the child type is matched with its case.
    for (auto* type : { "PARAM", "hybridMode", "Other", "professionalMode", "HybridMode", "bypassMasterLink" })
        state.appendChild (juce::ValueTree (type), nullptr);
    // The PARAM child carries a legacy name as its id, so removal must not judge children by their
    // id attribute.
    state.getChild (0).setProperty ("id", "bypassMasterLink", nullptr);
    // Two legacy attributes sit beside one ordinary one, and only editorScale may survive.
    state.setProperty ("professionalWarningShown", 1, nullptr);
    state.setProperty ("useFiLMHybrid", 1, nullptr);
    state.setProperty ("editorScale", 110, nullptr);

    removeLegacyStateEntries (state);

    juce::StringArray remaining;
    for (const auto& child : state)
        remaining.add (child.getType().toString());
    // The survivors must also keep their original order.
    EXPECT_EQ (remaining.joinIntoString (","), "PARAM,Other,HybridMode");
    EXPECT_EQ (state.getNumProperties(), 1);
    EXPECT_TRUE (state.hasProperty ("editorScale"));
}

TEST (StateElement, RepeatedLegacyAttributesAreAllRemoved)
{
    // The parser keeps every copy of a repeated attribute.
    const auto xml = juce::parseXML (R"(<Parameters professionalWarningShown="1" editorScale="110" )"
                                     R"(professionalWarningShown="0" useFiLMHybrid="1" useFiLMHybrid="1"/>)");
    ASSERT_NE (xml, nullptr);
    auto state = juce::ValueTree::fromXml (*xml);
    // Five properties rather than three proves that both duplicate pairs reached the tree, so
    // removal must delete every copy and not stop at the first match.
    ASSERT_EQ (state.getNumProperties(), 5);

    removeLegacyStateEntries (state);

    EXPECT_EQ (state.getNumProperties(), 1);
    EXPECT_TRUE (state.hasProperty ("editorScale"));
}

// Before the XML reader sees a text, the text is checked for nesting and for
// the number of attributes; that check must read quoted values, comments,
// CDATA and references as the reader does, or it would refuse states the
// reader takes (or let through what it should refuse).
TEST (StateElement, StatesAsSavedOrEditedByHandStillParse)
{
    // A real processor supplies the state text that a host would store.
    TessivarProcessor processor;
    // saveState wraps the XML in the framework's binary block, and xmlFromBlock unwraps it again
    // so the text can be rebuilt in other formats.
    const auto saved = statetest::xmlFromBlock (statetest::saveState (processor));
    ASSERT_NE (saved, nullptr);

    // Sixteen nested elements of an unknown type check that the nesting limit accepts this depth.
    juce::String newerEntries;
    for (int i = 0; i < 16; ++i)
        newerEntries << "<Newer level=\"" << i << "\">";
    for (int i = 0; i < 16; ++i)
        newerEntries << "</Newer>";

    // Markup-like text sits inside a comment, inside quoted values with both quote styles, and
    // inside CDATA, alongside entity and character references. None of it may count as elements or
    // attributes.
    const juce::String edited = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<!-- kept by hand: <Parameters> & <!x> -->\n"
                                "<Parameters note='a \"quoted\" <tag/> <!x &amp; &lt;more&GT;' other=\"it's > 3 &#233;&#x41;\" >\n"
                                "  <!-- <PARAM id=\"tubeDrive\" value=\"99\"> & <!x -->\n"
                                "  <PARAM id=\"tubeDrive\" value=\"20\"/>\n"
                                "  <Newer><![CDATA[ <not><markup> & <!x> ]]> text &amp; more </Newer>\n"
                                "</Parameters>\n";

    // The same saved tree appears twice: once single-line without a header, as a host stores it,
    // and once formatted with a header, as a file.
    const std::pair<const char*, juce::String> cases[] = {
        { "a host state", saved->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) },
        { "a preset file", saved->toString() },
        { "a state edited by hand", edited },
        { "a newer version's entries 16 deep", "<Parameters>" + newerEntries + "</Parameters>" },
    };
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        const auto parsed = parseStateDocument (text, stateRootTag);
        ASSERT_NE (parsed, nullptr);
        // Comparing with juce::parseXML's own tree, with attribute order also compared, shows the
        // pre-check let the text through unchanged rather than merely returning something.
        EXPECT_TRUE (parsed->isEquivalentTo (juce::parseXML (text).get(), false));
    }

    // What the reader made of the quoted values and the comments.
    const auto parsed = parseStateDocument (edited, stateRootTag);
    ASSERT_NE (parsed, nullptr);
    // Entity references are expanded, and the single-quoted value keeps its inner double quotes
    // and angle brackets.
    EXPECT_EQ (parsed->getStringAttribute ("note"), "a \"quoted\" <tag/> <!x & <more>");
    EXPECT_EQ (parsed->getStringAttribute ("other"), juce::String (juce::CharPointer_UTF8 ("it's > 3 \xc3\xa9" "A")));
    // Only the live PARAM and the Newer element count as children; the PARAM inside the comment
    // does not.
    EXPECT_EQ (parsed->getNumChildElements(), 2);
    // The live PARAM gives "20"; a value of "99" here would mean the commented-out element was
    // read.
    EXPECT_EQ (parsed->getChildElement (0)->getStringAttribute ("value"), "20");
}
