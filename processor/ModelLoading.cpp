#include "processor/TessivarProcessor.h"

void TessivarProcessor::loadEmbeddedModels()
{
}

bool TessivarProcessor::tubeStageAvailable() const
{
    return false;
}

bool TessivarProcessor::transStageAvailable() const
{
    return false;
}

void TessivarProcessor::prepareModels (int)
{
}

void TessivarProcessor::resetModelStates()
{
}
