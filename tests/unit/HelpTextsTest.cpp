// The help-text table: its keys against the controls the editor binds, and
// the two halves of every text.

#include <gtest/gtest.h>

#include "editor/help/HelpTexts.h"
#include "editor/look/CustomLookAndFeel.h"

#include <set>

namespace
{
// The keys the editor binds, in its binding order: 17 knobs, then 34 other
// controls under 32 keys (three components share the peak meter's text).
const char* const knobKeys[] = { "inputTrim",     "tubeDrive",       "transTolerance", "analogExpansion", "hysteresis",
                                 "hysteresisBloom", "lpfResonance",  "hpfResonance",   "analogClipChar",  "analogClipTone",
                                 "analogClipCeil", "clipSymmetry",   "dryWet",         "outputTrim",      "amplitudeLfo",
                                 "lowShelfGain",   "highShelfGain" };
// Each "peakMeter" entry stands for one of the three components that share the peak meter's text,
// so the array has 34 entries but only 32 distinct keys.
const char* const controlKeys[] = {
    "compensateGain", "unityMode",     "loudnessMatch",  "clipPostOutput",   "deltaMonitor",   "hystSubLPF",
    "oversample",     "rmsMeter",      "peakMeter",      "peakMeter",        "peakMeter",      "eqResponse",
    "clipCharOverlay", "undo",         "redo",           "presetSave",       "presetLoad",     "factoryPreset",
    "presetAB",       "presetCopy",    "modelMode",      "masterBypass",     "bypassLinked",   "invertPolarity",
    "settings",       "helpToggle",    "home",           "lowShelfPreTrans", "highShelfPreTrans", "hpfTight",
    "transPattern",   "clipperPos",    "analogExpansionMS", "lpfScale"
};
} // namespace

TEST (HelpTexts, EveryBoundKeyHasATextAndEveryTextIsBound)
{
    // The table is looked up by key with count and at, so each key maps to at most one text.
    const auto texts = getHelpTexts();
    EXPECT_EQ (texts.size(), 49u);
    EXPECT_EQ (std::size (knobKeys), 17u);
    EXPECT_EQ (std::size (controlKeys), 34u);

    std::set<juce::String> bound;
    for (const auto* key : knobKeys)
        bound.insert (key);
    for (const auto* key : controlKeys)
        bound.insert (key);
    // The set merges the three "peakMeter" entries, so 17 + 34 entries become 49 distinct keys.
    // With the table size also checked at 49, this proves the keys match both ways: no text is
    // unbound and no bound key lacks a text.
    EXPECT_EQ (bound.size(), 49u);
    for (const auto& key : bound)
        EXPECT_EQ (texts.count (key), 1u) << key;
}

TEST (HelpTexts, EachTextIsAnEnglishLineABlankLineAndAJapaneseLine)
{
    for (const auto& [key, text] : getHelpTexts())
    {
        SCOPED_TRACE (key);
        const auto parts = splitHelpText (text);
        // Joining the halves with one blank line must rebuild the text exactly. Since neither half
        // may contain a newline, every text holds exactly two newlines, and they sit next to each
        // other.
        EXPECT_EQ (text, parts.english + "\n\n" + parts.japanese);
        EXPECT_TRUE (parts.english.isNotEmpty());
        EXPECT_FALSE (parts.english.containsChar ('\n'));
        EXPECT_FALSE (parts.japanese.containsChar ('\n'));
        EXPECT_FALSE (containsJapanese (parts.english));
        EXPECT_TRUE (containsJapanese (parts.japanese));
    }
    // Multi-byte characters survive the table as characters, not bytes.
    const auto texts = getHelpTexts();
    // The literal is split after the hex escape so the following "24" is not read as more hex
    // digits. Decoding the bytes with fromUTF8 makes the comparison run on characters.
    EXPECT_TRUE (texts.at ("inputTrim").startsWith (juce::String::fromUTF8 ("Adjusts the input level within \xc2\xb1" "24 dB.")));
    EXPECT_TRUE (splitHelpText (texts.at ("undo")).japanese == juce::String::fromUTF8 ("直前のパラメータ変更を元に戻します。"));
    // A text with no blank line is all English, and its Japanese half is empty.
    EXPECT_EQ (splitHelpText ("no newline").english, "no newline");
    EXPECT_TRUE (splitHelpText ("no newline").japanese.isEmpty());
}

TEST (HelpTexts, BindingFollowsTheTableAndTheLastBindingOfAComponentWins)
{
    HelpTextTable texts { { "a", "text a" }, { "b", "text b" } };
    juce::Component first, second, third;
    std::unordered_map<juce::Component*, juce::String> bound;
    // Pairs are applied in order. "missing" has no text, so second is never bound. third is bound
    // to "a" and then to "b", so it keeps the later text.
    bindHelpTexts (texts, { { "a", &first }, { "missing", &second }, { "a", &third }, { "b", &third } }, bound);

    // Only first and third get entries, which shows a missing key adds nothing to the map.
    EXPECT_EQ (bound.size(), 2u);
    EXPECT_EQ (bound.at (&first), "text a");
    EXPECT_EQ (bound.count (&second), 0u);
    EXPECT_EQ (bound.at (&third), "text b");
}
