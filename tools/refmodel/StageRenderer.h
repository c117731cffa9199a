#pragma once

#include "OutputTransformer.h"
#include "RefModel.h"
#include "TriodeStage.h"

#include <memory>

namespace refmodel
{
// The designs of the three stages and the conditioning-to-level mapping.
struct StageDesign
{
    static TriodeCircuit tube();
    static TransformerCircuit transformer (Stage pattern);

    // Conditioning 0..1 (clamped) to the stage's gain in dB: tube -22..+22,
    // transformer -24..+24, 0.5 = 0 dB.
    static double gainDb (Stage stage, double conditioning);

    // Grid swing of a full-scale input at 0 dB drive.
    static constexpr double tubeFullScaleVolts = 0.5;
    // The frequency whose flux level the transformer's static curve shows.
    static constexpr double transformerCurveHz = 1000.0;
    // Level and frequency at which every stage's gain is normalised to 1.
    static constexpr double normalisationLevel = 0.12589254117941673; // -18 dBFS
    static constexpr double normalisationHz = 1000.0;
    // Inputs beyond this (+24 dBFS) are clamped; non-finite inputs count as 0.
    static constexpr double inputLimit = 16.0;
};

// One stage at one conditioning and rate, with its input level and output
// normalisation applied: the object behind render().
class StageRenderer
{
public:
    StageRenderer (Stage stage, double conditioning, double sampleRate);

    void reset();
    double processSample (double x);

    double outputNorm() const { return norm; }
    double inputGain() const { return gain; }
    const TriodeStage* triode() const { return tubeStage.get(); }
    const OutputTransformer* transformer() const { return transStage.get(); }

    // Raw (unnormalised) output of one sample of the inner stage.
    double processRaw (double x);

private:
    double measureGain (double sampleRate);

    Stage stage;
    double gain = 1.0;
    double norm = 1.0;
    std::unique_ptr<TriodeStage> tubeStage;
    std::unique_ptr<OutputTransformer> transStage;
};

// Raw memoryless transfer of a stage at a conditioning (unnormalised).
double rawStaticTransfer (Stage stage, double conditioning, double x);
} // namespace refmodel
