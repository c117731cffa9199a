// Entries of a stored state that are not "PARAM" elements but carry a
// parameter's "id" (a damaged or hand-edited project or preset). The
// framework's parameter tree binds each parameter to the first child with a
// matching "id" property, whatever its tag, so such an entry sets the
// parameter as it stands: it must be held to the same rules as a "PARAM"
// entry, or a state could put a value that is not a number into a parameter
// the chain reads on the audio thread. Found by the host-state fuzz target.

#include <gtest/gtest.h>

#include "tests/unit/StateTestSupport.h"

namespace
{
// The state a fresh instance saves, with the tube stage on and its
// "tubeDrive" entry under another tag, holding `value`.
std::unique_ptr<juce::XmlElement> stateWithForeignEntry (TessivarProcessor& processor, const char* value)
{
    auto xml = statetest::xmlFromBlock (statetest::saveState (processor));
    statetest::paramChild (*xml, "tubeBypass")->setAttribute ("value", 0.0);
    auto* entry = statetest::paramChild (*xml, "tubeDrive");
    entry->setTagName ("Entry");
    entry->setAttribute ("value", value);
    return xml;
}

void expectEveryParameterFiniteAndInRange (TessivarProcessor& processor, const char* what)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const float value = processor.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
            << what << ": " << ranged->paramID << " holds " << value;
    }
}
} // namespace

// The framework applies any child whose "id" names a parameter, whatever its
// tag: <Entry id="tubeDrive" value="nan"/> in a host state or a preset must
// not set tubeDrive to NaN.
TEST (ForeignStateEntries, EntryUnderAnotherTagCannotPutAnUnreadableValueIntoAParameter)
{
    statetest::ScopedTemporaryHome home;
    for (const char* value : { "nan", "inf", "-1e30", "1e30", "abc" })
    {
        SCOPED_TRACE (value);
        TessivarProcessor processor;
        const auto xml = stateWithForeignEntry (processor, value);

        statetest::restoreState (processor, statetest::blockFromXml (*xml));
        expectEveryParameterFiniteAndInRange (processor, "host state");

        // And what the host hears.
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        bool finite = true;
        for (int block = 0; block < 20; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 512; ++k)
                    audio.setSample (c, k, 0.3f * std::sin (0.05f * (float) k));
            processor.processBlock (audio, midi);
            for (int k = 0; k < 512; ++k)
                finite = finite && std::isfinite (audio.getSample (0, k));
        }
        EXPECT_TRUE (finite) << "the output is not finite";

        TessivarProcessor loading;
        const auto preset = home.home().getChildFile ("foreign.qfpd");
        ASSERT_TRUE (xml->writeTo (preset));
        loading.loadPresetFile (preset);
        expectEveryParameterFiniteAndInRange (loading, "preset file");
    }
}
