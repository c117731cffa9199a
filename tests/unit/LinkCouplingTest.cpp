#include "processor/LinkCoupling.h"
#include "tests/unit/StateTestSupport.h"

#include <thread>

using namespace statetest;

namespace
{
struct Edit
{
    const char* id;
    float value;
};

struct CouplingScenario
{
    const char* name;
    std::vector<Edit> edits; // host edits, applied in order with the live rules on
    std::vector<Edit> expected;
};

// Defaults: tube, low shelf and high shelf bypassed, every other section
// active, every Link and Bypass Linked off.
const CouplingScenario couplingScenarios[] = {
    { "bypass linked on bypasses every linked section, off releases them",
      { { "tubeBypass", 0 }, { "tubeLink", 1 }, { "lpfLink", 1 }, { "bypassLinked", 1 } },
      { { "tubeBypass", 1 }, { "lpfBypass", 1 }, { "transBypass", 0 }, { "hpfBypass", 0 }, { "clipBypass", 0 },
        { "lowShelfBypass", 1 }, { "highShelfBypass", 1 } } },
    { "bypass linked off releases only the linked sections",
      { { "tubeLink", 1 }, { "lpfLink", 1 }, { "bypassLinked", 1 }, { "bypassLinked", 0 } },
      { { "tubeBypass", 0 }, { "lpfBypass", 0 }, { "lowShelfBypass", 1 }, { "highShelfBypass", 1 } } },
    { "every one of the eight sections follows the group",
      { { "tubeLink", 1 }, { "transLink", 1 }, { "expansionLink", 1 }, { "clipLink", 1 }, { "filterLink", 1 },
        { "lpfLink", 1 }, { "lowShelfLink", 1 }, { "highShelfLink", 1 }, { "bypassLinked", 1 } },
      { { "tubeBypass", 1 }, { "transBypass", 1 }, { "expansionBypass", 1 }, { "clipBypass", 1 }, { "hpfBypass", 1 },
        { "lpfBypass", 1 }, { "lowShelfBypass", 1 }, { "highShelfBypass", 1 } } },
    { "a linked bypass switched off while the group is bypassed springs back",
      { { "clipLink", 1 }, { "bypassLinked", 1 }, { "clipBypass", 0 } },
      { { "clipBypass", 1 } } },
    { "an unlinked bypass switched off while the group is bypassed stays off",
      { { "clipBypass", 1 }, { "bypassLinked", 1 }, { "clipBypass", 0 } },
      { { "clipBypass", 0 } } },
    { "link switched on while the group is bypassed bypasses its section",
      { { "lowShelfBypass", 0 }, { "bypassLinked", 1 }, { "lowShelfLink", 1 } },
      { { "lowShelfBypass", 1 } } },
    { "the HPF link drives the HPF bypass",
      { { "bypassLinked", 1 }, { "filterLink", 1 } },
      { { "hpfBypass", 1 }, { "lpfBypass", 0 } } },
    { "link switched off while the group is bypassed leaves the section bypassed",
      { { "lowShelfLink", 1 }, { "bypassLinked", 1 }, { "lowShelfLink", 0 } },
      { { "lowShelfBypass", 1 } } },
    { "a section that left the group can be switched on",
      { { "clipLink", 1 }, { "bypassLinked", 1 }, { "clipLink", 0 }, { "clipBypass", 0 } },
      { { "clipBypass", 0 } } },
    { "hysteresis is not coupled",
      { { "hysteresisLink", 1 }, { "bypassLinked", 1 } },
      { { "hysteresisBypass", 0 } } },
    { "hysteresis bypass can be switched off while linked and grouped",
      { { "hysteresisLink", 1 }, { "hysteresisBypass", 1 }, { "bypassLinked", 1 }, { "hysteresisBypass", 0 } },
      { { "hysteresisBypass", 0 } } },
    { "with bypass linked off, links and bypasses move alone",
      { { "tubeBypass", 0 }, { "tubeLink", 1 }, { "clipLink", 1 }, { "clipBypass", 1 }, { "clipBypass", 0 } },
      { { "tubeBypass", 0 }, { "clipBypass", 0 }, { "bypassLinked", 0 } } },
};
} // namespace

TEST (LinkCoupling, HostEditsFollowTheCouplingRules)
{
    for (const auto& scenario : couplingScenarios)
    {
        SCOPED_TRACE (scenario.name);
        TessivarProcessor processor;
        for (const auto& edit : scenario.edits)
            setPlain (processor, edit.id, edit.value);
        for (const auto& expected : scenario.expected)
            EXPECT_EQ (plain (processor, expected.id), expected.value) << expected.id;
    }
}

// A bulk replacement's own changes run no rule; the group pass at its end
// bypasses the linked sections of a bypassed group, and only ever turns
// bypasses on.
TEST (LinkCoupling, BulkChangesRunNoRuleAndEndWithTheGroupPass)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeBypass", 0);
    setPlain (processor, "tubeLink", 1);
    setPlain (processor, "clipLink", 1);
    replaceParametersInBulk (processor,
                             [&]
                             {
                                 setPlain (processor, "bypassLinked", 1);
                                 EXPECT_EQ (plain (processor, "tubeBypass"), 0.0f);
                                 EXPECT_EQ (plain (processor, "clipBypass"), 0.0f);
                             });
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f);
    EXPECT_EQ (plain (processor, "clipBypass"), 1.0f);
}

TEST (LinkCoupling, GroupPassOnlyEverTurnsBypassesOn)
{
    TessivarProcessor processor;
    replaceParametersInBulk (processor,
                             [&]
                             {
                                 setPlain (processor, "tubeBypass", 0);
                                 setPlain (processor, "tubeLink", 1);
                                 setPlain (processor, "clipLink", 1);
                                 setPlain (processor, "clipBypass", 1);
                             });
    // Group off: nothing moves, a bypassed linked section stays bypassed.
    EXPECT_EQ (plain (processor, "tubeBypass"), 0.0f);
    EXPECT_EQ (plain (processor, "clipBypass"), 1.0f);

    replaceParametersInBulk (processor,
                             [&]
                             {
                                 setPlain (processor, "bypassLinked", 1);
                                 setPlain (processor, "lowShelfBypass", 0); // unlinked
                             });
    EXPECT_EQ (plain (processor, "tubeBypass"), 1.0f);
    EXPECT_EQ (plain (processor, "clipBypass"), 1.0f);
    EXPECT_EQ (plain (processor, "lowShelfBypass"), 0.0f);
}

// A bulk replacement on one thread (here a host restore) must not end the
// suppression another thread holds for its own replacement.
TEST (LinkCoupling, RestoreOnAnotherThreadDoesNotEndAHeldSuppression)
{
    TessivarProcessor processor;
    setPlain (processor, "tubeBypass", 0);
    setPlain (processor, "tubeLink", 1);
    const auto state = saveState (processor);

    const ScopedLinkSuppression heldByThisThread (processor.suppressLinkLogic);
    std::thread hostThread ([&] { restoreState (processor, state); });
    hostThread.join();

    setPlain (processor, "bypassLinked", 1);
    EXPECT_EQ (plain (processor, "tubeBypass"), 0.0f) << "the link rules ran inside a held suppression";
    EXPECT_EQ (processor.suppressLinkLogic.load(), 1);
}

// A host automating the links from another thread while a bulk replacement
// runs (a restore, a preset load): the replacement's own changes move nothing,
// but each change from the other thread takes effect as the replacement ends,
// as if made just after it. Dropped, a group switched off would leave its
// sections bypassed one by one, a state no rule makes.
TEST (LinkCoupling, ChangesOnAnotherThreadDuringABulkReplacementTakeEffectAfterIt)
{
    const char* const links[] = { "tubeLink", "transLink", "expansionLink", "clipLink",
                                  "filterLink", "lpfLink", "lowShelfLink", "highShelfLink" };
    const char* const bypasses[] = { "tubeBypass", "transBypass", "expansionBypass", "clipBypass",
                                     "hpfBypass",  "lpfBypass",   "lowShelfBypass",  "highShelfBypass" };
    struct Case
    {
        const char* name;
        bool groupBefore;
        std::vector<Edit> edits; // on the other thread, during the replacement
        bool groupAfter;
        bool bypassedAfter;      // every section, all being linked
    };
    const Case cases[] = {
        { "a section released, then the group switched off", true,
          { { "transBypass", 0 }, { "bypassLinked", 0 } }, false, false },
        { "the group switched off", true, { { "bypassLinked", 0 } }, false, false },
        { "the group switched on", false, { { "bypassLinked", 1 } }, true, true },
        { "a section released while the group is on springs back", true, { { "clipBypass", 0 } }, true, true },
        { "the group switched off and on again", true,
          { { "bypassLinked", 0 }, { "lpfBypass", 0 }, { "bypassLinked", 1 } }, true, true },
        // The group ends where it began, but switching it off releases its
        // sections, the one bypassed alone first among them.
        { "a section bypassed, then the group switched on and off again", false,
          { { "transBypass", 1 }, { "bypassLinked", 1 }, { "bypassLinked", 0 } }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TessivarProcessor processor;
        for (auto* id : links)
            setPlain (processor, id, 1);
        setPlain (processor, "bypassLinked", c.groupBefore ? 1.0f : 0.0f);
        for (auto* id : bypasses)
            setPlain (processor, id, c.groupBefore ? 1.0f : 0.0f);

        replaceParametersInBulk (processor,
                                 [&]
                                 {
                                     std::thread automation ([&]
                                                             {
                                                                 for (const auto& edit : c.edits)
                                                                     setPlain (processor, edit.id, edit.value);
                                                             });
                                     automation.join();
                                 });

        EXPECT_EQ (plain (processor, "bypassLinked"), c.groupAfter ? 1.0f : 0.0f);
        for (auto* id : bypasses)
            EXPECT_EQ (plain (processor, id), c.bypassedAfter ? 1.0f : 0.0f) << id;
    }
}
