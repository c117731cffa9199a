/*
 * Paints the help popup as a shadow image, a translucent panel and the laid-out text with an
 * accent border. The shadow and the layout are kept in the caller's Cache between paints. Sizes
 * scale with the editor's width, and colours carry the fade alpha.
 */
#include "editor/painting/HelpPopupPainter.h"

#include "editor/help/HelpPopup.h"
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

void paint (juce::Graphics& g, juce::Rectangle<int> popupBounds, const juce::String& text, float alpha, int editorWidth,
            Cache& cache)
{
    // Nothing is drawn for an empty box, a fully faded popup, or a paint whose clip misses it.
    if (popupBounds.isEmpty() || alpha <= 0.0f || ! g.clipRegionIntersects (popupBounds))
        return;
    const float scale = (float) editorWidth * 0.0009276438f; // 1 / 1078
    const auto local = popupBounds.toFloat().withZeroOrigin();
    // The panel is inset 18 units in the popup box, leaving room inside the image for the blurred
    // shadow.
    const auto panelInImage = local.reduced (18.0f * scale);

    // Keyed on size only: the path is in local coordinates and the image is drawn at the box's
    // origin, so moving the popup keeps the cached shadow.
    if (! cache.shadow.isValid() || cache.shadow.getWidth() != popupBounds.getWidth()
        || cache.shadow.getHeight() != popupBounds.getHeight())
    {
        juce::Path panelPath;
        panelPath.addRoundedRectangle (panelInImage, 6.0f);
        cache.shadow = popupShadow().renderToImage (panelPath, popupBounds.getWidth(), popupBounds.getHeight());
    }
    g.setOpacity (alpha);
    g.drawImageAt (cache.shadow, popupBounds.getX(), popupBounds.getY());

    const auto panel = panelInImage.translated ((float) popupBounds.getX(), (float) popupBounds.getY());
    g.setColour (Palette::controlBackgroundColour.withAlpha (0.85f * alpha));
    g.fillRoundedRectangle (panel, 6.0f);

    // The very layout the popup was sized from, so no line can fall outside
    // the panel; its first line's top on the top of the text area.
    if (cache.text != text || cache.editorWidth != editorWidth || cache.alpha != alpha)
    {
        cache.layout = HelpPopup::layOut (text, editorWidth, Palette::foregroundColour.withAlpha (alpha));
        cache.text = text;
        cache.editorWidth = editorWidth;
        cache.alpha = alpha;
    }
    const auto textArea = panel.reduced (12.0f * scale, 8.0f * scale);
    // Shifting up by the first line's top puts that line on the text area's top. An empty layout
    // gives no shift.
    const float firstLineTop = cache.layout.getNumLines() > 0 ? cache.layout.getLine (0).getLineBoundsY().getStart() : 0.0f;
    cache.layout.draw (g, { textArea.getX(), textArea.getY() - firstLineTop, cache.layout.getWidth(),
                            juce::jmax (textArea.getHeight(), cache.layout.getHeight()) });

    g.setColour (Palette::accentColour.withAlpha (0.3f * alpha));
    g.drawRoundedRectangle (panel.reduced (0.5f), 6.0f, 1.0f);
}
} // namespace HelpPopupPainter
