// Placeholders for the host state, preset, compare and update-check methods
// while they are being written; each moves to its own file.
#include "processor/TessivarProcessor.h"

void TessivarProcessor::parameterChanged (const juce::String&, float) {}
void TessivarProcessor::applyBypassLinks() {}
void TessivarProcessor::writeMuteFlags (juce::ValueTree&) {}
void TessivarProcessor::readMuteFlags (const juce::ValueTree&) {}
void TessivarProcessor::getStateInformation (juce::MemoryBlock&) {}
void TessivarProcessor::setStateInformation (const void*, int) {}
bool TessivarProcessor::loadPresetFile (const juce::File&) { return false; }
void TessivarProcessor::showSavePresetDialog() {}
void TessivarProcessor::showLoadPresetDialog() {}
void TessivarProcessor::onSavePresetChosen (const juce::FileChooser&) {}
void TessivarProcessor::onLoadPresetChosen (const juce::FileChooser&) {}
void TessivarProcessor::loadUserDefault() {}
void TessivarProcessor::saveUserDefault() {}
void TessivarProcessor::installFactoryPresetFiles() {}
void TessivarProcessor::applyFactoryPreset (const std::vector<std::pair<juce::String, float>>&) {}
void TessivarProcessor::copyAToB() {}
void TessivarProcessor::copyBToA() {}
void TessivarProcessor::selectCompareSlot (bool) {}
void TessivarProcessor::startUpdateCheckThread() {}
