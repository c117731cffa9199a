#pragma once

#include <atomic>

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
        }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        LinkRuleActivity& activity;
    };

    // Counts every rule started so far: a reader that saw the same count
    // before and after, with no rule running elsewhere at the start, read
    // between rules.
    unsigned startedSoFar() const { return started.load(); }
    bool runningElsewhere() const { return running.load() > runningOnThisThread; }
    static bool runningHere() { return runningOnThisThread > 0; }

private:
    std::atomic<int> running { 0 };
    std::atomic<unsigned> started { 0 };
    // Nested rules (a rule's own changes notify again) count once each.
    static inline thread_local int runningOnThisThread = 0;
};
