// The drop shadow: where its ink lands for a given offset, blur and spread.

#include "editor/look/PathShadow.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::Path square (float x, float y, float side)
{
    juce::Path p;
    p.addRectangle (x, y, side, side);
    return p;
}

int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

TEST (PathShadow, KeepsItsParameters)
{
    const PathShadow shadow (juce::Colours::black, 4, { 0, 8 }, 2);
    EXPECT_EQ (shadow.getColour(), juce::Colours::black);
    EXPECT_EQ (shadow.getBlurRadius(), 4);
    EXPECT_EQ (shadow.getOffset(), juce::Point<int> (0, 8));
    EXPECT_EQ (shadow.getSpread(), 2);
}

TEST (PathShadow, LandsAtItsOffsetAndFadesOverTheBlurRadius)
{
    const PathShadow shadow (juce::Colours::black, 4, { 0, 8 }, 0);
    const auto image = shadow.renderToImage (square (20, 20, 20), 64, 64);

    // Inside the offset square the shadow is at full strength; above the shape
    // (against the offset) there is none.
    EXPECT_GT (alphaAt (image, 30, 38), 240);
    EXPECT_EQ (alphaAt (image, 30, 18), 0);
    EXPECT_LT (alphaAt (image, 30, 24), alphaAt (image, 30, 34));
    EXPECT_EQ (alphaAt (image, 30, 5), 0);

    // The edge is soft: partial alpha just outside the offset square's bottom.
    const auto edge = alphaAt (image, 30, 49);
    EXPECT_GT (edge, 0);
    EXPECT_LT (edge, 200);
    EXPECT_EQ (alphaAt (image, 30, 60), 0);
}

TEST (PathShadow, ZeroBlurIsTheOffsetSilhouetteAndSpreadGrowsIt)
{
    const PathShadow sharp (juce::Colours::black, 0, { 5, 0 }, 0);
    const auto hard = sharp.renderToImage (square (10, 10, 10), 40, 40);
    EXPECT_EQ (alphaAt (hard, 16, 15), 255);
    EXPECT_EQ (alphaAt (hard, 24, 15), 255);
    EXPECT_EQ (alphaAt (hard, 13, 15), 0);
    EXPECT_EQ (alphaAt (hard, 26, 15), 0);

    const PathShadow spread (juce::Colours::black, 0, { 5, 0 }, 3);
    const auto grown = spread.renderToImage (square (10, 10, 10), 40, 40);
    EXPECT_EQ (alphaAt (grown, 13, 15), 255);
    EXPECT_EQ (alphaAt (grown, 26, 15), 255);
}

TEST (PathShadow, NothingForAnEmptyPathOrATransparentColour)
{
    const PathShadow invisible (juce::Colours::transparentBlack, 4, { 0, 8 }, 0);
    const PathShadow black (juce::Colours::black, 4, { 0, 8 }, 0);
    const auto area = juce::Rectangle<int> (0, 0, 40, 40);
    EXPECT_EQ (WidgetTestSupport::inkPixels (invisible.renderToImage (square (10, 10, 10), 40, 40), area, juce::Colours::transparentBlack, 0), 0);
    EXPECT_EQ (WidgetTestSupport::inkPixels (black.renderToImage (juce::Path(), 40, 40), area, juce::Colours::transparentBlack, 0), 0);
    // A zero-sized request still gives a usable image.
    EXPECT_TRUE (black.renderToImage (square (0, 0, 1), 0, 0).isValid());
}
} // namespace
