// The scene's scheduler of timed routines and of delayed and repeating calls.
//
// Both run on the game clock (scaled seconds): a routine waiting t seconds is
// resumed in the first routine phase whose clock has reached its wake time;
// a delayed call runs in the first call phase whose clock has reached its due
// time, a repeating call at most once per frame. Routines stop when their
// component stops being live; timed calls end when it is destroyed.
//
// Routines due in the same phase resume in the order they were started,
// whatever their wake times; a routine started or put back to sleep during
// the phase waits for the next one. Waiting routines sit in a min-heap on
// their wake time, so a phase costs only the routines it resumes: one that
// waits costs nothing per frame.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/routine.h"

namespace platform {

class Component;
class DebugLog;

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Runs the routine's first step now, at game clock `now`.
    RoutineId start(Component& owner, Routine routine, std::string_view name, float now);
    void stop(Component& owner, std::string_view name);
    void stop(RoutineId id);
    void stop_all(const Component& owner);
    bool running(RoutineId id) const;
    int count(const Component& owner, std::string_view name) const;

    void invoke(Component& owner, std::string_view op, float due, float period);  // period < 0: once
    void cancel_invoke(const Component& owner, std::string_view op);
    void cancel_all_invokes(const Component& owner);
    bool invoking(const Component& owner, std::string_view op) const;

    // Frame phases.
    void resume_due(float now);
    void run_due_calls(float now);

    // Where a routine's escaped exception is reported (it ends the routine).
    void set_log(DebugLog* log) { log_ = log; }

private:
    struct Entry {
        RoutineId id = 0;
        std::weak_ptr<Component> owner;
        std::string name;
        Routine::Handle handle;
        float wake = 0;
        int heap_pos = -1;  // index in waiting_, -1 while not waiting
        bool running = false;
        bool stopped = false;
    };
    struct Call {
        std::weak_ptr<Component> owner;
        std::string op;
        float due = 0;
        float period = -1;
        bool cancelled = false;
    };

    // Resumes one entry; returns false when the routine is over.
    bool step(Entry& e, float now);
    void finish(Entry& e);
    void compact();
    void compact_calls();
    // The min-heap of waiting entries, by wake time (a NaN wake counts as due).
    static bool wakes_before(const Entry& a, const Entry& b);
    void heap_push(Entry& e);
    void heap_remove(Entry& e);
    void heap_place(std::size_t i, Entry* e);
    void sift_up(std::size_t i);
    void sift_down(std::size_t i);

    std::vector<std::unique_ptr<Entry>> entries_;  // in start order
    std::vector<Entry*> waiting_;                  // the heap
    std::vector<Entry*> due_;                      // the phase's batch (kept for its memory)
    bool ended_ = false;                           // an entry ended since the last compaction
    std::vector<Call> calls_;
    RoutineId next_id_ = 1;
    DebugLog* log_ = nullptr;
};

}  // namespace platform
