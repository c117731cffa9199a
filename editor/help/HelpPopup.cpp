#include "editor/help/HelpPopup.h"

#include "editor/help/MixedScriptText.h"
#include "editor/look/EmbeddedTypefaces.h"

#include <cmath>

namespace
{
constexpr float designUnit = 0.0009276438f; // 1 / 1078, the design width

int units (int editorWidth, float n)
{
    return juce::roundToInt (n * (float) editorWidth * designUnit);
}

// Steps of 1/6 land a hair below 1 in float; snapping keeps the fade at
// exactly six ticks.
float stepTowards (float value, float target, float step)
{
    const float next = target > value ? std::min (target, value + step) : std::max (target, value - step);
    return std::abs (next - target) < 1.0e-4f ? target : next;
}
} // namespace

namespace HelpPopup
{
bool advance (float& alpha, int& dwell, bool helpMode, bool hasText)
{
    if (! helpMode)
    {
        alpha = 0.0f;
        dwell = 0;
        return false;
    }

    bool show = hasText;
    if (! hasText)
        dwell = 0;
    else if (dwell < restTicks)
    {
        ++dwell;
        show = false;
    }

    alpha = stepTowards (alpha, show ? 1.0f : 0.0f, 1.0f / (float) fadeTicks);
    return show;
}

juce::AttributedString makeText (const juce::String& text, int editorWidth, juce::Colour colour)
{
    const float width = (float) editorWidth;
    const auto latin = EmbeddedTypefaces::latinFont (width * 13.0f / 1078.0f);
    const auto japanese = EmbeddedTypefaces::japaneseFont (width * 15.0f / 1078.0f);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);

    const int newline = text.indexOfChar ('\n');
    if (newline < 0)
    {
        MixedScriptText::append (attributed, text, latin, japanese, colour);
        return attributed;
    }
    MixedScriptText::append (attributed, text.substring (0, newline) + "\n\n", latin, japanese, colour);
    MixedScriptText::append (attributed, text.substring (newline + 1), japanese, latin, colour);
    return attributed;
}

juce::Rectangle<int> bounds (const juce::String& text, int editorWidth, int anchorBottom)
{
    const int pad = units (editorWidth, 18.0f);
    const int inner = units (editorWidth, 12.0f);
    const int gap = units (editorWidth, 8.0f);
    const int block = units (editorWidth, 300.0f);

    juce::TextLayout layout;
    layout.createLayout (makeText (text, editorWidth), (float) (block - 2 * inner), 10000000.0f);
    const int textHeight = (int) std::ceil (layout.getHeight());

    const int width = block + 2 * pad;
    return { (editorWidth - width) / 2, anchorBottom - pad, width, textHeight + 2 * pad + 2 * gap };
}
} // namespace HelpPopup
