#include "processor/LinkCoupling.h"
#include "processor/TessivarProcessor.h"

#include <functional>
#include <optional>
#include <thread>

namespace
{
struct LinkedSection
{
    const char* linkId;
    const char* bypassId;
};

// The sections that "bypassLinked" switches together, in the order every rule
// visits them. Hysteresis has Link and Bypass parameters too but is left out
// of the group on purpose.
constexpr LinkedSection linkedSections[] = {
    { "tubeLink", "tubeBypass" },           { "transLink", "transBypass" },
    { "expansionLink", "expansionBypass" }, { "clipLink", "clipBypass" },
    { "filterLink", "hpfBypass" },          { "lpfLink", "lpfBypass" },
    { "lowShelfLink", "lowShelfBypass" },   { "highShelfLink", "highShelfBypass" },
};

// Hosts may deliver automation inside the audio callback, so these rules can
// run on the audio thread: every id stays a StringRef or a literal, and the
// tree's lookups by StringRef search its map without building a String.
bool parameterIsOn (juce::AudioProcessorValueTreeState& tree, juce::StringRef id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr && raw->load() > 0.5f;
}

// What this thread is writing to the watched parameters, while it writes.
// The framework reports a change with the value the parameter holds when its
// notification runs: another thread's change that lands between a write and
// its notification is reported on the writing thread as if it were its own,
// and its own notification never comes. A bulk replacement counts only its
// own values as acted on, so such a change keeps its rule.
struct OwnWrite
{
    const char* id = nullptr;   // a rule's switch
    float value = 0.0f;
    const std::vector<float>* replacement = nullptr;   // by watch, while the tree is replaced
};
thread_local OwnWrite ownWrite;

// By a StringRef: the rules look watches up on the audio thread, where no
// String may be built.
TessivarProcessor::LinkWatch* watchOf (TessivarProcessor& processor, juce::StringRef parameterID)
{
    for (auto& watch : processor.linkWatches)
        if (parameterID == juce::StringRef (watch.id))
            return &watch;
    return nullptr;
}

// A watched value whose rule has run on it, with no change marked since.
bool settled (const TessivarProcessor::LinkWatch& watch, float value)
{
    return value == watch.actedOn.load() && ! watch.changedMeanwhile.load();
}

// A rule's write. The framework drops the notification of a write that finds
// the parameter already holding the value it reads back: another thread's
// write that lands just after this one (a host releasing the section the
// rule bypasses) can leave the value it had, and neither write is reported.
// That other write's rule is then due all the same.
void setSwitch (TessivarProcessor& processor, const char* id, bool on)
{
    if (auto* parameter = processor.apvts.getParameter (id))
    {
        const auto before = ownWrite;
        ownWrite.id = id;
        ownWrite.value = on ? 1.0f : 0.0f;
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        ownWrite = before;
        if (auto* watch = watchOf (processor, id); watch != nullptr && watch->raw->load() != (on ? 1.0f : 0.0f))
            watch->changedMeanwhile.store (true);
    }
}

// The section a Link or Bypass parameter belongs to. The two filters are named
// apart ("filterLink" drives "hpfBypass"), so the table is the only map; a Link
// outside the group (hysteresis) has no section and moves nothing.
const LinkedSection* sectionForLink (juce::StringRef linkId)
{
    for (const auto& section : linkedSections)
        if (linkId == juce::StringRef (section.linkId))
            return &section;
    return nullptr;
}

const LinkedSection* sectionForBypass (juce::StringRef bypassId)
{
    for (const auto& section : linkedSections)
        if (bypassId == juce::StringRef (section.bypassId))
            return &section;
    return nullptr;
}

// The rules for one changed parameter, acting on `newValue`. The id is a
// StringRef: the rules of changes left by other threads are run by their
// watch's literal, which must not become a String on the audio thread.
void runLinkRule (TessivarProcessor& processor, juce::StringRef parameterID, float newValue)
{
    auto& apvts = processor.apvts;
    if (parameterID == juce::StringRef ("bypassLinked"))
    {
        // The group follows the switch both ways; unlinked sections keep their state.
        const bool groupBypassed = newValue > 0.5f;
        for (const auto& section : linkedSections)
            if (parameterIsOn (apvts, section.linkId))
                setSwitch (processor, section.bypassId, groupBypassed);
        return;
    }

    if (! parameterIsOn (apvts, "bypassLinked"))
        return;

    if (const auto* section = sectionForLink (parameterID))
    {
        // Joining a bypassed group bypasses the section; leaving it changes nothing.
        if (newValue > 0.5f)
            setSwitch (processor, section->bypassId, true);
        return;
    }

    // While the group is bypassed a linked section cannot be switched on by itself.
    if (const auto* section = sectionForBypass (parameterID))
        if (parameterIsOn (apvts, section->linkId) && newValue < 0.5f)
            setSwitch (processor, section->bypassId, true);
}

// With the group bypassed, every linked section bypassed: the end of each
// bulk replacement, whose own changes ran no rule.
void applyGroupBypass (TessivarProcessor& processor)
{
    auto& apvts = processor.apvts;
    if (! parameterIsOn (apvts, "bypassLinked"))
        return;

    for (const auto& section : linkedSections)
        if (parameterIsOn (apvts, section.linkId))
            setSwitch (processor, section.bypassId, true);
}
} // namespace

namespace
{
// The rule of a watched parameter, acting on the value it holds now (a
// change from another thread may have replaced the notified one, and its own
// notification may come before this one): the last rule to run always acts
// on the last value.
void actOn (TessivarProcessor& processor, TessivarProcessor::LinkWatch& watch)
{
    const float value = watch.raw->load();
    watch.actedOn.store (value);
    runLinkRule (processor, watch.id, value);
}

bool everyLinkChangeActedOn (const TessivarProcessor& processor)
{
    for (const auto& watch : processor.linkWatches)
        if (! settled (watch, watch.raw->load()))
            return false;
    return true;
}

// Called where no rule can be running on another thread (with the turn, or
// under a suppression that waited for them): when every watched value read
// has been acted on, this is a moment between rules.
void publishIfWhole (TessivarProcessor& processor)
{
    decltype (processor.wholeLinkValues)::Values values {};
    for (size_t i = 0; i < processor.linkWatches.size(); ++i)
    {
        const auto& watch = processor.linkWatches[i];
        values[i] = watch.raw->load();
        if (! settled (watch, values[i]))
            return;
    }
    processor.wholeLinkValues.publish (values);
}

// Whether the rule of a watched parameter is still to run: its value moved
// from the one acted on, or it changed during a bulk replacement (this
// takes that mark).
bool ruleDue (TessivarProcessor::LinkWatch& watch)
{
    const bool changedMeanwhile = watch.changedMeanwhile.exchange (false);
    return changedMeanwhile || watch.raw->load() != watch.actedOn.load();
}

// With the turn taken: `first` (when given), then the rules of every change
// not acted on, which includes those of the threads that found the turn
// taken meanwhile. Once the turn is given back, a change whose thread found
// it taken just before is seen here, and its rule runs in another turn
// unless a thread took the turn meanwhile, which then runs it. A bulk
// replacement that begins stops the turn between two rules: its catch-up
// runs the rest.
void runRulesInTurns (TessivarProcessor& processor, TessivarProcessor::LinkWatch* first)
{
    for (;;)
    {
        if (first != nullptr)
        {
            first->changedMeanwhile.store (false);
            actOn (processor, *first);
        }
        first = nullptr;
        for (bool acted = true; acted && processor.suppressLinkLogic.load() == 0;)
        {
            acted = false;
            for (auto& watch : processor.linkWatches)
                if (processor.suppressLinkLogic.load() == 0 && ruleDue (watch))
                {
                    actOn (processor, watch);
                    acted = true;
                }
        }
        if (processor.suppressLinkLogic.load() == 0)
            publishIfWhole (processor);
        processor.linkRules.endTurn();

        if (processor.suppressLinkLogic.load() > 0 || everyLinkChangeActedOn (processor)
            || ! processor.linkRules.tryTakeTurn())
            return;
    }
}
} // namespace

void TessivarProcessor::parameterChanged (const juce::String& parameterID, float)
{
    const LinkRuleActivity::Scope ruleRunning (linkRules);

    // While a bulk replacement runs, the rules rest. Its own changes count as
    // acted on (its catch-up covers them). A change from another thread
    // meanwhile (a host automating the group during a restore) is left
    // unacted on: dropping it would lose, say, the release of every linked
    // section when the group switched off, and leave a group that no rule
    // could have made. The replacement runs its rule before it ends, as if
    // the change had come just after it.
    const bool suppressed = suppressLinkLogic.load() > 0;
    // Only the watched parameters have this listener.
    auto* watch = watchOf (*this, parameterID);
    if (watch == nullptr)
        return;
    // The rule then runs even if the value comes back to the one acted on
    // before the replacement ends: a group switched on and off must still
    // release its sections.
    if (suppressed && ! ScopedLinkSuppression::heldOnThisThread())
    {
        watch->changedMeanwhile.store (true);
        return;
    }
    if (suppressed)
    {
        const float value = watch->raw->load();
        bool own = true;
        if (ownWrite.id != nullptr && parameterID == ownWrite.id)
            own = value == ownWrite.value;
        else if (ownWrite.replacement != nullptr)
            own = value == (*ownWrite.replacement)[(size_t) (watch - linkWatches.data())];
        if (own)
            watch->actedOn.store (value);
        else
            watch->changedMeanwhile.store (true);
        return;
    }

    // A rule's own changes notify again on the thread that has the turn:
    // their rules run at once, inside it.
    if (linkRules.turnIsHere())
    {
        actOn (*this, *watch);
        return;
    }
    // Marked before the turn is tried: the thread with the turn looks for
    // marks after it lets go. Without the mark, a change undone before that
    // thread looked (the group switched off and on again) would be lost,
    // while a rule it ran meanwhile saw the group off: a section released
    // alone would stay so in a bypassed group.
    watch->changedMeanwhile.store (true);
    if (linkRules.tryTakeTurn())
        runRulesInTurns (*this, watch);
}

namespace
{
// The rules of every watched value not acted on or changed by another thread
// meanwhile, and of every one that is not what the replacement wrote (`written`, when known): a change from
// another thread can also land between the replacement's write and its
// notification, which then reports it on the replacement's thread as its
// own. Runs while this thread still holds the suppression, so that no rule
// of another thread runs between these (two rules on two threads, one
// bypassing the group and one releasing it, would leave it half of each);
// theirs wait as values not acted on.
void catchUp (TessivarProcessor& processor, const std::vector<float>* written)
{
    const LinkRuleActivity::Scope ruleRunning (processor.linkRules);
    for (size_t i = 0; i < processor.linkWatches.size(); ++i)
    {
        auto& watch = processor.linkWatches[i];
        const bool due = ruleDue (watch);
        const float value = watch.raw->load();
        if (due || (written != nullptr && value != (*written)[i]))
        {
            watch.actedOn.store (value);
            runLinkRule (processor, watch.id, value);
        }
    }
    applyGroupBypass (processor);
    publishIfWhole (processor);
}

void replaceInBulk (TessivarProcessor& processor, const std::function<void()>& replace,
                    const std::vector<float>* written)
{
    // A change on another thread that met the suppression after the
    // catch-up's look, or just before the suppression ended, is seen after
    // it: the count fell after that change's value was stored. Its rule then
    // runs in another round, under the suppression again. Bounded: against a
    // host that never pauses its automation the last catch-up runs live.
    for (int round = 0; round < 16; ++round)
    {
        {
            const ScopedLinkSuppression suppression (processor.suppressLinkLogic, processor.linkRules);
            if (round == 0)
            {
                const auto before = ownWrite;
                ownWrite.replacement = written;
                replace();
                ownWrite = before;
            }
            catchUp (processor, round == 0 ? written : nullptr);
        }
        if (everyLinkChangeActedOn (processor))
            return;
    }
    // Against a host that never pauses its automation: the changes left are
    // acted on live, in turn with the rules of every other thread.
    // (A replacement made from inside a rule on this thread leaves them to
    // that rule's turn.)
    if (processor.suppressLinkLogic.load() == 0 && ! processor.linkRules.turnIsHere()
        && processor.linkRules.tryTakeTurn())
    {
        const LinkRuleActivity::Scope ruleRunning (processor.linkRules);
        runRulesInTurns (processor, nullptr);
    }
}
} // namespace

void replaceParametersInBulk (TessivarProcessor& processor, const std::function<void()>& replace)
{
    replaceInBulk (processor, replace, nullptr);
}

void replaceParametersInBulk (TessivarProcessor& processor, const juce::ValueTree& newState)
{
    // What the framework will write for each watched parameter: the entry's
    // value as the parameter holds it (clamped, snapped), or the value it
    // has now when the state has no entry for it.
    static const juce::Identifier idKey ("id"), valueKey ("value");
    std::vector<float> written;
    for (const auto& watch : processor.linkWatches)
    {
        float value = watch.raw->load();
        if (const auto entry = newState.getChildWithProperty (idKey, juce::String (watch.id));
            entry.isValid() && entry.hasProperty (valueKey))
            if (auto* parameter = processor.apvts.getParameter (watch.id))
                value = parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) entry.getProperty (valueKey)));
        written.push_back (value);
    }
    replaceInBulk (processor, [&] { processor.apvts.replaceState (newState); }, &written);
}

void applyBypassLinksTo (juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");
    const auto entryFor = [&state] (const char* id)
    {
        for (auto child : state)
            if (child.getProperty (idKey).toString() == id)
                return child;
        return juce::ValueTree();
    };
    const auto isOnIn = [] (const juce::ValueTree& entry) { return (double) entry.getProperty (valueKey) > 0.5; };

    if (! isOnIn (entryFor ("bypassLinked")))
        return;
    for (const auto& section : linkedSections)
        if (isOnIn (entryFor (section.linkId)))
            if (auto bypass = entryFor (section.bypassId); bypass.isValid() && ! isOnIn (bypass))
                bypass.setProperty (valueKey, 1.0, nullptr);
}

bool TessivarProcessor::readValuesBetweenLinkRules (const std::vector<std::atomic<float>*>& raws,
                                                     std::vector<float>& values)
{
    values.resize (raws.size());
    // A rule running on this thread (a host asking from inside a change
    // notification) cannot end while this waits; a rule that never lets a
    // reader through must not hang the host either: after a second the
    // values are taken as they are.
    const bool rulesRunningHere = LinkRuleActivity::runningHere();
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 1000;
    std::optional<LinkRuleActivity::ReaderWaiting> waiting;
    for (int attempt = 0;; ++attempt)
    {
        // Rules back to back leave no moment between them: after a few
        // tries the threads running them pause after each for this read.
        if (attempt == 8 && ! rulesRunningHere)
            waiting.emplace (linkRules);

        const auto rulesBefore = linkRules.startedSoFar();
        const bool quiet = ! linkRules.runningElsewhere();
        for (size_t i = 0; i < raws.size(); ++i)
            values[i] = raws[i]->load();
        if (rulesRunningHere)
            return false;

        bool everyChangeActedOn = true;
        for (const auto& watch : linkWatches)
            for (size_t i = 0; i < raws.size(); ++i)
                if (raws[i] == watch.raw && ! settled (watch, values[i]))
                    everyChangeActedOn = false;
        if (quiet && everyChangeActedOn && linkRules.startedSoFar() == rulesBefore)
            return true;

        if (juce::Time::getMillisecondCounter() > giveUpAt)
        {
            // A rule on another thread stayed half applied all this time
            // (its thread descheduled, or waiting for this one): its values
            // would save a state no rule makes. The watched values are
            // taken from the last moment between rules instead.
            decltype (wholeLinkValues)::Values whole {};
            if (wholeLinkValues.read (whole))
                for (size_t w = 0; w < linkWatches.size(); ++w)
                    for (size_t i = 0; i < raws.size(); ++i)
                        if (raws[i] == linkWatches[w].raw)
                            values[i] = whole[w];
            return false;
        }
        std::this_thread::yield();
    }
}
