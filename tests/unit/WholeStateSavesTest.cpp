// A saved state is always one the instance was in at some moment, whatever
// other threads are doing meanwhile: link rules half applied or a restore
// half done are never saved. ThreadSanitizer runs these too
// (tools/scripts/run-sanitizer-tests.sh tsan).

#include <gtest/gtest.h>

#include "tests/unit/StateTestSupport.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace statetest;

namespace
{
const char* const groupLinks[] = { "tubeLink", "transLink", "expansionLink", "clipLink",
                                   "filterLink", "lpfLink", "lowShelfLink", "highShelfLink" };
const char* const groupBypasses[] = { "tubeBypass", "transBypass", "expansionBypass", "clipBypass",
                                      "hpfBypass",  "lpfBypass",   "lowShelfBypass",  "highShelfBypass" };

double valueIn (juce::XmlElement& state, const char* id)
{
    auto* entry = paramChild (state, id);
    return entry != nullptr ? entry->getDoubleAttribute ("value", -1.0) : -1.0;
}

// With every section linked, each rule moves all eight bypasses together and
// Bypass Linked on holds them on: in a whole state they agree, and are on
// when the group is.
juce::String groupFault (juce::XmlElement& state)
{
    const bool groupOn = valueIn (state, "bypassLinked") > 0.5;
    const bool firstOn = valueIn (state, groupBypasses[0]) > 0.5;
    for (auto* id : groupBypasses)
    {
        const bool on = valueIn (state, id) > 0.5;
        if (on != firstOn || (groupOn && ! on))
            return juce::String ("Bypass Linked ") + (groupOn ? "on" : "off") + ", " + id + (on ? " on" : " off")
                   + ", " + groupBypasses[0] + (firstOn ? " on" : " off");
    }
    return {};
}

// Saves over and over until `done` says so (at least once), gathering the
// distinct faults that `faultsIn` finds in the saved states.
struct SavedFaults
{
    int saves = 0;
    juce::StringArray faults;

    std::string describe() const
    {
        return "of " + std::to_string (saves) + " saves, states such as:\n" + faults.joinIntoString ("\n").toStdString();
    }
};

template <typename Done, typename FaultsIn>
SavedFaults saveUntil (TessivarProcessor& processor, Done&& done, FaultsIn&& faultsIn)
{
    SavedFaults result;
    do
    {
        if (auto xml = xmlFromBlock (saveState (processor)); xml == nullptr)
            result.faults.addIfNotAlreadyThere ("a save that reads back as no state");
        else
            for (const auto& fault : faultsIn (*xml))
                result.faults.addIfNotAlreadyThere (fault);
        ++result.saves;
    } while (! done());
    return result;
}

juce::StringArray groupFaults (juce::XmlElement& state)
{
    juce::StringArray faults;
    if (const auto fault = groupFault (state); fault.isNotEmpty())
        faults.add (fault);
    return faults;
}

void linkEverySection (TessivarProcessor& processor, bool bypassed)
{
    for (auto* id : groupLinks)
        setPlain (processor, id, 1.0f);
    setPlain (processor, "bypassLinked", bypassed ? 1.0f : 0.0f);
    for (auto* id : groupBypasses)
        setPlain (processor, id, bypassed ? 1.0f : 0.0f);
}

// Switches the group on and off from another thread, and while it is on
// tries to release single sections (which the rules bypass again at once).
class GroupAutomation
{
public:
    explicit GroupAutomation (TessivarProcessor& p, int toggles)
        : thread ([this, &p, toggles]
                  {
                      juce::Random random (7);
                      auto* group = p.apvts.getParameter ("bypassLinked");
                      for (int i = 0; i < toggles; ++i)
                      {
                          group->setValueNotifyingHost ((i & 1) != 0 ? 0.0f : 1.0f);
                          if ((i & 1) == 0)
                              p.apvts.getParameter (groupBypasses[random.nextInt (8)])->setValueNotifyingHost (0.0f);
                      }
                      running = false;
                  })
    {
    }

    ~GroupAutomation() { thread.join(); }

    std::atomic<bool> running { true };

private:
    std::thread thread;
};
} // namespace

TEST (WholeStateSaves, SavesDuringLinkAutomationOnAnotherThreadSeeNoRuleHalfApplied)
{
    TessivarProcessor processor;
    linkEverySection (processor, false);

    SavedFaults saved;
    {
        GroupAutomation automation (processor, 4000);
        saved = saveUntil (processor, [&] { return ! automation.running.load(); }, groupFaults);
    }
    EXPECT_TRUE (saved.faults.isEmpty()) << saved.describe();

    // The live state itself is whole once the automation has stopped.
    auto last = xmlFromBlock (saveState (processor));
    EXPECT_TRUE (groupFault (*last).isEmpty()) << groupFault (*last);
}

// Two threads automating the links take turns at the rules: one that finds
// the turn taken leaves its change to the other, which must not lose a
// change undone before it looked (the group switched off and on again while
// it ran the rule of a section released meanwhile).
TEST (WholeStateSaves, SavesDuringLinkAutomationOnAnotherThreadAndOnAThirdSeeNoRuleHalfApplied)
{
    TessivarProcessor processor;
    linkEverySection (processor, false);

    SavedFaults saved;
    {
        GroupAutomation automation (processor, 6000);
        std::thread releasing ([&]
                               {
                                   juce::Random random (11);
                                   while (automation.running.load())
                                       setPlain (processor, groupBypasses[random.nextInt (8)], 0.0f);
                               });
        saved = saveUntil (processor, [&] { return ! automation.running.load(); }, groupFaults);
        releasing.join();
    }
    EXPECT_TRUE (saved.faults.isEmpty()) << saved.describe();
    auto last = xmlFromBlock (saveState (processor));
    EXPECT_TRUE (groupFault (*last).isEmpty()) << groupFault (*last);
}

// A thread can stop in the middle of a rule for longer than a save may wait
// (descheduled on a loaded machine, or held up by the host): here it is held
// halfway through releasing the group, some sections released, the rest not.
TEST (WholeStateSaves, ASaveWhileALinkRuleIsHeldHalfwayOnAnotherThreadIsWhole)
{
    TessivarProcessor processor;
    linkEverySection (processor, true);

    // Holds the thread that releases the clipper until the save is done.
    struct HoldOnRelease : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<bool> held { false }, letGo { false };
        void parameterChanged (const juce::String&, float value) override
        {
            if (value > 0.5f)
                return;
            held = true;
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (! letGo.load() && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::yield();
        }
    } hold;
    processor.apvts.addParameterListener ("clipBypass", &hold);

    std::thread automation ([&] { setPlain (processor, "bypassLinked", 0.0f); });
    while (! hold.held.load())
        std::this_thread::yield();
    auto xml = xmlFromBlock (saveState (processor));
    hold.letGo = true;
    automation.join();
    processor.apvts.removeParameterListener ("clipBypass", &hold);

    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (groupFault (*xml).isEmpty()) << groupFault (*xml);
    // Once the rule has ended, the group is released whole.
    auto last = xmlFromBlock (saveState (processor));
    EXPECT_EQ (valueIn (*last, "bypassLinked"), 0.0);
    EXPECT_TRUE (groupFault (*last).isEmpty()) << groupFault (*last);
}

TEST (WholeStateSaves, SavesDuringRestoresAndLinkAutomationOnAnotherThreadSeeOneWholeState)
{
    // Two states that differ in a parameter and a setting together, each with
    // the whole group linked.
    TessivarProcessor source;
    linkEverySection (source, false);
    setPlain (source, "tubeDrive", 20.0f);
    source.editorScale = 80;
    const auto first = saveState (source);
    linkEverySection (source, true);
    setPlain (source, "tubeDrive", 90.0f);
    source.editorScale = 140;
    const auto second = saveState (source);

    TessivarProcessor processor;
    restoreState (processor, first);

    SavedFaults saved;
    {
        GroupAutomation automation (processor, 3000);
        std::atomic<bool> restoring { true };
        std::thread hostThread ([&]
                                {
                                    for (int i = 0; automation.running.load() || i < 100; ++i)
                                        restoreState (processor, (i & 1) != 0 ? first : second);
                                    restoring = false;
                                });
        saved = saveUntil (processor, [&] { return ! restoring.load(); },
                           [] (juce::XmlElement& xml)
                           {
                               auto faults = groupFaults (xml);
                               const auto drive = valueIn (xml, "tubeDrive");
                               const auto scale = xml.getIntAttribute ("editorScale");
                               if (! ((std::abs (drive - 20.0) < 1.0e-3 && scale == 80)
                                      || (std::abs (drive - 90.0) < 1.0e-3 && scale == 140)))
                                   faults.add ("Tube Drive " + juce::String (drive) + " with editor scale "
                                               + juce::String (scale));
                               return faults;
                           });
        hostThread.join();
    }
    EXPECT_TRUE (saved.faults.isEmpty()) << saved.describe();
}
