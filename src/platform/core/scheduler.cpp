/*
 * Runs coroutine routines and named delayed calls on behalf of components. A routine takes its
 * first step inside start and then waits in a binary heap with the earliest wake on top;
 * resume_due takes out what is due, steps it and puts back what goes on. entries_ owns the entries
 * while the heap and the due_ batch hold bare pointers to them, so an ended entry is first only
 * marked and its memory goes in compact, after the batch. Delayed calls sit in a separate flat
 * list that run_due_calls scans and then prunes.
 */
#include "platform/core/scheduler.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "platform/core/component.h"
#include "platform/services/debug_log.h"

namespace platform {

Scheduler::~Scheduler() {
    // finish empties the handle of an ended routine, so only frames not yet destroyed are
    // destroyed here.
    for (auto& e : entries_) {
        if (e->handle) e->handle.destroy();
    }
}

// The id comes back even when the routine ended in its first step; running then reports false for
// it.
RoutineId Scheduler::start(Component& owner, Routine routine, std::string_view name, float now) {
    if (!routine) return 0;
    auto e = std::make_unique<Entry>();
    e->id = next_id_++;
    e->owner = owner.weak_from_this();
    e->name = std::string(name);
    e->handle = routine.release();
    Entry& self = *e;  // owned through a pointer: stays put while the list grows
    entries_.push_back(std::move(e));
    // The first step runs inside the call that starts the routine.
    if (step(self, now)) {
        heap_push(self);
    } else {
        finish(self);
    }
    return self.id;
}

// Resumes the coroutine up to its next suspension. False means the body ended, threw or was
// stopped while it ran, and the caller must then call finish.
bool Scheduler::step(Entry& e, float now) {
    e.running = true;
    // Cleared so that a suspension that sets no wait is due at the next resume_due instead of
    // repeating the last wait.
    e.handle.promise().wait_s = 0;
    e.handle.resume();
    e.running = false;
    if (auto err = e.handle.promise().error) {
        e.handle.promise().error = nullptr;
        if (log_) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& ex) {
                log_->write(std::string("routine '") + e.name + "' stopped by an error: " + ex.what());
            } catch (...) {
                log_->write(std::string("routine '") + e.name + "' stopped by an error");
            }
        }
        return false;
    }
    if (e.stopped || e.handle.done()) return false;
    // The wait counts from this step, not from the previous wake: stepped at 10 with a wait of
    // 2.5, it wakes at 12.5.
    e.wake = now + e.handle.promise().wait_s;
    return true;
}

// Leaves the Entry itself in entries_, so that loops over that list and pointers in due_ stay
// valid; ended_ asks resume_due to compact later.
void Scheduler::finish(Entry& e) {
    heap_remove(e);
    ended_ = true;
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
    e.stopped = true;
}

void Scheduler::stop(Component& owner, std::string_view name) {
    for (auto& e : entries_) {
        if (e->stopped || e->name != name) continue;
        if (e->owner.lock().get() != &owner) continue;
        e->stopped = true;
        // A routine that stops itself is only marked, because the frame of a running coroutine
        // must not be destroyed; step sees the mark once it has suspended.
        if (!e->running) finish(*e);
    }
}

void Scheduler::stop(RoutineId id) {
    for (auto& e : entries_) {
        if (e->id != id || e->stopped) continue;
        e->stopped = true;
        if (!e->running) finish(*e);
    }
}

void Scheduler::stop_all(const Component& owner) {
    for (auto& e : entries_) {
        if (e->stopped) continue;
        auto o = e->owner.lock();
        // An entry whose owner has expired is stopped too, whichever component is asked for. This
        // covers a call made while the owner is being destroyed, when lock already gives null.
        if (o && o.get() != &owner) continue;
        e->stopped = true;
        if (!e->running) finish(*e);
    }
}

bool Scheduler::running(RoutineId id) const {
    for (auto& e : entries_) {
        if (e->id == id) return !e->stopped;
    }
    return false;
}

int Scheduler::count(const Component& owner, std::string_view name) const {
    int n = 0;
    for (auto& e : entries_) {
        if (!e->stopped && e->name == name && e->owner.lock().get() == &owner) ++n;
    }
    return n;
}

void Scheduler::resume_due(float now) {
    // The batch is every entry due now, taken before any of them runs; it
    // resumes in start order (ids rise with it).
    due_.clear();
    // A wake equal to now is due. As the batch is drained first, a routine that waits 0 runs again
    // at the next call, not in this one.
    while (!waiting_.empty() && !(now < waiting_.front()->wake)) {
        Entry* e = waiting_.front();
        heap_remove(*e);
        due_.push_back(e);
    }
    std::sort(due_.begin(), due_.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    for (Entry* e : due_) {
        if (e->stopped) continue;  // stopped by a routine that ran before it
        // Routines stop with their component's liveness; this is a guard.
        auto owner = e->owner.lock();
        if (!owner || !owner->live()) {
            finish(*e);
            continue;
        }
        if (step(*e, now)) {
            heap_push(*e);
        } else {
            finish(*e);
        }
    }
    due_.clear();
    if (ended_) compact();
}

void Scheduler::compact() {
    ended_ = false;
    // An entry that is still running is kept, since step goes on using it; finish sets ended_
    // again for it.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [](const std::unique_ptr<Entry>& e) { return e->stopped && !e->running; }),
                   entries_.end());
}

void Scheduler::compact_calls() {
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(),
                                [](const Call& c) { return c.cancelled || c.owner.expired(); }),
                 calls_.end());
}

// A NaN wake (a NaN wait) is due at once, as `now < NaN` never holds.
bool Scheduler::wakes_before(const Entry& a, const Entry& b) {
    // NaN compared directly is neither before nor after anything, which would break the heap's
    // order; minus infinity puts it first.
    const float wa = std::isnan(a.wake) ? -std::numeric_limits<float>::infinity() : a.wake;
    const float wb = std::isnan(b.wake) ? -std::numeric_limits<float>::infinity() : b.wake;
    return wa < wb;
}

// Slot and index are written together, so that heap_remove finds an entry without a search.
void Scheduler::heap_place(std::size_t i, Entry* e) {
    waiting_[i] = e;
    e->heap_pos = static_cast<int>(i);
}

void Scheduler::heap_push(Entry& e) {
    waiting_.push_back(&e);
    e.heap_pos = static_cast<int>(waiting_.size() - 1);
    sift_up(waiting_.size() - 1);
}

void Scheduler::heap_remove(Entry& e) {
    // A negative heap_pos means the entry is not waiting, as for one already moved to the due
    // batch.
    if (e.heap_pos < 0) return;
    const std::size_t i = static_cast<std::size_t>(e.heap_pos);
    e.heap_pos = -1;
    Entry* last = waiting_.back();
    waiting_.pop_back();
    if (i == waiting_.size()) return;  // it was the last one
    heap_place(i, last);
    // The entry that fills the gap may belong higher or lower, so both directions are tried; at
    // most one of them moves it.
    sift_up(i);
    sift_down(static_cast<std::size_t>(last->heap_pos));
}

void Scheduler::sift_up(std::size_t i) {
    Entry* e = waiting_[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!wakes_before(*e, *waiting_[parent])) break;
        heap_place(i, waiting_[parent]);
        i = parent;
    }
    heap_place(i, e);
}

void Scheduler::sift_down(std::size_t i) {
    Entry* e = waiting_[i];
    const std::size_t n = waiting_.size();
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n) break;
        // The earlier of the two children moves up, as the later one would end up above its
        // sibling. Slot 1 has its children at 3 and 4.
        if (child + 1 < n && wakes_before(*waiting_[child + 1], *waiting_[child])) ++child;
        if (!wakes_before(*waiting_[child], *e)) break;
        heap_place(i, waiting_[child]);
        i = child;
    }
    heap_place(i, e);
}

void Scheduler::invoke(Component& owner, std::string_view op, float due, float period) {
    calls_.push_back(Call{owner.weak_from_this(), std::string(op), due, period, false});
}

void Scheduler::cancel_invoke(const Component& owner, std::string_view op) {
    // Only marked, because an operation may cancel calls while run_due_calls is walking the list
    // by index.
    for (auto& c : calls_) {
        if (c.op == op && c.owner.lock().get() == &owner) c.cancelled = true;
    }
}

void Scheduler::cancel_all_invokes(const Component& owner) {
    for (auto& c : calls_) {
        if (c.owner.lock().get() == &owner) c.cancelled = true;
    }
}

bool Scheduler::invoking(const Component& owner, std::string_view op) const {
    for (auto& c : calls_) {
        if (!c.cancelled && c.op == op && c.owner.lock().get() == &owner) return true;
    }
    return false;
}

void Scheduler::run_due_calls(float now) {
    // Calls added by an operation lie beyond n and wait for the next run.
    const std::size_t n = calls_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (calls_[i].cancelled) continue;
        auto owner = calls_[i].owner.lock();
        if (!owner) {
            calls_[i].cancelled = true;
            continue;
        }
        if (now < calls_[i].due) continue;
        // Copied, as the operation may add a call and so move the list's storage.
        const std::string op = calls_[i].op;
        if (calls_[i].period < 0) {
            // A negative period means once. It is marked before the call, so the operation can
            // invoke itself anew and the new entry survives.
            calls_[i].cancelled = true;
        } else {
            // Fires at most once per run and catches up later: due 1.0 with period 0.5 at now 2.2
            // moves to 1.5, which is due again next run.
            calls_[i].due += calls_[i].period;
        }
        owner->call(op);  // may add or cancel calls; indices stay valid (push_back may move, re-index)
    }
    compact_calls();
}

}  // namespace platform
