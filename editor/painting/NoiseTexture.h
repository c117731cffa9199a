#pragma once

#include <juce_graphics/juce_graphics.h>

// The background's grain: a 256 x 256 tile of grey dots at alpha 6, from a
// 48-bit linear congruential generator seeded with 42, so the grain is the
// same in every window and every session.
juce::Image createNoiseTexture();
