#include "processor/StateElement.h"

#include <gtest/gtest.h>

TEST (StateElement, OnlyCompleteFiniteNumbersAreRead)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "50", 50.0 },     { "50.0", 50.0 }, { " -7.5 ", -7.5 }, { "+.5", 0.5 },      { "1e2", 100.0 },
        { "2.5E-1", 0.25 }, { "-0", 0.0 },    { "12abc", {} },    { "", {} },          { "abc", {} },
        { "1e", {} },       { ".", {} },      { "nan", {} },      { "inf", {} },       { "1e999", {} },
        { "0x10", {} },     { "1,5", {} },    { "true", {} },     { "--1", {} },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (readStateNumber (juce::var (text)), expected) << '"' << text << '"';

    EXPECT_EQ (readStateNumber (juce::var ("Yes"), true), 1.0);
    EXPECT_EQ (readStateNumber (juce::var ("FALSE"), true), 0.0);
    EXPECT_EQ (readStateNumber (juce::var ("maybe"), true), std::nullopt);
    EXPECT_EQ (readStateNumber (juce::var (true)), 1.0);
    EXPECT_EQ (readStateNumber (juce::var (3)), 3.0);
    EXPECT_EQ (readStateNumber (juce::var (std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ (readStateNumber (juce::var()), std::nullopt);
}

TEST (StateElement, LegacyRemovalKeepsParamChildrenAndUnknownEntries)
{
    juce::ValueTree state ("Parameters");
    for (auto* type : { "PARAM", "hybridMode", "Other", "professionalMode", "HybridMode", "bypassMasterLink" })
        state.appendChild (juce::ValueTree (type), nullptr);
    state.getChild (0).setProperty ("id", "bypassMasterLink", nullptr);
    state.setProperty ("professionalWarningShown", 1, nullptr);
    state.setProperty ("useFiLMHybrid", 1, nullptr);
    state.setProperty ("editorScale", 110, nullptr);

    removeLegacyStateEntries (state);

    juce::StringArray remaining;
    for (const auto& child : state)
        remaining.add (child.getType().toString());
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
    ASSERT_EQ (state.getNumProperties(), 5);

    removeLegacyStateEntries (state);

    EXPECT_EQ (state.getNumProperties(), 1);
    EXPECT_TRUE (state.hasProperty ("editorScale"));
}
