#pragma once

#include <vector>

// One value of a built-in preset, in the parameter's plain units (0 or 1 for
// a switch).
struct PresetValue
{
    const char* parameterID;
    float value;
};

struct FactoryPreset
{
    const char* name;
    std::vector<PresetValue> values;
};

// The thirteen built-in presets, in menu order. Applying one sets every
// parameter to its default first, so each lists only what differs.
std::vector<FactoryPreset> getFactoryPresets();

// The values of the factory preset file "Vocal/Vocal Chain.qfpd" beyond the
// defaults.
const std::vector<PresetValue>& vocalChainFileValues();
