#pragma once

// Values of the "modelMode" choice. The numbers are what the host automates
// and what presets store, so they never change order.
enum class ModelMode : int
{
    Standard = 0,      // static transfer curves
    Hybrid = 1,        // FiLM convolution, 10 layers x 16 channels
    Professional = 2,  // LSTM, 32 units
    ProfessionalPlus = 3, // LSTM, 64 units
    Extreme = 4,       // LSTM, 96 units
    HybridPlus = 5,    // FiLM convolution, 20 layers x 24 channels
    HybridMinus = 6    // FiLM convolution, 10 layers x 8 channels
};

inline constexpr int numModelModes = 7;
