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

juce::Font japaneseFontMatching (float latinHeight)
{
    const auto latin = latinFont (latinHeight);
    const auto japaneseAtSameHeight = japaneseFont (latinHeight);
    if (latinHeight <= 0.0f)
        return japaneseAtSameHeight;
    // Points per unit of height is each typeface's em over its ascent + descent.
    const auto latinEm = latin.getHeightInPoints() / latin.getHeight();
    const auto japaneseEm = japaneseAtSameHeight.getHeightInPoints() / japaneseAtSameHeight.getHeight();
    return japaneseAtSameHeight.withHeight (latinHeight * latinEm / japaneseEm);
}
} // namespace EmbeddedTypefaces
