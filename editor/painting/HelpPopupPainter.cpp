#include "editor/painting/HelpPopupPainter.h"

#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/Palette.h"
#include "editor/look/PathShadow.h"

namespace HelpPopupPainter
{
namespace
{
const PathShadow& popupShadow()
{
    static const PathShadow shadow (juce::Colours::black.withAlpha ((juce::uint8) 76), 12, { 0, 6 });
    return shadow;
}
} // namespace

void paint (juce::Graphics& g, juce::Rectangle<int> popupBounds, const juce::String& text, float alpha, float scale,
            juce::Image& shadowCache)
{
    if (popupBounds.isEmpty() || alpha <= 0.0f)
        return;
    const float margin = 18.0f * scale;
    const auto local = popupBounds.toFloat().withZeroOrigin();
    const auto panelInImage = local.reduced (margin);

    if (! shadowCache.isValid() || shadowCache.getWidth() != popupBounds.getWidth()
        || shadowCache.getHeight() != popupBounds.getHeight())
    {
        juce::Path panelPath;
        panelPath.addRoundedRectangle (panelInImage, 6.0f);
        shadowCache = popupShadow().renderToImage (panelPath, popupBounds.getWidth(), popupBounds.getHeight());
    }
    g.setOpacity (alpha);
    g.drawImageAt (shadowCache, popupBounds.getX(), popupBounds.getY());

    const auto panel = panelInImage.translated ((float) popupBounds.getX(), (float) popupBounds.getY());
    g.setColour (Palette::controlBackgroundColour.withAlpha (0.85f * alpha));
    g.fillRoundedRectangle (panel, 6.0f);

    // English first; the Japanese part starts at the blank line and is set
    // larger, as Plex JP draws smaller than Play at the same height.
    const auto textColour = Palette::foregroundColour.withAlpha (alpha);
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    const int split = text.indexOf ("\n\n");
    const auto english = split < 0 ? text : text.substring (0, split);
    attributed.append (english, EmbeddedTypefaces::latinFont (13.0f * scale), textColour);
    if (split >= 0)
        attributed.append (text.substring (split), EmbeddedTypefaces::japaneseFont (15.0f * scale), textColour);

    const auto textArea = panel.reduced (12.0f * scale, 8.0f * scale);
    juce::TextLayout layout;
    layout.createLayout (attributed, textArea.getWidth());
    float firstLineTop = 0.0f;
    if (layout.getNumLines() > 0)
        firstLineTop = layout.getLine (0).getLineBoundsY().getStart();
    layout.draw (g, textArea.translated (0.0f, -firstLineTop).withHeight (juce::jmax (textArea.getHeight(), layout.getHeight())));

    g.setColour (Palette::accentColour.withAlpha (0.3f * alpha));
    g.drawRoundedRectangle (panel.reduced (0.5f), 6.0f, 1.0f);
}
} // namespace HelpPopupPainter
