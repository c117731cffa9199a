// Everything a host and a user may do at once to one instance: the audio
// thread processes while another thread automates parameters, a third saves
// and restores the host state, and the message thread loads presets, switches
// the compare slots and reads the meters. Built with -DTESSIVAR_TSAN=ON this
// is the test that ThreadSanitizer watches (tools/scripts/run-sanitizer-tests.sh);
// in any build it checks that no call order breaks the audio or the state.
//
// TESSIVAR_CONCURRENCY_SECONDS sets the run time (default 1.5 s).

#include <gtest/gtest.h>

#include "tests/unit/StateTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace
{
double runSeconds()
{
    const char* text = std::getenv ("TESSIVAR_CONCURRENCY_SECONDS");
    const double seconds = text != nullptr ? juce::String (text).getDoubleValue() : 0.0;
    return seconds > 0.0 ? seconds : 1.5;
}

// Noise and a low tone, so that every stage of the chain has work.
void fillBlock (juce::AudioBuffer<float>& block, juce::Random& random, int position)
{
    for (int k = 0; k < block.getNumSamples(); ++k)
    {
        const float tone = 0.3f * std::sin (0.0072f * (float) (position + k));
        for (int c = 0; c < block.getNumChannels(); ++c)
            block.setSample (c, k, tone + 0.1f * (2.0f * random.nextFloat() - 1.0f));
    }
}

bool isWholeStateElement (const juce::MemoryBlock& block)
{
    auto xml = statetest::xmlFromBlock (block);
    return xml != nullptr && xml->hasTagName ("Parameters") && xml->getNumChildElements() == 54;
}

// The attributes that differ between two saved states, root and PARAM
// entries, for a failure message: a round trip that fails here does so
// rarely, and the message is all there is to go on.
std::string stateDifference (const juce::MemoryBlock& expected, const juce::MemoryBlock& actual)
{
    const auto a = statetest::xmlFromBlock (expected);
    const auto b = statetest::xmlFromBlock (actual);
    if (a == nullptr || b == nullptr)
        return "a state is unreadable";

    juce::String out;
    const auto compare = [&out] (const juce::XmlElement& x, const juce::XmlElement& y, const juce::String& where)
    {
        for (int i = 0; i < x.getNumAttributes(); ++i)
            if (y.getStringAttribute (x.getAttributeName (i), "(none)") != x.getAttributeValue (i))
                out << where << x.getAttributeName (i) << ": " << x.getAttributeValue (i) << " -> "
                    << y.getStringAttribute (x.getAttributeName (i), "(none)") << "\n";
        for (int i = 0; i < y.getNumAttributes(); ++i)
            if (! x.hasAttribute (y.getAttributeName (i)))
                out << where << y.getAttributeName (i) << ": (none) -> " << y.getAttributeValue (i) << "\n";
    };
    compare (*a, *b, "root ");
    for (auto* param : a->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (auto* other = statetest::paramChild (*b, id))
            compare (*param, *other, "PARAM " + id + " ");
        else
            out << "PARAM " << id << " missing\n";
    }
    return out.isEmpty() ? std::string ("the same attributes, laid out differently") : out.toStdString();
}

class ConcurrentHostCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TessivarProcessor>();
        processor->prepareToPlay (48000.0, 256);

        // Two presets far apart, written by the plug-in itself, and one broken file.
        statetest::setPlain (*processor, "modelMode", 2.0f);
        statetest::setPlain (*processor, "tubeBypass", 0.0f);
        statetest::setPlain (*processor, "oversample", 2.0f);
        processor->onSavePresetChosen (home.home().getChildFile ("first.qfpd"));
        stateA = statetest::saveState (*processor);

        statetest::setPlain (*processor, "modelMode", 6.0f);
        statetest::setPlain (*processor, "bypassLinked", 1.0f);
        statetest::setPlain (*processor, "tubeLink", 1.0f);
        statetest::setPlain (*processor, "oversample", 0.0f);
        statetest::setPlain (*processor, "dryWet", 60.0f);
        processor->onSavePresetChosen (home.home().getChildFile ("second.qfpd"));
        stateB = statetest::saveState (*processor);

        home.home().getChildFile ("broken.qfpd").replaceWithText ("<Parameters><PARAM id=\"tubeDrive\" value=");
        presets = { home.home().getChildFile ("first.qfpd"), home.home().getChildFile ("second.qfpd"),
                    home.home().getChildFile ("broken.qfpd") };
        for (const auto& preset : presets)
            ASSERT_TRUE (preset.existsAsFile()) << preset.getFullPathName();
    }

    // Audio on one thread, automation of every parameter but the gains on a
    // second, host-state saves and restores on a third, and the message
    // thread's work on this one, for runSeconds(); then the checks.
    void runAllAtOnce (bool messageThreadReplacesState)
    {
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 }, badBlocks { 0 }, badSaves { 0 }, saves { 0 }, restores { 0 }, changes { 0 };

        std::thread audio ([&]
        {
            juce::Random random (1);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            for (int position = 0; running.load(); ++blocks)
            {
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 1 + random.nextInt (256));
                fillBlock (block, random, position);
                processor->processBlock (block, midi);
                position += block.getNumSamples();
                for (int c = 0; c < 2; ++c)
                    for (int k = 0; k < block.getNumSamples(); ++k)
                        if (! std::isfinite (block.getSample (c, k)) || std::abs (block.getSample (c, k)) > 15.85f)
                        {
                            ++badBlocks;
                            c = 2; // next block
                            break;
                        }
            }
        });

        std::thread automation ([&]
        {
            // Every parameter but the gain stages, so that +24 dBFS stays a
            // bound the audio must keep.
            std::vector<juce::AudioProcessorParameter*> parameters;
            for (auto* parameter : processor->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    if (! juce::StringArray { "inputTrim", "outputTrim", "unityMode", "compensateGain", "loudnessMatch" }
                              .contains (ranged->paramID))
                        parameters.push_back (parameter);

            juce::Random random (2);
            while (running.load())
            {
                parameters[(size_t) random.nextInt ((int) parameters.size())]->setValueNotifyingHost (random.nextFloat());
                ++changes;
                std::this_thread::yield();
            }
        });

        std::thread hostState ([&]
        {
            juce::Random random (3);
            juce::MemoryBlock garbage (3000);
            garbage.fillWith (0x3c);
            while (running.load())
            {
                const auto saved = statetest::saveState (*processor);
                ++saves;
                if (! isWholeStateElement (saved))
                    ++badSaves;
                const int choice = random.nextInt (4);
                statetest::restoreState (*processor, choice == 0 ? stateA : choice == 1 ? stateB : choice == 2 ? saved : garbage);
                ++restores;
            }
        });

        // This thread plays the message thread: preset loads and compare-slot
        // switches (when asked for), compare-slot copies, meter reads as the
        // editor's timer does them, and the framework's own timers and
        // asynchronous calls.
        juce::Random random (4);
        const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * runSeconds();
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            switch (random.nextInt (4))
            {
                case 0:
                    if (messageThreadReplacesState)
                        processor->loadPresetFile (presets[(size_t) random.nextInt ((int) presets.size())]);
                    break;
                case 1:
                    if (messageThreadReplacesState)
                        processor->selectCompareSlot (random.nextBool());
                    break;
                case 2:
                    random.nextBool() ? processor->copyAToB() : processor->copyBToA();
                    break;
                default:
                    for (int c = 0; c < 2; ++c)
                    {
                        processor->inputRmsLevel[c].load();
                        processor->outputRmsLevel[c].load();
                        processor->outputPeakHold[c].exchange (0.0f);
                        processor->inputPeakHold[c].exchange (0.0f);
                        processor->clipReductionHold[c].exchange (0.0f);
                    }
                    processor->mutesChanged.exchange (false);
                    processor->presetListChanged.exchange (false);
                    break;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        running = false;
        audio.join();
        automation.join();
        hostState.join();

        EXPECT_GT (blocks.load(), 0);
        EXPECT_GT (saves.load(), 0);
        EXPECT_GT (changes.load(), 0);
        EXPECT_EQ (badBlocks.load(), 0) << "blocks with samples that are not finite or above +24 dBFS";
        EXPECT_EQ (badSaves.load(), 0) << "saves that were not a whole state element";

        // Nothing lost: whatever the instance went through, its state still
        // round-trips byte for byte, in itself and into a fresh instance.
        const auto saved = statetest::saveState (*processor);
        ASSERT_TRUE (isWholeStateElement (saved));
        statetest::restoreState (*processor, saved);
        const auto again = statetest::saveState (*processor);
        EXPECT_EQ (again, saved) << stateDifference (saved, again);
        TessivarProcessor fresh;
        statetest::restoreState (fresh, saved);
        const auto intoFresh = statetest::saveState (fresh);
        EXPECT_EQ (intoFresh, saved) << stateDifference (saved, intoFresh);
    }

    statetest::ScopedTemporaryHome home;
    std::unique_ptr<TessivarProcessor> processor;
    juce::MemoryBlock stateA, stateB;
    std::vector<juce::File> presets;
};
} // namespace

TEST_F (ConcurrentHostCalls, AudioAutomationHostStateAndMeterReadsOnFourThreadsAtOnce)
{
    runAllAtOnce (false);
}

// A host-state restore on the host's thread and a preset load or
// compare-slot switch on the message thread both replace the parameter tree
// and read it; ThreadSanitizer showed them racing on the tree until they
// took turns.
TEST_F (ConcurrentHostCalls, PresetLoadsAndCompareSwitchesDuringHostRestoresDoNotRace)
{
    runAllAtOnce (true);
}
