// The help popup: its timing in ticks, its size and place, and that every
// character of every help text is drawn with a real glyph, the Japanese in
// the Japanese typeface.

#include <gtest/gtest.h>

#include "GlyphCoverage.h"
#include "UiSnapshot.h"
#include "editor/help/MixedScriptText.h"
#include "editor/help/HelpPopup.h"
#include "editor/help/HelpTexts.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/EmbeddedTypefaces.h"

#include <map>

namespace
{
// Holds the three values HelpPopup::advance updates by reference, so a test can step the popup
// tick by tick.
struct Popup
{
    float alpha = 0.0f;
    int dwell = 0;
    bool shown = false;

    // Each tick calls advance once; shown keeps only the last call's result.
    void tick (bool helpMode, bool hasText, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            shown = HelpPopup::advance (alpha, dwell, helpMode, hasText);
    }
};

// Keeps, in order, each character that containsJapanese accepts on its own, so the Japanese of two
// texts can be compared as one sequence.
juce::String japaneseCharactersOf (const juce::String& text)
{
    juce::String result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); containsJapanese (juce::String::charToString (c)))
            result << juce::String::charToString (c);
    return result;
}
} // namespace

TEST (HelpPopup, ShowsAfterFifteenTicksOfRestAndFadesOverSix)
{
    Popup popup;
    // Resting exactly restTicks is not enough: the popup appears on the next tick.
    popup.tick (true, true, HelpPopup::restTicks);
    EXPECT_FALSE (popup.shown);
    EXPECT_EQ (popup.alpha, 0.0f);

    popup.tick (true, true);
    EXPECT_TRUE (popup.shown);
    // The showing tick is the first step of the fade, so fadeTicks - 1 more reach full opacity.
    popup.tick (true, true, HelpPopup::fadeTicks - 1);
    EXPECT_EQ (popup.alpha, 1.0f);

    // Leaving the control fades it out over six ticks and restarts the rest.
    popup.tick (true, false);
    EXPECT_FALSE (popup.shown);
    EXPECT_EQ (popup.dwell, 0);
    EXPECT_GT (popup.alpha, 0.0f);
    popup.tick (true, false, HelpPopup::fadeTicks - 1);
    EXPECT_EQ (popup.alpha, 0.0f);
}

TEST (HelpPopup, TurningHelpOffHidesItAtOnceAndKeepsItHidden)
{
    Popup popup;
    // restTicks + fadeTicks ticks reach full opacity, by the arithmetic of the test above.
    popup.tick (true, true, HelpPopup::restTicks + HelpPopup::fadeTicks);
    ASSERT_EQ (popup.alpha, 1.0f);

    // Unlike leaving a control, switching help off drops alpha to zero in a single tick.
    popup.tick (false, true);
    EXPECT_EQ (popup.alpha, 0.0f);
    EXPECT_FALSE (popup.shown);
    popup.tick (false, true, 30);
    EXPECT_EQ (popup.alpha, 0.0f);

    // Back on, the rest starts from the beginning.
    popup.tick (true, true, HelpPopup::restTicks);
    EXPECT_FALSE (popup.shown);
}

TEST (HelpPopup, SitsCentredBelowTheMeterReadoutAtEveryScale)
{
    const auto text = getHelpTexts().at ("tubeDrive");
    struct Case
    {
        int editorWidth, anchorBottom, expectedWidth;
    };
    // 1078 is the reference editor width; 808 and 1617 are the smaller and larger scales.
    for (const auto& c : { Case { 1078, 200, 336 }, Case { 808, 150, 251 }, Case { 1617, 300, 504 } })
    {
        SCOPED_TRACE (c.editorWidth);
        const auto bounds = HelpPopup::bounds (text, c.editorWidth, c.anchorBottom);
        // The padding scales with the editor: 18 at 1078, round (13.49) = 13 at 808, 27 at 1617.
        const int pad = juce::roundToInt (18.0f * (float) c.editorWidth / 1078.0f);
        EXPECT_EQ (bounds.getWidth(), c.expectedWidth);
        // Centred with integer division: (1078 - 336) / 2 = 371.
        EXPECT_EQ (bounds.getX(), (c.editorWidth - c.expectedWidth) / 2);
        // The top sits one padding above the anchor: 200 - 18 = 182 at the reference width.
        EXPECT_EQ (bounds.getY(), c.anchorBottom - pad);
        // Two languages of several lines each, plus padding.
        EXPECT_GT (bounds.getHeight(), 8 * pad);
    }
    // A longer text needs a taller popup.
    const auto longer = HelpPopup::bounds (getHelpTexts().at ("analogClipTone"), 1078, 0);
    // Anchor 0 for both, since only the heights are compared.
    const auto shorter = HelpPopup::bounds (getHelpTexts().at ("undo"), 1078, 0);
    EXPECT_GT (longer.getHeight(), shorter.getHeight());
}

TEST (HelpPopup, EveryCharacterOfEveryTextHasARealGlyphAndJapaneseUsesTheJapaneseTypeface)
{
    auto japaneseFace = EmbeddedTypefaces::japanese();
    ASSERT_NE (japaneseFace, nullptr);
    ASSERT_NE (EmbeddedTypefaces::latin(), nullptr);

    // One checker per typeface, created from the first run's font; its cache then spares
    // re-rendering characters that repeat across texts.
    std::map<juce::Typeface*, std::unique_ptr<GlyphCoverage>> coverage;
    for (const auto& [key, text] : getHelpTexts())
    {
        SCOPED_TRACE (key);
        const auto attributed = HelpPopup::makeText (text, 1078);
        juce::String drawnJapanese;
        for (int i = 0; i < attributed.getNumAttributes(); ++i)
        {
            const auto& run = attributed.getAttribute (i);
            // Each attribute run carries one font, so its characters are checked against that
            // typeface alone.
            const auto runText = attributed.getText().substring (run.range.getStart(), run.range.getEnd());
            auto* face = run.font.getTypefacePtr().get();
            auto& checker = coverage[face];
            if (checker == nullptr)
                checker = std::make_unique<GlyphCoverage> (run.font);
            // An empty result means each non-blank character in the run renders differently from
            // the U+E000 placeholder.
            EXPECT_EQ (checker->missingIn (runText), juce::String()) << runText;
            if (face == japaneseFace.get())
                drawnJapanese << japaneseCharactersOf (runText);
        }
        // The Japanese characters drawn in the Japanese typeface must equal, in order, those of
        // the text's Japanese part.
        EXPECT_EQ (drawnJapanese, japaneseCharactersOf (splitHelpText (text).japanese));
    }
}

TEST (HelpPopup, FallbackKnowsWhichTypefaceLacksWhichMark)
{
    auto latin = EmbeddedTypefaces::latin();
    auto japanese = EmbeddedTypefaces::japanese();
    ASSERT_NE (latin, nullptr);
    ASSERT_NE (japanese, nullptr);
    GlyphCoverage latinDrawn (EmbeddedTypefaces::latinFont (24.0f));
    GlyphCoverage japaneseDrawn (EmbeddedTypefaces::japaneseFont (24.0f));

    struct Case
    {
        juce::juce_wchar character;
        bool latin, japanese;
    };
    // A character known to each typeface, one only the Latin face draws, two only the Japanese
    // face draws, and a blank.
    for (const auto& c : { Case { 'A', true, true }, Case { 0x00b1 /* ± */, true, false },
                           Case { 0x2192 /* → */, false, true }, Case { 0x3042 /* あ */, false, true },
                           Case { ' ', true, true } })
    {
        SCOPED_TRACE ((int) c.character);
        // MixedScriptText::draws asks the typeface, while GlyphCoverage compares renderings; the
        // two must agree.
        EXPECT_EQ (MixedScriptText::draws (*latin, c.character), c.latin);
        EXPECT_EQ (MixedScriptText::draws (*japanese, c.character), c.japanese);
        // A blank leaves no ink, so comparing its rendering with the placeholder's proves nothing.
        if (c.character != ' ')
        {
            EXPECT_EQ (latinDrawn.covers (c.character), c.latin);
            EXPECT_EQ (japaneseDrawn.covers (c.character), c.japanese);
        }
    }
}

TEST (HelpPopup, JapaneseLinesWrapInsideThePopup)
{
    // At the smallest and largest editor sizes no line runs past the text
    // block, and lines do not begin with a closing mark.
    const auto closing = juce::String::fromUTF8 ("、。）」");
    for (const int editorWidth : { 808, 1078, 1617 })
        for (const auto& [key, text] : getHelpTexts())
        {
            SCOPED_TRACE (key + " at " + juce::String (editorWidth));
            // Text width is 276 at 1078, scaled and rounded like the padding: round (206.87) = 207
            // at 808.
            const float width = (float) juce::roundToInt (276.0f * (float) editorWidth / 1078.0f);
            const auto attributed = HelpPopup::makeText (text, editorWidth);
            juce::TextLayout layout;
            layout.createLayout (attributed, width);
            for (int i = 0; i < layout.getNumLines(); ++i)
            {
                const auto& line = layout.getLine (i);
                // Half a pixel of slack for the layout's fractional line bounds.
                EXPECT_LE (line.getLineBoundsX().getLength(), width + 0.5f) << i;
                // The character where the line starts in the attributed string.
                const auto first = attributed.getText()[line.stringRange.getStart()];
                EXPECT_FALSE (closing.containsChar (first)) << i;
            }
        }
}

TEST (HelpPopup, RenderedPopupShowsBothLanguages)
{
    // The popup's text as the editor draws it on its dark panel; the probe
    // looks for ink in the English lines and in the Japanese lines.
    const int editorWidth = 1078;
    const auto text = getHelpTexts().at ("modelMode");
    const auto bounds = HelpPopup::bounds (text, editorWidth, 0);
    // Same scaling as the padding: 18 and 12 at the reference width.
    const int pad = juce::roundToInt (18.0f * (float) editorWidth / 1078.0f);
    const int inner = juce::roundToInt (12.0f * (float) editorWidth / 1078.0f);

    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff12122a));
        juce::TextLayout layout;
        const float textWidth = (float) (bounds.getWidth() - 2 * pad - 2 * inner);
        layout.createLayout (HelpPopup::makeText (text, editorWidth), textWidth);
        // The text starts at x = pad + inner, y = pad, so inkInRow adds pad to the layout's line
        // rows.
        layout.draw (g, juce::Rectangle<float> ((float) (pad + inner), (float) pad, textWidth, layout.getHeight()));

        // Rows of the layout's lines: the first line is English, the last Japanese.
        const auto& first = layout.getLine (0);
        const auto& last = layout.getLine (layout.getNumLines() - 1);
        // The fill 0xff12122a is far below brightness 0.6, so only drawn glyphs are counted.
        auto inkInRow = [&] (float top, float bottom)
        {
            int ink = 0;
            for (int y = pad + (int) top; y < pad + (int) bottom; ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ink += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
            return ink;
        };
        // More than 50 bright pixels in the first line's band and in the last one's.
        EXPECT_GT (inkInRow (first.getLineBoundsY().getStart(), first.getLineBoundsY().getEnd()), 50);
        EXPECT_GT (inkInRow (last.getLineBoundsY().getStart(), last.getLineBoundsY().getEnd()), 50);
    }
    // Written after the inner scope has ended, so the Graphics is destroyed and all its drawing is
    // in the image.
    writeUiSnapshot (image, "help-popup-text");
}
