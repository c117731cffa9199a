#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

// Which link rules are running, for the code that must not meet one half
// applied. The rules set parameters from inside the framework's change
// notifications, which hold a lock of each parameter's own: a lock of ours
// around a rule would meet those in the other order on another thread. So
// nothing here blocks a rule; the others wait for rules to end instead.
class LinkRuleActivity
{
public:
    // Marks a rule (or a check whether one applies) running on this thread,
    // for the lifetime of the object.
    class Scope
    {
    public:
        explicit Scope (LinkRuleActivity& activityToUse) : activity (activityToUse)
        {
            ++activity.running;
            ++activity.started;
            ++runningOnThisThread;
        }

        ~Scope()
        {
            --runningOnThisThread;
            --activity.running;
            if (runningOnThisThread == 0)
                activity.letWaitingReaderThrough();
        }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        LinkRuleActivity& activity;
    };

    // A reader that found no moment between rules (a host automating the
    // links without pause) holds one of these: every thread that finishes a
    // rule then waits, briefly, before its next change, so the reader gets
    // its moment. The rendering thread never waits.
    class ReaderWaiting
    {
    public:
        explicit ReaderWaiting (LinkRuleActivity& activityToUse) : activity (activityToUse) { ++activity.readersWaiting; }
        ~ReaderWaiting() { --activity.readersWaiting; }

        ReaderWaiting (const ReaderWaiting&) = delete;
        ReaderWaiting& operator= (const ReaderWaiting&) = delete;

    private:
        LinkRuleActivity& activity;
    };

    // One thread at a time has the turn to run rules. Two rules on two
    // threads at once (one bypassing the group, one releasing it) would leave
    // the group half of each, a state neither thread asked for, and no later
    // rule would mend it. A thread that finds the turn taken never waits for
    // it (the rules run inside change notifications that hold locks of their
    // own): it leaves its change unacted on, and the thread with the turn
    // acts on it before it lets go. Taking the turn again on the thread that
    // has it (a rule's own changes notify again) succeeds.
    bool tryTakeTurn() noexcept
    {
        const auto here = std::this_thread::get_id();
        if (turnHolder.load() == here)
            return true;
        auto free = std::thread::id();
        return turnHolder.compare_exchange_strong (free, here);
    }
    void endTurn() noexcept { turnHolder.store (std::thread::id()); }
    bool turnIsHere() const noexcept { return turnHolder.load() == std::this_thread::get_id(); }

    // Called by the thread that renders audio, which must never be held up.
    void noteRenderingThread() noexcept { renderingThread.store (std::this_thread::get_id(), std::memory_order_relaxed); }

    // Counts every rule started so far: a reader that saw the same count
    // before and after, with no rule running elsewhere at the start, read
    // between rules.
    unsigned startedSoFar() const { return started.load(); }
    bool runningElsewhere() const { return running.load() > runningOnThisThread; }
    static bool runningHere() { return runningOnThisThread > 0; }

private:
    void letWaitingReaderThrough() const
    {
        if (readersWaiting.load() == 0 || std::this_thread::get_id() == renderingThread.load (std::memory_order_relaxed))
            return;
        // Bounded: a reader that is gone or stuck costs this thread 20 ms at most.
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (20);
        while (readersWaiting.load() > 0 && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::yield();
    }

    std::atomic<int> running { 0 };
    std::atomic<int> readersWaiting { 0 };
    std::atomic<std::thread::id> renderingThread {};
    std::atomic<unsigned> started { 0 };
    std::atomic<std::thread::id> turnHolder {};
    // Nested rules (a rule's own changes notify again) count once each.
    static inline thread_local int runningOnThisThread = 0;
};

// The watched values as they stood at the last moment between rules, for a
// reader that finds no such moment in time: a thread descheduled in the
// middle of a rule (a loaded machine) keeps it half applied for as long as it
// is away, and the reader must not wait for it without bound. Whoever ends a
// run of rules with every change acted on publishes; a publisher that finds
// another one publishing leaves it to that one, so nobody ever waits here and
// nothing allocates. Two slots: a publisher stalled halfway leaves the slot
// the readers take whole.
template <std::size_t count>
class WholeLinkValues
{
public:
    using Values = std::array<float, count>;

    void publish (const Values& values) noexcept
    {
        bool idle = false;
        if (! publishing.compare_exchange_strong (idle, true))
            return;
        const int target = 1 - current.load();
        auto& slot = slots[(std::size_t) target];
        slot.version.fetch_add (1); // odd while written
        for (std::size_t i = 0; i < count; ++i)
            slot.values[i].store (values[i]);
        slot.version.fetch_add (1);
        current.store (target);
        publishing.store (false);
    }

    // False only when publishers replaced the slot under every one of a few
    // tries.
    bool read (Values& values) const noexcept
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            const auto& slot = slots[(std::size_t) current.load()];
            const auto before = slot.version.load();
            if ((before & 1u) != 0)
                continue;
            for (std::size_t i = 0; i < count; ++i)
                values[i] = slot.values[i].load();
            if (slot.version.load() == before)
                return true;
        }
        return false;
    }

private:
    struct Slot
    {
        std::atomic<unsigned> version { 0 };
        std::array<std::atomic<float>, count> values {};
    };
    std::array<Slot, 2> slots {};
    std::atomic<int> current { 0 };
    std::atomic<bool> publishing { false };
};
