#include "editor/look/EmbeddedTypefaces.h"

#include <BinaryData.h>
#include <juce_events/juce_events.h>

namespace
{
juce::Typeface::Ptr typefaceFromResource (const char* resourceName)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    return nullptr;
}

juce::Font fontOf (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height);
    return juce::Font (typeface).withHeight (height);
}

// Made on first use (the first typeface costs a scan of the system fonts) and
// shared by every editor of the process. Released with JUCE's own shutdown,
// not by a static destructor that could run after the font engine is gone.
class TypefaceStore : public juce::DeletedAtShutdown
{
public:
    TypefaceStore()
        : latin (typefaceFromResource ("PlayRegular_ttf")),
          japanese (typefaceFromResource ("IBMPlexSansJPRegular_ttf"))
    {
    }

    ~TypefaceStore() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr latin;
    const juce::Typeface::Ptr japanese;

    JUCE_DECLARE_SINGLETON (TypefaceStore, false)
};

JUCE_IMPLEMENT_SINGLETON (TypefaceStore)
} // namespace

namespace EmbeddedTypefaces
{
juce::Typeface::Ptr latin() { return TypefaceStore::getInstance()->latin; }
juce::Typeface::Ptr japanese() { return TypefaceStore::getInstance()->japanese; }

juce::Font latinFont (float height) { return fontOf (latin(), height); }
juce::Font japaneseFont (float height) { return fontOf (japanese(), height); }

float japaneseHeightFactor (const juce::Typeface::Ptr& latinTypeface, const juce::Typeface::Ptr& japaneseTypeface)
{
    if (latinTypeface == nullptr || japaneseTypeface == nullptr)
        return 1.0f;
    // Points per unit of height is the em's share of ascent + descent.
    constexpr float probeHeight = 100.0f;
    const auto latinEm = juce::Font (latinTypeface).withHeight (probeHeight).getHeightInPoints();
    const auto japaneseEm = juce::Font (japaneseTypeface).withHeight (probeHeight).getHeightInPoints();
    return japaneseEm > 0.0f ? latinEm / japaneseEm : 1.0f;
}

juce::Font japaneseFontMatching (float latinHeight)
{
    return japaneseFont (latinHeight * japaneseHeightFactor (latin(), japanese()));
}
} // namespace EmbeddedTypefaces
