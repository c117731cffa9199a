#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Two needle dials side by side, input on the left and output on the right,
// one needle per channel. Only the top of each dial shows: the pivots sit
// below the component. The faces are drawn once into an image at the
// display's pixel density; a paint blits it and strokes eight needle paths.
class RmsMeter : public juce::Component
{
public:
    RmsMeter();
    ~RmsMeter() override;

    // Linear RMS levels; each needle reaches its new level over two paints.
    void setLevels (float inputLeft, float inputRight, float outputLeft, float outputRight);

    // Gap between the dials in component units; a negative gap means 16 units
    // of the dial scale. Changes under half a pixel are ignored.
    void setMeterGap (float newGap);

    void paint (juce::Graphics&) override;
    void resized() override;

    float getMeterGap() const noexcept { return gap; }
    bool facesNeedRedraw() const noexcept { return facesDirty; }
    float getDisplayScale() const noexcept { return displayScale; }
    const juce::Image& getCachedFaces() const noexcept { return cachedFaces; }
    float getNeedleLevel (int index) const noexcept { return levels[static_cast<size_t> (juce::jlimit (0, 3, index))].getCurrentValue(); }

private:
    void drawFace (juce::Graphics&, juce::Rectangle<float> area, const juce::String& caption, float unit);
    void drawNeedle (juce::Graphics&, juce::Rectangle<float> area, float level, float unit);

    // Input left, input right, output left, output right.
    std::array<juce::SmoothedValue<float>, 4> levels;
    float gap = -1.0f;
    juce::Image cachedFaces;
    bool facesDirty = true;
    float displayScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RmsMeter)
};
